#include "formats.hpp"

#include "check.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

std::string gnuplotQuote(std::string_view text) {
  // Inside single quotes gnuplot takes everything literally except the
  // quote itself, written twice; a line break would end the command.
  std::string s = "'";
  for (char c : text) {
    if (c == '\'') s += "''";
    else if (c == '\n' || c == '\r') s += ' ';
    else s += c;
  }
  return s + "'";
}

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

namespace {

// The curves of a plot: one per program and runtime, each a list of (team,
// value) points with a value above 0.
struct Curve {
  std::string title;
  int colour;  // one per program
  int dashes;  // one per runtime
  std::vector<std::pair<int, double>> points;
};

std::vector<Curve> curvesOf(const std::vector<Summary>& summary, Plot plot, bool namedRuntimes) {
  std::vector<Curve> curves;
  std::vector<std::pair<const ProgramInfo*, Runtime>> keys;
  std::vector<const ProgramInfo*> programs;
  for (const Summary& s : summary) {
    const auto key = std::make_pair(s.program, s.runtime);
    auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) {
      if (std::find(programs.begin(), programs.end(), s.program) == programs.end()) programs.push_back(s.program);
      const int colour = static_cast<int>(std::find(programs.begin(), programs.end(), s.program) - programs.begin()) + 1;
      const int dashes = s.runtime == Runtime::Gomp ? 1 : 2;
      keys.push_back(key);
      curves.push_back({std::string(s.program->name) + (namedRuntimes ? std::string(" (") + runtimeName(s.runtime) + ")" : ""),
                        colour, dashes, {}});
      at = keys.end() - 1;
    }
    const double value = plot == Plot::Speedup ? s.speedup : s.median;
    if (value > 0.0) curves[static_cast<std::size_t>(at - keys.begin())].points.emplace_back(s.team, value);
  }
  for (Curve& c : curves) std::sort(c.points.begin(), c.points.end());
  return curves;
}

// Team start-up and the shared-generator tally, when the sweep timed them.
bool onTimePlot(const ProgramInfo& p) {
  switch (p.arrangement) {
    case Arrangement::SharedRand:
    case Arrangement::TallyShared: return true;
    case Arrangement::TallyBlocks:
    case Arrangement::TallyChunks:
    case Arrangement::QuadStrictBlocks:
    case Arrangement::QuadStrictChunks:
    case Arrangement::QuadPairs:
    case Arrangement::QuadLanes:
    case Arrangement::LcgCopies:
    case Arrangement::SerialRand: return false;
  }
  return false;
}

PlotScript drawPlot(const Results& results, const std::vector<Summary>& all, Plot plot) {
  PlotScript p;
  p.fileName = plot == Plot::Speedup ? "sweep-speedup.svg" : "sweep-time.svg";
  std::vector<Summary> summary;
  if (plot == Plot::Time)
    for (const Summary& s : all)
      if (onTimePlot(*s.program)) summary.push_back(s);
  if (summary.empty()) summary = all;
  const bool namedRuntimes = results.builds.size() > 1;
  std::vector<Curve> curves = curvesOf(summary, plot, namedRuntimes);
  std::vector<int> teams;
  for (const Curve& c : curves)
    for (const auto& point : c.points)
      if (std::find(teams.begin(), teams.end(), point.first) == teams.end()) teams.push_back(point.first);
  std::sort(teams.begin(), teams.end());
  if (teams.empty()) {
    p.skipped = "no run gave a time to plot (every run timed out)";
    return p;
  }
  if (plot == Plot::Speedup && teams.size() < 2) {
    p.skipped = "a speed-up plot needs times for two team sizes or more";
    return p;
  }
  std::string& s = p.script;
  s = "set terminal svg size 1000,560 dynamic noenhanced font 'sans,13' background rgb 'white'\n";
  for (std::size_t i = 0; i < curves.size(); ++i) {
    s += "$data" + std::to_string(i) + " << EOD\n";
    for (const auto& [team, value] : curves[i].points) s += std::to_string(team) + " " + fixed(value, 6) + "\n";
    s += "EOD\n";
  }
  // Team sizes double, so a base-2 axis spaces them evenly; the legend goes
  // beside the plot, clear of the curves.
  s += "set xlabel 'threads (OMP_NUM_THREADS)'\nset logscale x 2\nset key outside right top box opaque\nset grid\n";
  s += "set xtics (";
  for (std::size_t i = 0; i < teams.size(); ++i) s += (i == 0 ? "" : ", ") + std::to_string(teams[i]);
  s += ")\nset xrange [" + fixed(teams.front() / 1.2, 3) + ":" + fixed(teams.back() * 1.2, 3) + "]\n";
  const int repeats = results.settings.repeats;
  const int cores = results.machine.cores;
  const std::string basis = " (median of " + std::to_string(repeats) + (repeats == 1 ? " run" : " runs") + ", " +
                            std::to_string(cores) + (cores == 1 ? " core)" : " cores)");
  if (plot == Plot::Speedup) {
    // On a base-2 scale too, the ideal line is the diagonal and a slow-down
    // is as plain as a speed-up.
    double lowest = 1.0;
    for (const Curve& c : curves)
      for (const auto& point : c.points) lowest = std::min(lowest, point.second);
    s += "set title " + gnuplotQuote("Speed-up against one thread" + basis) + "\nset ylabel 'speed-up'\nset logscale y 2\n";
    s += "set yrange [" + fixed(lowest / 1.2, 3) + ":" + fixed(teams.back() * 1.2, 3) + "]\n";
  } else {
    s += "set title " + gnuplotQuote("Wall time" + basis) + "\nset ylabel 'seconds'\nset logscale y\n";
  }
  s += "plot ";
  bool first = true;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    if (curves[i].points.empty()) continue;
    s += std::string(first ? "" : ", \\\n     ") + "$data" + std::to_string(i) + " using 1:2 with linespoints lw 2 pt 7 lc " +
         std::to_string(curves[i].colour) + " dt " + std::to_string(curves[i].dashes) + " title " + gnuplotQuote(curves[i].title);
    first = false;
  }
  if (plot == Plot::Speedup) s += ", \\\n     x with lines dt 3 lc rgb 'gray' title 'ideal'";
  s += "\n";
  return p;
}

}  // namespace

std::vector<PlotScript> plotScripts(const Results& results, const std::vector<Summary>& summary) {
  return {drawPlot(results, summary, Plot::Speedup), drawPlot(results, summary, Plot::Time)};
}
