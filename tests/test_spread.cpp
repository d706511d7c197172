// The statistics of repeated timings, against answers worked out by hand
// (the small samples are chosen so that every figure can be checked on
// paper) and against the generator's published reference outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "analyze/spread.hpp"
#include "plan/order.hpp"

// ---- the random numbers -------------------------------------------------------

// The reference outputs of SplitMix64 from seed 1234567, and the first of
// seed 0, as published with the generator.
TEST(Random, SplitMix64GivesItsReferenceOutputs) {
  std::uint64_t state = 1234567;
  for (std::uint64_t expected : {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                 4593380528125082431ULL, 16408922859458223821ULL})
    EXPECT_EQ(nextRandom(state), expected);
  state = 0;
  EXPECT_EQ(nextRandom(state), 0xE220A8397B1DCDAFULL);
}

// randomBelow(n) takes an output modulo n, after drawing again while the
// output is below 2^64 mod n. For n = 2^63 + 1 that threshold is 2^63 - 1:
// the first two outputs of seed 1234567 are below it and are drawn again,
// the third, 9817491932198370423, gives 9817491932198370423 - n.
TEST(Random, BelowDrawsAgainInsteadOfFavouringSmallValues) {
  std::uint64_t state = 1234567;
  EXPECT_EQ(randomBelow(state, (1ULL << 63) + 1), 594119895343594614ULL);
  EXPECT_EQ(nextRandom(state), 4593380528125082431ULL);  // three outputs were used

  state = 1234567;
  EXPECT_EQ(randomBelow(state, 1), 0U);
  EXPECT_EQ(nextRandom(state), 3203168211198807973ULL);  // one output was used

  // 6457827717110365317 mod 6 is 3; 2^64 mod 6 is 4, far below that output.
  state = 1234567;
  EXPECT_EQ(randomBelow(state, 6), 3U);
  state = 99;
  for (int i = 0; i < 1000; ++i) EXPECT_LT(randomBelow(state, 7), 7U);
}

// ---- one cell -------------------------------------------------------------------

TEST(Spread, QuantilesOfSmallSamples) {
  // Type 7 on 1, 2, 3, 4: h = 3p, so the quartiles are 1.75 and 3.25.
  const std::vector<double> sorted = {1.0, 2.0, 3.0, 4.0};
  EXPECT_EQ(quantileOfSorted(sorted, 0.0), 1.0);
  EXPECT_EQ(quantileOfSorted(sorted, 0.25), 1.75);
  EXPECT_EQ(quantileOfSorted(sorted, 0.5), 2.5);
  EXPECT_EQ(quantileOfSorted(sorted, 0.75), 3.25);
  EXPECT_EQ(quantileOfSorted(sorted, 1.0), 4.0);
  EXPECT_EQ(quantileOfSorted({}, 0.5), 0.0);
  EXPECT_EQ(quantileOfSorted({7.0}, 0.9), 7.0);
}

