#pragma once

#include <span>

// The instruction-set paths of the vector kernels, one vocabulary for every
// kernel library, the benchmark and the tests.
//
// Every path of a kernel performs the same IEEE operations in the same order,
// so all paths give the same bits; they differ only in speed. Baseline is the
// plain reference that every other path must match.
enum class SimdPath {
  Baseline,  // SSE2: every x86-64 CPU has it
  Avx2       // AVX2 with FMA (four doubles per instruction, fused multiply-add)
};

// True when this CPU (and its operating system) can run the path. Safe to call
// before main: it sets up the compiler's CPU model first.
bool simdPathAvailable(SimdPath path);

// "baseline" or "avx2", for reports and test names.
const char* simdPathName(SimdPath path);

// The paths this CPU can run, Baseline first, widest last.
std::span<const SimdPath> availableSimdPaths();

// The widest path this CPU can run; decided once. A kernel library may still
// prefer a narrower path for one kernel where that measures faster.
SimdPath widestSimdPath();
