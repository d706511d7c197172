/*
 * Judges ratios of times against a smallest effect, and condenses many cells into one geometric
 * mean with a bootstrap interval. Its estimate has the same type that differenceWithEffect takes,
 * so a mean over cells can be judged like a single ratio. An estimate without an interval carries
 * the reason in noInterval.
 */
#include "analyze/effect.hpp"

#include <algorithm>
#include <cmath>

#include "median.hpp"
#include "plan/order.hpp"

EffectBand effectBand(double percent) {
  // A negative or NaN percent gives e = 0, the band 1 to 1. For 25, e = 0.25 and the band runs
  // from 0.8 to 1.25.
  const double e = percent > 0.0 ? percent / 100.0 : 0.0;
  return EffectBand{1.0 / (1.0 + e), 1.0 + e};
}

Difference differenceWithEffect(const RatioEstimate& estimate, Better better, double minEffectPercent) {
  if (!estimate.hasInterval) return Difference::NoInterval;
  // The band is tested before the side of 1: at 5%, an interval of 1.02 to 1.03 excludes 1 yet is
  // no practical difference. Touching the band's edge still counts as inside.
  if (minEffectPercent > 0.0) {
    const EffectBand band = effectBand(minEffectPercent);
    if (estimate.low >= band.low && estimate.high <= band.high) return Difference::NoPracticalDifference;
  }
  return differenceOf(estimate, better);
}

namespace {

// Draws as many values as there are, with replacement, and advances `state`. `values` must not be
// empty; `scratch` only saves an allocation per draw.
double drawnMedian(const std::vector<double>& values, std::uint64_t& state, std::vector<double>& scratch) {
  scratch.clear();
  for (std::size_t i = 0; i < values.size(); ++i) scratch.push_back(values[randomBelow(state, values.size())]);
  return median(scratch);
}

}  // namespace

RatioEstimate geometricMeanOfRatios(const std::vector<std::vector<double>>& numerator,
                                    const std::vector<std::vector<double>>& denominator, std::uint64_t seed,
                                    int resamples) {
  RatioEstimate e;
  e.seed = seed;
  const std::size_t cells = std::min(numerator.size(), denominator.size());
  if (cells == 0 || numerator.size() != denominator.size()) {
    e.noInterval = "no cells to compare";
    return e;
  }
  double logSum = 0.0;
  std::size_t fewest = SIZE_MAX;
  for (std::size_t c = 0; c < cells; ++c) {
    if (numerator[c].empty() || denominator[c].empty()) {
      e.noInterval = "a cell without runs";
      return e;
    }
    const double top = median(numerator[c]);
    const double bottom = median(denominator[c]);
    if (!(top > 0.0) || !(bottom > 0.0) || !std::isfinite(top) || !std::isfinite(bottom)) {
      e.noInterval = "a median time that is not positive";
      return e;
    }
    // Averaging logs makes opposite changes cancel: ratios 2 and 0.5 sum to 0, giving a mean of 1.
    logSum += std::log(top / bottom);
    fewest = std::min({fewest, numerator[c].size(), denominator[c].size()});
  }
  // Set before the run-count check, so cells with too few runs still yield a ratio, only without
  // an interval.
  e.ratio = std::exp(logSum / static_cast<double>(cells));
  if (fewest < static_cast<std::size_t>(minimumRunsForInterval)) {
    e.noInterval = "a cell with only " + std::to_string(fewest) + (fewest == 1 ? " run" : " runs") + "; an interval needs " +
                   std::to_string(minimumRunsForInterval);
    return e;
  }
  if (resamples < 1) {
    e.noInterval = "no resamples";
    return e;
  }
  // One state runs through all draws, numerator before denominator, cell by cell; changing that
  // order changes the interval a seed gives.
  std::uint64_t state = seed;
  std::vector<double> means;
  means.reserve(static_cast<std::size_t>(resamples));
  std::vector<double> scratch;
  for (int i = 0; i < resamples; ++i) {
    double sum = 0.0;
    for (std::size_t c = 0; c < cells; ++c) {
      const double top = drawnMedian(numerator[c], state, scratch);
      const double bottom = drawnMedian(denominator[c], state, scratch);
      sum += std::log(top / bottom);
    }
    means.push_back(std::exp(sum / static_cast<double>(cells)));
  }
  std::sort(means.begin(), means.end());
  // Half of what the level leaves out goes to each end: 0.025 for a level of 0.95.
  const double tail = (1.0 - intervalLevel) / 2.0;
  e.hasInterval = true;
  e.low = quantileOfSorted(means, tail);
  e.high = quantileOfSorted(means, 1.0 - tail);
  e.resamples = resamples;
  return e;
}
