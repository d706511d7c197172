/*
 * Turns run limits and cell summaries into plain text that explains the statistics printed with
 * the tables. The legend depends on the smallest-effect percentage alone. The lines on stopping
 * first state the limits, then go over the summary once per stop kind, so cells are grouped by
 * what ended their runs. Both functions return their text and leave the printing to the caller.
 */
#include "report/statistics_lines.hpp"

#include <algorithm>
#include <cmath>

#include "analyze/run_limits.hpp"
#include "report/table.hpp"
#include "store/columns.hpp"

namespace {

// "2", "0.5": at most two decimals, no trailing zeros.
std::string plainNumber(double value) {
  // The decimal point ends the stripping of zeros: 10.00 becomes 10 and not 1, and 0.50 becomes
  // 0.5.
  std::string text = fixed(value, 2);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// "2%", "0.5%".
std::string percentText(double percent) { return plainNumber(percent) + "%"; }

}  // namespace

std::string statisticsLegend(double minEffectPercent) {
  std::string line = "p: two-sided Mann-Whitney U test of the two cells' runs, exact (~: normal approximation, ties corrected); ";
  return line + (minEffectPercent > 0.0 ? "no practical difference: the whole interval within " + percentText(minEffectPercent) +
                                              " of 1 (--min-effect)\n"
                                        : "no smallest effect (--min-effect 0): the intervals alone decide\n");
}

std::string cellStopLines(const Results& results) {
  const RunLimits& limits = results.settings.request.limits;
  if (!limits.adaptive()) return "";
  // Stays empty when neither a precision nor a minimum time is set. The first line then gives run
  // counts alone, and reaching max-runs is no longer worded or listed as a missed goal.
  std::string goal;
  if (limits.precisionPercent > 0.0)
    goal = " until its median's 95% interval lies within " + percentText(limits.precisionPercent) + " of the median";
  if (limits.minTimeSeconds > 0.0)
    goal += (goal.empty() ? " until" : " and") + std::string(" its counted runs took ") + plainNumber(limits.minTimeSeconds) +
            " s in all";
  std::string text = "runs of each cell: " + std::to_string(firstRunsOf(results.settings.repeats, limits)) +
                     ", then one more a round" + goal + ", at most " + std::to_string(maxRunsOf(limits)) + "\n";
  // The order here is the order of the lines printed; a kind that ended no cell gets no line.
  const struct {
    CellStop stop;
    std::string words;
    bool listed;  // the cells that met no goal are named
  } kinds[] = {
      {CellStop::Precision, "precision reached", false},
      {CellStop::MinTime, "min-time reached", false},
      {CellStop::MaxRuns, "max-runs reached" + std::string(goal.empty() ? "" : " first"), !goal.empty()},
      {CellStop::TimedOut, "a run killed at the time limit", true},
      {CellStop::Open, "stopped before a limit was met", true},
  };
  for (const auto& kind : kinds) {
    int cells = 0;
    int fewest = 0;
    int most = 0;
    std::vector<std::string> named;
    for (const Summary& c : results.summary) {
      if (c.stop != kind.stop) continue;
      fewest = cells == 0 ? c.runs : std::min(fewest, c.runs);
      most = std::max(most, c.runs);
      ++cells;
      // An interval without a finite reach drops the percentage, and the cell is named with its
      // run count alone.
      const double reach = precisionPercentOf(c.medianEstimate, c.median);
      named.push_back(std::string(c.program->name) + " " + runtimeName(c.runtime) + " team " + std::to_string(c.team) + " (" +
                      countOf(c.runs, "run") + (std::isfinite(reach) ? ", ±" + fixed(reach, 1) + "%" : "") + ")");
    }
    if (cells == 0) continue;
    text += "  " + kind.words + ": " + countOf(cells, "cell") + ", " +
            (fewest == most ? countOf(most, "run") : std::to_string(fewest) + " to " + std::to_string(most) + " runs");
    if (kind.listed) {
      text += ":";
      for (std::size_t i = 0; i < named.size(); ++i) text += (i == 0 ? " " : ", ") + named[i];
    }
    text += "\n";
  }
  return text;
}
