#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "machine.hpp"
#include "median.hpp"
#include "pairs.hpp"
#include "spread.hpp"

// The figures of each cell (program x team x runtime) of the timed runs:
// the spread of the counted runs, the speed-up against one thread and the
// ratio llvm/gomp at the same team, each with a bootstrap interval and a
// verdict, and the Karp-Flatt serial fraction.

struct RunRecord;

// One line per program, runtime and team.
struct Summary {
  const ProgramInfo* program = nullptr;
  Runtime runtime = Runtime::Gomp;
  int team = 1;
  double median = 0.0;      // of the counted runs not killed at the time limit; 0 when none
  double speedup = 0.0;     // median at one thread / median at this team; 0 when unknown
  double efficiency = 0.0;  // speedup / team
  int runs = 0;             // counted runs, timed out or not
  int passed = 0;           // counted runs that passed their check
  int warmups = 0;          // warm-up runs of the cell, not counted
  // The counted runs that were not killed at the time limit.
  CellSpread spread;
  // Speed-up as a ratio of the one-thread cell's runs over this cell's; no
  // interval for the one-thread cell itself.
  RatioEstimate speedupEstimate;
  Difference speedupDifference = Difference::NoInterval;
  double karpFlatt = std::numeric_limits<double>::quiet_NaN();  // NaN for one thread or no speed-up
  // The llvm cell's runs over the gomp cell's of the same program and team,
  // on both rows; none when the sweep timed one runtime.
  bool hasRuntimeRatio = false;
  RatioEstimate llvmOverGomp;
  Difference llvmDifference = Difference::NoInterval;
  // What the counted runs with a time cost: the median CPU seconds (user +
  // system) and utilisation, and how many got the CPU-burn note.
  double cpuSeconds = 0.0;
  double utilisation = 0.0;
  int cpuBurnNotes = 0;
};

// Program by program in the catalogue's order (the suite's, then the
// twins), each runtime's lines by team; the intervals are drawn with `seed`.
std::vector<Summary> summarize(const std::vector<RunRecord>& runs, std::uint64_t seed = 0);

// Flags every counted run that its cell's outlier rule picks out; warm-ups
// and runs killed at the time limit are never flagged.
void flagOutliers(std::vector<RunRecord>& runs);

// One pair of programs under one runtime, as explain compares them: the
// spread of each side's counted runs, median B over median A with its
// bootstrap interval and verdict (lower is faster), and, when no difference
// is claimed, what widened the interval.
struct PairResult {
  const ProgramPair* pair = nullptr;
  Runtime runtime = Runtime::Gomp;
  int team = 0;  // the team both ran with; 0 when neither ran
  const ProgramInfo* a = nullptr;
  const ProgramInfo* b = nullptr;
  CellSpread spreadA;
  CellSpread spreadB;
  RatioEstimate ratio;
  Difference difference = Difference::NoInterval;
  std::string whyWide;
};

// A row per pair and runtime, in the order given, from the counted runs,
// with intervals drawn with `seed`; `cores` is the number of processors the
// runs had.
std::vector<PairResult> comparePairs(const std::vector<RunRecord>& runs, const std::vector<const ProgramPair*>& pairs,
                                     const std::vector<Runtime>& runtimes, std::uint64_t seed, int cores);

// Sets the CPU-burn note of every run (cpuBurnNote of cost.hpp) on a machine
// of `cores` processors: the work's CPU is the median CPU of the counted
// one-thread runs of the same program and runtime, where there are such.
void noteCpuBurn(std::vector<RunRecord>& runs, int cores);
