#include "quad_kernels.hpp"

#include <immintrin.h>

#include <cmath>
#include <utility>

#include "in_order_lanes.hpp"
#include "iterated_sqrt.hpp"
#include "split.hpp"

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

// ---- The strict sums in blocks, on the vector paths ----

// The strict sum over blocks of `blockGroups` groups of `width` terms: each
// block goes through the integer lanes when the running sum allows it
// (throughLanes returns false, leaving s alone, when the block has a tie or
// leaves its binade), and otherwise in order (inOrder); the count % width
// terms left are added in order at the end. Every block's result is the
// in-order sum, so the whole is too. One call per block of some two
// thousand terms: the vector work is inside the two functions.
template <int width, int blockGroups, bool (*throughLanes)(double&, int, int, double),
          double (*inOrder)(double, int, int, double)>
double strictSumInBlocks(double s, int first, int count, double h, LaneBlockCounts* counts) {
  const int groups = count / width;
  for (int g = 0; g < groups; g += blockGroups) {
    const int n = groups - g < blockGroups ? groups - g : blockGroups;
    const int blockFirst = first + width * g;
    if (inOrderLanesApply(s)) {
      if (throughLanes(s, blockFirst, n, h)) {
        if (counts != nullptr) ++counts->throughLanes;
        continue;
      }
      if (counts != nullptr) ++counts->redone;
    } else if (counts != nullptr) {
      ++counts->inOrder;
    }
    s = inOrder(s, blockFirst, n, h);
  }
  return addTermsInOrder<quadTerm>(s, first + width * groups, count % width, h);
}

// How the lane increments are formed: plainly or by fused multiply-add
// (in_order_lanes.hpp; the same lanes either way).
enum class LaneIncrements { Plain, Fused };

// The steps of the kernels other than the mixed root's: two groups, one root
// throughout (fewer instructions besides the roots, which set the pace).
template <SqrtMethod method>
constexpr RootSplit stepSplit(RootSplit mixed) {
  return method == SqrtMethod::Mixed ? mixed : RootSplit{2, 0};
}

// ---- Avx2: four doubles per AVX instruction, fused multiply-add ----

#define QUAD_AVX2 __attribute__((target(SIMD_TARGET_AVX2)))

