/*
 * Describes how run times scatter and how far medians can be told apart. ratioOfMedians() and
 * medianWithInterval() draw bootstrap resamples from a state started at the caller's seed, so the
 * same values in the same order give the same interval. differenceOf() turns a ratio's interval
 * into a verdict, while spreadOf() supplies what wideIntervalReasons() puts into words. Where no
 * interval can be had, hasInterval stays unset and the later steps test it before they read the
 * bounds.
 */
#include "analyze/spread.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "median.hpp"
#include "plan/order.hpp"

double quantileOfSorted(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const double below = std::floor(h);
  const auto k = static_cast<std::size_t>(below);
  // At p = 1, or with a single value, there is no right neighbour to read.
  if (k + 1 >= sorted.size()) return sorted.back();
  return sorted[k] + (h - below) * (sorted[k + 1] - sorted[k]);
}

namespace {

// Keeps the order of the values, which lets modifiedZScores() return one score for each run at
// that run's index.
std::vector<double> deviationsFrom(const std::vector<double>& values, double centre) {
  std::vector<double> d;
  d.reserve(values.size());
  for (double v : values) d.push_back(std::fabs(v - centre));
  return d;
}

double meanOf(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// The median of a resample of `values`: values.size() draws with
// replacement, into `scratch`.
double resampledMedian(const std::vector<double>& values, std::uint64_t& state, std::vector<double>& scratch) {
  scratch.clear();
  // The state is shared by reference, so the next resample continues the sequence instead of
  // repeating these draws.
  for (std::size_t i = 0; i < values.size(); ++i) scratch.push_back(values[randomBelow(state, values.size())]);
  return median(scratch);
}

std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", fraction * 100.0);
  return text;
}

}  // namespace

// Scores are distances without a sign, so an unusually fast run stands out as much as a slow one.
// The MAD is 0 once more than half of the values are equal; the mean deviation then takes over.
// For {5, 5, 5, 5, 9} the MAD is 0 and the mean deviation 0.8, so the 9 still gets a score above
// 0. If all values are equal, every score is 0.
std::vector<double> modifiedZScores(const std::vector<double>& values) {
  const double middle = median(values);
  const std::vector<double> deviations = deviationsFrom(values, middle);
  const double mad = median(deviations);
  const double meanDeviation = meanOf(deviations);
  std::vector<double> scores;
  scores.reserve(values.size());
  for (double d : deviations) {
    if (mad > 0.0) scores.push_back(madToScore * d / mad);
    else if (meanDeviation > 0.0) scores.push_back(d / (meanDeviationToMad * meanDeviation));
    else scores.push_back(0.0);
  }
  return scores;
}

CellSpread spreadOf(const std::vector<double>& times) {
  CellSpread s;
  if (times.empty()) return s;
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  s.runs = static_cast<int>(times.size());
  s.min = sorted.front();
  s.max = sorted.back();
  s.median = median(sorted);
  s.mad = median(deviationsFrom(sorted, s.median));
  s.iqr = quantileOfSorted(sorted, 0.75) - quantileOfSorted(sorted, 0.25);
  // Scored from the unsorted times, so that the outliers' indices refer to the runs in the
  // caller's order.
  const std::vector<double> scores = modifiedZScores(times);
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i] > outlierScoreLimit) s.outliers.push_back(static_cast<int>(i));
  return s;
}

