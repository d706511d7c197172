#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>

#include "simd_path.hpp"

// The strict in-order sum s = (((s + t1) + t2) + ... + tn) of non-negative
// terms, computed in integer vector lanes without the chain of dependent
// additions, for blocks of terms where that gives the same double.
//
// Why it is the in-order double, bit for bit. Let s >= 4 lie in the binade
// [2^E, 2^(E+1)), whose doubles are the multiples of u = 2^(E-52) (including
// 2^(E+1)). For a term t >= 0 the exact s + t lies between two neighbouring
// multiples of u, so the rounded s + t is s + k u with k = t/u rounded to the
// nearest integer, provided s + t < 2^(E+1) (above it the spacing is 2u) and
// t/u is not exactly halfway between two integers (a tie is decided by the
// parity of s/u + k, which the lanes do not see). While no tie occurs and the
// sums stay below 2^(E+1), u never changes, so by induction every in-order
// partial sum is s + (k1 + ... + kj) u. The k are non-negative, so it is
// enough to check the total: s/u + sum k < 2^53. Then the in-order result is
// s + (sum k) u, and since s/u is the significand of s (with its leading bit),
// that double is the bit pattern of s plus sum k.
//
// The increments are formed exactly, four per instruction: t/u = t * 2^(52-E)
// is exact (a power of two, no underflow: terms are 0 or above 2^-17);
// z = t/u + 1.5 * 2^52 rounds t/u to the nearest integer q (ties to even)
// because t/u < 2^51 puts z in [2^52, 2^53), where the doubles are the
// integers; so the bit pattern of z minus that of 1.5 * 2^52 is q. t/u < 2^51
// holds for every term t <= 1 when s >= 4 (E >= 2). t/u - (z - 1.5 * 2^52) is
// the exact rounding error, +-0.5 exactly at a tie. The lanes add the bit
// patterns of z (modulo 2^64, which wraps harmlessly) and keep the largest and
// smallest rounding error; after the block, sum k = sum of patterns - n times
// the pattern of 1.5 * 2^52.
//
// A block is accepted only when no rounding error is +-0.5 and the binade
// check holds; otherwise the caller adds that block again in order, and it
// adds in order while s < 4 (or s >= 2^64, which no program reaches). Ties
// are rare except for small sums: from s near 2^29 a term has 2^-29 chance.
//
// The increments by fused multiply-add (inOrderLanesAddFused): the same z and
// the same rounding error in two fused operations instead of four plain
// ones. Theorem: z = fma(t, 2^(52-E), 1.5 * 2^52) and
// e = fms(t, 2^(52-E), z - 1.5 * 2^52) are bit for bit the z and the error of
// the plain form. Proof: the product t * 2^(52-E) = t/u is exact (a power of
// two, and t/u is 0 or at least 2^-17 * 2^-11, far from the subnormal range),
// so the fused operation rounds the exact t/u + 1.5 * 2^52 once, which is
// what the plain addition of the exact t/u does. z - 1.5 * 2^52 is exact
// (both are integers in [2^52, 2^53), their difference an integer below
// 2^51), and so is t/u - (z - 1.5 * 2^52) (a multiple of ulp(t/u) no larger
// than 0.5 in size), so the fused subtraction and the plain one return the
// same exact value. Flush-to-zero and denormals-are-zero change neither:
// every operand and result is zero or far above 2^-1022, and the fused
// product is not rounded on its own. So a block's acceptance and its sum are
// the same whichever form fed it; the fused-operation build check
// (tests/no_fused_multiply_add.sh) allows these two operations only in the
// kernels that take this form.
//
// Use: start a block with inOrderLanesStart(s) (inOrderLanesStart512 for
// eight lanes) when inOrderLanesApply(s), feed four or eight terms at a time
// with inOrderLanesAdd or inOrderLanesAddFused, then inOrderLanesFinish; it
// returns false (and leaves s alone) when the block must be redone.
// What became of a strict sum's blocks, for the tests and the benchmark (a
// kernel fills it only when the caller passes one): added through the
// lanes; refused by the lanes (a tie or a binade crossed) and added again in
// order; added in order from the start, the running sum being below 4 (or
// not below 2^64).
struct LaneBlockCounts {
  long long throughLanes = 0;
  long long redone = 0;
  long long inOrder = 0;
};

struct InOrderLanes {
  __m256d inverseUlp;  // 2^(52-E), exact
  __m256i patterns;    // sum of the bit patterns of z, per lane, modulo 2^64
  __m256d errorMax;    // largest t/u - q seen per lane
  __m256d errorMin;    // smallest t/u - q seen per lane
};

