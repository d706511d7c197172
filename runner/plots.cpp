#include "plots.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats.hpp"
#include "launch.hpp"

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

PlotStyle plotStyleOf(const ProgramInfo& program) {
  // Colours of at least 3:1 contrast against white, none of them yellow,
  // and point shapes that stay apart where two curves meet: open shapes
  // and crosses, so a point drawn over another leaves both visible.
  static constexpr PlotStyle styles[] = {
      {"#000000", 6},   // black, open circle
      {"#0072b2", 4},   // blue, open square
      {"#d55e00", 2},   // vermilion, cross
      {"#009e73", 8},   // bluish green, open triangle
      {"#aa4499", 1},   // purple, plus
      {"#8c510a", 12},  // brown, open diamond
      {"#c2405a", 10},  // crimson, open triangle pointing down
  };
  // By the program's place among the programs a sweep can time, so that a
  // program looks the same in every plot of every sweep.
  std::size_t index = 0;
  for (const ProgramInfo& p : suitePrograms()) {
    if (std::string_view(p.name) == program.name) break;
    if (followsTeamSetting(p)) ++index;
  }
  return styles[index % std::size(styles)];
}

int dashTypeOf(Runtime runtime) {
  switch (runtime) {
    case Runtime::Gomp: return 1;
    case Runtime::Llvm: return 2;
  }
  return 1;
}