// Each case worked by hand; the outliers are positions in the order given.
TEST(Spread, SummariesAndOutliersOfACell) {
  const struct {
    const char* what;
    std::vector<double> times;
    int runs;
    double min, median, max, mad, iqr;
    std::vector<int> outliers;
  } cases[] = {
      // Sorted 10 11 12 13 50: deviations from 12 are 2 1 0 1 38, MAD 1;
      // 50 scores 0.6745 * 38 = 25.6, 13 only 0.67.
      {"one slow run", {10, 12, 11, 13, 50}, 5, 10, 12, 50, 1, 2, {4}},
      // All equal: nothing spreads and nothing is an outlier.
      {"all equal", {2, 2, 2}, 3, 2, 2, 2, 0, 0, {}},
      {"one run", {0.5}, 1, 0.5, 0.5, 0.5, 0, 0, {}},
      // Two runs both lie one MAD from their mean: score 0.6745.
      {"two runs", {1, 3}, 2, 1, 2, 3, 1, 1, {}},
      // MAD 0 (four runs equal): the mean deviation 0.8 stands in, and the
      // 5 scores 4 / (1.253314 * 0.8) = 3.99.
      {"zero MAD, one far", {1, 1, 5, 1, 1}, 5, 1, 1, 5, 0, 0, {2}},
      // MAD 0, mean deviation 0.4: the 2s score 1 / 0.501 = 2.0.
      {"zero MAD, two near", {1, 2, 1, 2, 1}, 5, 1, 1, 2, 0, 1, {}},
      // Deviations from 5.5 are 4.5 1.5 0.5 0.5 1.5 2.5, MAD 1.5; 1 scores
      // 0.6745 * 4.5 / 1.5 = 2.0, so a wide but even spread has no outlier.
      {"even spread", {1, 4, 5, 6, 7, 8}, 6, 1, 5.5, 8, 1.5, 2.5, {}},
      {"none", {}, 0, 0, 0, 0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    const CellSpread s = spreadOf(c.times);
    EXPECT_EQ(s.runs, c.runs) << c.what;
    EXPECT_DOUBLE_EQ(s.min, c.min) << c.what;
    EXPECT_DOUBLE_EQ(s.median, c.median) << c.what;
    EXPECT_DOUBLE_EQ(s.max, c.max) << c.what;
    EXPECT_DOUBLE_EQ(s.mad, c.mad) << c.what;
    EXPECT_DOUBLE_EQ(s.iqr, c.iqr) << c.what;
    EXPECT_EQ(s.outliers, c.outliers) << c.what;
  }
}

TEST(Spread, ModifiedZScoresFollowTheStatedRule) {
  const std::vector<double> scores = modifiedZScores({10, 12, 11, 13, 50});
  ASSERT_EQ(scores.size(), 5U);
  EXPECT_DOUBLE_EQ(scores[0], 0.6745 * 2);
  EXPECT_DOUBLE_EQ(scores[1], 0.0);
  EXPECT_DOUBLE_EQ(scores[4], 0.6745 * 38);
  const std::vector<double> zeroMad = modifiedZScores({1, 1, 5, 1, 1});
  EXPECT_DOUBLE_EQ(zeroMad[2], 4.0 / (1.253314 * 0.8));
  EXPECT_GT(zeroMad[2], outlierScoreLimit);
  for (double s : modifiedZScores({3, 3, 3, 3})) EXPECT_EQ(s, 0.0);
}

// ---- ratios and verdicts ----------------------------------------------------------

TEST(Ratio, FewerThanThreeRunsGiveNoIntervalAndSaySo) {
  const RatioEstimate two = ratioOfMedians({1.0, 1.2}, {1.0, 1.1, 1.2}, 7);
  EXPECT_NEAR(two.ratio, 1.0, 1e-12);
  EXPECT_FALSE(two.hasInterval);
  EXPECT_EQ(two.noInterval, "only 2 runs in a cell; an interval needs 3");
  EXPECT_EQ(differenceOf(two, Better::Lower), Difference::NoInterval);
  const RatioEstimate one = ratioOfMedians({2.0, 2.0, 2.0}, {1.0}, 7);
  EXPECT_DOUBLE_EQ(one.ratio, 2.0);
  EXPECT_EQ(one.noInterval, "only 1 run in a cell; an interval needs 3");
  const RatioEstimate none = ratioOfMedians({}, {1.0, 1.0, 1.0}, 7);
  EXPECT_FALSE(none.hasInterval);
  EXPECT_EQ(none.ratio, 0.0);
  EXPECT_FALSE(none.noInterval.empty());
  const RatioEstimate zero = ratioOfMedians({1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}, 7);
  EXPECT_FALSE(zero.hasInterval);
  EXPECT_EQ(zero.ratio, 0.0);
}

// Counts of 0 and 1 with a median of 1 on both sides: many resamples draw a
// median of 0 below, whose ratio (0/0 or 1/0) is no bound of an interval.
TEST(Ratio, AResampledMedianOfZeroGivesNoInterval) {
  const RatioEstimate counts = ratioOfMedians({1.0, 1.0, 0.0, 1.0, 0.0}, {0.0, 1.0, 1.0, 0.0, 1.0}, 7);
  EXPECT_DOUBLE_EQ(counts.ratio, 1.0);
  EXPECT_FALSE(counts.hasInterval);
  EXPECT_EQ(counts.noInterval, "a resample with a median of 0");
  EXPECT_EQ(differenceOf(counts, Better::Lower), Difference::NoInterval);
}

// With every run equal each resample has the same median, so the interval
// is the ratio itself, and a difference without noise is a difference.
TEST(Ratio, EqualRunsGiveAnIntervalOfZeroWidth) {
  const RatioEstimate half = ratioOfMedians({1.0, 1.0, 1.0}, {2.0, 2.0, 2.0, 2.0}, 42);
  ASSERT_TRUE(half.hasInterval) << half.noInterval;
  EXPECT_EQ(half.ratio, 0.5);
  EXPECT_EQ(half.low, 0.5);
  EXPECT_EQ(half.high, 0.5);
  EXPECT_EQ(half.seed, 42U);
  EXPECT_EQ(half.resamples, defaultResamples);
  EXPECT_EQ(differenceOf(half, Better::Lower), Difference::Faster);
  EXPECT_EQ(differenceOf(half, Better::Higher), Difference::Slower);
  const RatioEstimate same = ratioOfMedians({3.0, 3.0, 3.0}, {3.0, 3.0, 3.0}, 42);
  EXPECT_EQ(same.low, 1.0);
  EXPECT_EQ(same.high, 1.0);
  EXPECT_EQ(differenceOf(same, Better::Lower), Difference::WithinNoise);
}

// The median of three draws from {1, 2, 3} against a constant 1: it is 1
// with probability 7/27 (two or three 1s), 3 likewise and 2 with 13/27. So
// both 2.5% and 97.5% fall inside the outer masses: the interval is [1, 3]
// whatever the seed, and it holds 1.
TEST(Ratio, IntervalFromTheBootstrapDistributionWorkedByHand) {
  for (std::uint64_t seed : {1ULL, 2ULL, 1234567ULL}) {
    const RatioEstimate e = ratioOfMedians({1.0, 2.0, 3.0}, {1.0, 1.0, 1.0}, seed);
    ASSERT_TRUE(e.hasInterval);
    EXPECT_EQ(e.ratio, 2.0);
    EXPECT_EQ(e.low, 1.0) << seed;
    EXPECT_EQ(e.high, 3.0) << seed;
    EXPECT_EQ(differenceOf(e, Better::Lower), Difference::WithinNoise);
  }
}

// The interval of a median alone, by the same bootstrap: three draws from
// {1, 2, 3} have the median 1 or 3 with probability 7/27 each, so the
// interval is [1, 3] whatever the seed; equal runs give an interval of no
// width; fewer than three runs give none; the same seed the same bounds.
TEST(Ratio, TheMedianTimeHasAnIntervalOfItsOwn) {
  for (std::uint64_t seed : {1ULL, 2ULL, 1234567ULL}) {
    const MedianEstimate e = medianWithInterval({3.0, 1.0, 2.0}, seed);
    ASSERT_TRUE(e.hasInterval) << seed;
    EXPECT_EQ(e.low, 1.0) << seed;
    EXPECT_EQ(e.high, 3.0) << seed;
  }
  const MedianEstimate equal = medianWithInterval({0.5, 0.5, 0.5, 0.5}, 7);
  ASSERT_TRUE(equal.hasInterval);
  EXPECT_EQ(equal.low, 0.5);
  EXPECT_EQ(equal.high, 0.5);
  EXPECT_FALSE(medianWithInterval({1.0, 2.0}, 7).hasInterval);
  EXPECT_FALSE(medianWithInterval({}, 7).hasInterval);
  const std::vector<double> runs = {1.0, 1.3, 0.9, 1.1, 1.2, 1.05, 0.97, 1.6};
  const MedianEstimate first = medianWithInterval(runs, 2026);
  const MedianEstimate again = medianWithInterval(runs, 2026);
  EXPECT_EQ(first.low, again.low);
  EXPECT_EQ(first.high, again.high);
  // Inside the runs, around their median 1.075.
  EXPECT_GE(first.low, 0.9);
  EXPECT_LE(first.low, 1.075);
  EXPECT_GE(first.high, 1.075);
  EXPECT_LE(first.high, 1.6);
  EXPECT_LT(first.low, first.high);
}

// Samples that do not overlap: every resampled ratio lies between
// min(B) / max(A) and max(B) / min(A), so the interval excludes 1.
TEST(Ratio, SeparateSamplesGiveAVerdict) {
  const std::vector<double> a = {1.0, 1.1, 1.05, 0.95, 1.02};
  const std::vector<double> b = {2.0, 2.1, 2.2, 2.05, 2.15};
  const RatioEstimate e = ratioOfMedians(b, a, 99);
  ASSERT_TRUE(e.hasInterval);
  EXPECT_DOUBLE_EQ(e.ratio, 2.1 / 1.02);
  EXPECT_GE(e.low, 2.0 / 1.1);
  EXPECT_LE(e.high, 2.2 / 0.95);
  EXPECT_LE(e.low, e.ratio);
  EXPECT_GE(e.high, e.ratio);
  EXPECT_EQ(differenceOf(e, Better::Lower), Difference::Slower);
  // The same runs as a speed-up, one thread over the team: faster.
  EXPECT_EQ(differenceOf(e, Better::Higher), Difference::Faster);
}

TEST(Ratio, TheSeedReproducesTheInterval) {
  const std::vector<double> a = {1.0, 1.3, 0.9, 1.1, 1.2, 1.05, 0.97};
  const std::vector<double> b = {1.1, 1.0, 1.4, 0.95, 1.25, 1.15, 1.02};
  const RatioEstimate first = ratioOfMedians(b, a, 2026);
  const RatioEstimate again = ratioOfMedians(b, a, 2026);
  EXPECT_EQ(first.low, again.low);
  EXPECT_EQ(first.high, again.high);
  EXPECT_EQ(first.seed, 2026U);
  // Other seeds resample otherwise. With many resamples the bounds settle
  // on the same few medians, so a handful of resamples shows it: over a few
  // seeds some bound moves.
  const RatioEstimate few = ratioOfMedians(b, a, 2026, 20);
  bool moved = false;
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const RatioEstimate other = ratioOfMedians(b, a, seed, 20);
    moved = moved || other.low != few.low || other.high != few.high;
    EXPECT_EQ(other.ratio, first.ratio);
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(differenceOf(first, Better::Lower), Difference::WithinNoise);
}

TEST(Ratio, VerdictsByWhereTheIntervalLies) {
  const struct {
    double low, high;
    Better better;
    Difference expected;
  } cases[] = {
      {0.8, 0.9, Better::Lower, Difference::Faster},      {0.8, 0.9, Better::Higher, Difference::Slower},
      {1.1, 1.2, Better::Lower, Difference::Slower},      {1.1, 1.2, Better::Higher, Difference::Faster},
      {0.9, 1.1, Better::Lower, Difference::WithinNoise}, {1.0, 1.2, Better::Lower, Difference::WithinNoise},
      {0.8, 1.0, Better::Higher, Difference::WithinNoise},
  };
  for (const auto& c : cases) {
    RatioEstimate e;
    e.hasInterval = true;
    e.low = c.low;
    e.high = c.high;
    e.ratio = (c.low + c.high) / 2;
    EXPECT_EQ(differenceOf(e, c.better), c.expected) << c.low << " " << c.high;
  }
  EXPECT_STREQ(differenceName(Difference::Faster), "faster");
  EXPECT_STREQ(differenceName(Difference::Slower), "slower");
  EXPECT_STREQ(differenceName(Difference::WithinNoise), "within noise");
  EXPECT_STREQ(differenceName(Difference::NoInterval), "no interval");
}

// A bound is printed with the digits that put it on its side of 1, so that
// the verdict can be read from the interval as printed.
TEST(Ratio, BoundsArePrintedWithTheDigitsThatTellThemFromOne) {
  const struct {
    double bound;
    int decimals;
    const char* text;
  } cases[] = {
      {0.9976, 2, "0.998"},   {0.99996, 2, "0.99996"}, {0.99996, 3, "0.99996"},
      {1.0004, 3, "1.0004"},  {1.004, 2, "1.004"},     {1.0, 2, "1.00"},
      {0.90, 2, "0.90"},      {1.5, 3, "1.500"},       {std::nextafter(1.0, 0.0), 2, "0.9999999999999999"},
      {std::nextafter(1.0, 2.0), 3, "1.0000000000000002"},
  };
  for (const auto& c : cases) EXPECT_EQ(boundText(c.bound, c.decimals), c.text) << c.bound;
  // Over intervals whose bounds come close to 1 from either side, the
  // verdict told from the printed bounds is the verdict given.
  const auto printedVerdict = [](const RatioEstimate& e, int decimals, Better better) {
    RatioEstimate printed = e;
    printed.low = std::stod(boundText(e.low, decimals));
    printed.high = std::stod(boundText(e.high, decimals));
    return differenceOf(printed, better);
  };
  // Gaps from 1e-2 down by factors of 3.7, the last of the 18 above 1e-12.
  for (int decimals : {2, 3, 4}) {
    double gap = 1e-2;
    for (int step = 0; step < 18; ++step) {
      for (const auto& [low, high] : {std::pair{0.9, 1.0 - gap}, std::pair{1.0 + gap, 1.1}, std::pair{1.0 - gap, 1.0 + gap}}) {
        RatioEstimate e;
        e.hasInterval = true;
        e.low = low;
        e.high = high;
        e.ratio = (low + high) / 2;
        for (Better better : {Better::Lower, Better::Higher})
          EXPECT_EQ(printedVerdict(e, decimals, better), differenceOf(e, better))
              << "[" << boundText(low, decimals) << ", " << boundText(high, decimals) << "]";
      }
      gap /= 3.7;
    }
  }
}

TEST(Ratio, WideIntervalsSayWhy) {
  const CellSpread steady = spreadOf({1.0, 1.01, 0.99, 1.0, 1.02});
  const CellSpread noisy = spreadOf({1.0, 1.2, 0.8, 1.1, 0.9});
  const CellSpread few = spreadOf({1.0, 1.0});
  const CellSpread slowRun = spreadOf({10, 12, 11, 13, 50});
  EXPECT_EQ(wideIntervalReasons(steady, "A", steady, "B", 8, 15), "");
  EXPECT_EQ(wideIntervalReasons(steady, "A", steady, "B", 8, 2), "the team of 8 shares 2 cores, so its threads take turns");
  EXPECT_EQ(wideIntervalReasons(steady, "A", steady, "B", 2, 1), "the team of 2 shares 1 core, so its threads take turns");
  EXPECT_EQ(wideIntervalReasons(few, "OLD", steady, "NEW", 1, 2), "OLD has 2 runs; an interval needs 3");
  EXPECT_EQ(wideIntervalReasons(steady, "A", noisy, "B", 4, 4), "B's runs vary by 10% (MAD over median)");
  EXPECT_EQ(wideIntervalReasons(slowRun, "A", steady, "B", 4, 2),
            "the team of 4 shares 2 cores, so its threads take turns; A's runs vary by 8% (MAD over median); "
            "1 of A's 5 runs is an outlier");
}

// ---- scaling ---------------------------------------------------------------------

TEST(Scaling, KarpFlattSerialFraction) {
  EXPECT_DOUBLE_EQ(karpFlattFraction(8.0, 8), 0.0);
  EXPECT_DOUBLE_EQ(karpFlattFraction(1.0, 8), 1.0);
  EXPECT_NEAR(karpFlattFraction(1.5, 2), 1.0 / 3.0, 1e-15);
  // Amdahl's law with serial fraction 0.1 on 8 threads: S = 1 / (0.1 + 0.9 / 8).
  EXPECT_NEAR(karpFlattFraction(1.0 / (0.1 + 0.9 / 8), 8), 0.1, 1e-12);
  EXPECT_NEAR(karpFlattFraction(1.0 / (0.25 + 0.75 / 15), 15), 0.25, 1e-12);
  // Faster than linear (caches): a negative fraction, reported as it is.
  EXPECT_DOUBLE_EQ(karpFlattFraction(4.0, 2), -0.5);
  EXPECT_TRUE(std::isnan(karpFlattFraction(1.0, 1)));
  EXPECT_TRUE(std::isnan(karpFlattFraction(0.0, 4)));
}

// ---- the order of runs -----------------------------------------------------------

namespace {

using PlanEntry = std::tuple<int, int, int, int, bool>;  // program, team, runtime, repeat, warm-up

std::vector<PlanEntry> asTuples(const std::vector<PlannedRun>& plan) {
  std::vector<PlanEntry> runs;
  for (const PlannedRun& r : plan) runs.emplace_back(r.program, r.team, r.runtime, r.repeat, r.warmup);
  return runs;
}

}  // namespace

// Repeat outermost, then program, team and runtime; the warm-ups of each
// program and team just before its first counted runs.
TEST(Order, FixedOrderNestsRepeatProgramTeamRuntime) {
  const std::vector<PlanEntry> expected = {
      {0, 0, 0, 1, true},  {0, 0, 1, 1, true},  {0, 0, 0, 1, false}, {0, 0, 1, 1, false}, {0, 1, 0, 1, true},
      {0, 1, 1, 1, true},  {0, 1, 0, 1, false}, {0, 1, 1, 1, false}, {0, 0, 0, 2, false}, {0, 0, 1, 2, false},
      {0, 1, 0, 2, false}, {0, 1, 1, 2, false},
  };
  EXPECT_EQ(asTuples(planRuns(1, 2, 2, 2, 1, RunOrder::Fixed, 5)), expected);
  // The seed plays no part in the fixed order.
  EXPECT_EQ(asTuples(planRuns(1, 2, 2, 2, 1, RunOrder::Fixed, 6)), expected);
  // Two programs, one team, one runtime, no warm-up: repeat by repeat.
  const std::vector<PlanEntry> programs = {{0, 0, 0, 1, false}, {1, 0, 0, 1, false}, {0, 0, 0, 2, false}, {1, 0, 0, 2, false}};
  EXPECT_EQ(asTuples(planRuns(2, 1, 1, 2, 0, RunOrder::Fixed, 5)), programs);
}

// Fisher-Yates over the cells 0 1 2 3 with seed 1234567: the first three
// outputs modulo 4, 3 and 2 are 1, 1 and 1 (none below its threshold), so
// the swaps are 3<->1, 2<->1, 1<->1, giving 0 2 3 1. Cell c is program c / 2,
// team c % 2.
TEST(Order, ShuffleWorkedByHand) {
  const std::vector<PlanEntry> expected = {{0, 0, 0, 1, false}, {1, 0, 0, 1, false}, {1, 1, 0, 1, false}, {0, 1, 0, 1, false}};
  EXPECT_EQ(asTuples(planRuns(2, 2, 1, 1, 0, RunOrder::Shuffled, 1234567)), expected);
}

TEST(Order, ShuffledPlanHoldsEveryRunOnceWithItsWarmupsFirst) {
  const int programs = 3, teams = 4, runtimes = 2, repeats = 5, warmups = 2;
  const std::vector<PlannedRun> plan = planRuns(programs, teams, runtimes, repeats, warmups, RunOrder::Shuffled, 77);
  ASSERT_EQ(plan.size(), static_cast<std::size_t>(programs * teams * runtimes * (repeats + warmups)));
  std::map<std::tuple<int, int, int>, std::vector<const PlannedRun*>> byCell;
  for (const PlannedRun& r : plan) {
    ASSERT_LT(r.program, programs);
    ASSERT_LT(r.team, teams);
    ASSERT_LT(r.runtime, runtimes);
    byCell[{r.program, r.team, r.runtime}].push_back(&r);
  }
  ASSERT_EQ(byCell.size(), static_cast<std::size_t>(programs * teams * runtimes));
  for (const auto& [cell, runs] : byCell) {
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(repeats + warmups));
    // The warm-ups, numbered 1 and 2, come just before the first counted
    // run, and the counted runs are numbered 1 to 5 in the order they come.
    for (int w = 0; w < warmups; ++w) {
      EXPECT_TRUE(runs[static_cast<std::size_t>(w)]->warmup);
      EXPECT_EQ(runs[static_cast<std::size_t>(w)]->repeat, w + 1);
      EXPECT_EQ(runs[static_cast<std::size_t>(w)] + (warmups - w), runs[static_cast<std::size_t>(warmups)]);
    }
    for (int k = 0; k < repeats; ++k) {
      EXPECT_FALSE(runs[static_cast<std::size_t>(warmups + k)]->warmup);
      EXPECT_EQ(runs[static_cast<std::size_t>(warmups + k)]->repeat, k + 1);
    }
  }
  // The same seed gives the same plan; another seed another one, and
  // neither keeps the fixed order.
  EXPECT_EQ(asTuples(planRuns(programs, teams, runtimes, repeats, warmups, RunOrder::Shuffled, 77)), asTuples(plan));
  EXPECT_NE(asTuples(planRuns(programs, teams, runtimes, repeats, warmups, RunOrder::Shuffled, 78)), asTuples(plan));
  EXPECT_NE(asTuples(planRuns(programs, teams, runtimes, repeats, warmups, RunOrder::Fixed, 77)), asTuples(plan));
}

