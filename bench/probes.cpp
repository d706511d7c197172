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

// Dependent integer additions and multiplications, four per loop step so
// that the loop's own counter and branch, which run beside the chain, do not
// show. The instructions are written out: a compiler would fold the
// additions into one.
BENCH_OPAQUE std::uint64_t integerAddChain(std::uint64_t x, int n) {
  for (int i = 0; i < n; i += 4) asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
  return x;
}

BENCH_OPAQUE std::uint64_t integerMultiplyChain(std::uint64_t x, int n) {
  for (int i = 0; i < n; i += 4) asm volatile("imul %0, %0\n\timul %0, %0\n\timul %0, %0\n\timul %0, %0" : "+r"(x));
  return x;
}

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

// Eight doubles per vsqrtpd. n is a multiple of 16.
BENCH_OPAQUE __attribute__((target(SIMD_TARGET_AVX512))) double sqrtThroughputZmm(int n) {
  __m512d x0 = _mm512_setr_pd(0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.0625);
  __m512d x1 = _mm512_setr_pd(0.1875, 0.3125, 0.4375, 0.5625, 0.6875, 0.8125, 0.9375, 0.03125);
  const __m512d dx = _mm512_set1_pd(1e-9);
  __m512d a0 = _mm512_setzero_pd();
  __m512d a1 = _mm512_setzero_pd();
  for (int k = 0; k < n; k += 16) {
    a0 = _mm512_add_pd(a0, _mm512_sqrt_pd(x0));
    a1 = _mm512_add_pd(a1, _mm512_sqrt_pd(x1));
    x0 = _mm512_add_pd(x0, dx);
    x1 = _mm512_add_pd(x1, dx);
  }
  const __m512d a = _mm512_add_pd(a0, a1);
  return horizontalSum(_mm256_add_pd(_mm512_castpd512_pd256(a), _mm512_extractf64x4_pd(a, 1)));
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

// Eight doubles per instruction. n is a multiple of 8 * fmaChains.
BENCH_OPAQUE __attribute__((target(SIMD_TARGET_AVX512))) double fmaThroughputZmm(int n) {
  __m512d a[fmaChains];
  for (int j = 0; j < fmaChains; ++j) a[j] = _mm512_set1_pd(0.5 + 0.01 * j);
  const __m512d m = _mm512_set1_pd(fmaFactor);
  const __m512d c = _mm512_set1_pd(fmaAddend);
  for (int k = 0; k < n; k += 8 * fmaChains) {
#pragma GCC unroll 12
    for (int j = 0; j < fmaChains; ++j) a[j] = _mm512_fmadd_pd(a[j], m, c);
  }
  __m512d s = _mm512_setzero_pd();
  for (int j = 0; j < fmaChains; ++j) s = _mm512_add_pd(s, a[j]);
  return horizontalSum(_mm256_add_pd(_mm512_castpd512_pd256(s), _mm512_extractf64x4_pd(s, 1)));
}

// Additions a = a + c on twelve independent chains (the add units' latency
// is two to four cycles, two units), the values growing by 1e-6 a step from
// near 1: never large, never subnormal.
BENCH_OPAQUE __attribute__((target(SIMD_TARGET_AVX2))) double addThroughputYmm(int n) {
  __m256d a[fmaChains];
  for (int j = 0; j < fmaChains; ++j) a[j] = _mm256_set1_pd(0.5 + 0.01 * j);
  const __m256d c = _mm256_set1_pd(fmaAddend);
  for (int k = 0; k < n; k += 4 * fmaChains) {
#pragma GCC unroll 12
    for (int j = 0; j < fmaChains; ++j) a[j] = _mm256_add_pd(a[j], c);
  }
  __m256d s = _mm256_setzero_pd();
  for (int j = 0; j < fmaChains; ++j) s = _mm256_add_pd(s, a[j]);
  return horizontalSum(s);
}

BENCH_OPAQUE __attribute__((target(SIMD_TARGET_AVX512))) double addThroughputZmm(int n) {
  __m512d a[fmaChains];
  for (int j = 0; j < fmaChains; ++j) a[j] = _mm512_set1_pd(0.5 + 0.01 * j);
  const __m512d c = _mm512_set1_pd(fmaAddend);
  for (int k = 0; k < n; k += 8 * fmaChains) {
#pragma GCC unroll 12
    for (int j = 0; j < fmaChains; ++j) a[j] = _mm512_add_pd(a[j], c);
  }
  __m512d s = _mm512_setzero_pd();
  for (int j = 0; j < fmaChains; ++j) s = _mm512_add_pd(s, a[j]);
  return horizontalSum(_mm256_add_pd(_mm512_castpd512_pd256(s), _mm512_extractf64x4_pd(s, 1)));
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
std::uint64_t clockChainState = 0;
std::uint64_t imulChainState = 3;
double addChainState = 0.0;
std::uint32_t stepChainState = lcg::initialSeed;

// Every block is a multiple of the strides of its loop.
static_assert(block % 16 == 0);
constexpr int fmaCount = fmaBlock / (8 * fmaChains) * (8 * fmaChains);

}  // namespace

const char* probeName(Probe probe) {
  switch (probe) {
    case Probe::ClockChain:
      return "int add chain";
    case Probe::ImulChain:
      return "imul chain";
    case Probe::AddChain:
      return "add chain";
    case Probe::SqrtScalar:
      return "sqrtsd";
    case Probe::SqrtXmm:
      return "sqrtpd xmm";
    case Probe::SqrtYmm:
      return "vsqrtpd ymm";
    case Probe::SqrtZmm:
      return "vsqrtpd zmm";
    case Probe::FmaXmm:
      return "fma xmm";
    case Probe::FmaYmm:
      return "fma ymm";
    case Probe::FmaZmm:
      return "fma zmm";
    case Probe::AddYmm:
      return "vaddpd ymm";
    case Probe::AddZmm:
      return "vaddpd zmm";
    case Probe::StepChain:
      return "step chain";
    case Probe::RandCall:
      return "rand";
  }
  return "?";
}

const char* probeKey(Probe probe) {
  switch (probe) {
    case Probe::ClockChain:
      return "clock_chain";
    case Probe::ImulChain:
      return "imul_chain";
    case Probe::AddChain:
      return "add_chain";
    case Probe::SqrtScalar:
      return "sqrt_scalar";
    case Probe::SqrtXmm:
      return "sqrt_xmm";
    case Probe::SqrtYmm:
      return "sqrt_ymm";
    case Probe::SqrtZmm:
      return "sqrt_zmm";
    case Probe::FmaXmm:
      return "fma_xmm";
    case Probe::FmaYmm:
      return "fma_ymm";
    case Probe::FmaZmm:
      return "fma_zmm";
    case Probe::AddYmm:
      return "add_ymm";
    case Probe::AddZmm:
      return "add_zmm";
    case Probe::StepChain:
      return "step_chain";
    case Probe::RandCall:
      return "rand";
  }
  return "?";
}

bool probeAvailable(Probe probe) {
  switch (probe) {
    case Probe::ClockChain:
    case Probe::ImulChain:
    case Probe::AddChain:
    case Probe::SqrtScalar:
    case Probe::SqrtXmm:
    case Probe::StepChain:
    case Probe::RandCall:
      return true;
    case Probe::SqrtYmm:
    case Probe::FmaXmm:
    case Probe::FmaYmm:
    case Probe::AddYmm:
      return simdPathAvailable(SimdPath::Avx2);
    case Probe::SqrtZmm:
    case Probe::FmaZmm:
    case Probe::AddZmm:
      return simdPathAvailable(SimdPath::Avx512);
  }
  return false;
}

double runProbe(Probe probe) {
  switch (probe) {
    case Probe::ClockChain:
      clockChainState = integerAddChain(clockChainState, block);
      return static_cast<double>(clockChainState);
    case Probe::ImulChain:
      imulChainState = integerMultiplyChain(imulChainState, block);
      return static_cast<double>(imulChainState);
    case Probe::AddChain:
      addChainState = dependentAdds(addChainState, 1e-9, block);
      return addChainState;
    case Probe::SqrtScalar:
      return sqrtThroughputScalar(block);
    case Probe::SqrtXmm:
      return sqrtThroughputXmm(block);
    case Probe::SqrtYmm:
      return sqrtThroughputYmm(block);
    case Probe::SqrtZmm:
      return sqrtThroughputZmm(block);
    case Probe::FmaXmm:
      return fmaThroughputXmm(fmaCount);
    case Probe::FmaYmm:
      return fmaThroughputYmm(fmaCount);
    case Probe::FmaZmm:
      return fmaThroughputZmm(fmaCount);
    case Probe::AddYmm:
      return addThroughputYmm(fmaCount);
    case Probe::AddZmm:
      return addThroughputZmm(fmaCount);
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
    case Probe::FmaZmm:
    case Probe::AddYmm:
    case Probe::AddZmm:
      return fmaCount;
    case Probe::ClockChain:
    case Probe::ImulChain:
    case Probe::AddChain:
    case Probe::SqrtScalar:
    case Probe::SqrtXmm:
    case Probe::SqrtYmm:
    case Probe::SqrtZmm:
    case Probe::StepChain:
    case Probe::RandCall:
      return block;
  }
  return 0.0;
}