namespace {

// A number for gnuplot with six significant digits, whatever its size.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// Only the start of its team is timed (draw-ten's ten calls take no time).
bool startUpOnly(const ProgramInfo& p) {
  switch (p.arrangement) {
    case Arrangement::SharedRand: return true;
    case Arrangement::TallyBlocks:
    case Arrangement::TallyChunks:
    case Arrangement::TallyShared:
    case Arrangement::QuadStrictBlocks:
    case Arrangement::QuadStrictChunks:
    case Arrangement::QuadPairs:
    case Arrangement::QuadLanes:
    case Arrangement::LcgCopies:
    case Arrangement::SerialRand: return false;
  }
  return false;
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

enum class Plot { Speedup, Time };

// One program and runtime: its (team, value) points with a value above 0,
// by team.
struct Curve {
  const ProgramInfo* program;
  Runtime runtime;
  std::vector<std::pair<int, double>> points;
};

// The curves with at least one point, in the order the summary first names
// them.
std::vector<Curve> curvesOf(const std::vector<Summary>& summary, Plot plot) {
  std::vector<Curve> curves;
  for (const Summary& s : summary) {
    auto at = std::find_if(curves.begin(), curves.end(),
                           [&](const Curve& c) { return c.program == s.program && c.runtime == s.runtime; });
    if (at == curves.end()) {
      curves.push_back({s.program, s.runtime, {}});
      at = curves.end() - 1;
    }
    const double value = plot == Plot::Speedup ? s.speedup : s.median;
    if (value > 0.0) at->points.emplace_back(s.team, value);
  }
  curves.erase(std::remove_if(curves.begin(), curves.end(), [](const Curve& c) { return c.points.empty(); }), curves.end());
  for (Curve& c : curves) std::sort(c.points.begin(), c.points.end());
  return curves;
}

// The programs of `curves`, in order.
std::vector<const ProgramInfo*> programsOf(const std::vector<Curve>& curves) {
  std::vector<const ProgramInfo*> programs;
  for (const Curve& c : curves)
    if (std::find(programs.begin(), programs.end(), c.program) == programs.end()) programs.push_back(c.program);
  return programs;
}

// The data blocks $data0, $data1, ... of the curves, in their order.
std::string dataBlocks(const std::vector<Curve>& curves) {
  std::string s;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    s += "$data" + std::to_string(i) + " << EOD\n";
    for (const auto& [team, value] : curves[i].points) s += std::to_string(team) + " " + number(value) + "\n";
    s += "EOD\n";
  }
  return s;
}

// One plotted curve: the program's colour and point shape, the runtime's
// dashes.
std::string curveClause(const Curve& c, std::size_t index, const std::string& title) {
  const PlotStyle style = plotStyleOf(*c.program);
  return "$data" + std::to_string(index) + " using 1:2 with linespoints lw 2 pt " + std::to_string(style.pointType) +
         " ps 1.3 lc rgb '" + style.colour + "' dt " + std::to_string(dashTypeOf(c.runtime)) + " title " +
         gnuplotQuote(title);
}

// A log-scale range around [low, high], both above 0, a factor `margin`
// wider on each side, so no range is ever empty and no point sits on the
// frame.
std::string rangeAround(double low, double high, double margin) {
  std::string range = "[";
  range += number(low / margin);
  range += ':';
  range += number(high * margin);
  return range + "]";
}

// Tics at round values between `low` and `high`: 1, 2, 3 and 5 times each
// power of ten over two decades or less (a range of times within one decade
// would otherwise get one tic or none), 1, 2 and 5 up to four decades, the
// powers of ten beyond.
std::string roundTics(double low, double high) {
  const double decades = std::log10(high / low);
  const std::vector<int> steps = decades <= 2.0 ? std::vector<int>{1, 2, 3, 5}
                                 : decades <= 4.0 ? std::vector<int>{1, 2, 5}
                                                  : std::vector<int>{1};
  std::string tics;
  const int first = static_cast<int>(std::floor(std::log10(low)));
  const int last = static_cast<int>(std::ceil(std::log10(high)));
  for (int exponent = first; exponent <= last; ++exponent)
    for (int step : steps) {
      const double tic = step * std::pow(10.0, exponent);
      if (tic >= low && tic <= high) tics += (tics.empty() ? "" : ", ") + number(tic);
    }
  return "(" + tics + ")";
}

PlotScript speedupPlot(const std::vector<Summary>& summary, const std::string& basis) {
  PlotScript p;
  p.fileName = "sweep-speedup.svg";
  std::vector<Curve> curves = curvesOf(summary, Plot::Speedup);
  // A start-up time has no speed-up to speak of; its curve would stretch
  // the axis that the other programs share. The time plot shows it.
  const bool othersSwept = std::any_of(curves.begin(), curves.end(), [](const Curve& c) { return !startUpOnly(*c.program); });
  if (othersSwept)
    curves.erase(std::remove_if(curves.begin(), curves.end(), [](const Curve& c) { return startUpOnly(*c.program); }),
                 curves.end());
  std::vector<int> teams;
  double lowest = 1.0;
  double highest = 1.0;
  for (const Curve& c : curves)
    for (const auto& [team, value] : c.points) {
      if (std::find(teams.begin(), teams.end(), team) == teams.end()) teams.push_back(team);
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
  std::sort(teams.begin(), teams.end());
  if (teams.empty()) {
    const bool timed = std::any_of(summary.begin(), summary.end(), [](const Summary& s) { return s.median > 0.0; });
    p.skipped = timed ? "a speed-up plot needs a one-thread time, and every one-thread run timed out"
                      : "no run gave a time to plot (every run timed out)";
    return p;
  }
  if (teams.size() < 2) {
    p.skipped = "a speed-up plot needs times for two team sizes or more";
    return p;
  }
  const std::vector<const ProgramInfo*> programs = programsOf(curves);
  const std::size_t panels = programs.size();
  // Rows of three, or two by two for four panels.
  const std::size_t columns = panels == 4 ? 2 : std::min<std::size_t>(panels, 3);
  const std::size_t rows = (panels + columns - 1) / columns;
  std::string& s = p.script;
  s = "set terminal svg size " + std::to_string(columns == 1 ? 700 : 1000) + "," + std::to_string(90 + 280 * rows) +
      " dynamic noenhanced font 'sans,13' background rgb 'white'\n";
  s += dataBlocks(curves);
  // Every panel on the same axes, so that panels compare at a glance. Team
  // sizes double, so base-2 axes space them evenly; the ideal line is then
  // the diagonal and a slow-down as plain as a speed-up.
  s += "set logscale x 2\nset logscale y 2\nset grid\nset key top left nobox\nset xtics (";
  for (std::size_t i = 0; i < teams.size(); ++i) s += (i == 0 ? "" : ", ") + std::to_string(teams[i]);
  s += ")\nset xrange " + rangeAround(teams.front(), teams.back(), 1.2) + "\n";
  s += "set yrange " + rangeAround(lowest, std::max(highest, static_cast<double>(teams.back())), 1.2) + "\n";
  s += "set multiplot layout " + std::to_string(rows) + "," + std::to_string(columns) + " title " +
       gnuplotQuote("Speed-up against one thread" + basis) + "\n";
  for (std::size_t panel = 0; panel < panels; ++panel) {
    // Axis labels only on the outer panels: the bottom of each column and
    // the first column.
    s += "set title " + gnuplotQuote(programs[panel]->name) + "\n";
    s += panel + columns >= panels ? "set xlabel 'threads (OMP_NUM_THREADS)'\n" : "unset xlabel\n";
    s += panel % columns == 0 ? "set ylabel 'speed-up'\n" : "unset ylabel\n";
    s += "plot ";
    for (std::size_t i = 0; i < curves.size(); ++i)
      if (curves[i].program == programs[panel]) s += curveClause(curves[i], i, runtimeName(curves[i].runtime)) + ", \\\n     ";
    s += "x with lines lw 1.5 dt 3 lc rgb '#808080' title 'ideal'\n";
  }
  s += "unset multiplot\n";
  return p;
}

PlotScript timePlot(const std::vector<Summary>& all, const std::string& basis) {
  PlotScript p;
  p.fileName = "sweep-time.svg";
  std::vector<Summary> summary;
  for (const Summary& s : all)
    if (onTimePlot(*s.program)) summary.push_back(s);
  std::vector<Curve> curves = curvesOf(summary, Plot::Time);
  if (curves.empty()) curves = curvesOf(all, Plot::Time);
  if (curves.empty()) {
    p.skipped = "no run gave a time to plot (every run timed out)";
    return p;
  }
  std::vector<int> teams;
  double lowest = curves.front().points.front().second;
  double highest = lowest;
  for (const Curve& c : curves)
    for (const auto& [team, value] : c.points) {
      if (std::find(teams.begin(), teams.end(), team) == teams.end()) teams.push_back(team);
      lowest = std::min(lowest, value);
      highest = std::max(highest, value);
    }
  std::sort(teams.begin(), teams.end());
  bool namedRuntimes = false;
  for (const Curve& c : curves) namedRuntimes = namedRuntimes || c.runtime != curves.front().runtime;
  std::string& s = p.script;
  s = "set terminal svg size 1000,560 dynamic noenhanced font 'sans,13' background rgb 'white'\n";
  s += dataBlocks(curves);
  // The legend goes beside the plot, clear of the curves.
  s += "set xlabel 'threads (OMP_NUM_THREADS)'\nset logscale x 2\nset key outside right top box opaque\nset grid\n";
  s += "set xtics (";
  for (std::size_t i = 0; i < teams.size(); ++i) s += (i == 0 ? "" : ", ") + std::to_string(teams[i]);
  s += ")\nset xrange " + rangeAround(teams.front(), teams.back(), 1.2) + "\n";
  s += "set title " + gnuplotQuote("Wall time" + basis) + "\nset ylabel 'seconds'\nset logscale y\n";
  const double yLow = lowest / 1.5;
  const double yHigh = highest * 1.5;
  s += "set yrange " + rangeAround(lowest, highest, 1.5) + "\nset ytics " + roundTics(yLow, yHigh) + "\n";
  s += "plot ";
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const std::string title =
        std::string(curves[i].program->name) + (namedRuntimes ? std::string(" (") + runtimeName(curves[i].runtime) + ")" : "");
    s += std::string(i == 0 ? "" : ", \\\n     ") + curveClause(curves[i], i, title);
  }
  s += "\n";
  return p;
}

std::string findOnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    if (candidate.empty()) candidate += '.';
    candidate += '/';
    candidate += tool;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

std::string lastNonEmptyLine(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = text.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(from, end - from);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return "";
}

}  // namespace

