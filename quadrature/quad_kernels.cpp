#include "quad_kernels.hpp"

#include <immintrin.h>

#include <cmath>
#include <utility>

#include "in_order_lanes.hpp"
#include "iterated_sqrt.hpp"

// Terms are computed several at a time in vector registers: the iteration
// numbers form an integer vector that grows by the group width, and each
// step (convert, multiply by h, square, subtract from 1.0, square root) is
// one vector instruction on all lanes, rounded exactly as the scalar step.
// Only the additions that form the sums follow each arrangement, and they
// are written out in that arrangement's order. The Avx2 path's roots are the
// instruction's or the iterated ones of iterated_sqrt.hpp, the same doubles.

// The widest path: every kernel is at least as fast on it as on Baseline.
SimdPath bestQuadPath() { return widestSimdPath(); }

// The strict programs' scalar steps take the maths library's sqrt: this
// file is compiled with -fno-builtin-sqrt, so std::sqrt is a call into libm.
double quadTerm(int i, double h) {
  const double x = static_cast<double>(i) * h;
  const double y = x * x;
  const double d = 1.0 - y;
  return std::sqrt(d);
}

namespace {

// The relaxed programs' scalar steps take the processor's square root.
double relaxedTerm(int i, double h) {
  const double x = static_cast<double>(i) * h;
  const double y = x * x;
  const __m128d d = _mm_set_sd(1.0 - y);
  return _mm_cvtsd_f64(_mm_sqrt_sd(d, d));
}

// Adds the terms of first .. first + count - 1 to `partial` one at a time,
// each formed by `term` (quadTerm for the strict programs, relaxedTerm for
// the relaxed ones).
template <double (*term)(int, double)>
double addTermsInOrder(double partial, int first, int count, double h) {
  for (int i = first; i < first + count; ++i) partial = partial + term(i, h);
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
  return addTermsInOrder<quadTerm>(partial, first + 4 * groups, count % 4, h);
}

double pairSumSse2(int first, int count, double h) {
  if (count < 4) return addTermsInOrder<relaxedTerm>(0.0, first, count, h);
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
  return addTermsInOrder<relaxedTerm>(lowOf(ab) + highOf(ab), first + 4 * groups, count % 4, h);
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
  for (int i = first + 4 * groups; i < first + count; ++i) lane0 = relaxedTerm(i, h) + lane0;
  return (lane0 + lowOf(lanes23)) + (highOf(lanes01) + highOf(lanes23));
}

// ---- Avx2: four doubles per AVX instruction, fused multiply-add ----

#define QUAD_AVX2 __attribute__((target("avx2,fma")))

// The arguments 1 - x * x of the four iterations in `index`.
QUAD_AVX2 inline __m256d argumentsAvx2(__m128i index, __m256d h) {
  const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(index), h);
  const __m256d y = _mm256_mul_pd(x, x);
  return _mm256_sub_pd(_mm256_set1_pd(1.0), y);
}

// Terms of the four iterations in `index`, the root by the instruction.
QUAD_AVX2 inline __m256d termsAvx2(__m128i index, __m256d h) { return _mm256_sqrt_pd(argumentsAvx2(index, h)); }

// One loop step: the terms of `perStep` groups of four iterations from
// `index` on, t[j] for iterations index + 4j .. index + 4j + 3, each group's
// root as `method` assigns it (the same doubles either way).
template <SqrtMethod method, int... group>
QUAD_AVX2 inline TermGroups<sizeof...(group)> stepTermsAvx2(__m128i index, __m256d h,
                                                            std::integer_sequence<int, group...> /*groups*/) {
  return TermGroups<sizeof...(group)>{
      {rootOfGroupAvx2<method, group>(argumentsAvx2(_mm_add_epi32(index, _mm_set1_epi32(4 * group)), h))...}};
}

template <SqrtMethod method, int perStep>
QUAD_AVX2 inline TermGroups<perStep> stepTermsAvx2(__m128i index, __m256d h) {
  return stepTermsAvx2<method>(index, h, std::make_integer_sequence<int, perStep>{});
}

// Groups per loop step of each kernel: two (fewer instructions besides the
// square roots, which set the pace), and for Mixed the kernel's measured
// ratio (strictMixedGroups, relaxedMixedGroups in quad_kernels.hpp).
template <SqrtMethod method>
inline constexpr int strictGroupsPerStep = method == SqrtMethod::Mixed ? strictMixedGroups : 2;
template <SqrtMethod method>
inline constexpr int relaxedGroupsPerStep = method == SqrtMethod::Mixed ? relaxedMixedGroups : 2;

// Groups of four per block of the strict sum: 2064 terms, short enough that
// a block redone in order costs little, long enough that the lanes' final
// reduction does not show; a multiple of every step's groups.
constexpr int strictBlockGroups = 516;
static_assert(strictBlockGroups % strictGroupsPerStep<SqrtMethod::Mixed> == 0);

