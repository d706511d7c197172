#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analyze/spread.hpp"

// What a ratio of times says once a smallest change worth reporting is
// set, and the one figure over many cells: the geometric mean of their
// ratios.

// The smallest change worth a verdict: defaultMinEffectPercent
// (model/cell.hpp).

// The band of ratios that are no practical difference for an effect of
// `percent`: from 1 / (1 + e) to 1 + e, so that B/A and A/B get the same
// verdict.
struct EffectBand {
  double low = 1.0;
  double high = 1.0;
};
EffectBand effectBand(double percent);

// The verdict of a ratio with an effect band: "no practical difference"
// when its whole interval lies within the band; otherwise faster or slower
// when the whole interval lies on one side of 1, within noise when it holds
// 1, no interval when there is none. With a band of 0% it is
// differenceOf().
Difference differenceWithEffect(const RatioEstimate& estimate, Better better, double minEffectPercent);

// The geometric mean of the ratios of medians of several cells,
// numerator[i] over denominator[i], with a 95% percentile bootstrap
// interval: each resample draws every cell's runs again, both sides, from
// one generator seeded with `seed`, and takes the geometric mean of the
// resampled ratios. No interval when a cell has fewer runs than an interval
// needs (the reason says which count); ratio 0 when there is no cell or a
// median is not positive.
RatioEstimate geometricMeanOfRatios(const std::vector<std::vector<double>>& numerator,
                                    const std::vector<std::vector<double>>& denominator, std::uint64_t seed,
                                    int resamples = defaultResamples);