// The ratio is set before the checks on the number of runs and resamples, so a result without an
// interval can still carry a usable ratio. Each early return says why in noInterval.
RatioEstimate ratioOfMedians(const std::vector<double>& numerator, const std::vector<double>& denominator,
                             std::uint64_t seed, int resamples) {
  RatioEstimate e;
  e.seed = seed;
  if (numerator.empty() || denominator.empty()) {
    e.noInterval = "no runs to compare";
    return e;
  }
  const double top = median(numerator);
  const double bottom = median(denominator);
  // The negated comparisons also catch NaN.
  if (!(top > 0.0) || !(bottom > 0.0) || !std::isfinite(top) || !std::isfinite(bottom)) {
    e.noInterval = "a median time that is not positive";
    return e;
  }
  e.ratio = top / bottom;
  const std::size_t fewest = std::min(numerator.size(), denominator.size());
  if (fewest < static_cast<std::size_t>(minimumRunsForInterval)) {
    e.noInterval = "only " + std::to_string(fewest) + (fewest == 1 ? " run" : " runs") + " in a cell; an interval needs " +
                   std::to_string(minimumRunsForInterval);
    return e;
  }
  if (resamples < 1) {
    e.noInterval = "no resamples";
    return e;
  }
  std::uint64_t state = seed;
  std::vector<double> ratios;
  ratios.reserve(static_cast<std::size_t>(resamples));
  std::vector<double> scratch;
  for (int i = 0; i < resamples; ++i) {
    // Both sides are resampled independently from one state. The order of these two calls is part
    // of the result: swapping them changes the interval for a given seed.
    const double a = resampledMedian(numerator, state, scratch);
    const double b = resampledMedian(denominator, state, scratch);
    // Counts (switches, faults) can draw a median of 0 in a resample even when
    // the runs' own median is positive; such a ratio is infinite or 0/0, and
    // no percentile of it is a bound.
    if (!(b > 0.0)) {
      // A single such resample gives up the whole interval, since leaving it out would bias the
      // percentiles. The ratio stays set.
      e.noInterval = "a resample with a median of 0";
      return e;
    }
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  // Half of what the level leaves out goes to each end: a level of 0.95 takes the quantiles 0.025
  // and 0.975.
  const double tail = (1.0 - intervalLevel) / 2.0;
  e.hasInterval = true;
  e.low = quantileOfSorted(ratios, tail);
  e.high = quantileOfSorted(ratios, 1.0 - tail);
  e.resamples = resamples;
  return e;
}

// Needs no test for a median of 0, as nothing is divided here. Too few runs give an estimate
// without an interval and without a reason.
MedianEstimate medianWithInterval(const std::vector<double>& times, std::uint64_t seed, int resamples) {
  MedianEstimate e;
  if (times.size() < static_cast<std::size_t>(minimumRunsForInterval) || resamples < 1) return e;
  std::uint64_t state = seed;
  std::vector<double> medians;
  medians.reserve(static_cast<std::size_t>(resamples));
  std::vector<double> scratch;
  for (int i = 0; i < resamples; ++i) medians.push_back(resampledMedian(times, state, scratch));
  std::sort(medians.begin(), medians.end());
  const double tail = (1.0 - intervalLevel) / 2.0;
  e.hasInterval = true;
  e.low = quantileOfSorted(medians, tail);
  e.high = quantileOfSorted(medians, 1.0 - tail);
  return e;
}

Difference differenceOf(const RatioEstimate& estimate, Better better) {
  if (!estimate.hasInterval) return Difference::NoInterval;
  const bool below = estimate.high < 1.0;
  const bool above = estimate.low > 1.0;
  // Must come before the comparison below, which looks only at `below` and would call an interval
  // around 1 Slower or Faster.
  if (!below && !above) return Difference::WithinNoise;
  // With Better::Lower, [0.80, 0.95] is Faster; otherwise the same interval is Slower and [1.05,
  // 1.20] is Faster.
  return below == (better == Better::Lower) ? Difference::Faster : Difference::Slower;
}

// Adds decimals until the printed number lies on the same side of 1 as the bound. 1.0004 at two
// decimals prints "1.00", at three "1.000", and only four show that it is above 1, so the result
// is 4. A bound of exactly 1 keeps the decimals asked for.
int boundDecimals(double bound, int decimals) {
  if (!std::isfinite(bound)) return decimals;
  const auto side = [](double v) { return (v > 1.0) - (v < 1.0); };
  // 17 decimals tell any double near 1 from 1.
  constexpr int most = 17;
  for (int d = decimals; d < most; ++d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", d, bound);
    // Reads the text back, so the test is made on what the reader will see, rounding included.
    if (side(std::strtod(text, nullptr)) == side(bound)) return d;
  }
  return most;
}

std::string boundText(double bound, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", boundDecimals(bound, decimals), bound);
  return text;
}

const char* differenceName(Difference difference) {
  switch (difference) {
    case Difference::Faster: return "faster";
    case Difference::Slower: return "slower";
    case Difference::WithinNoise: return "within noise";
    case Difference::NoInterval: return "no interval";
    case Difference::NoPracticalDifference: return "no practical difference";
  }
  return "";
}

std::string wideIntervalReasons(const CellSpread& a, const std::string& aName, const CellSpread& b,
                                const std::string& bName, int team, int cores) {
  std::vector<std::string> clauses;
  // A core count of 0 or less yields no clause.
  if (cores > 0 && team > cores) {
    clauses.push_back("the team of " + std::to_string(team) + " shares " + std::to_string(cores) +
                      (cores == 1 ? " core" : " cores") + ", so its threads take turns");
  }
  for (const auto& [cell, name] : {std::pair{&a, &aName}, std::pair{&b, &bName}}) {
    if (cell->runs < minimumRunsForInterval) {
      clauses.push_back(*name + " has " + std::to_string(cell->runs) + (cell->runs == 1 ? " run" : " runs") +
                        "; an interval needs " + std::to_string(minimumRunsForInterval));
      // With too few runs the count is reason enough; their spread and outliers are not reported.
      continue;
    }
    // The test of the median guards the division.
    if (cell->median > 0.0 && cell->mad / cell->median > wideSpread) {
      clauses.push_back(*name + "'s runs vary by " + percent(cell->mad / cell->median) + " (MAD over median)");
    }
    if (!cell->outliers.empty()) {
      clauses.push_back(std::to_string(cell->outliers.size()) + " of " + *name + "'s " + std::to_string(cell->runs) +
                        " runs " + (cell->outliers.size() == 1 ? "is an outlier" : "are outliers"));
    }
  }
  std::string text;
  for (const std::string& c : clauses) text += (text.empty() ? "" : "; ") + c;
  return text;
}

// The Karp-Flatt serial fraction. A speedup of 4 with a team of 8 gives (0.25 - 0.125) / 0.875,
// about 0.143; a speedup equal to the team gives 0, and a greater one a negative value. A team of
// 1 would divide by 0, hence NaN below 2, which callers must test for.
double karpFlattFraction(double speedup, int team) {
  if (team < 2 || !(speedup > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double p = team;
  return (1.0 / speedup - 1.0 / p) / (1.0 - 1.0 / p);
}