inline constexpr double inOrderLanesRounder = 0x1.8p52;  // 1.5 * 2^52

// True when s lies where the lanes can add to it: 4 <= s < 2^64.
inline bool inOrderLanesApply(double s) { return s >= 4.0 && s < 0x1p64; }

__attribute__((target("avx2"))) inline InOrderLanes inOrderLanesStart(double s) {
  // s is positive and normal: its biased exponent is E + 1023, and 2^(52-E)
  // has the biased exponent 52 - E + 1023 = 2098 - (E + 1023).
  const std::uint64_t biased = std::bit_cast<std::uint64_t>(s) >> 52;
  const double inverseUlp = std::bit_cast<double>((2098u - biased) << 52);
  return InOrderLanes{_mm256_set1_pd(inverseUlp), _mm256_setzero_si256(), _mm256_setzero_pd(), _mm256_setzero_pd()};
}

// Four terms, each 0 <= t <= 1.
__attribute__((target("avx2"))) inline void inOrderLanesAdd(InOrderLanes& lanes, __m256d t) {
  const __m256d rounder = _mm256_set1_pd(inOrderLanesRounder);
  const __m256d q = _mm256_mul_pd(t, lanes.inverseUlp);
  const __m256d z = _mm256_add_pd(q, rounder);
  const __m256d error = _mm256_sub_pd(q, _mm256_sub_pd(z, rounder));
  lanes.patterns = _mm256_add_epi64(lanes.patterns, _mm256_castpd_si256(z));
  lanes.errorMax = _mm256_max_pd(lanes.errorMax, error);
  lanes.errorMin = _mm256_min_pd(lanes.errorMin, error);
}

// The same four terms with the fused increments (see above): the same lanes.
__attribute__((target(SIMD_TARGET_AVX2))) inline void inOrderLanesAddFused(InOrderLanes& lanes, __m256d t) {
  const __m256d rounder = _mm256_set1_pd(inOrderLanesRounder);
  const __m256d z = _mm256_fmadd_pd(t, lanes.inverseUlp, rounder);
  const __m256d error = _mm256_fmsub_pd(t, lanes.inverseUlp, _mm256_sub_pd(z, rounder));
  lanes.patterns = _mm256_add_epi64(lanes.patterns, _mm256_castpd_si256(z));
  lanes.errorMax = _mm256_max_pd(lanes.errorMax, error);
  lanes.errorMin = _mm256_min_pd(lanes.errorMin, error);
}

// The end of a block from its lanes' totals: the sum of the patterns of z
// (modulo 2^64) and the largest and smallest rounding error over all lanes.
inline bool inOrderLanesFinishFrom(std::uint64_t patternSum, double errorMax, double errorMin, int termCount,
                                   double& s) {
  if (errorMax >= 0.5 || errorMin <= -0.5) return false;
  const std::uint64_t k =
      patternSum - static_cast<std::uint64_t>(termCount) * std::bit_cast<std::uint64_t>(inOrderLanesRounder);
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(s);
  const std::uint64_t significandMask = (std::uint64_t{1} << 52) - 1;
  if ((bits & significandMask) + k > significandMask) return false;
  s = std::bit_cast<double>(bits + k);
  return true;
}

// After `termCount` terms (a multiple of four, all fed through the lanes, at
// most 2^12 so that sum k < 2^62 cannot overflow):
// replaces s by the in-order sum and returns true, or returns false when
// the block held a tie or left the binade of s.
__attribute__((target("avx2"))) inline bool inOrderLanesFinish(const InOrderLanes& lanes, int termCount, double& s) {
  const __m128d max2 = _mm_max_pd(_mm256_castpd256_pd128(lanes.errorMax), _mm256_extractf128_pd(lanes.errorMax, 1));
  const __m128d min2 = _mm_min_pd(_mm256_castpd256_pd128(lanes.errorMin), _mm256_extractf128_pd(lanes.errorMin, 1));
  const double errorMax = _mm_cvtsd_f64(_mm_max_sd(max2, _mm_unpackhi_pd(max2, max2)));
  const double errorMin = _mm_cvtsd_f64(_mm_min_sd(min2, _mm_unpackhi_pd(min2, min2)));
  const __m128i sum2 =
      _mm_add_epi64(_mm256_castsi256_si128(lanes.patterns), _mm256_extracti128_si256(lanes.patterns, 1));
  const std::uint64_t patternSum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(sum2)) +
                                   static_cast<std::uint64_t>(_mm_extract_epi64(sum2, 1));
  return inOrderLanesFinishFrom(patternSum, errorMax, errorMin, termCount, s);
}

