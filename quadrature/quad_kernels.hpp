#pragma once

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
// Each kernel comes in two forms: one that runs on the best path this CPU
// offers, and one that takes the path explicitly (tests and benchmarks use it
// to compare the paths); pass only a path of availableSimdPaths(). The
// explicit form also takes the square root of the Avx2 path's vector steps:
// SqrtMethod::Best (the default) is the one the library measured faster for
// that kernel on this kind of CPU; Instruction, Iterated and Mixed force one,
// for the tests and benchmarks. All choices give the same bits; Baseline always
// takes the instruction.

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

// The root each kernel's Avx2 and Avx512 paths take when the caller leaves
// it to the library (SqrtMethod::Best), and each kernel's split of the mixed
// root's loop steps per path (groups per step, how many of them iterated).
// Measured on this suite's machine, an AMD EPYC Zen 5 (family 26 model 2:
// vsqrtpd 7.4 cycles per instruction at every width, latency 19 cycles at
// zmm; two multiply-add pipes), one thread, cycles per term from an integer
// add chain, best of 25 interleaved runs of 2^20 terms at mid-grid, the
// machine shared (load 20 to 40); the splits next to the chosen one:
//   strict Avx512  {6, 2} 0.75-0.76   {8, 3} 0.76   {5, 2} 0.76-0.80
//                  {10, 4} 0.87   {6, 3} 0.82-0.84   {4, 2} 0.88-0.90
//   pairs Avx512   {6, 2} 0.72   {5, 2} 0.73   {8, 3} 0.77   {10, 4} 0.80-0.85
//   lanes Avx512   {5, 2} 0.66   {6, 3} 0.65-0.67   {8, 3} 0.71   {10, 4} 0.75-0.78
//   strict Avx2    {8, 2} 1.65-1.66   {4, 1} 1.73-1.77   {6, 1} 1.86-1.89
//   pairs Avx2     {3, 1} 1.46-1.50   {4, 1} 1.68-1.70   {8, 2} 1.70-1.71
//   lanes Avx2     {8, 2} 1.41-1.42   {4, 1} 1.42-1.49   {3, 1} 1.49-1.50
// against the instruction alone (Avx512 1.06-1.11 strict, 0.93-1.12
// relaxed; Avx2 1.86-2.07) and the iterated root alone (Avx512 1.03-1.34;
// Avx2 2.6-4.1), and the compiler's vectorised loop in zmm, 0.92-0.94. On the
// Zen 3 of earlier work (no AVX-512, vsqrtpd ymm about 8.9 cycles) the
// kernels before these took one iterated group in six (strict) and in four
// (relaxed); the kernels here have not been measured there, nor on any Intel
// CPU.
inline constexpr SqrtMethod bestStrictRoot = SqrtMethod::Mixed;
inline constexpr SqrtMethod bestPairRoot = SqrtMethod::Mixed;
inline constexpr SqrtMethod bestLaneRoot = SqrtMethod::Mixed;

inline constexpr RootSplit strictSplitAvx2{8, 2};
inline constexpr RootSplit pairSplitAvx2{3, 1};
inline constexpr RootSplit laneSplitAvx2{8, 2};
inline constexpr RootSplit strictSplitAvx512{6, 2};
inline constexpr RootSplit pairSplitAvx512{6, 2};
inline constexpr RootSplit laneSplitAvx512{5, 2};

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

// The partial sum of thread `thread` of a team of `team` under the chunked
// split (quad-chunked): the strict sum of its chunks thread, thread + team,
// ... in increasing order, carried from chunk to chunk, starting from 0.0
// (0.0 for a thread with no chunk).
double chunkedStrictSum(int team, int thread, double h);
double chunkedStrictSum(SimdPath path, int team, int thread, double h, SqrtMethod method = SqrtMethod::Best,
                        LaneBlockCounts* counts = nullptr);

// Two-accumulator arrangement of the relaxed block program, starting from
// 0.0. Fewer than four terms: added one at a time. Otherwise the first
// 4 * (count / 4) terms go in groups s0..s3 of consecutive iterations with
// A = A + (s0 + s2) and B = B + (s1 + s3); the partial sum is A + B, and the
// count % 4 terms left are then added to it one at a time in order.
double pairSum(int first, int count, double h);
double pairSum(SimdPath path, int first, int count, double h, SqrtMethod method = SqrtMethod::Best);

// Four-lane arrangement of the lane-sum program, starting from 0.0. The
// first 4 * (count / 4) terms go to lane m % 4 (m = i - first), each lane
// receiving its terms in increasing order; the count % 4 terms left (all of
// them when count < 4) are then added to lane 0 one at a time; the partial
// sum is (lane0 + lane2) + (lane1 + lane3). An empty block gives 0.0.
double laneSum(int first, int count, double h);
double laneSum(SimdPath path, int first, int count, double h, SqrtMethod method = SqrtMethod::Best);
