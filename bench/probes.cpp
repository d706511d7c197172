#include "probes.hpp"

#include <immintrin.h>

#include <cstdint>
#include <cstdlib>

#include "lcg.hpp"
#include "simd_path.hpp"

namespace {

// Operations per block: about a millisecond each, long enough for the clock
// and short enough to alternate with a kernel many times. The FMA units do
// eight or more doubles per cycle, so their probes run eight times as many.
constexpr int block = 1 << 20;
constexpr int fmaBlock = 8 * block;

// Each addition waits for the one before it.
BENCH_OPAQUE double dependentAdds(double s, double a, int n) {
  for (int i = 0; i < n; ++i) s = s + a;
  return s;
}

// Square roots of independent values, one double per sqrtsd. Four chains of
// additions keep the results alive without waiting on each other; the
// intrinsics keep the compiler from pairing the roots into sqrtpd. n is a
// multiple of 4.
BENCH_OPAQUE double sqrtThroughputScalar(int n) {
  __m128d x[4] = {_mm_set_sd(0.125), _mm_set_sd(0.25), _mm_set_sd(0.375), _mm_set_sd(0.5)};
  __m128d a[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
  const __m128d dx = _mm_set_sd(1e-9);
  for (int k = 0; k < n; k += 4) {
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      a[j] = _mm_add_sd(a[j], _mm_sqrt_sd(x[j], x[j]));
      x[j] = _mm_add_sd(x[j], dx);
    }
  }
  return _mm_cvtsd_f64(_mm_add_sd(_mm_add_sd(a[0], a[1]), _mm_add_sd(a[2], a[3])));
}

// Two doubles per sqrtpd; two accumulators. n is a multiple of 4.
BENCH_OPAQUE double sqrtThroughputXmm(int n) {
  __m128d x0 = _mm_setr_pd(0.125, 0.25);
  __m128d x1 = _mm_setr_pd(0.375, 0.5);
  const __m128d dx = _mm_set1_pd(1e-9);
  __m128d a0 = _mm_setzero_pd();
  __m128d a1 = _mm_setzero_pd();
  for (int k = 0; k < n; k += 4) {
    a0 = _mm_add_pd(a0, _mm_sqrt_pd(x0));
    a1 = _mm_add_pd(a1, _mm_sqrt_pd(x1));
    x0 = _mm_add_pd(x0, dx);
    x1 = _mm_add_pd(x1, dx);
  }
  const __m128d a = _mm_add_pd(a0, a1);
  return _mm_cvtsd_f64(a) + _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
}

__attribute__((target("avx2"))) double horizontalSum(__m256d a) {
  const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
  return _mm_cvtsd_f64(h) + _mm_cvtsd_f64(_mm_unpackhi_pd(h, h));
}

// Four doubles per vsqrtpd. n is a multiple of 8.
BENCH_OPAQUE __attribute__((target("avx2"))) double sqrtThroughputYmm(int n) {
  __m256d x0 = _mm256_setr_pd(0.125, 0.25, 0.375, 0.5);
  __m256d x1 = _mm256_setr_pd(0.625, 0.75, 0.875, 0.0625);
  const __m256d dx = _mm256_set1_pd(1e-9);
  __m256d a0 = _mm256_setzero_pd();
  __m256d a1 = _mm256_setzero_pd();
  for (int k = 0; k < n; k += 8) {
    a0 = _mm256_add_pd(a0, _mm256_sqrt_pd(x0));
    a1 = _mm256_add_pd(a1, _mm256_sqrt_pd(x1));
    x0 = _mm256_add_pd(x0, dx);
    x1 = _mm256_add_pd(x1, dx);
  }
  return horizontalSum(_mm256_add_pd(a0, a1));
}

// Fused multiply-adds a = a * m + c on twelve independent chains: enough to
// cover the latency of the units on every CPU we know (two units, four or
// five cycles). The chains settle near 1, so no value is ever subnormal.
constexpr int fmaChains = 12;
constexpr double fmaFactor = 0.999999;
constexpr double fmaAddend = 1e-6;

// Two doubles per instruction. n is a multiple of 2 * fmaChains.
BENCH_OPAQUE __attribute__((target("fma"))) double fmaThroughputXmm(int n) {
  __m128d a[fmaChains];
  for (int j = 0; j < fmaChains; ++j) a[j] = _mm_set1_pd(0.5 + 0.01 * j);
  const __m128d m = _mm_set1_pd(fmaFactor);
  const __m128d c = _mm_set1_pd(fmaAddend);
  for (int k = 0; k < n; k += 2 * fmaChains) {
#pragma GCC unroll 12
    for (int j = 0; j < fmaChains; ++j) a[j] = _mm_fmadd_pd(a[j], m, c);
  }
  __m128d s = _mm_setzero_pd();
  for (int j = 0; j < fmaChains; ++j) s = _mm_add_pd(s, a[j]);
  return _mm_cvtsd_f64(s) + _mm_cvtsd_f64(_mm_unpackhi_pd(s, s));
}

// Four doubles per instruction. n is a multiple of 4 * fmaChains.
BENCH_OPAQUE __attribute__((target("avx2,fma"))) double fmaThroughputYmm(int n) {
  __m256d a[fmaChains];
  for (int j = 0; j < fmaChains; ++j) a[j] = _mm256_set1_pd(0.5 + 0.01 * j);
  const __m256d m = _mm256_set1_pd(fmaFactor);
  const __m256d c = _mm256_set1_pd(fmaAddend);
  for (int k = 0; k < n; k += 4 * fmaChains) {
#pragma GCC unroll 12
    for (int j = 0; j < fmaChains; ++j) a[j] = _mm256_fmadd_pd(a[j], m, c);
  }
  __m256d s = _mm256_setzero_pd();
  for (int j = 0; j < fmaChains; ++j) s = _mm256_add_pd(s, a[j]);
  return horizontalSum(s);
}

// Each generator step waits for the one before it.
BENCH_OPAQUE std::uint32_t stepChain(std::uint32_t s, int n) {
  for (int i = 0; i < n; ++i) {
    s = lcg::step(s);
    // One step at a time: without this clang folds eight steps into one
    // multiply and add (the jump-ahead), and the probe would time that.
    asm volatile("" : "+r"(s));
  }
  return s;
}

BENCH_OPAQUE unsigned randCalls(int n) {
  unsigned total = 0;
  for (int i = 0; i < n; ++i) total += static_cast<unsigned>(std::rand());
  return total;
}

// The chains continue from block to block.
double addChainState = 0.0;
std::uint32_t stepChainState = lcg::initialSeed;

// Every block is a multiple of the strides of its loop.
static_assert(block % 8 == 0);
constexpr int fmaCount = fmaBlock / (4 * fmaChains) * (4 * fmaChains);

}  // namespace

