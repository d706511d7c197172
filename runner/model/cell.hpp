#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "model/machine.hpp"
#include "model/openmp_settings.hpp"
#include "model/program.hpp"

// The figures of the timed runs as plain data: the spread of one cell's runs
// (program x team x runtime), a ratio of two cells' medians with its
// interval and verdict, a line per cell and a line per pair of programs.

// The runs of one cell (program x team x runtime).
struct CellSpread {
  int runs = 0;
  double min = 0.0;
  double median = 0.0;
  double max = 0.0;
  double mad = 0.0;  // median of |x - median|, not scaled
  double iqr = 0.0;  // third minus first quartile, type 7
  std::vector<int> outliers;  // positions in the times given, in increasing order
};

struct RatioEstimate {
  double ratio = 0.0;  // 0 when a side has no run or a median is not positive
  bool hasInterval = false;
  double low = 0.0;
  double high = 0.0;
  std::uint64_t seed = 0;
  int resamples = 0;
  std::string noInterval;  // why there is no interval; "" when there is one
};

// A cell's median time with its bootstrap interval; none with fewer runs
// than an interval needs.
struct MedianEstimate {
  bool hasInterval = false;
  double low = 0.0;
  double high = 0.0;
};

// ---- the evidence beside a finding --------------------------------------------

// The resource figures of both sides of a comparison (two programs of a
// pair, one runtime against the other, a team against one thread), each
// side's median with the ratio B/A and its interval, and the line that says
// what moved (analyze/evidence.hpp draws it).

enum class Figure { Cpu, Utilisation, VoluntarySwitches, InvoluntarySwitches, MinorFaults, MaxRss };
inline constexpr Figure allFigures[] = {Figure::Cpu,          Figure::Utilisation, Figure::VoluntarySwitches,
                                        Figure::InvoluntarySwitches, Figure::MinorFaults, Figure::MaxRss};
inline constexpr std::size_t figureCount = std::size(allFigures);

// How a figure moved from A to B.
enum class Movement {
  Up,       // the interval of B/A lies wholly above 1
  Down,     // wholly below 1
  Same,     // it holds 1, or both medians are 0
  Unknown   // no interval (too few runs), or one median is 0 and the other not
};

struct FigureComparison {
  Figure figure = Figure::Cpu;
  double medianA = 0.0;
  double medianB = 0.0;
  RatioEstimate ratio;  // B over A
  Movement movement = Movement::Unknown;
};

// What the two sides are, for the wording: a pair or two runtimes compare
// at the same team; a speed-up compares a team with one thread.
enum class Sides { SameTeam, TeamOverOneThread };

struct Evidence {
  bool given = false;  // false where the comparison has no evidence (no runs on a side)
  std::array<FigureComparison, figureCount> figures;
  std::string line;  // the figures that moved, and what that shows
};

// ---- cells and pairs ------------------------------------------------------------

// Which way a ratio means faster: times B/A and NEW/OLD are better lower,
// a speed-up higher.
enum class Better { Lower, Higher };

// NoPracticalDifference: the whole interval lies within the smallest
// change worth reporting (analyze/effect.hpp).
enum class Difference { Faster, Slower, WithinNoise, NoInterval, NoPracticalDifference };

// The smallest change worth a verdict, in percent (--min-effect). Below
// about 2% the drift of a shared machine between the runs of one sweep (its
// clock, its caches, its neighbours) moves the medians as much, so such a
// change does not repeat from one sweep to the next; 0 gives the verdicts of
// the intervals alone.
inline constexpr double defaultMinEffectPercent = 2.0;

// The Mann-Whitney U test of two cells' runs (analyze/rank_test.hpp).
struct RankTest {
  bool valid = false;  // false when a sample is empty
  double u = 0.0;      // U of the first sample: pairs (x, y) with x > y, plus half the ties
  double p = 1.0;      // two-sided p-value
  bool exact = false;  // p from the exact distribution; otherwise the normal approximation
  double z = 0.0;      // the approximation's z (0 when exact)
};

// Why a cell's counted runs ended, under --precision, --min-time or
// --max-runs: Open while the runner still adds runs (and for a cell the
// runner was stopped in); Repeats when none of them was given.
enum class CellStop { Repeats, Precision, MinTime, MaxRuns, TimedOut, Open };

// One line per program, runtime, OpenMP settings and team.
struct Summary {
  const ProgramInfo* program = nullptr;
  Runtime runtime = Runtime::Gomp;
  OpenMpCombination openmp;  // the OpenMP settings its runs ran with
  int team = 1;
  double median = 0.0;      // of the counted runs not killed at the time limit; 0 when none
  double speedup = 0.0;     // median at one thread / median at this team; 0 when unknown
  double efficiency = 0.0;  // speedup / team
  int runs = 0;             // counted runs, timed out or not
  int passed = 0;           // counted runs that passed their check
  int warmups = 0;          // warm-up runs of the cell, not counted
  // The counted runs that were not killed at the time limit.
  CellSpread spread;
  MedianEstimate medianEstimate;  // of those runs' median
  // Speed-up as a ratio of the one-thread cell's runs over this cell's; no
  // interval for the one-thread cell itself.
  RatioEstimate speedupEstimate;
  Difference speedupDifference = Difference::NoInterval;
  RankTest speedupTest;  // the one-thread cell's runs against this cell's
  double karpFlatt = std::numeric_limits<double>::quiet_NaN();  // NaN for one thread or no speed-up
  // The llvm cell's runs over the gomp cell's of the same program and team,
  // on both rows; none when the sweep timed one runtime.
  bool hasRuntimeRatio = false;
  RatioEstimate llvmOverGomp;
  Difference llvmDifference = Difference::NoInterval;
  RankTest llvmTest;  // the llvm cell's runs against the gomp cell's
  // What the counted runs with a time cost: the median CPU seconds (user +
  // system) and utilisation, and how many got the CPU-burn note.
  double cpuSeconds = 0.0;
  double utilisation = 0.0;
  int cpuBurnNotes = 0;
  // The cell's resource figures against the one-thread cell's of the same
  // runtime (none for the one-thread cell), and, on the llvm row, the llvm
  // cell's against the gomp cell's of the same team.
  Evidence speedupEvidence;
  Evidence llvmEvidence;
  // Under --precision, --min-time or --max-runs: why the cell's runs ended.
  CellStop stop = CellStop::Repeats;
};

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
  RankTest test;  // B's runs against A's
  std::string whyWide;
  Evidence evidence;  // B's resource figures against A's
  // The time model's B/A from the machine's costs at the pair's team; 0
  // when the costs were not measured.
  double predictedRatio = 0.0;
};
