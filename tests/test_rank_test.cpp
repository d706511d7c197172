// The rank test against the permutation distribution enumerated here and a
// published table of critical values; the effect band's verdicts; the
// geometric mean of ratios with its interval.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analyze/effect.hpp"
#include "analyze/rank_test.hpp"

namespace {

// U by its definition: the pairs (x, y) with x > y, plus half the equal pairs.
double uByPairs(const std::vector<double>& x, const std::vector<double>& y) {
  double u = 0.0;
  for (double a : x)
    for (double b : y) u += a > b ? 1.0 : a == b ? 0.5 : 0.0;
  return u;
}

// Every way of splitting the pooled values into a first sample of x.size()
// and the rest, each split's U.
std::vector<double> permutationUs(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<double> pooled = x;
  pooled.insert(pooled.end(), y.begin(), y.end());
  const std::size_t n = pooled.size();
  std::vector<bool> inFirst(n, false);
  std::fill(inFirst.begin(), inFirst.begin() + static_cast<std::ptrdiff_t>(x.size()), true);
  std::sort(inFirst.begin(), inFirst.end());  // the first permutation in order
  std::vector<double> us;
  do {
    std::vector<double> a, b;
    for (std::size_t i = 0; i < n; ++i) (inFirst[i] ? a : b).push_back(pooled[i]);
    us.push_back(uByPairs(a, b));
  } while (std::next_permutation(inFirst.begin(), inFirst.end()));
  return us;
}

// The two-sided p-value of the permutation distribution: the share of
// splits whose U is at least as far from n1 n2 / 2 as the one seen.
double permutationP(const std::vector<double>& x, const std::vector<double>& y) {
  const double centre = static_cast<double>(x.size() * y.size()) / 2.0;
  const double seen = std::fabs(uByPairs(x, y) - centre);
  const std::vector<double> us = permutationUs(x, y);
  double far = 0;
  for (double u : us)
    if (std::fabs(u - centre) >= seen - 1e-12) ++far;
  return far / static_cast<double>(us.size());
}

TEST(RankTest, ExactPValueIsThePermutationDistributionsForSmallSamplesWithoutTies) {
  const struct {
    std::vector<double> x, y;
  } cases[] = {
      {{1, 2, 3}, {4, 5, 6}},                        // wholly apart: 2 of 20 splits
      {{4, 5, 6}, {1, 2, 3}},                        // the other way round
      {{1.0, 3.0, 5.0}, {2.0, 4.0, 6.0}},            // interleaved
      {{0.31, 0.29, 0.35, 0.33}, {0.30, 0.36, 0.40}},
      {{1, 2}, {3, 4, 5, 6, 7, 8, 9}},
      {{10, 11, 12, 13, 14}, {1, 2, 3, 15, 16}},
      {{0.101, 0.103, 0.099, 0.120, 0.098, 0.100}, {0.110, 0.111, 0.105, 0.097, 0.113, 0.109}},
      {{5}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    const RankTest t = mannWhitney(c.x, c.y);
    ASSERT_TRUE(t.valid);
    EXPECT_TRUE(t.exact);
    EXPECT_DOUBLE_EQ(t.u, uByPairs(c.x, c.y));
    EXPECT_NEAR(t.p, permutationP(c.x, c.y), 1e-12) << "U=" << t.u;
  }
  EXPECT_NEAR(mannWhitney({1, 2, 3}, {4, 5, 6}).p, 0.1, 1e-15);
}

// Samples of sizes n1 and n2 whose U is `u`: the second sample 0, 2, 4, ...,
// each value of the first beating as many of them as it is given.
std::pair<std::vector<double>, std::vector<double>> samplesWithU(int n1, int n2, int u) {
  std::vector<double> y;
  for (int j = 0; j < n2; ++j) y.push_back(2.0 * j);
  std::vector<double> x;
  int left = u;
  for (int i = 0; i < n1; ++i) {
    const int beaten = std::min(left, n2);
    left -= beaten;
    x.push_back(2.0 * beaten - 1.0 + 0.001 * i);
  }
  return {x, y};
}

TEST(RankTest, CriticalValuesOfThePublishedTableAtTheFivePercentLevel) {
  // The largest U significant at 0.05, two-sided (the table of Mann and
  // Whitney's test as printed in statistics textbooks, e.g. Siegel and
  // Castellan, Nonparametric Statistics, table J).
  const struct {
    int n1, n2, critical;
  } table[] = {{5, 5, 2}, {6, 6, 5}, {7, 7, 8}, {8, 8, 13}, {10, 10, 23}, {5, 10, 8}, {4, 12, 7}, {20, 20, 127}};
  for (const auto& row : table) {
    const auto [x, y] = samplesWithU(row.n1, row.n2, row.critical);
    const RankTest at = mannWhitney(x, y);
    ASSERT_DOUBLE_EQ(at.u, row.critical);
    EXPECT_TRUE(at.exact);
    EXPECT_LE(at.p, 0.05) << row.n1 << "x" << row.n2;
    const auto [x1, y1] = samplesWithU(row.n1, row.n2, row.critical + 1);
    EXPECT_GT(mannWhitney(x1, y1).p, 0.05) << row.n1 << "x" << row.n2;
  }
}

TEST(RankTest, TiesUseTheNormalApproximationWithThePermutationVariance) {
  // With ties the variance of U over every split is the tie-corrected one;
  // the p-value is the normal tail beyond |U - mean| - 1/2 in its units.
  const struct {
    std::vector<double> x, y;
  } cases[] = {
      {{1, 2, 2, 3, 5}, {2, 3, 3, 4, 6, 6}},
      {{0.5, 0.5, 0.5, 0.7}, {0.5, 0.6, 0.7, 0.7, 0.8}},
      {{1, 1, 2}, {2, 2, 3, 3}},
  };
  for (const auto& c : cases) {
    const std::vector<double> us = permutationUs(c.x, c.y);
    double mean = 0.0, square = 0.0;
    for (double u : us) mean += u / static_cast<double>(us.size());
    for (double u : us) square += (u - mean) * (u - mean) / static_cast<double>(us.size());
    const double z = std::max(0.0, std::fabs(uByPairs(c.x, c.y) - mean) - 0.5) / std::sqrt(square);
    const RankTest t = mannWhitney(c.x, c.y);
    EXPECT_FALSE(t.exact);
    EXPECT_NEAR(mean, static_cast<double>(c.x.size() * c.y.size()) / 2.0, 1e-9);
    EXPECT_NEAR(t.z, z, 1e-9);
    EXPECT_NEAR(t.p, std::erfc(z / std::sqrt(2.0)), 1e-12);
  }
}

TEST(RankTest, ApproximationTakesOverBeyondTheExactLimitAndAgreesWithIt) {
  // A shift of the same spread of 50 and of 51 runs: the exact p on one
  // side of the limit, the approximation on the other, close together.
  const auto shifted = [](int n, double shift) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(1.0 + 0.01 * std::sin(1.7 * i) + shift + 1e-9 * i);
    return v;
  };
  const RankTest exact = mannWhitney(shifted(50, 0.0), shifted(50, 0.002));
  const RankTest approx = mannWhitney(shifted(51, 0.0), shifted(50, 0.002));
  ASSERT_TRUE(exact.exact);
  ASSERT_FALSE(approx.exact);
  EXPECT_GT(exact.p, 0.0);
  EXPECT_LT(exact.p, 0.5);
  EXPECT_NEAR(approx.p / exact.p, 1.0, 0.3);
}

TEST(RankTest, DegenerateSamples) {
  EXPECT_FALSE(mannWhitney({}, {1, 2}).valid);
  EXPECT_EQ(pValueText(mannWhitney({1}, {})), "");
  const RankTest same = mannWhitney({2, 2, 2}, {2, 2});
  EXPECT_TRUE(same.valid);
  EXPECT_EQ(same.p, 1.0);
  // One run each: the two orders are all there is.
  EXPECT_DOUBLE_EQ(mannWhitney({1}, {2}).p, 1.0);
  EXPECT_EQ(pValueText(mannWhitney({1, 2, 3}, {4, 5, 6})), "p=0.100 (exact)");
  EXPECT_EQ(pValueText(mannWhitney({1, 1, 2, 3, 3, 4, 5, 5, 6, 7}, {10, 10, 11, 12, 13, 14, 15, 16, 17, 18})),
            "p=0.00018 (normal approx.)");
}

RatioEstimate interval(double ratio, double low, double high) {
  RatioEstimate e;
  e.ratio = ratio;
  e.hasInterval = true;
  e.low = low;
  e.high = high;
  return e;
}

TEST(EffectBand, VerdictsOfIntervalsAgainstTheBand) {
  const struct {
    RatioEstimate estimate;
    double percent;
    Better better;
    Difference expected;
  } cases[] = {
      // The 0.8% change: faster by the interval alone, within a 2% band.
      {interval(0.992, 0.982, 0.999), 2.0, Better::Lower, Difference::NoPracticalDifference},
      {interval(0.992, 0.982, 0.999), 0.0, Better::Lower, Difference::Faster},
      {interval(0.992, 0.982, 0.999), 1.0, Better::Lower, Difference::Faster},
      // Wholly above 1 and reaching past the band: slower, however near 1 it starts.
      {interval(1.015, 1.005, 1.030), 2.0, Better::Lower, Difference::Slower},
      {interval(1.100, 1.050, 1.200), 2.0, Better::Lower, Difference::Slower},
      {interval(1.100, 1.050, 1.200), 2.0, Better::Higher, Difference::Faster},
      // Holding 1 and reaching past the band: noise, not equivalence.
      {interval(1.000, 0.950, 1.050), 2.0, Better::Lower, Difference::WithinNoise},
      {interval(1.000, 0.990, 1.010), 2.0, Better::Lower, Difference::NoPracticalDifference},
      // The band's edges belong to it.
      {interval(1.0, 1.0 / 1.02, 1.02), 2.0, Better::Lower, Difference::NoPracticalDifference},
      {RatioEstimate{}, 2.0, Better::Lower, Difference::NoInterval},
  };
  for (const auto& c : cases)
    EXPECT_EQ(differenceWithEffect(c.estimate, c.better, c.percent), c.expected)
        << c.estimate.low << ".." << c.estimate.high << " at " << c.percent << "%";
  const EffectBand band = effectBand(5.0);
  EXPECT_DOUBLE_EQ(band.high, 1.05);
  EXPECT_NEAR(band.low * band.high, 1.0, 1e-15);  // B/A and A/B alike
  EXPECT_EQ(differenceName(Difference::NoPracticalDifference), std::string("no practical difference"));
}

TEST(GeometricMean, PointIsTheMeanOfTheLogRatiosAndTheIntervalHoldsIt) {
  // Equal runs: every resample is the point itself.
  const RatioEstimate flat = geometricMeanOfRatios({{2, 2, 2}, {1, 1, 1}, {3.3, 3.3, 3.3}}, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 7);
  ASSERT_TRUE(flat.hasInterval);
  EXPECT_NEAR(flat.ratio, std::cbrt(2.0 * 0.5 * 1.1), 1e-12);
  EXPECT_NEAR(flat.low, flat.ratio, 1e-12);
  EXPECT_NEAR(flat.high, flat.ratio, 1e-12);

  const std::vector<std::vector<double>> newer = {{1.10, 1.12, 1.09, 1.15, 1.11}, {0.52, 0.50, 0.55, 0.51}};
  const std::vector<std::vector<double>> older = {{1.00, 1.01, 0.99, 1.02}, {0.50, 0.49, 0.51, 0.50, 0.52}};
  const RatioEstimate g = geometricMeanOfRatios(newer, older, 42);
  ASSERT_TRUE(g.hasInterval);
  EXPECT_NEAR(g.ratio, std::sqrt((1.11 / 1.005) * (0.515 / 0.50)), 1e-12);
  EXPECT_LE(g.low, g.ratio);
  EXPECT_GE(g.high, g.ratio);
  EXPECT_GT(g.high, g.low);
  const RatioEstimate again = geometricMeanOfRatios(newer, older, 42);
  EXPECT_EQ(again.low, g.low);
  EXPECT_EQ(again.high, g.high);

  const RatioEstimate few = geometricMeanOfRatios({{1, 1, 1}, {2, 2}}, {{1, 1, 1}, {1, 1, 1}}, 1);
  EXPECT_FALSE(few.hasInterval);
  EXPECT_NEAR(few.ratio, std::sqrt(2.0), 1e-12);
  EXPECT_EQ(few.noInterval, "a cell with only 2 runs; an interval needs 3");
  EXPECT_EQ(geometricMeanOfRatios({}, {}, 1).ratio, 0.0);
}

}  // namespace
