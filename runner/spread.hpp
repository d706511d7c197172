#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The spread of repeated timings and what can be claimed from it: robust
// summaries of one cell's runs, outliers, a bootstrap interval for a ratio
// of medians with a verdict, the Karp-Flatt serial fraction, and the seeded
// order in which a sweep's runs are made. Pure functions: the same inputs
// and seed give the same answers on every machine.

// ---- the random numbers -------------------------------------------------------

// SplitMix64 (Steele, Lea and Flood, 2014; the generator that seeds
// xoshiro): the state advances by 0x9E3779B97F4A7C15 and the output is that
// state mixed by two multiply-xorshift steps. Fully specified, so a seed
// gives the same sequence everywhere.
std::uint64_t nextRandom(std::uint64_t& state);

// A uniform integer in [0, n), n > 0: the next output modulo n, drawing
// again while the output is below 2^64 mod n, so that no value is favoured.
std::uint64_t randomBelow(std::uint64_t& state, std::uint64_t n);

// A seed for a sweep that names none: from the system's random device.
std::uint64_t freshSeed();

// ---- one cell ---------------------------------------------------------------------

// Medians are median() of median.hpp throughout.

// The p-quantile (0 <= p <= 1) of values sorted in increasing order, by
// linear interpolation between order statistics (Hyndman and Fan's type 7,
// the default of R and NumPy): h = (n - 1) p, x[floor h] + (h - floor h) *
// (x[floor h + 1] - x[floor h]). 0 for none.
double quantileOfSorted(const std::vector<double>& sorted, double p);

// The outlier rule: a run is an outlier when its modified z-score,
// 0.6745 * |x - median| / MAD (Iglewicz and Hoaglin), is above 3.5. When
// the MAD is zero (more than half the runs equal), the mean absolute
// deviation from the median stands in for it, as 1.253314 * mean |x -
// median| (the two agree for normal samples); when that is zero too, all
// runs are equal and none is an outlier.
inline constexpr double outlierScoreLimit = 3.5;
inline constexpr double madToScore = 0.6745;
inline constexpr double meanDeviationToMad = 1.253314;

// The modified z-score of every value, in the order given; 0 for all when
// the values are all equal.
std::vector<double> modifiedZScores(const std::vector<double>& values);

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

// All zero for no times.
CellSpread spreadOf(const std::vector<double>& times);

// ---- ratios and verdicts ----------------------------------------------------------

// An interval needs at least this many runs on each side: with fewer the
// resamples take too few distinct medians to mean anything.
inline constexpr int minimumRunsForInterval = 3;
inline constexpr int defaultResamples = 10000;
inline constexpr double intervalLevel = 0.95;

// median(numerator) / median(denominator), with a 95% percentile bootstrap
// interval: each resample draws each side's runs again with replacement
// (numerator first, then denominator, from one generator seeded with
// `seed`), and the interval runs from the 2.5% to the 97.5% quantile of the
// resampled ratios.
struct RatioEstimate {
  double ratio = 0.0;  // 0 when a side has no run or a median is not positive
  bool hasInterval = false;
  double low = 0.0;
  double high = 0.0;
  std::uint64_t seed = 0;
  int resamples = 0;
  std::string noInterval;  // why there is no interval; "" when there is one
};

RatioEstimate ratioOfMedians(const std::vector<double>& numerator, const std::vector<double>& denominator,
                             std::uint64_t seed, int resamples = defaultResamples);

// Which way a ratio means faster: times B/A and NEW/OLD are better lower,
// a speed-up higher.
enum class Better { Lower, Higher };

enum class Difference { Faster, Slower, WithinNoise, NoInterval };

// Faster or slower when the whole interval lies on one side of 1, within
// noise when it holds 1, no interval when there is none.
Difference differenceOf(const RatioEstimate& estimate, Better better);

// "faster", "slower", "within noise", "no interval".
const char* differenceName(Difference difference);

// Why a comparison of cell `a` with cell `b` (named `aName` and `bName` in
// the clauses) could not tell a difference: the facts that widen its
// interval, each a short clause, joined by "; ": a team larger than the
// cores the runs had (its threads take turns), a cell with fewer runs than
// an interval needs, runs that vary by more than 5% (MAD over median),
// outliers. "" when none applies.
inline constexpr double wideSpread = 0.05;
std::string wideIntervalReasons(const CellSpread& a, const std::string& aName, const CellSpread& b,
                                const std::string& bName, int team, int cores);

// ---- scaling ---------------------------------------------------------------------

// The Karp-Flatt experimentally determined serial fraction of a speed-up S
// on p threads: e = (1/S - 1/p) / (1 - 1/p). 0 for perfect speed-up, 1 for
// none, and the fraction f when the times follow Amdahl's law with serial
// fraction f. NaN for p < 2 or S not positive.
double karpFlattFraction(double speedup, int team);

// ---- the order of a sweep's runs ---------------------------------------------------

enum class RunOrder {
  Shuffled,  // every counted run of every cell in one seeded random order
  Fixed      // repeat, program, team, runtime: each nested in the one before
};

// One run of the plan: indices into the sweep's programs, teams and
// runtimes, and the run's number within its cell (1, 2, ...; warm-up runs
// are numbered apart from the counted ones).
struct PlannedRun {
  int program = 0;
  int team = 0;
  int runtime = 0;
  int repeat = 1;
  bool warmup = false;  // run, but not counted
};

// The runs of programs x teams x runtimes cells, `repeats` counted and
// `warmups` not counted per cell. Fixed order: repeat by repeat, each
// program and team in turn with the runtimes alternating, so that a slow
// drift of the machine spreads over every cell and the noise of the moment
// falls on both runtimes; in the first repeat each program and team's
// warm-ups (runtimes alternating) come just before its counted runs.
// Shuffled: the counted runs in a Fisher-Yates
// shuffle drawn with `seed` (counted runs numbered in the order they come),
// and each cell's warm-ups just before its first counted run, so that they
// warm what that cell is about to use. No runs when nothing is counted
// (repeats < 1) or a dimension is empty.
std::vector<PlannedRun> planRuns(int programs, int teams, int runtimes, int repeats, int warmups, RunOrder order,
                                 std::uint64_t seed);
