#pragma once

#include <span>

// The instruction-set paths of the vector kernels and their square roots, one
// vocabulary for every kernel library, the benchmark and the tests.
//
// Every path of a kernel performs the same IEEE operations in the same order,
// so all paths give the same bits; they differ only in speed. Baseline is the
// plain reference that every other path must match.
enum class SimdPath {
  Baseline,  // SSE2: every x86-64 CPU has it
  Avx2,      // AVX2 with FMA (four doubles per instruction, fused multiply-add)
  Avx512     // AVX-512 F, DQ and VL besides AVX2 and FMA (eight doubles per instruction)
};

// The instruction sets the code of each vector path may use, for its target
// attributes; the path is available only where the CPU and the operating
// system support every one of them (simdPathAvailable checks each).
#define SIMD_TARGET_AVX2 "avx2,fma"
#define SIMD_TARGET_AVX512 "avx2,fma,avx512f,avx512dq,avx512vl"

// Which square root a kernel's vector steps take. All give the same bits;
// they differ only in speed, and which is fastest depends on the CPU and the
// kernel. Best lets the kernel library choose; the others force one (the
// tests check each on every path whatever this CPU would pick). The Baseline
// path has no fused multiply-add and always takes the instruction.
enum class SqrtMethod {
  Best,
  Instruction,  // sqrtpd / vsqrtpd
  Iterated,     // iteratedSqrtAvx2, iteratedSqrtAvx512 (iterated_sqrt.hpp)
  // Both at once: a kernel's loop step takes some groups of roots by
  // iteration and the others by the instruction (each kernel's own split,
  // measured: RootSplit below, or one group in n), so the square-root unit
  // and the fused multiply-add units work side by side.
  Mixed
};

// How a kernel's loop step shares its groups between the two roots under
// SqrtMethod::Mixed: `groups` groups per step, `iterated` of them by
// iteration, spread evenly over the step (group j when
// (j + 1) * iterated / groups > j * iterated / groups), the others by the
// instruction. Each kernel and path has its own, measured.
struct RootSplit {
  int groups;
  int iterated;
  friend constexpr bool operator==(const RootSplit&, const RootSplit&) = default;
};

// True when this CPU (and its operating system) can run the path. Safe to call
// before main: it sets up the compiler's CPU model first.
bool simdPathAvailable(SimdPath path);

// "baseline", "avx2" or "avx512", for reports and test names.
const char* simdPathName(SimdPath path);

// The paths this CPU can run, Baseline first, widest last.
std::span<const SimdPath> availableSimdPaths();

// The widest path this CPU can run; decided once. A kernel library may still
// prefer a narrower path for one kernel where that measures faster.
SimdPath widestSimdPath();
