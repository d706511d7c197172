#pragma once

#include "kernel_schedule.hpp"
#include "simd_path.hpp"

struct LaneBlockCounts;  // in_order_lanes.hpp

// The quadrature grid and the per-thread summation kernels of the four
// quadrature programs.
//
// Every term is sqrt(1 - x * x) at x = i * h, formed in four separately
// rounded steps: x = double(i) * h; y = x * x; d = 1.0 - y; s = sqrt(d)
// (correctly rounded). No multiplication is fused with the subtraction.
// The kernels differ only in how they add the terms of one thread's
// iterations first .. first + count - 1, and each arrangement is written out
// explicitly, so the result is the same double on every path and every CPU.
//
// Each kernel comes in three forms: one that runs on the best path this CPU
// offers, one that takes the path explicitly (tests and benchmarks use it to
// compare the paths; pass only a path of availableSimdPaths()), and one that
// also takes the entry of the schedule table (kernel_schedule.hpp) whose
// loop it runs. The explicit forms also take the square root of the vector
// steps: SqrtMethod::Best (the default) is the entry's own; Instruction,
// Iterated and Mixed force one on that entry's steps, for the tests and
// benchmarks. All choices give the same bits; Baseline always takes the
// instruction. The forms without an entry take the entry of this CPU
// (scheduleInUse()).

// The grid: N points x = i * h, i = 0 .. N - 1, with h = 1 / N.
inline constexpr int quadPoints = 1'000'000'000;
// The grid step, the double nearest 1e-9 (a correctly rounded division).
inline constexpr double quadGridStep = 1.0 / quadPoints;
// Chunk size of the chunked schedule.
inline constexpr int quadChunkSize = 10'000'000;

// The printed value from the shared sum: the strict programs multiply by 4.0
// and then by h; the relaxed ones multiply by the one constant 4 * h.
inline double strictPrintedValue(double sum, double h) { return (4.0 * sum) * h; }
inline double relaxedPrintedValue(double sum, double h) { return sum * (4.0 * h); }

// The path the kernels without a path argument take on this CPU.
SimdPath bestQuadPath();

// Terms per block of the strict sums' integer lanes (a multiple of every
// step of the path's loops): short enough that a block redone in order costs
// little, long enough that the lanes' final reduction does not show.
inline constexpr int strictBlockTermsAvx2 = 2048;
inline constexpr int strictBlockTermsAvx512 = 2016;

// One term, computed one step at a time, the root by the maths library's
// sqrt (the strict programs' scalar steps).
double quadTerm(int i, double h);

// Strict arrangement: the terms of first .. first + count - 1 added to
// `partial` one at a time in increasing order of i; returns the new partial
// sum. A thread with several chunks passes the partial sum of the previous
// chunk back in, so the sum continues across chunks. Baseline adds one term
// after the other; Avx2 adds blocks of terms in integer lanes where that
// gives the same double (common/in_order_lanes.hpp) and in order elsewhere.
// With `counts` given, the kernel also records there what became of its
// blocks (Avx2 and Avx512 only; Baseline has no blocks).
double strictSum(double partial, int first, int count, double h);
double strictSum(SimdPath path, double partial, int first, int count, double h,
                 SqrtMethod method = SqrtMethod::Best, LaneBlockCounts* counts = nullptr);
double strictSum(KernelChoice choice, double partial, int first, int count, double h,
                 LaneBlockCounts* counts = nullptr);

// The partial sum of thread `thread` of a team of `team` under the chunked
// split (quad-chunked): the strict sum of its chunks thread, thread + team,
// ... in increasing order, carried from chunk to chunk, starting from 0.0
// (0.0 for a thread with no chunk).
double chunkedStrictSum(int team, int thread, double h);
double chunkedStrictSum(SimdPath path, int team, int thread, double h, SqrtMethod method = SqrtMethod::Best,
                        LaneBlockCounts* counts = nullptr);
double chunkedStrictSum(KernelChoice choice, int team, int thread, double h, LaneBlockCounts* counts = nullptr);

// Two-accumulator arrangement of the relaxed block program, starting from
// 0.0. Fewer than four terms: added one at a time. Otherwise the first
// 4 * (count / 4) terms go in groups s0..s3 of consecutive iterations with
// A = A + (s0 + s2) and B = B + (s1 + s3); the partial sum is A + B, and the
// count % 4 terms left are then added to it one at a time in order.
double pairSum(int first, int count, double h);
double pairSum(SimdPath path, int first, int count, double h, SqrtMethod method = SqrtMethod::Best);
double pairSum(KernelChoice choice, int first, int count, double h);

// Four-lane arrangement of the lane-sum program, starting from 0.0. The
// first 4 * (count / 4) terms go to lane m % 4 (m = i - first), each lane
// receiving its terms in increasing order; the count % 4 terms left (all of
// them when count < 4) are then added to lane 0 one at a time; the partial
// sum is (lane0 + lane2) + (lane1 + lane3). An empty block gives 0.0.
double laneSum(int first, int count, double h);
double laneSum(SimdPath path, int first, int count, double h, SqrtMethod method = SqrtMethod::Best);
double laneSum(KernelChoice choice, int first, int count, double h);
