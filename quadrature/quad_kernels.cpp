#include "quad_kernels.hpp"

#include <immintrin.h>

#include <cmath>

// Terms are computed several at a time in vector registers: the iteration
// numbers form an integer vector that grows by the group width, and each
// step (convert, multiply by h, square, subtract from 1.0, square root) is
// one vector instruction on all lanes, rounded exactly as the scalar step.
// Only the additions that form the sums follow each arrangement, and they
// are written out in that arrangement's order.

// The widest path: every kernel is at least as fast on it as on Baseline.
SimdPath bestQuadPath() {
  static const SimdPath best = widestSimdPath();
  return best;
}

double quadTerm(int i, double h) {
  const double x = static_cast<double>(i) * h;
  const double y = x * x;
  const double d = 1.0 - y;
  return std::sqrt(d);
}

namespace {

// Adds the terms of first .. first + count - 1 to `partial` one at a time.
double addTermsInOrder(double partial, int first, int count, double h) {
  for (int i = first; i < first + count; ++i) partial = partial + quadTerm(i, h);
  return partial;
}

// ---- Baseline: two doubles per SSE2 instruction ----

// Terms of the iterations in the two low 32-bit lanes of `index`.
inline __m128d termsSse2(__m128i index, __m128d h) {
  const __m128d x = _mm_mul_pd(_mm_cvtepi32_pd(index), h);
  const __m128d y = _mm_mul_pd(x, x);
  const __m128d d = _mm_sub_pd(_mm_set1_pd(1.0), y);
  return _mm_sqrt_pd(d);
}

inline double lowOf(__m128d v) { return _mm_cvtsd_f64(v); }
inline double highOf(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

double strictSumSse2(double partial, int first, int count, double h) {
  const __m128d hv = _mm_set1_pd(h);
  const int groups = count / 4;
  // Lanes 0, 1: iterations p, p + 1; lanes 2, 3: p + 2, p + 3.
  __m128i lowIndex = _mm_setr_epi32(first, first + 1, 0, 0);
  __m128i highIndex = _mm_setr_epi32(first + 2, first + 3, 0, 0);
  const __m128i four = _mm_set1_epi32(4);
  for (int g = 0; g < groups; ++g) {
    const __m128d s01 = termsSse2(lowIndex, hv);
    const __m128d s23 = termsSse2(highIndex, hv);
    partial = partial + lowOf(s01);
    partial = partial + highOf(s01);
    partial = partial + lowOf(s23);
    partial = partial + highOf(s23);
    lowIndex = _mm_add_epi32(lowIndex, four);
    highIndex = _mm_add_epi32(highIndex, four);
  }
  return addTermsInOrder(partial, first + 4 * groups, count % 4, h);
}

double pairSumSse2(int first, int count, double h) {
  if (count < 4) return addTermsInOrder(0.0, first, count, h);
  const __m128d hv = _mm_set1_pd(h);
  const int groups = count / 4;
  __m128i lowIndex = _mm_setr_epi32(first, first + 1, 0, 0);
  __m128i highIndex = _mm_setr_epi32(first + 2, first + 3, 0, 0);
  const __m128i four = _mm_set1_epi32(4);
  __m128d ab = _mm_setzero_pd();  // accumulators A (lane 0) and B (lane 1)
  for (int g = 0; g < groups; ++g) {
    const __m128d s01 = termsSse2(lowIndex, hv);
    const __m128d s23 = termsSse2(highIndex, hv);
    ab = _mm_add_pd(ab, _mm_add_pd(s01, s23));  // A + (s0 + s2), B + (s1 + s3)
    lowIndex = _mm_add_epi32(lowIndex, four);
    highIndex = _mm_add_epi32(highIndex, four);
  }
  return addTermsInOrder(lowOf(ab) + highOf(ab), first + 4 * groups, count % 4, h);
}

double laneSumSse2(int first, int count, double h) {
  if (count == 0) return 0.0;
  const __m128d hv = _mm_set1_pd(h);
  const int groups = count / 4;
  __m128i lowIndex = _mm_setr_epi32(first, first + 1, 0, 0);
  __m128i highIndex = _mm_setr_epi32(first + 2, first + 3, 0, 0);
  const __m128i four = _mm_set1_epi32(4);
  __m128d lanes01 = _mm_setzero_pd();
  __m128d lanes23 = _mm_setzero_pd();
  for (int g = 0; g < groups; ++g) {
    lanes01 = _mm_add_pd(lanes01, termsSse2(lowIndex, hv));
    lanes23 = _mm_add_pd(lanes23, termsSse2(highIndex, hv));
    lowIndex = _mm_add_epi32(lowIndex, four);
    highIndex = _mm_add_epi32(highIndex, four);
  }
  double lane0 = lowOf(lanes01);
  for (int i = first + 4 * groups; i < first + count; ++i) lane0 = quadTerm(i, h) + lane0;
  return (lane0 + lowOf(lanes23)) + (highOf(lanes01) + highOf(lanes23));
}

// ---- Avx2: four doubles per AVX instruction ----

#define QUAD_AVX2 __attribute__((target("avx2")))

// Terms of the four iterations in `index`.
QUAD_AVX2 inline __m256d termsAvx2(__m128i index, __m256d h) {
  const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(index), h);
  const __m256d y = _mm256_mul_pd(x, x);
  const __m256d d = _mm256_sub_pd(_mm256_set1_pd(1.0), y);
  return _mm256_sqrt_pd(d);
}

QUAD_AVX2 double strictSumAvx2(double partial, int first, int count, double h) {
  const __m256d hv = _mm256_set1_pd(h);
  const int groups = count / 4;
  __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  const __m128i four = _mm_set1_epi32(4);
  for (int g = 0; g < groups; ++g) {
    const __m256d s = termsAvx2(index, hv);
    const __m128d s01 = _mm256_castpd256_pd128(s);
    const __m128d s23 = _mm256_extractf128_pd(s, 1);
    partial = partial + lowOf(s01);
    partial = partial + highOf(s01);
    partial = partial + lowOf(s23);
    partial = partial + highOf(s23);
    index = _mm_add_epi32(index, four);
  }
  return addTermsInOrder(partial, first + 4 * groups, count % 4, h);
}

// Low half plus high half of four terms: (s0 + s2, s1 + s3).
QUAD_AVX2 inline __m128d pairsOf(__m256d s) {
  return _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
}

// The relaxed kernels take two groups per loop step (fewer instructions
// besides the square roots, which set the pace); the additions into the
// accumulators still come group after group.
QUAD_AVX2 double pairSumAvx2(int first, int count, double h) {
  if (count < 4) return addTermsInOrder(0.0, first, count, h);
  const __m256d hv = _mm256_set1_pd(h);
  const int groups = count / 4;
  __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i eight = _mm_set1_epi32(8);
  __m128d ab = _mm_setzero_pd();  // accumulators A (lane 0) and B (lane 1)
  int g = 0;
  for (; g + 2 <= groups; g += 2) {
    const __m256d s = termsAvx2(index, hv);
    const __m256d next = termsAvx2(_mm_add_epi32(index, four), hv);
    ab = _mm_add_pd(ab, pairsOf(s));
    ab = _mm_add_pd(ab, pairsOf(next));
    index = _mm_add_epi32(index, eight);
  }
  if (g < groups) ab = _mm_add_pd(ab, pairsOf(termsAvx2(index, hv)));
  return addTermsInOrder(lowOf(ab) + highOf(ab), first + 4 * groups, count % 4, h);
}

QUAD_AVX2 double laneSumAvx2(int first, int count, double h) {
  if (count == 0) return 0.0;
  const __m256d hv = _mm256_set1_pd(h);
  const int groups = count / 4;
  __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i eight = _mm_set1_epi32(8);
  __m256d lanes = _mm256_setzero_pd();
  int g = 0;
  for (; g + 2 <= groups; g += 2) {
    const __m256d s = termsAvx2(index, hv);
    const __m256d next = termsAvx2(_mm_add_epi32(index, four), hv);
    lanes = _mm256_add_pd(lanes, s);
    lanes = _mm256_add_pd(lanes, next);
    index = _mm_add_epi32(index, eight);
  }
  if (g < groups) lanes = _mm256_add_pd(lanes, termsAvx2(index, hv));
  const __m128d lanes01 = _mm256_castpd256_pd128(lanes);
  const __m128d lanes23 = _mm256_extractf128_pd(lanes, 1);
  double lane0 = lowOf(lanes01);
  for (int i = first + 4 * groups; i < first + count; ++i) lane0 = quadTerm(i, h) + lane0;
  return (lane0 + lowOf(lanes23)) + (highOf(lanes01) + highOf(lanes23));
}

}  // namespace

double strictSum(SimdPath path, double partial, int first, int count, double h) {
  switch (path) {
    case SimdPath::Baseline:
      return strictSumSse2(partial, first, count, h);
    case SimdPath::Avx2:
      return strictSumAvx2(partial, first, count, h);
  }
  return strictSumSse2(partial, first, count, h);
}

double pairSum(SimdPath path, int first, int count, double h) {
  switch (path) {
    case SimdPath::Baseline:
      return pairSumSse2(first, count, h);
    case SimdPath::Avx2:
      return pairSumAvx2(first, count, h);
  }
  return pairSumSse2(first, count, h);
}

double laneSum(SimdPath path, int first, int count, double h) {
  switch (path) {
    case SimdPath::Baseline:
      return laneSumSse2(first, count, h);
    case SimdPath::Avx2:
      return laneSumAvx2(first, count, h);
  }
  return laneSumSse2(first, count, h);
}

double strictSum(double partial, int first, int count, double h) {
  return strictSum(bestQuadPath(), partial, first, count, h);
}
double pairSum(int first, int count, double h) { return pairSum(bestQuadPath(), first, count, h); }
double laneSum(int first, int count, double h) { return laneSum(bestQuadPath(), first, count, h); }