// s + t0 + t1 + t2 + t3, one addition at a time: the in-order path of a
// block the lanes cannot take.
__attribute__((target("avx2"))) inline double addFourInOrder(double s, __m256d t) {
  const __m128d t01 = _mm256_castpd256_pd128(t);
  const __m128d t23 = _mm256_extractf128_pd(t, 1);
  s = s + _mm_cvtsd_f64(t01);
  s = s + _mm_cvtsd_f64(_mm_unpackhi_pd(t01, t01));
  s = s + _mm_cvtsd_f64(t23);
  s = s + _mm_cvtsd_f64(_mm_unpackhi_pd(t23, t23));
  return s;
}

// ---- Eight lanes in zmm registers (the Avx512 path) ----
//
// The same method over eight 64-bit lanes: every statement above holds lane
// by lane, and the block's totals are the sums and extremes over all eight.

struct InOrderLanes512 {
  __m512d inverseUlp;  // 2^(52-E), exact
  __m512i patterns;    // sum of the bit patterns of z, per lane, modulo 2^64
  __m512d errorMax;    // largest t/u - q seen per lane
  __m512d errorMin;    // smallest t/u - q seen per lane
};

__attribute__((target(SIMD_TARGET_AVX512))) inline InOrderLanes512 inOrderLanesStart512(double s) {
  const std::uint64_t biased = std::bit_cast<std::uint64_t>(s) >> 52;
  const double inverseUlp = std::bit_cast<double>((2098u - biased) << 52);
  return InOrderLanes512{_mm512_set1_pd(inverseUlp), _mm512_setzero_si512(), _mm512_setzero_pd(),
                         _mm512_setzero_pd()};
}

// Eight terms, each 0 <= t <= 1.
__attribute__((target(SIMD_TARGET_AVX512))) inline void inOrderLanesAdd(InOrderLanes512& lanes, __m512d t) {
  const __m512d rounder = _mm512_set1_pd(inOrderLanesRounder);
  const __m512d q = _mm512_mul_pd(t, lanes.inverseUlp);
  const __m512d z = _mm512_add_pd(q, rounder);
  const __m512d error = _mm512_sub_pd(q, _mm512_sub_pd(z, rounder));
  lanes.patterns = _mm512_add_epi64(lanes.patterns, _mm512_castpd_si512(z));
  lanes.errorMax = _mm512_max_pd(lanes.errorMax, error);
  lanes.errorMin = _mm512_min_pd(lanes.errorMin, error);
}

// The same eight terms with the fused increments: the same lanes.
__attribute__((target(SIMD_TARGET_AVX512))) inline void inOrderLanesAddFused(InOrderLanes512& lanes, __m512d t) {
  const __m512d rounder = _mm512_set1_pd(inOrderLanesRounder);
  const __m512d z = _mm512_fmadd_pd(t, lanes.inverseUlp, rounder);
  const __m512d error = _mm512_fmsub_pd(t, lanes.inverseUlp, _mm512_sub_pd(z, rounder));
  lanes.patterns = _mm512_add_epi64(lanes.patterns, _mm512_castpd_si512(z));
  lanes.errorMax = _mm512_max_pd(lanes.errorMax, error);
  lanes.errorMin = _mm512_min_pd(lanes.errorMin, error);
}

// After `termCount` terms (a multiple of eight, at most 2^12): as the
// four-lane inOrderLanesFinish. (The lanes go through memory: GCC 12's
// reduction intrinsics trip its uninitialised-value warnings.)
__attribute__((target(SIMD_TARGET_AVX512))) inline bool inOrderLanesFinish(const InOrderLanes512& lanes, int termCount,
                                                                          double& s) {
  alignas(64) double errorMax[8];
  alignas(64) double errorMin[8];
  alignas(64) std::uint64_t patterns[8];
  _mm512_store_pd(errorMax, lanes.errorMax);
  _mm512_store_pd(errorMin, lanes.errorMin);
  _mm512_store_si512(patterns, lanes.patterns);
  double largest = errorMax[0];
  double smallest = errorMin[0];
  std::uint64_t patternSum = patterns[0];
  for (int lane = 1; lane < 8; ++lane) {
    largest = largest > errorMax[lane] ? largest : errorMax[lane];
    smallest = smallest < errorMin[lane] ? smallest : errorMin[lane];
    patternSum += patterns[lane];
  }
  return inOrderLanesFinishFrom(patternSum, largest, smallest, termCount, s);
}

// s + t0 + t1 + ... + t7, one addition at a time.
__attribute__((target(SIMD_TARGET_AVX512))) inline double addEightInOrder(double s, __m512d t) {
  alignas(64) double terms[8];
  _mm512_store_pd(terms, t);
  for (const double term : terms) s = s + term;
  return s;
}