// A shuffle that only moved runs within a program would still line drift
// up with it: over a long plan the programs' runs must interleave.
TEST(Order, ShuffleInterleavesThePrograms) {
  const std::vector<PlannedRun> plan = planRuns(4, 1, 1, 10, 0, RunOrder::Shuffled, 3);
  int changes = 0;
  for (std::size_t i = 1; i < plan.size(); ++i) changes += plan[i].program != plan[i - 1].program ? 1 : 0;
  // 40 runs of 4 programs in 4 blocks would change program 3 times.
  EXPECT_GT(changes, 15);
}

TEST(Order, NothingCountedOrNothingToRunGivesNoRuns) {
  EXPECT_TRUE(planRuns(2, 2, 1, 0, 1, RunOrder::Shuffled, 1).empty());
  EXPECT_TRUE(planRuns(0, 2, 1, 3, 1, RunOrder::Fixed, 1).empty());
  EXPECT_TRUE(planRuns(2, 0, 1, 3, 1, RunOrder::Shuffled, 1).empty());
  EXPECT_EQ(planRuns(1, 1, 1, 3, 0, RunOrder::Shuffled, 1).size(), 3U);
}

TEST(Random, FreshSeedsDiffer) {
  // Two draws of 64 bits from the random device are equal once in 2^64.
  EXPECT_NE(freshSeed(), freshSeed());
}