// The strict sum in integer lanes (in_order_lanes.hpp): each block of 2064
// terms is added through the lanes when the running sum allows it and the
// block has no tie and stays in its binade, and in order otherwise; the
// count % 4 terms left are added in order at the end. Every block's result
// is the in-order sum, so the whole is too.
template <SqrtMethod method>
QUAD_AVX2 double strictSumAvx2(double partial, int first, int count, double h) {
  constexpr int perStep = strictGroupsPerStep<method>;
  const __m256d hv = _mm256_set1_pd(h);
  const int groups = count / 4;
  __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i stepWidth = _mm_set1_epi32(4 * perStep);
  double s = partial;
  for (int g = 0; g < groups;) {
    const int n = groups - g < strictBlockGroups ? groups - g : strictBlockGroups;
    if (inOrderLanesApply(s)) {
      InOrderLanes lanes = inOrderLanesStart(s);
      __m128i next = index;
      int j = 0;
      for (; j + perStep <= n; j += perStep) {
        const TermGroups<perStep> step = stepTermsAvx2<method, perStep>(next, hv);
        for (const __m256d t : step.t) inOrderLanesAdd(lanes, t);
        next = _mm_add_epi32(next, stepWidth);
      }
      for (; j < n; ++j) {
        inOrderLanesAdd(lanes, termsAvx2(next, hv));
        next = _mm_add_epi32(next, four);
      }
      if (inOrderLanesFinish(lanes, 4 * n, s)) {
        index = next;
        g += n;
        continue;
      }
    }
    for (int j = 0; j < n; ++j) {
      s = addFourInOrder(s, termsAvx2(index, hv));
      index = _mm_add_epi32(index, four);
    }
    g += n;
  }
  return addTermsInOrder<quadTerm>(s, first + 4 * groups, count % 4, h);
}

// Low half plus high half of four terms: (s0 + s2, s1 + s3).
QUAD_AVX2 inline __m128d pairsOf(__m256d s) {
  return _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
}

// The relaxed kernels take several groups per loop step; the additions into
// the accumulators still come group after group.
template <SqrtMethod method>
QUAD_AVX2 double pairSumAvx2(int first, int count, double h) {
  if (count < 4) return addTermsInOrder<relaxedTerm>(0.0, first, count, h);
  constexpr int perStep = relaxedGroupsPerStep<method>;
  const __m256d hv = _mm256_set1_pd(h);
  const int groups = count / 4;
  __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i stepWidth = _mm_set1_epi32(4 * perStep);
  __m128d ab = _mm_setzero_pd();  // accumulators A (lane 0) and B (lane 1)
  int g = 0;
  for (; g + perStep <= groups; g += perStep) {
    const TermGroups<perStep> step = stepTermsAvx2<method, perStep>(index, hv);
    for (const __m256d t : step.t) ab = _mm_add_pd(ab, pairsOf(t));
    index = _mm_add_epi32(index, stepWidth);
  }
  for (; g < groups; ++g) {
    ab = _mm_add_pd(ab, pairsOf(termsAvx2(index, hv)));
    index = _mm_add_epi32(index, four);
  }
  return addTermsInOrder<relaxedTerm>(lowOf(ab) + highOf(ab), first + 4 * groups, count % 4, h);
}

template <SqrtMethod method>
QUAD_AVX2 double laneSumAvx2(int first, int count, double h) {
  if (count == 0) return 0.0;
  constexpr int perStep = relaxedGroupsPerStep<method>;
  const __m256d hv = _mm256_set1_pd(h);
  const int groups = count / 4;
  __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  const __m128i four = _mm_set1_epi32(4);
  const __m128i stepWidth = _mm_set1_epi32(4 * perStep);
  __m256d lanes = _mm256_setzero_pd();
  int g = 0;
  for (; g + perStep <= groups; g += perStep) {
    const TermGroups<perStep> step = stepTermsAvx2<method, perStep>(index, hv);
    for (const __m256d t : step.t) lanes = _mm256_add_pd(lanes, t);
    index = _mm_add_epi32(index, stepWidth);
  }
  for (; g < groups; ++g) {
    lanes = _mm256_add_pd(lanes, termsAvx2(index, hv));
    index = _mm_add_epi32(index, four);
  }
  const __m128d lanes01 = _mm256_castpd256_pd128(lanes);
  const __m128d lanes23 = _mm256_extractf128_pd(lanes, 1);
  double lane0 = lowOf(lanes01);
  for (int i = first + 4 * groups; i < first + count; ++i) lane0 = relaxedTerm(i, h) + lane0;
  return (lane0 + lowOf(lanes23)) + (highOf(lanes01) + highOf(lanes23));
}

}  // namespace

double strictSum(SimdPath path, double partial, int first, int count, double h, SqrtMethod method) {
  switch (path) {
    case SimdPath::Baseline:
      return strictSumSse2(partial, first, count, h);
    case SimdPath::Avx512:
    case SimdPath::Avx2:
      return withRoot(method, bestStrictRoot,
                      [&]<SqrtMethod m>() { return strictSumAvx2<m>(partial, first, count, h); });
  }
  return strictSumSse2(partial, first, count, h);
}

double pairSum(SimdPath path, int first, int count, double h, SqrtMethod method) {
  switch (path) {
    case SimdPath::Baseline:
      return pairSumSse2(first, count, h);
    case SimdPath::Avx512:
    case SimdPath::Avx2:
      return withRoot(method, bestPairRoot, [&]<SqrtMethod m>() { return pairSumAvx2<m>(first, count, h); });
  }
  return pairSumSse2(first, count, h);
}

double laneSum(SimdPath path, int first, int count, double h, SqrtMethod method) {
  switch (path) {
    case SimdPath::Baseline:
      return laneSumSse2(first, count, h);
    case SimdPath::Avx512:
    case SimdPath::Avx2:
      return withRoot(method, bestLaneRoot, [&]<SqrtMethod m>() { return laneSumAvx2<m>(first, count, h); });
  }
  return laneSumSse2(first, count, h);
}

double strictSum(double partial, int first, int count, double h) {
  return strictSum(bestQuadPath(), partial, first, count, h);
}
double pairSum(int first, int count, double h) { return pairSum(bestQuadPath(), first, count, h); }
double laneSum(int first, int count, double h) { return laneSum(bestQuadPath(), first, count, h); }
