#pragma once

#include <cmath>
#include <cstdint>

#include "kernel_schedule.hpp"
#include "simd_path.hpp"

struct LaneBlockCounts;  // in_order_lanes.hpp

// Arithmetic of the two sampled estimates of pi: four times the mean of
// sqrt(1 - x*x) over 10^9 random points x in [0, 1].
//
// sample-lcg draws x from the 32-bit congruential generator: x = v * scale,
// then x*x and 1 - x*x rounded separately. sample-serial draws x from rand():
// x = r / 2147483647.0 (a true division) and 1 - x*x with one fused
// multiply-add. In both the terms are added to the sum one at a time, in the
// order drawn; the vector paths compute several terms at once but keep that
// order, so every path gives the same bits.
namespace sampling {

inline constexpr int sampleCount = 1000000000;

// The double nearest 1 / 4294967295; exactly (2^32 + 1) / 2^64.
inline constexpr double lcgScale = 2.3283064370807974e-10;
// The double nearest 4e-9 (four times the double nearest 1e-9).
inline constexpr double lcgFactor = 4e-9;
// The largest value rand() returns on this platform.
inline constexpr double randDivisor = 2147483647.0;

// ---- one value at a time -------------------------------------------------

// sample-lcg: the point of a drawn value, v * scale (not v / 4294967295).
inline double lcgPoint(std::uint32_t v) { return static_cast<double>(v) * lcgScale; }

// sample-lcg: sqrt(1 - x*x) with the product and the difference rounded on
// their own (no fused multiply-add).
inline double lcgTerm(std::uint32_t v) {
  const double x = lcgPoint(v);
  const double p = x * x;
  const double d = 1.0 - p;
  return std::sqrt(d);
}

// sample-lcg: the printed value, one multiplication by 4e-9.
inline double lcgPrintedValue(double sum) { return sum * lcgFactor; }

// sample-serial: the point of a rand() value, a correctly rounded division.
inline double randPoint(int r) { return static_cast<double>(r) / randDivisor; }

// sample-serial: sqrt(1 - x*x) with 1 - x*x rounded once (fused).
inline double randTerm(int r) {
  const double x = randPoint(r);
  return std::sqrt(std::fma(-x, x, 1.0));
}

// sample-serial: the printed value, (sum * 4.0) / 1e9 in that order.
inline double serialPrintedValue(double sum) { return (sum * 4.0) / 1e9; }

// ---- blocks of values ----------------------------------------------------

// The block kernels take a path of availableSimdPaths() (Baseline computes
// sample-serial's fused multiply-add through std::fma); all paths give
// bit-identical results. The forms without a path take bestSamplePath().
SimdPath bestSamplePath();

// sample-lcg: steps `state` `count` times and adds the term of every value
// drawn to `sum`, one at a time in the order drawn; returns the sum and
// leaves `state` at the last value drawn (unchanged when count <= 0).
// Baseline adds one term after the other; Avx2 and Avx512 add blocks of
// terms in integer lanes where that gives the same double
// (in_order_lanes.hpp), in the loop steps and with the roots of the entry of
// the schedule table (kernel_schedule.hpp) that `choice` names, or of this
// CPU's entry; `method` other than Best forces one root on that entry's
// steps (tests, benchmarks); all give the same bits. Baseline ignores
// `method`. When `counts` is given, the vector paths add to it how each
// block of terms went (the Baseline path has no blocks and leaves it
// alone): the sums are the same bits either way, so only these counts show
// whether the fast way is taken.
double lcgBlockSum(double sum, std::uint32_t& state, int count, SimdPath path,
                   SqrtMethod method = SqrtMethod::Best, LaneBlockCounts* counts = nullptr);
double lcgBlockSum(double sum, std::uint32_t& state, int count, KernelChoice choice,
                   LaneBlockCounts* counts = nullptr);
inline double lcgBlockSum(double sum, std::uint32_t& state, int count) {
  return lcgBlockSum(sum, state, count, bestSamplePath());
}

// Where sample-serial's loop takes its values: next(context) returns the
// next value in rand()'s range (0 .. 2147483647). The program draws from
// rand() itself (randSource()); a checker can pass a private generator state
// of the same algorithm and get the program's sum without touching rand().
struct DrawSource {
  int (*next)(void* context);
  void* context;
};
DrawSource randSource();

// sample-serial's loop: draws `count` values from `source`, once per term
// and in order, and adds each value's term to `sum` as soon as it is drawn.
// The draw dominates (rand() takes a lock twice per call); on the Avx2 path
// the term is a handful of instructions (the fused multiply-add is one) that
// the processor overlaps with the next draw.
double serialDrawSum(double sum, int count, DrawSource source, SimdPath path);
inline double serialDrawSum(double sum, int count, SimdPath path) {
  return serialDrawSum(sum, count, randSource(), path);
}
inline double serialDrawSum(double sum, int count) { return serialDrawSum(sum, count, bestSamplePath()); }

}  // namespace sampling
