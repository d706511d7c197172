#include "sample_kernels.hpp"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "in_order_lanes.hpp"
#include "lcg.hpp"
#include "lcg_vector_kernels.hpp"
#include "schedule_dispatch.hpp"

// sample-lcg's kernels. Every path gives every term the same double (exact
// conversion, correctly rounded product by the scale, which the vector paths
// form by one fused operation that rounds the same exact value once,
// correctly rounded square and difference, correctly rounded square root,
// by the instruction or iterated) and the sum of the terms added one at a
// time in order; vectors compute several terms side by side, and the vector
// paths add them in integer lanes where that gives the in-order double. So
// the paths agree bit for bit. The Baseline path is written here, the vector
// paths once over the width and the schedule in lcg_vector_kernels.hpp.
// (sample-serial's loop is serial_draw.cpp.)

namespace sampling {

namespace {

using lcg_vector::jumps;

// ---- sample-lcg, baseline (SSE2): four values per round -----------------

double lcgBlockSumBaseline(double sum, std::uint32_t& state, int count) {
  std::uint32_t s = state;
  const __m128i signBit = _mm_set1_epi32(INT32_MIN);
  const __m128d twoTo31 = _mm_set1_pd(2147483648.0);
  const __m128d scale = _mm_set1_pd(lcgScale);
  const __m128d one = _mm_set1_pd(1.0);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const std::uint32_t v0 = s * jumps.mul[0] + jumps.add[0];
    const std::uint32_t v1 = s * jumps.mul[1] + jumps.add[1];
    const std::uint32_t v2 = s * jumps.mul[2] + jumps.add[2];
    const std::uint32_t v3 = s * jumps.mul[3] + jumps.add[3];
    s = v3;
    // Unsigned to double, exactly: flip the sign bit, convert as signed,
    // add 2^31 back (the sum has at most 33 significant bits).
    const __m128i v = _mm_xor_si128(_mm_set_epi32(static_cast<int>(v3), static_cast<int>(v2), static_cast<int>(v1),
                                                  static_cast<int>(v0)),
                                    signBit);
    const __m128d u01 = _mm_add_pd(_mm_cvtepi32_pd(v), twoTo31);
    const __m128d u23 = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0x0e)), twoTo31);
    const __m128d x01 = _mm_mul_pd(u01, scale);
    const __m128d x23 = _mm_mul_pd(u23, scale);
    const __m128d t01 = _mm_sqrt_pd(_mm_sub_pd(one, _mm_mul_pd(x01, x01)));
    const __m128d t23 = _mm_sqrt_pd(_mm_sub_pd(one, _mm_mul_pd(x23, x23)));
    sum = sum + _mm_cvtsd_f64(t01);
    sum = sum + _mm_cvtsd_f64(_mm_unpackhi_pd(t01, t01));
    sum = sum + _mm_cvtsd_f64(t23);
    sum = sum + _mm_cvtsd_f64(_mm_unpackhi_pd(t23, t23));
  }
  for (; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + lcgTerm(s);
  }
  state = s;
  return sum;
}

// The vector paths' kernels for every entry of the schedule table and every
// root a caller may force on its steps (lcg_vector_kernels.hpp).
struct LcgKernel {
  using Fn = double (*)(double, std::uint32_t&, int, LaneBlockCounts*);
  static constexpr PathSchedules schedules(const ScheduleEntry& e) { return e.lcg; }
  template <SimdPath path, KernelSchedule s>
  static double run(double sum, std::uint32_t& state, int count, LaneBlockCounts* counts) {
    return lcg_vector::blockSumOn<path, s>(sum, state, count, counts);
  }
};

}  // namespace

SimdPath bestSamplePath() { return widestSimdPath(); }

double lcgBlockSum(double sum, std::uint32_t& state, int count, KernelChoice choice, LaneBlockCounts* counts) {
  switch (choice.path) {
    case SimdPath::Baseline:
      return lcgBlockSumBaseline(sum, state, count);
    case SimdPath::Avx2:
      return ScheduleDispatch<LcgKernel, SimdPath::Avx2>::of(choice.entry, choice.method)(sum, state, count, counts);
    case SimdPath::Avx512:
      return ScheduleDispatch<LcgKernel, SimdPath::Avx512>::of(choice.entry, choice.method)(sum, state, count, counts);
  }
  return lcgBlockSumBaseline(sum, state, count);
}

double lcgBlockSum(double sum, std::uint32_t& state, int count, SimdPath path, SqrtMethod method,
                   LaneBlockCounts* counts) {
  return lcgBlockSum(sum, state, count, KernelChoice{path, scheduleInUseIndex(), method}, counts);
}

}  // namespace sampling
