#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/cell.hpp"

// The spread of repeated timings and what can be claimed from it: robust
// summaries of one cell's runs, outliers, a bootstrap interval for a ratio
// of medians with a verdict, the Karp-Flatt serial fraction. Pure
// functions: the same inputs and seed give the same answers on every
// machine.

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

RatioEstimate ratioOfMedians(const std::vector<double>& numerator, const std::vector<double>& denominator,
                             std::uint64_t seed, int resamples = defaultResamples);

// The median of `times` with a 95% percentile bootstrap interval: each
// resample draws the runs again with replacement, from one generator seeded
// with `seed`. No interval with fewer than minimumRunsForInterval runs.
MedianEstimate medianWithInterval(const std::vector<double>& times, std::uint64_t seed,
                                  int resamples = defaultResamples);

// Faster or slower when the whole interval lies on one side of 1, within
// noise when it holds 1, no interval when there is none.
Difference differenceOf(const RatioEstimate& estimate, Better better);

// The decimals an interval's bound is printed with: `decimals`, or as many
// more as it takes for the printed number to lie on the same side of 1 (or
// on 1) as the bound itself, so that the verdict can be read from the
// interval: an upper bound of 0.9976 is "0.998" at 2 decimals, not "1.00".
int boundDecimals(double bound, int decimals);

// The bound with boundDecimals(bound, decimals) decimals.
std::string boundText(double bound, int decimals);

// "faster", "slower", "within noise", "no interval", "no practical difference".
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

