#pragma once

#include <cstdint>
#include <vector>

#include "model/cell.hpp"
#include "model/request.hpp"
#include "model/run.hpp"

// When a cell has run enough under --precision, --min-time and --max-runs:
// after its first counted runs a cell runs again, round by round, while its
// runs have taken less than the minimum time in all or its median's 95%
// interval (medianWithInterval, spread.hpp) reaches further than the
// precision from the median, and it has made fewer than the most runs. A
// run killed at the time limit ends its cell. The rule reads the cell's
// runs alone, so the run loop that follows it and the report that says
// which limit ended each cell give the same answer.

// How far the interval reaches from the median, in percent of it: the
// larger of median - low and high - median. Infinite without an interval.
double precisionPercentOf(const MedianEstimate& interval, double median);

// The most counted runs of a cell: --max-runs, else defaultMaxRuns.
int maxRunsOf(const RunLimits& limits);

// The counted runs every cell makes first: --repeats, or --max-runs when
// that is fewer.
int firstRunsOf(int repeats, const RunLimits& limits);

// Why a cell with these counted runs is done, or Open when it should run
// again. `seconds` are the times of its counted runs that were not killed,
// in the order made; `counted` counts them all; `timedOut` is true when one
// was killed. Repeats when no limit was given.
CellStop cellStop(const std::vector<double>& seconds, int counted, bool timedOut, int repeats, const RunLimits& limits,
                  std::uint64_t seed);

// Sets the stop of every cell of `summary` from its counted runs in `runs`,
// as cellStop() gives it.
void noteCellStops(std::vector<Summary>& summary, const std::vector<RunRecord>& runs, int repeats, const RunLimits& limits,
                   std::uint64_t seed);

// "precision", "min-time", "max-runs", "time-limit", "stopped", "repeats":
// the stop's name in the files.
const char* cellStopName(CellStop stop);