const char* probeName(Probe probe) {
  switch (probe) {
    case Probe::AddChain:
      return "add chain";
    case Probe::SqrtScalar:
      return "sqrtsd";
    case Probe::SqrtXmm:
      return "sqrtpd xmm";
    case Probe::SqrtYmm:
      return "vsqrtpd ymm";
    case Probe::FmaXmm:
      return "fma xmm";
    case Probe::FmaYmm:
      return "fma ymm";
    case Probe::StepChain:
      return "step chain";
    case Probe::RandCall:
      return "rand";
  }
  return "?";
}

const char* probeKey(Probe probe) {
  switch (probe) {
    case Probe::AddChain:
      return "add_chain";
    case Probe::SqrtScalar:
      return "sqrt_scalar";
    case Probe::SqrtXmm:
      return "sqrt_xmm";
    case Probe::SqrtYmm:
      return "sqrt_ymm";
    case Probe::FmaXmm:
      return "fma_xmm";
    case Probe::FmaYmm:
      return "fma_ymm";
    case Probe::StepChain:
      return "step_chain";
    case Probe::RandCall:
      return "rand";
  }
  return "?";
}

bool probeAvailable(Probe probe) {
  switch (probe) {
    case Probe::AddChain:
    case Probe::SqrtScalar:
    case Probe::SqrtXmm:
    case Probe::StepChain:
    case Probe::RandCall:
      return true;
    case Probe::SqrtYmm:
    case Probe::FmaXmm:
    case Probe::FmaYmm:
      return simdPathAvailable(SimdPath::Avx2);
  }
  return false;
}

double runProbe(Probe probe) {
  switch (probe) {
    case Probe::AddChain:
      addChainState = dependentAdds(addChainState, 1e-9, block);
      return addChainState;
    case Probe::SqrtScalar:
      return sqrtThroughputScalar(block);
    case Probe::SqrtXmm:
      return sqrtThroughputXmm(block);
    case Probe::SqrtYmm:
      return sqrtThroughputYmm(block);
    case Probe::FmaXmm:
      return fmaThroughputXmm(fmaCount);
    case Probe::FmaYmm:
      return fmaThroughputYmm(fmaCount);
    case Probe::StepChain:
      stepChainState = stepChain(stepChainState, block);
      return stepChainState;
    case Probe::RandCall:
      return randCalls(block);
  }
  return 0.0;
}

double probeBlockCount(Probe probe) {
  switch (probe) {
    case Probe::FmaXmm:
    case Probe::FmaYmm:
      return fmaCount;
    case Probe::AddChain:
    case Probe::SqrtScalar:
    case Probe::SqrtXmm:
    case Probe::SqrtYmm:
    case Probe::StepChain:
    case Probe::RandCall:
      return block;
  }
  return 0.0;
}
