#include "formats.hpp"

#include "check.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned) {
  std::vector<std::size_t> width(header.size(), 0);
  for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < width.size(); ++c) {
      const std::string cell = c < cells.size() ? cells[c] : "";
      const std::string pad(width[c] - cell.size(), ' ');
      const bool right = c < rightAligned.size() && rightAligned[c];
      const bool last = c + 1 == width.size();
      text += right ? pad + cell : (last ? cell : cell + pad);
      if (!last) text += "  ";
    }
    return text + "\n";
  };
  std::string text = line(header);
  std::size_t total = 0;
  for (std::size_t w : width) total += w;
  text += std::string(total + 2 * (width.empty() ? 0 : width.size() - 1), '-') + "\n";
  for (const auto& row : rows) text += line(row);
  return text;
}

namespace {

std::string orUnset(const std::string& value) { return value.empty() ? "(unset)" : value; }

std::string settingsLine(const Settings& s) {
  return "OMP_PROC_BIND=" + orUnset(s.bind) + " OMP_PLACES=" + orUnset(s.places) + " OMP_WAIT_POLICY=" +
         orUnset(s.waitPolicy) + " OMP_THREAD_LIMIT=" + orUnset(s.threadLimitSetting);
}

std::string runLabel(const RunRecord& r) {
  return std::string(r.program->name) + " (" + runtimeName(r.runtime) + ", team " + std::to_string(r.team) +
         ", run " + std::to_string(r.run) + ")";
}

// The builds the runs used, one line each: "gomp: GNU 12.2.0, Release (DIR)".
std::string buildLines(const Results& results) {
  std::string text;
  for (const ProgramBuild& b : results.builds)
    text += std::string(runtimeName(b.runtime)) + ": " + b.info.compiler + ", " + b.info.buildType + " (" + b.binDir + ")\n";
  return text;
}

// "pass (exact)", ..., and for a run that passed with its runtime's known
// warning "pass (exact; runtime warning: ...)".
std::string verdictColumn(const RunRecord& r) {
  const std::string warning = runtimeWarningOf(r);
  if (warning.empty()) return tableWord(r.verdict.outcome);
  return std::string("pass (") + checkWord(r.verdict.outcome) + "; runtime warning: " + warning + ")";
}

}  // namespace

std::string runTable(const Results& results) {
  std::vector<std::vector<std::string>> rows;
  for (const RunRecord& r : results.runs)
    rows.push_back({r.program->name, r.program->demonstrates, runtimeName(r.runtime), std::to_string(r.team),
                    fixed(r.launch.seconds, 3), verdictColumn(r)});
  const int failed = failedRuns(results);
  std::string text = buildLines(results);
  text += formatTable({"program", "demonstrates", "runtime", "team", "time (s)", "verdict"}, rows,
                      {false, false, false, true, true, false});
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += std::string(r.program->name) + ": " + r.verdict.detail + "\n";
  const std::size_t n = results.runs.size();
  const std::string count = std::to_string(n);
  if (!results.complete)
    text += "stopped after " + count + " of " + std::to_string(results.planned) + " programs; " +
            std::to_string(failed) + " of them failed\n";
  else if (failed == 0) text += n == 1 ? "the program prints what it should\n" : "all " + count + " programs print what they should\n";
  else text += "the check failed for " + std::to_string(failed) + " of " + count + (n == 1 ? " program\n" : " programs\n");
  return text;
}

std::string sweepTable(const Results& results) {
  std::vector<std::vector<std::string>> table;
  for (const Summary& s : results.summary)
    table.push_back({s.program->name, runtimeName(s.runtime), std::to_string(s.team), s.median > 0 ? fixed(s.median, 3) : "-",
                     s.speedup > 0 ? fixed(s.speedup, 2) : "-", s.speedup > 0 ? fixed(100.0 * s.efficiency, 0) + "%" : "-",
                     std::to_string(s.passed) + "/" + std::to_string(s.runs)});
  std::string text = "machine: " + results.machine.cpuModel + ", " + countOf(results.machine.cores, "core") + "; " +
                     settingsLine(results.settings) + "\n" + buildLines(results);
  text += formatTable({"program", "runtime", "team", "median (s)", "speed-up", "efficiency", "checks passed"}, table,
                      {false, false, true, true, true, true, true});
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += runLabel(r) + ": " + r.verdict.detail + "\n";
  if (!results.complete)
    text += "incomplete: stopped after " + std::to_string(results.runs.size()) + " of " + std::to_string(results.planned) + " runs\n";
  return text;
}
