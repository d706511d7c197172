#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "iterated_sqrt.hpp"
#include "relaxed_fp.hpp"
#include "tune.hpp"

// The comparison of tests/test_iterated_sqrt.cpp (IteratedSqrtPath.*), made
// again here so that the tuner can tell whether the iterated roots may be
// proposed on this CPU: the estimate instructions differ between vendors
// and models. Arguments are formed as the kernels form them; mismatches are
// counted lane by lane, bit for bit (equal values of opposite sign count).

namespace {

constexpr double gridStep = 1.0 / 1'000'000'000;
constexpr std::int64_t gridValues = 1'000'000'000;
constexpr std::int64_t sampleValues = std::int64_t{1} << 32;
static_assert(gridValues % 8 == 0 && sampleValues % 8 == 0, "the comparison goes in whole vectors of eight");
const double sampleScale = std::ldexp(4294967297.0, -64);

__attribute__((target(SIMD_TARGET_AVX2))) int mismatchesAvx2(__m256d a, __m256d b) {
  const __m256i same = _mm256_cmpeq_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b));
  return __builtin_popcount(0xfu & ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same))));
}

__attribute__((target(SIMD_TARGET_AVX512))) int mismatchesAvx512(__m512d a, __m512d b) {
  return __builtin_popcount(_mm512_cmpneq_epi64_mask(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
}

// Four grid or sample arguments from the first index or value.
__attribute__((target(SIMD_TARGET_AVX2))) __m256d gridArgumentsAvx2(std::int64_t i) {
  const __m256d index = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(i)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
  const __m256d x = _mm256_mul_pd(index, _mm256_set1_pd(gridStep));
  return _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(x, x));
}

__attribute__((target(SIMD_TARGET_AVX2))) __m256d sampleArgumentsAvx2(std::int64_t v) {
  const __m256d value = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(v)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
  const __m256d x = _mm256_mul_pd(value, _mm256_set1_pd(sampleScale));
  return _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(x, x));
}

__attribute__((target(SIMD_TARGET_AVX512))) __m512d gridArgumentsAvx512(std::int64_t i) {
  const __m512d index = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(i)),
                                      _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
  const __m512d x = _mm512_mul_pd(index, _mm512_set1_pd(gridStep));
  return _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(x, x));
}

__attribute__((target(SIMD_TARGET_AVX512))) __m512d sampleArgumentsAvx512(std::int64_t v) {
  const __m512d value = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(v)),
                                      _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
  const __m512d x = _mm512_mul_pd(value, _mm512_set1_pd(sampleScale));
  return _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(x, x));
}

// The arguments [begin, end) of the grid or of the samples, each root against
// the instruction. The parallel region below calls these with plain values:
// clang outlines a region into a function without the caller's target, so no
// vector value may live in the region itself.
__attribute__((target(SIMD_TARGET_AVX2))) long long compareBlockAvx2(bool sample, std::int64_t begin,
                                                                      std::int64_t end) {
  long long mismatches = 0;
  for (std::int64_t i = begin; i < end; i += 4) {
    const __m256d d = sample ? sampleArgumentsAvx2(i) : gridArgumentsAvx2(i);
    const __m256d root = sample ? iteratedSqrtAvx2(d) : iteratedSqrtOfNormalAvx2(d);
    mismatches += mismatchesAvx2(_mm256_sqrt_pd(d), root);
  }
  return mismatches;
}

__attribute__((target(SIMD_TARGET_AVX512))) long long compareBlockAvx512(bool sample, std::int64_t begin,
                                                                          std::int64_t end) {
  long long mismatches = 0;
  for (std::int64_t i = begin; i < end; i += 8) {
    const __m512d d = sample ? sampleArgumentsAvx512(i) : gridArgumentsAvx512(i);
    const __m512d root = sample ? iteratedSqrtAvx512(d) : iteratedSqrtOfNormalAvx512(d);
    mismatches += mismatchesAvx512(_mm512_sqrt_pd(d), root);
  }
  return mismatches;
}

// Every argument of the grid or of the samples, in blocks shared by every
// thread of a team with MXCSR as the programs have it: the default, or
// (relaxed) with flush-to-zero and denormals-are-zero. Both counts and the
// block are multiples of eight, so every block is whole vectors.
long long compareEvery(long long (*compareBlock)(bool, std::int64_t, std::int64_t), bool sample, bool relaxed) {
  constexpr std::int64_t blockValues = std::int64_t{1} << 16;
  const std::int64_t count = sample ? sampleValues : gridValues;
  const std::int64_t blocks = (count + blockValues - 1) / blockValues;
  long long mismatches = 0;
#pragma omp parallel reduction(+ : mismatches)
  {
    const unsigned saved = _mm_getcsr();
    if (relaxed) _mm_setcsr(saved | relaxedMxcsrBits);
#pragma omp for schedule(static)
    for (std::int64_t b = 0; b < blocks; ++b)
      mismatches += compareBlock(sample, b * blockValues, std::min(count, (b + 1) * blockValues));
    _mm_setcsr(saved);
  }
  return mismatches;
}

long long compareUnderBothSettings(SimdPath path, bool sample) {
  long long mismatches = 0;
  for (const bool relaxed : {false, true})
    mismatches += compareEvery(path == SimdPath::Avx512 ? compareBlockAvx512 : compareBlockAvx2, sample, relaxed);
  return mismatches;
}

}  // namespace

RootComparison compareIteratedRoots(SimdPath path) {
  const auto start = std::chrono::steady_clock::now();
  RootComparison result;
  result.gridMismatches = compareUnderBothSettings(path, false);
  result.sampleMismatches = compareUnderBothSettings(path, true);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}
