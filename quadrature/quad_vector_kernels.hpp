#pragma once

#include <immintrin.h>

#include <utility>

#include "in_order_lanes.hpp"
#include "iterated_sqrt.hpp"
#include "kernel_schedule.hpp"
#include "quad_kernels.hpp"

// The quadrature's vector kernels, written once over the vector width and
// the schedule (quad_vector_steps.inc) and made for each path here: the
// path's vector operations (Avx2Quad, Avx512Quad) and its target attribute
// around one inclusion of the steps each. quad_kernels.cpp instantiates
// them for every entry of the schedule table; `./suite tune` for its
// candidates.
//
// Terms are computed several at a time in vector registers: the iteration
// numbers are a vector of doubles that grows by the group width (exact,
// every number being an integer below 2^53, and the same doubles the
// conversion of each i would give), and each step (multiply by h, square,
// subtract from 1.0, square root) is one vector instruction on all lanes,
// rounded exactly as the scalar step. Only the additions that form the sums
// follow each arrangement, and they are written out in that arrangement's
// order. The roots are the instruction's or the iterated ones of
// iterated_sqrt.hpp, the same doubles.

namespace quad_vector {

// The relaxed programs' scalar steps take the processor's square root.
inline double relaxedTerm(int i, double h) {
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

inline double lowOf(__m128d v) { return _mm_cvtsd_f64(v); }
inline double highOf(__m128d v) { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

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
// (in_order_lanes.hpp; the same lanes either way). The strict sums take the
// fused ones, which move two of the five add-unit operations of an
// increment to the multiply-add units. On AMD Zen 5, best of 25 interleaved
// runs, cycles per term plain / fused: Avx2 instruction root 2.03-2.07 /
// 1.92-1.94, mixed 1.62-1.65 / 1.61-1.63; Avx512 1.06-1.07 / 0.98-0.99 and
// 0.75-0.76 / 0.73-0.75.
enum class LaneIncrements { Plain, Fused };
inline constexpr LaneIncrements strictIncrements = LaneIncrements::Fused;

#define QUAD_AVX2 __attribute__((target(SIMD_TARGET_AVX2), always_inline))
#define QUAD_AVX512 __attribute__((target(SIMD_TARGET_AVX512), always_inline))

// Low half plus high half of four terms: (s0 + s2, s1 + s3).
QUAD_AVX2 inline __m128d pairsOf(__m256d s) {
  return _mm_add_pd(_mm256_castpd256_pd128(s), _mm256_extractf128_pd(s, 1));
}

// Lanes 0, 1, 2, 3 and the iterations left over added to lane 0, combined
// as (lane0 + lane2) + (lane1 + lane3).
QUAD_AVX2 inline double combineLanes(__m256d lanes, int first, int count, double h) {
  const __m128d lanes01 = _mm256_castpd256_pd128(lanes);
  const __m128d lanes23 = _mm256_extractf128_pd(lanes, 1);
  double lane0 = lowOf(lanes01);
  for (int i = first; i < first + count; ++i) lane0 = relaxedTerm(i, h) + lane0;
  return (lane0 + lowOf(lanes23)) + (highOf(lanes01) + highOf(lanes23));
}

// Four doubles per instruction: one group of four iterations per vector.
struct Avx2Quad {
  using Vec = __m256d;
  static constexpr int width = 4;       // doubles per vector
  static constexpr int foursPerVector = 1;  // groups of four iterations per vector
  static constexpr int strictBlockTerms = strictBlockTermsAvx2;
  using StrictLanes = InOrderLanes;

  QUAD_AVX2 static Vec set1(double v) { return _mm256_set1_pd(v); }
  QUAD_AVX2 static Vec add(Vec a, Vec b) { return _mm256_add_pd(a, b); }
  QUAD_AVX2 static Vec index(int first) {
    return _mm256_add_pd(_mm256_set1_pd(static_cast<double>(first)), _mm256_setr_pd(0.0, 1.0, 2.0, 3.0));
  }
  // The arguments 1 - x * x of the iterations in `index`.
  QUAD_AVX2 static Vec arguments(Vec index, Vec h) {
    const __m256d x = _mm256_mul_pd(index, h);
    const __m256d y = _mm256_mul_pd(x, x);
    return _mm256_sub_pd(_mm256_set1_pd(1.0), y);
  }
  QUAD_AVX2 static Vec sqrt(Vec d) { return _mm256_sqrt_pd(d); }
  // Every grid argument is a positive normal double (the smallest, at
  // i = 10^9 - 1, is about 2e-9): the iterated root needs no guard for 0.
  QUAD_AVX2 static Vec iteratedRoot(Vec d) { return iteratedSqrtOfNormalAvx2(d); }

  QUAD_AVX2 static StrictLanes lanesStart(double s) { return inOrderLanesStart(s); }
  template <LaneIncrements increments>
  QUAD_AVX2 static void lanesAdd(StrictLanes& lanes, Vec t) {
    if constexpr (increments == LaneIncrements::Fused) {
      inOrderLanesAddFused(lanes, t);
    } else {
      inOrderLanesAdd(lanes, t);
    }
  }
  QUAD_AVX2 static bool lanesFinish(const StrictLanes& lanes, int terms, double& s) {
    return inOrderLanesFinish(lanes, terms, s);
  }
  QUAD_AVX2 static double addInOrder(double s, Vec t) { return addFourInOrder(s, t); }

  // The relaxed accumulators: A and B in the two lanes of `ab`, or four lanes.
  QUAD_AVX2 static void pairTake(__m128d& ab, Vec t) { ab = _mm_add_pd(ab, pairsOf(t)); }
  QUAD_AVX2 static void laneTake(__m256d& lanes, Vec t) { lanes = _mm256_add_pd(lanes, t); }
  // The low group of four of a vector of iterations (the whole vector here).
  QUAD_AVX2 static __m256d lowFour(Vec index) { return index; }
};

// Eight doubles per zmm instruction: one vector holds two consecutive
// groups of four. The strict sum's lanes are eight wide; the relaxed sums
// still add group after group, four terms at a time.
struct Avx512Quad {
  using Vec = __m512d;
  static constexpr int width = 8;
  static constexpr int foursPerVector = 2;
  static constexpr int strictBlockTerms = strictBlockTermsAvx512;
  using StrictLanes = InOrderLanes512;

  QUAD_AVX512 static Vec set1(double v) { return _mm512_set1_pd(v); }
  QUAD_AVX512 static Vec add(Vec a, Vec b) { return _mm512_add_pd(a, b); }
  QUAD_AVX512 static Vec index(int first) {
    return _mm512_add_pd(_mm512_set1_pd(static_cast<double>(first)),
                         _mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0));
  }
  QUAD_AVX512 static Vec arguments(Vec index, Vec h) {
    const __m512d x = _mm512_mul_pd(index, h);
    const __m512d y = _mm512_mul_pd(x, x);
    return _mm512_sub_pd(_mm512_set1_pd(1.0), y);
  }
  QUAD_AVX512 static Vec sqrt(Vec d) { return _mm512_sqrt_pd(d); }
  QUAD_AVX512 static Vec iteratedRoot(Vec d) { return iteratedSqrtOfNormalAvx512(d); }

  QUAD_AVX512 static StrictLanes lanesStart(double s) { return inOrderLanesStart512(s); }
  template <LaneIncrements increments>
  QUAD_AVX512 static void lanesAdd(StrictLanes& lanes, Vec t) {
    if constexpr (increments == LaneIncrements::Fused) {
      inOrderLanesAddFused(lanes, t);
    } else {
      inOrderLanesAdd(lanes, t);
    }
  }
  QUAD_AVX512 static bool lanesFinish(const StrictLanes& lanes, int terms, double& s) {
    return inOrderLanesFinish(lanes, terms, s);
  }
  QUAD_AVX512 static double addInOrder(double s, Vec t) { return addEightInOrder(s, t); }

  // The two groups of a vector one after the other. For the pairs:
  // t + (t with the halves of each group swapped) holds (s0 + s2, s1 + s3)
  // of the first group in lanes 0, 1 and of the second in lanes 4, 5.
  QUAD_AVX512 static void pairTake(__m128d& ab, Vec t) {
    const __m512d pairs = _mm512_add_pd(t, _mm512_permutex_pd(t, 0x4e));
    ab = _mm_add_pd(ab, _mm512_castpd512_pd128(pairs));
    ab = _mm_add_pd(ab, _mm512_extractf64x2_pd(pairs, 2));
  }
  QUAD_AVX512 static void laneTake(__m256d& lanes, Vec t) {
    lanes = _mm256_add_pd(lanes, _mm512_castpd512_pd256(t));
    lanes = _mm256_add_pd(lanes, _mm512_extractf64x4_pd(t, 1));
  }
  QUAD_AVX512 static __m256d lowFour(Vec index) { return _mm512_castpd512_pd256(index); }
};

// The four terms of the iterations in `index`, the root by the instruction
// (a group of four left over after the zmm vectors).
QUAD_AVX2 inline __m256d fourTerms(__m256d index, double h) {
  return Avx2Quad::sqrt(Avx2Quad::arguments(index, _mm256_set1_pd(h)));
}

// Whether the strict sum can take schedule `s` on a path: its steps must
// divide the lane blocks.
template <class V>
constexpr bool strictStepFits(KernelSchedule s) {
  constexpr int blockGroups = V::strictBlockTerms / V::width;
  return blockGroups % s.split.groups == 0 && blockGroups % 2 == 0;
}

namespace avx2 {
using V = Avx2Quad;
#define VECTOR_STEP __attribute__((target(SIMD_TARGET_AVX2), always_inline)) inline
#define VECTOR_KERNEL __attribute__((target(SIMD_TARGET_AVX2), noinline))
#include "quad_vector_steps.inc"
#undef VECTOR_KERNEL
#undef VECTOR_STEP
}  // namespace avx2

namespace avx512 {
using V = Avx512Quad;
#define VECTOR_STEP __attribute__((target(SIMD_TARGET_AVX512), always_inline)) inline
#define VECTOR_KERNEL __attribute__((target(SIMD_TARGET_AVX512), noinline))
#include "quad_vector_steps.inc"
#undef VECTOR_KERNEL
#undef VECTOR_STEP
}  // namespace avx512

// The kernels of `path` (Avx2 or Avx512) under schedule `s`.
template <SimdPath path, KernelSchedule s>
double strictSumOn(double partial, int first, int count, double h, LaneBlockCounts* counts) {
  if constexpr (path == SimdPath::Avx512) {
    return avx512::strictSum<s>(partial, first, count, h, counts);
  } else {
    return avx2::strictSum<s>(partial, first, count, h, counts);
  }
}

template <SimdPath path, KernelSchedule s>
double pairSumOn(int first, int count, double h) {
  if constexpr (path == SimdPath::Avx512) {
    return avx512::pairSum<s>(first, count, h);
  } else {
    return avx2::pairSum<s>(first, count, h);
  }
}

template <SimdPath path, KernelSchedule s>
double laneSumOn(int first, int count, double h) {
  if constexpr (path == SimdPath::Avx512) {
    return avx512::laneSum<s>(first, count, h);
  } else {
    return avx2::laneSum<s>(first, count, h);
  }
}

}  // namespace quad_vector