// The iteration numbers are a vector of doubles that grows by 4.0 per group:
// exact, every number being an integer below 2^53, and the same doubles the
// conversion of each i would give, with no conversion per group.
QUAD_AVX2 inline __m256d indexAvx2(int first) {
  return _mm256_add_pd(_mm256_set1_pd(static_cast<double>(first)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
}

// The arguments 1 - x * x of the four iterations in `index`.
QUAD_AVX2 inline __m256d argumentsAvx2(__m256d index, __m256d h) {
  const __m256d x = _mm256_mul_pd(index, h);
  const __m256d y = _mm256_mul_pd(x, x);
  return _mm256_sub_pd(_mm256_set1_pd(1.0), y);
}

// Terms of the four iterations in `index`, the root by the instruction.
QUAD_AVX2 inline __m256d termsAvx2(__m256d index, __m256d h) { return _mm256_sqrt_pd(argumentsAvx2(index, h)); }

// The terms of one loop step: group j holds iterations index + 4j ..
// index + 4j + 3, its root as `split` assigns it (the same doubles either
// way). Every grid argument is a positive normal double (the smallest,
// at i = 10^9 - 1, is about 2e-9), so the iterated root needs no guard for 0.
template <SqrtMethod method, RootSplit split, int... group>
QUAD_AVX2 inline void stepTermsAvx2(__m256d (&terms)[split.groups], __m256d index, __m256d h,
                                    std::integer_sequence<int, group...> /*groups*/) {
  ((terms[group] = rootInStepAvx2<method, split, group, RootArguments::Normal>(
        argumentsAvx2(_mm256_add_pd(index, _mm256_set1_pd(4.0 * group)), h))),
   ...);
}

// Hands the terms of `groups` groups of four iterations, from `index` on, to
// take(t), group after group in increasing order, and leaves `index` after
// the last. A loop step's terms are formed one step before `take` gets them,
// so that one step's roots overlap the previous step's additions. Groups
// left over after the whole steps take the instruction's root. (The terms
// live in arrays that the unrolled loops keep in registers.)
template <SqrtMethod method, RootSplit split, class Take>
QUAD_AVX2 inline void feedGroupsAvx2(__m256d& index, __m256d h, int groups, Take& take) {
  constexpr int perStep = split.groups;
  constexpr auto inStep = std::make_integer_sequence<int, perStep>{};
  const __m256d stepWidth = _mm256_set1_pd(4.0 * perStep);
  const int steps = groups / perStep;
  if (steps > 0) {
    __m256d current[perStep];
    stepTermsAvx2<method, split>(current, index, h, inStep);
    for (int k = 1; k < steps; ++k) {
      index = _mm256_add_pd(index, stepWidth);
      __m256d next[perStep];
      stepTermsAvx2<method, split>(next, index, h, inStep);
#pragma GCC unroll 16
      for (int j = 0; j < perStep; ++j) take(current[j]);
#pragma GCC unroll 16
      for (int j = 0; j < perStep; ++j) current[j] = next[j];
    }
#pragma GCC unroll 16
    for (int j = 0; j < perStep; ++j) take(current[j]);
    index = _mm256_add_pd(index, stepWidth);
  }
  for (int j = steps * perStep; j < groups; ++j) {
    take(termsAvx2(index, h));
    index = _mm256_add_pd(index, _mm256_set1_pd(4.0));
  }
}

template <LaneIncrements increments>
struct LanesTakeAvx2 {
  InOrderLanes lanes;
  QUAD_AVX2 void operator()(__m256d t) {
    if constexpr (increments == LaneIncrements::Fused) {
      inOrderLanesAddFused(lanes, t);
    } else {
      inOrderLanesAdd(lanes, t);
    }
  }
};

// The lane increments of the strict sum on this path: by fused multiply-add,
// which moves two of the five add-unit operations of an increment to the
// multiply-add units. On AMD Zen 5, best of 25 interleaved runs, cycles per
// term plain / fused: instruction root 2.03-2.07 / 1.92-1.94, mixed
// 1.62-1.65 / 1.61-1.63 (Avx512: 1.06-1.07 / 0.98-0.99 and 0.75-0.76 /
// 0.73-0.75).
inline constexpr LaneIncrements strictIncrementsAvx2 = LaneIncrements::Fused;

// One block of the strict sum through the integer lanes.
template <SqrtMethod method, LaneIncrements increments>
QUAD_AVX2 bool strictLanesAvx2(double& s, int first, int groups, double h) {
  LanesTakeAvx2<increments> take{inOrderLanesStart(s)};
  __m256d index = indexAvx2(first);
  feedGroupsAvx2<method, stepSplit<method>(strictSplitAvx2)>(index, _mm256_set1_pd(h), groups, take);
  return inOrderLanesFinish(take.lanes, 4 * groups, s);
}

// One block of the strict sum in order.
QUAD_AVX2 double strictInOrderAvx2(double s, int first, int groups, double h) {
  const __m256d hv = _mm256_set1_pd(h);
  __m256d index = indexAvx2(first);
  for (int j = 0; j < groups; ++j) {
    s = addFourInOrder(s, termsAvx2(index, hv));
    index = _mm256_add_pd(index, _mm256_set1_pd(4.0));
  }
  return s;
}

constexpr int strictBlockGroupsAvx2 = strictBlockTermsAvx2 / 4;
static_assert(strictBlockGroupsAvx2 % strictSplitAvx2.groups == 0 && strictBlockGroupsAvx2 % 2 == 0);

template <SqrtMethod method>
double strictSumAvx2(double partial, int first, int count, double h, LaneBlockCounts* counts) {
  return strictSumInBlocks<4, strictBlockGroupsAvx2, strictLanesAvx2<method, strictIncrementsAvx2>,
                           strictInOrderAvx2>(partial, first, count, h, counts);
}

// Low half plus high half of four terms: (s0 + s2, s1 + s3).
QUAD_AVX2 inline __m128d pairsOf(__m256d s) {
  return _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
}

// The relaxed kernels add into their accumulators group after group, as
// their arrangements give it.
struct PairTakeAvx2 {
  __m128d ab;  // accumulators A (lane 0) and B (lane 1)
  QUAD_AVX2 void operator()(__m256d t) { ab = _mm_add_pd(ab, pairsOf(t)); }
};

struct LaneTakeAvx2 {
  __m256d lanes;
  QUAD_AVX2 void operator()(__m256d t) { lanes = _mm256_add_pd(lanes, t); }
};

template <SqrtMethod method>
QUAD_AVX2 double pairSumAvx2(int first, int count, double h) {
  if (count < 4) return addTermsInOrder<relaxedTerm>(0.0, first, count, h);
  const int groups = count / 4;
  PairTakeAvx2 take{_mm_setzero_pd()};
  __m256d index = indexAvx2(first);
  feedGroupsAvx2<method, stepSplit<method>(pairSplitAvx2)>(index, _mm256_set1_pd(h), groups, take);
  return addTermsInOrder<relaxedTerm>(lowOf(take.ab) + highOf(take.ab), first + 4 * groups, count % 4, h);
}

// Lanes 0, 1, 2, 3 and the iterations left over added to lane 0, combined
// as (lane0 + lane2) + (lane1 + lane3).
QUAD_AVX2 double combineLanes(__m256d lanes, int first, int count, double h) {
  const __m128d lanes01 = _mm256_castpd256_pd128(lanes);
  const __m128d lanes23 = _mm256_extractf128_pd(lanes, 1);
  double lane0 = lowOf(lanes01);
  for (int i = first; i < first + count; ++i) lane0 = relaxedTerm(i, h) + lane0;
  return (lane0 + lowOf(lanes23)) + (highOf(lanes01) + highOf(lanes23));
}

template <SqrtMethod method>
QUAD_AVX2 double laneSumAvx2(int first, int count, double h) {
  if (count == 0) return 0.0;
  const int groups = count / 4;
  LaneTakeAvx2 take{_mm256_setzero_pd()};
  __m256d index = indexAvx2(first);
  feedGroupsAvx2<method, stepSplit<method>(laneSplitAvx2)>(index, _mm256_set1_pd(h), groups, take);
  return combineLanes(take.lanes, first + 4 * groups, count % 4, h);
}

// ---- Avx512: eight doubles per zmm instruction ----
//
// The same arrangements with eight terms per vector: one vector holds two
// consecutive groups of four. The strict sum's lanes are eight wide; the
// relaxed sums still add group after group, four terms at a time.

#define QUAD_AVX512 __attribute__((target(SIMD_TARGET_AVX512)))

QUAD_AVX512 inline __m512d indexAvx512(int first) {
  return _mm512_add_pd(_mm512_set1_pd(static_cast<double>(first)),
                       _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
}

QUAD_AVX512 inline __m512d argumentsAvx512(__m512d index, __m512d h) {
  const __m512d x = _mm512_mul_pd(index, h);
  const __m512d y = _mm512_mul_pd(x, x);
  return _mm512_sub_pd(_mm512_set1_pd(1.0), y);
}

QUAD_AVX512 inline __m512d termsAvx512(__m512d index, __m512d h) { return _mm512_sqrt_pd(argumentsAvx512(index, h)); }

// Group j of a step (here eight iterations) holds index + 8j .. index + 8j + 7.
template <SqrtMethod method, RootSplit split, int... group>
QUAD_AVX512 inline void stepTermsAvx512(__m512d (&terms)[split.groups], __m512d index, __m512d h,
                                        std::integer_sequence<int, group...> /*groups*/) {
  ((terms[group] = rootInStepAvx512<method, split, group, RootArguments::Normal>(
        argumentsAvx512(_mm512_add_pd(index, _mm512_set1_pd(8.0 * group)), h))),
   ...);
}

// As feedGroupsAvx2, eight iterations per group.
template <SqrtMethod method, RootSplit split, class Take>
QUAD_AVX512 inline void feedGroupsAvx512(__m512d& index, __m512d h, int groups, Take& take) {
  constexpr int perStep = split.groups;
  constexpr auto inStep = std::make_integer_sequence<int, perStep>{};
  const __m512d stepWidth = _mm512_set1_pd(8.0 * perStep);
  const int steps = groups / perStep;
  if (steps > 0) {
    __m512d current[perStep];
    stepTermsAvx512<method, split>(current, index, h, inStep);
    for (int k = 1; k < steps; ++k) {
      index = _mm512_add_pd(index, stepWidth);
      __m512d next[perStep];
      stepTermsAvx512<method, split>(next, index, h, inStep);
#pragma GCC unroll 16
      for (int j = 0; j < perStep; ++j) take(current[j]);
#pragma GCC unroll 16
      for (int j = 0; j < perStep; ++j) current[j] = next[j];
    }
#pragma GCC unroll 16
    for (int j = 0; j < perStep; ++j) take(current[j]);
    index = _mm512_add_pd(index, stepWidth);
  }
  for (int j = steps * perStep; j < groups; ++j) {
    take(termsAvx512(index, h));
    index = _mm512_add_pd(index, _mm512_set1_pd(8.0));
  }
}

template <LaneIncrements increments>
struct LanesTakeAvx512 {
  InOrderLanes512 lanes;
  QUAD_AVX512 void operator()(__m512d t) {
    if constexpr (increments == LaneIncrements::Fused) {
      inOrderLanesAddFused(lanes, t);
    } else {
      inOrderLanesAdd(lanes, t);
    }
  }
};

inline constexpr LaneIncrements strictIncrementsAvx512 = LaneIncrements::Fused;

template <SqrtMethod method, LaneIncrements increments>
QUAD_AVX512 bool strictLanesAvx512(double& s, int first, int groups, double h) {
  LanesTakeAvx512<increments> take{inOrderLanesStart512(s)};
  __m512d index = indexAvx512(first);
  feedGroupsAvx512<method, stepSplit<method>(strictSplitAvx512)>(index, _mm512_set1_pd(h), groups, take);
  return inOrderLanesFinish(take.lanes, 8 * groups, s);
}

QUAD_AVX512 double strictInOrderAvx512(double s, int first, int groups, double h) {
  const __m512d hv = _mm512_set1_pd(h);
  __m512d index = indexAvx512(first);
  for (int j = 0; j < groups; ++j) {
    s = addEightInOrder(s, termsAvx512(index, hv));
    index = _mm512_add_pd(index, _mm512_set1_pd(8.0));
  }
  return s;
}

constexpr int strictBlockGroupsAvx512 = strictBlockTermsAvx512 / 8;
static_assert(strictBlockGroupsAvx512 % strictSplitAvx512.groups == 0 && strictBlockGroupsAvx512 % 2 == 0);

template <SqrtMethod method>
double strictSumAvx512(double partial, int first, int count, double h, LaneBlockCounts* counts) {
  return strictSumInBlocks<8, strictBlockGroupsAvx512, strictLanesAvx512<method, strictIncrementsAvx512>,
                           strictInOrderAvx512>(partial, first, count, h, counts);
}

// The relaxed accumulators take the two groups of a vector one after the
// other. For the pairs: t + (t with the halves of each group swapped) holds
// (s0 + s2, s1 + s3) of the first group in lanes 0, 1 and of the second in
// lanes 4, 5.
struct PairTakeAvx512 {
  __m128d ab;
  QUAD_AVX512 void operator()(__m512d t) {
    const __m512d pairs = _mm512_add_pd(t, _mm512_permutex_pd(t, 0x4e));
    ab = _mm_add_pd(ab, _mm512_castpd512_pd128(pairs));
    ab = _mm_add_pd(ab, _mm512_extractf64x2_pd(pairs, 2));
  }
};

struct LaneTakeAvx512 {
  __m256d lanes;
  QUAD_AVX512 void operator()(__m512d t) {
    lanes = _mm256_add_pd(lanes, _mm512_castpd512_pd256(t));
    lanes = _mm256_add_pd(lanes, _mm512_extractf64x4_pd(t, 1));
  }
};

// Groups of four: pairs of them through the zmm steps, an odd one left at the
// end as one ymm group.
template <SqrtMethod method>
QUAD_AVX512 double pairSumAvx512(int first, int count, double h) {
  if (count < 4) return addTermsInOrder<relaxedTerm>(0.0, first, count, h);
  const int groups = count / 4;
  PairTakeAvx512 take{_mm_setzero_pd()};
  __m512d index = indexAvx512(first);
  feedGroupsAvx512<method, stepSplit<method>(pairSplitAvx512)>(index, _mm512_set1_pd(h), groups / 2, take);
  if (groups % 2 != 0) {
    take.ab = _mm_add_pd(take.ab, pairsOf(termsAvx2(_mm512_castpd512_pd256(index), _mm256_set1_pd(h))));
  }
  return addTermsInOrder<relaxedTerm>(lowOf(take.ab) + highOf(take.ab), first + 4 * groups, count % 4, h);
}

template <SqrtMethod method>
QUAD_AVX512 double laneSumAvx512(int first, int count, double h) {
  if (count == 0) return 0.0;
  const int groups = count / 4;
  LaneTakeAvx512 take{_mm256_setzero_pd()};
  __m512d index = indexAvx512(first);
  feedGroupsAvx512<method, stepSplit<method>(laneSplitAvx512)>(index, _mm512_set1_pd(h), groups / 2, take);
  if (groups % 2 != 0) {
    take.lanes = _mm256_add_pd(take.lanes, termsAvx2(_mm512_castpd512_pd256(index), _mm256_set1_pd(h)));
  }
  return combineLanes(take.lanes, first + 4 * groups, count % 4, h);
}

}  // namespace

double strictSum(SimdPath path, double partial, int first, int count, double h, SqrtMethod method,
                 LaneBlockCounts* counts) {
  switch (path) {
    case SimdPath::Baseline:
      return strictSumSse2(partial, first, count, h);
    case SimdPath::Avx2:
      return withRoot(method, bestStrictRoot,
                      [&]<SqrtMethod m>() { return strictSumAvx2<m>(partial, first, count, h, counts); });
    case SimdPath::Avx512:
      return withRoot(method, bestStrictRoot,
                      [&]<SqrtMethod m>() { return strictSumAvx512<m>(partial, first, count, h, counts); });
  }
  return strictSumSse2(partial, first, count, h);
}

double pairSum(SimdPath path, int first, int count, double h, SqrtMethod method) {
  switch (path) {
    case SimdPath::Baseline:
      return pairSumSse2(first, count, h);
    case SimdPath::Avx2:
      return withRoot(method, bestPairRoot, [&]<SqrtMethod m>() { return pairSumAvx2<m>(first, count, h); });
    case SimdPath::Avx512:
      return withRoot(method, bestPairRoot, [&]<SqrtMethod m>() { return pairSumAvx512<m>(first, count, h); });
  }
  return pairSumSse2(first, count, h);
}

double laneSum(SimdPath path, int first, int count, double h, SqrtMethod method) {
  switch (path) {
    case SimdPath::Baseline:
      return laneSumSse2(first, count, h);
    case SimdPath::Avx2:
      return withRoot(method, bestLaneRoot, [&]<SqrtMethod m>() { return laneSumAvx2<m>(first, count, h); });
    case SimdPath::Avx512:
      return withRoot(method, bestLaneRoot, [&]<SqrtMethod m>() { return laneSumAvx512<m>(first, count, h); });
  }
  return laneSumSse2(first, count, h);
}

double chunkedStrictSum(SimdPath path, int team, int thread, double h, SqrtMethod method, LaneBlockCounts* counts) {
  double partial = 0.0;
  // Stepping a whole team ahead each time: a thread numbered 100 or more
  // has no chunk and returns 0.0.
  for (int k = thread; k < chunkCount(quadPoints, quadChunkSize); k += team) {
    const Block chunk = chunkAt(quadPoints, quadChunkSize, k);
    partial = strictSum(path, partial, chunk.first, chunk.count, h, method, counts);
  }
  return partial;
}

double strictSum(double partial, int first, int count, double h) {
  return strictSum(bestQuadPath(), partial, first, count, h);
}
double chunkedStrictSum(int team, int thread, double h) { return chunkedStrictSum(bestQuadPath(), team, thread, h); }
double pairSum(int first, int count, double h) { return pairSum(bestQuadPath(), first, count, h); }
double laneSum(int first, int count, double h) { return laneSum(bestQuadPath(), first, count, h); }
