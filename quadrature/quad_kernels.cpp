#include "quad_kernels.hpp"

#include <immintrin.h>

#include <cmath>
#include <utility>

#include "in_order_lanes.hpp"
#include "quad_vector_kernels.hpp"
#include "schedule_dispatch.hpp"
#include "split.hpp"

// The Baseline path (SSE2) is written here; the vector paths' loops are
// written once over the width and the schedule (quad_vector_kernels.hpp)
// and instantiated here for every entry of the schedule table. On the
// Baseline path the iteration numbers form an integer vector that grows by
// the group width, and each step (convert, multiply by h, square, subtract
// from 1.0, square root) is one vector instruction on both lanes, rounded
// exactly as the scalar step.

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

using quad_vector::addTermsInOrder;
using quad_vector::highOf;
using quad_vector::lowOf;
using quad_vector::relaxedTerm;

// ---- Baseline: two doubles per SSE2 instruction ----

// Terms of the iterations in the two low 32-bit lanes of `index`.
inline __m128d termsSse2(__m128i index, __m128d h) {
  const __m128d x = _mm_mul_pd(_mm_cvtepi32_pd(index), h);
  const __m128d y = _mm_mul_pd(x, x);
  const __m128d d = _mm_sub_pd(_mm_set1_pd(1.0), y);
  return _mm_sqrt_pd(d);
}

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

// ---- The vector paths: every entry's schedules, every forced root ----

struct StrictKernel {
  using Fn = double (*)(double, int, int, double, LaneBlockCounts*);
  static constexpr PathSchedules schedules(const ScheduleEntry& e) { return e.strict; }
  template <SimdPath path, KernelSchedule s>
  static double run(double partial, int first, int count, double h, LaneBlockCounts* counts) {
    return quad_vector::strictSumOn<path, s>(partial, first, count, h, counts);
  }
};

struct PairKernel {
  using Fn = double (*)(int, int, double);
  static constexpr PathSchedules schedules(const ScheduleEntry& e) { return e.pair; }
  template <SimdPath path, KernelSchedule s>
  static double run(int first, int count, double h) {
    return quad_vector::pairSumOn<path, s>(first, count, h);
  }
};

struct LaneKernel {
  using Fn = double (*)(int, int, double);
  static constexpr PathSchedules schedules(const ScheduleEntry& e) { return e.lanes; }
  template <SimdPath path, KernelSchedule s>
  static double run(int first, int count, double h) {
    return quad_vector::laneSumOn<path, s>(first, count, h);
  }
};

// The kernel of `choice` on its vector path.
template <class Kernel>
typename Kernel::Fn vectorKernel(KernelChoice choice) {
  return choice.path == SimdPath::Avx512 ? ScheduleDispatch<Kernel, SimdPath::Avx512>::of(choice.entry, choice.method)
                                         : ScheduleDispatch<Kernel, SimdPath::Avx2>::of(choice.entry, choice.method);
}

}  // namespace

double strictSum(KernelChoice choice, double partial, int first, int count, double h, LaneBlockCounts* counts) {
  if (choice.path == SimdPath::Baseline) return strictSumSse2(partial, first, count, h);
  return vectorKernel<StrictKernel>(choice)(partial, first, count, h, counts);
}

double pairSum(KernelChoice choice, int first, int count, double h) {
  if (choice.path == SimdPath::Baseline) return pairSumSse2(first, count, h);
  return vectorKernel<PairKernel>(choice)(first, count, h);
}

double laneSum(KernelChoice choice, int first, int count, double h) {
  if (choice.path == SimdPath::Baseline) return laneSumSse2(first, count, h);
  return vectorKernel<LaneKernel>(choice)(first, count, h);
}

double chunkedStrictSum(KernelChoice choice, int team, int thread, double h, LaneBlockCounts* counts) {
  double partial = 0.0;
  // Stepping a whole team ahead each time: a thread numbered 100 or more
  // has no chunk and returns 0.0.
  for (int k = thread; k < chunkCount(quadPoints, quadChunkSize); k += team) {
    const Block chunk = chunkAt(quadPoints, quadChunkSize, k);
    partial = strictSum(choice, partial, chunk.first, chunk.count, h, counts);
  }
  return partial;
}

double strictSum(SimdPath path, double partial, int first, int count, double h, SqrtMethod method,
                 LaneBlockCounts* counts) {
  return strictSum(KernelChoice{path, scheduleInUseIndex(), method}, partial, first, count, h, counts);
}
double pairSum(SimdPath path, int first, int count, double h, SqrtMethod method) {
  return pairSum(KernelChoice{path, scheduleInUseIndex(), method}, first, count, h);
}
double laneSum(SimdPath path, int first, int count, double h, SqrtMethod method) {
  return laneSum(KernelChoice{path, scheduleInUseIndex(), method}, first, count, h);
}
double chunkedStrictSum(SimdPath path, int team, int thread, double h, SqrtMethod method, LaneBlockCounts* counts) {
  return chunkedStrictSum(KernelChoice{path, scheduleInUseIndex(), method}, team, thread, h, counts);
}

double strictSum(double partial, int first, int count, double h) {
  return strictSum(bestQuadPath(), partial, first, count, h);
}
double chunkedStrictSum(int team, int thread, double h) { return chunkedStrictSum(bestQuadPath(), team, thread, h); }
double pairSum(int first, int count, double h) { return pairSum(bestQuadPath(), first, count, h); }
double laneSum(int first, int count, double h) { return laneSum(bestQuadPath(), first, count, h); }
