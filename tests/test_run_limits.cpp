// When a cell has run enough under --precision, --min-time and --max-runs:
// the stop rule on made-up runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "analyze/run_limits.hpp"
#include "analyze/spread.hpp"
#include "median.hpp"

namespace {

// Builds the limits of one case. A zero leaves that limit out, though a precision given with
// maxRuns 0 still ends at defaultMaxRuns, as one case below shows.
RunLimits limits(double precision, double minTime, int maxRuns) {
  RunLimits l;
  l.precisionPercent = precision;
  l.minTimeSeconds = minTime;
  l.maxRuns = maxRuns;
  return l;
}

// `n` runs around `seconds`, each off by `spread` times a fixed pattern in
// -1 .. 1.
std::vector<double> runsAround(double seconds, double spread, int n) {
  // The nine offsets are symmetric about 0, and so are the first five, so the median of 5 or 9
  // runs is `seconds` itself.
  const double pattern[] = {0.0, 1.0, -1.0, 0.5, -0.5, 0.25, -0.25, 0.75, -0.75};
  std::vector<double> runs;
  for (int i = 0; i < n; ++i) runs.push_back(seconds * (1.0 + spread * pattern[i % 9]));
  return runs;
}

}  // namespace

TEST(CellStop, PrecisionIsHowFarTheMediansIntervalReaches) {
  const std::vector<double> runs = runsAround(1.0, 0.04, 9);
  const MedianEstimate interval = medianWithInterval(runs, 7);
  ASSERT_TRUE(interval.hasInterval);
  const double m = median(runs);
  // The reach is the larger of the two sides over the median: a median of 1.0 with an interval of
  // 0.97 to 1.02 would give 3%.
  EXPECT_DOUBLE_EQ(precisionPercentOf(interval, m), 100.0 * std::max(m - interval.low, interval.high - m) / m);
  EXPECT_GT(precisionPercentOf(interval, m), 0.0);
  EXPECT_LE(precisionPercentOf(interval, m), 4.0);  // never beyond the runs themselves
  // Equal runs: an interval of no width; too few runs: none, so never precise.
  EXPECT_EQ(precisionPercentOf(medianWithInterval({2.0, 2.0, 2.0}, 1), 2.0), 0.0);
  // An infinite reach is above whatever precision is asked, so a cell of two runs cannot end as
  // precise.
  EXPECT_TRUE(std::isinf(precisionPercentOf(medianWithInterval({1.0, 2.0}, 1), 1.5)));
}

TEST(CellStop, TheLimitThatEndsACell) {
  const std::vector<double> tight = runsAround(0.1, 0.002, 5);   // within ±0.2%
  const std::vector<double> loose = runsAround(0.1, 0.5, 5);     // ±50%
  const std::vector<double> tightMany = runsAround(0.1, 0.002, 30);
  // Thirty runs of about 0.1 s add up to about 3 s, past the 2.5 s asked below. Five runs are
  // about 0.5 s, short of 0.6 s, and seven are about 0.7 s, past it.
  const struct {
    const char* what;
    std::vector<double> seconds;
    bool timedOut;
    RunLimits limits;
    CellStop stop;
  } cases[] = {
      {"no limit given: the repeats alone", tight, false, RunLimits{}, CellStop::Repeats},
      {"fewer than --repeats runs", {0.1, 0.1}, false, limits(1.0, 0.0, 0), CellStop::Open},
      {"tight runs meet the precision", tight, false, limits(1.0, 0.0, 0), CellStop::Precision},
      {"loose runs do not", loose, false, limits(1.0, 0.0, 0), CellStop::Open},
      {"loose runs at the most runs", runsAround(0.1, 0.5, 8), false, limits(1.0, 0.0, 8), CellStop::MaxRuns},
      {"precise but not yet the minimum time", tight, false, limits(1.0, 1.0, 0), CellStop::Open},
      {"precise and long enough", tightMany, false, limits(1.0, 2.5, 0), CellStop::Precision},
      {"the minimum time alone, not yet", tight, false, limits(0.0, 0.6, 0), CellStop::Open},
      {"the minimum time alone, reached", runsAround(0.1, 0.002, 7), false, limits(0.0, 0.6, 0), CellStop::MinTime},
      {"the minimum time, cut by the most runs", tight, false, limits(0.0, 100.0, 5), CellStop::MaxRuns},
      {"--max-runs alone runs to it", runsAround(0.1, 0.002, 4), false, limits(0.0, 0.0, 5), CellStop::Open},
      {"--max-runs alone, reached", tight, false, limits(0.0, 0.0, 5), CellStop::MaxRuns},
      {"the default most runs", runsAround(0.1, 0.5, defaultMaxRuns), false, limits(1.0, 0.0, 0), CellStop::MaxRuns},
      {"a run killed at the time limit", tight, true, limits(1.0, 0.0, 0), CellStop::TimedOut},
  };
  // A timed-out run adds one to the number of runs made but no entry to the seconds, so the two
  // counts differ by one there. The 3 is the repeats, which is why two runs leave the cell open.
  for (const auto& c : cases)
    EXPECT_EQ(cellStop(c.seconds, static_cast<int>(c.seconds.size()) + (c.timedOut ? 1 : 0), c.timedOut, 3, c.limits, 5), c.stop)
        << c.what;
  // --max-runs below --repeats lowers the first runs to it.
  EXPECT_EQ(firstRunsOf(5, limits(0.0, 0.0, 2)), 2);
  EXPECT_EQ(firstRunsOf(5, RunLimits{}), 5);
  // Two runs are fewer than the 5 repeats, yet the cell ends, because the most runs caps the
  // repeats too.
  EXPECT_EQ(cellStop({0.1, 0.1}, 2, false, 5, limits(0.0, 0.0, 2), 5), CellStop::MaxRuns);
}

TEST(CellStop, NamesInTheFiles) {
  const struct {
    CellStop stop;
    const char* name;
  } names[] = {{CellStop::Repeats, "repeats"},   {CellStop::Precision, "precision"},   {CellStop::MinTime, "min-time"},
               {CellStop::MaxRuns, "max-runs"}, {CellStop::TimedOut, "time-limit"}, {CellStop::Open, "stopped"}};
  // These names are compared as text, so a renamed enumerator may keep its name in the files but a
  // changed name fails here.
  for (const auto& n : names) EXPECT_STREQ(cellStopName(n.stop), n.name);
}
