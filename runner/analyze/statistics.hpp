#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/machine.hpp"
#include "model/program.hpp"
#include "model/run.hpp"

// The figures of each cell (program x team x runtime) of the timed runs:
// the spread of the counted runs, the speed-up against one thread and the
// ratio llvm/gomp at the same team, each with a bootstrap interval and a
// verdict, and the Karp-Flatt serial fraction.

// Program by program in the catalogue's order (the suite's, then the
// twins), each runtime's lines by team; the intervals are drawn with `seed`,
// and a ratio within `minEffectPercent` of 1 is no practical difference
// (analyze/effect.hpp; 0: the intervals alone decide).
std::vector<Summary> summarize(const std::vector<RunRecord>& runs, std::uint64_t seed = 0, double minEffectPercent = 0.0);

// Flags every counted run that its cell's outlier rule picks out; warm-ups
// and runs killed at the time limit are never flagged.
void flagOutliers(std::vector<RunRecord>& runs);

// A row per pair and runtime, in the order given, from the counted runs,
// with intervals drawn with `seed`; `cores` is the number of processors the
// runs had; `minEffectPercent` as for summarize().
std::vector<PairResult> comparePairs(const std::vector<RunRecord>& runs, const std::vector<const ProgramPair*>& pairs,
                                     const std::vector<Runtime>& runtimes, std::uint64_t seed, int cores,
                                     double minEffectPercent = 0.0);

// Sets the CPU-burn note of every run (cpuBurnNote of cost.hpp) on a machine
// of `cores` processors: the work's CPU is the median CPU of the counted
// one-thread runs of the same program, runtime and OpenMP settings, where
// there are such; a run under OMP_WAIT_POLICY=passive is judged knowing that
// its runtime's idle threads sleep.
void noteCpuBurn(std::vector<RunRecord>& runs, int cores);