std::vector<PlotScript> plotScripts(const Results& results, const std::vector<Summary>& summary) {
  const int repeats = results.settings.repeats;
  const int cores = results.machine.cores;
  const std::string basis = " (median of " + std::to_string(repeats) + (repeats == 1 ? " run" : " runs") + ", " +
                            std::to_string(cores) + (cores == 1 ? " core)" : " cores)");
  return {speedupPlot(summary, basis), timePlot(summary, basis)};
}

DrawnPlots drawPlots(const Results& results) {
  DrawnPlots drawn;
  const std::vector<PlotScript> scripts = plotScripts(results, results.summary);
  const auto skipAll = [&](const std::string& note) {
    drawn.files.clear();
    drawn.notes = {note};
    drawn.failures.clear();
  };
  const std::string stopped = "plots skipped: the runner was asked to stop";
  if (stopRequest() != 0) {
    skipAll(stopped);
    return drawn;
  }
  const std::string gnuplot = findOnPath("gnuplot");
  if (gnuplot.empty()) {
    skipAll("install gnuplot (e.g. apt-get install gnuplot-nox) to get the plots");
    return drawn;
  }
  for (const PlotScript& plot : scripts) {
    if (plot.script.empty()) {
      drawn.notes.push_back(plot.fileName + " not drawn: " + plot.skipped);
      continue;
    }
    const Launch g = launchTool({gnuplot}, plot.script, 60.0);
    if (g.interrupted) {
      // A plot set half drawn would not match the data; none is kept.
      skipAll(stopped);
      return drawn;
    }
    const std::string said = lastNonEmptyLine(g.err);
    if (g.exitStatus == 0 && g.out.find("<svg") != std::string::npos && g.out.find("</svg>") != std::string::npos) {
      drawn.files.emplace_back(plot.fileName, g.out);
      if (!said.empty()) drawn.notes.push_back("gnuplot warned while drawing " + plot.fileName + ": " + said);
    } else {
      drawn.failures.push_back("gnuplot could not draw " + plot.fileName + ": " +
                               (!said.empty()         ? said
                                : !g.failure.empty() ? g.failure
                                                      : "exit status " + std::to_string(g.exitStatus)));
    }
  }
  return drawn;
}
