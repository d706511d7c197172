/*
 * Decides when a cell has run enough and names the reason. cellStop() holds the whole rule;
 * noteCellStops() applies it afterwards to recorded runs, so both need the same seed, limits and
 * order of times to agree.
 */
#include "analyze/run_limits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "analyze/cells.hpp"
#include "analyze/spread.hpp"
#include "median.hpp"

// For a median of 10 and an interval [9.5, 10.8] the farther bound is 0.8 away, which gives 8.
// Infinity fails any finite precision, so a cell without an interval runs on.
double precisionPercentOf(const MedianEstimate& interval, double median) {
  if (!interval.hasInterval || !(median > 0.0)) return std::numeric_limits<double>::infinity();
  return 100.0 * std::max(median - interval.low, interval.high - median) / median;
}

int maxRunsOf(const RunLimits& limits) { return limits.maxRuns > 0 ? limits.maxRuns : defaultMaxRuns; }

int firstRunsOf(int repeats, const RunLimits& limits) {
  return limits.adaptive() ? std::min(repeats, maxRunsOf(limits)) : repeats;
}

CellStop cellStop(const std::vector<double>& seconds, int counted, bool timedOut, int repeats, const RunLimits& limits,
                  std::uint64_t seed) {
  if (!limits.adaptive()) return CellStop::Repeats;
  // Comes before the count of first runs, so a killed run ends the cell even on its first round.
  if (timedOut) return CellStop::TimedOut;
  if (counted < firstRunsOf(repeats, limits)) return CellStop::Open;
  if (limits.precisionPercent > 0.0 || limits.minTimeSeconds > 0.0) {
    const bool longEnough = std::accumulate(seconds.begin(), seconds.end(), 0.0) >= limits.minTimeSeconds;
    // The bootstrap only once the time is there: it is the dearer test.
    const bool preciseEnough =
        limits.precisionPercent <= 0.0 ||
        (longEnough &&
         precisionPercentOf(medianWithInterval(seconds, seed), median(seconds)) <= limits.precisionPercent);
    // When both goals are given both must be met, and the stop is then called Precision.
    if (longEnough && preciseEnough) return limits.precisionPercent > 0.0 ? CellStop::Precision : CellStop::MinTime;
  }
  // Tested last: a cell that meets its goals on its final allowed run reports the goal.
  return counted >= maxRunsOf(limits) ? CellStop::MaxRuns : CellStop::Open;
}

void noteCellStops(std::vector<Summary>& summary, const std::vector<RunRecord>& runs, int repeats, const RunLimits& limits,
                   std::uint64_t seed) {
  if (!limits.adaptive()) return;
  const CellGroups groups = groupByCell(runs);
  for (Summary& s : summary) {
    const RunsOfCell* cell = groups.find(cellKeyOf(s));
    if (cell == nullptr) continue;
    const std::vector<std::size_t> timed = runsWithATime(runs, cell);
    // A counted run without a time is taken as killed.
    const bool timedOut = timed.size() < cell->counted.size();
    s.stop = cellStop(secondsOf(runs, timed), static_cast<int>(cell->counted.size()), timedOut, repeats, limits, seed);
  }
}

const char* cellStopName(CellStop stop) {
  switch (stop) {
    case CellStop::Repeats: return "repeats";
    case CellStop::Precision: return "precision";
    case CellStop::MinTime: return "min-time";
    case CellStop::MaxRuns: return "max-runs";
    case CellStop::TimedOut: return "time-limit";
    case CellStop::Open: return "stopped";
  }
  return "";
}
