#include "report/plots.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "execute/launch.hpp"
#include "report/gnuplot.hpp"
#include "plan/builds.hpp"
#include "store/files.hpp"

namespace {

// Colours of at least 3:1 contrast against white, none of them yellow,
// and point shapes that stay apart where two curves meet: open shapes
// and crosses, so a point drawn over another leaves both visible.
constexpr PlotStyle styles[] = {
      {"#000000", 6},   // black, open circle
      {"#0072b2", 4},   // blue, open square
      {"#d55e00", 2},   // vermilion, cross
      {"#009e73", 8},   // bluish green, open triangle
      {"#aa4499", 1},   // purple, plus
      {"#8c510a", 12},  // brown, open diamond
      {"#c2405a", 10},  // crimson, open triangle pointing down
};

}  // namespace

PlotStyle plotStyleOf(const ProgramInfo& program) {
  // By the program's place among the programs a sweep can time, so that a
  // program looks the same in every plot of every sweep.
  std::size_t index = 0;
  for (const ProgramInfo& p : suitePrograms()) {
    if (std::string_view(p.name) == program.name) break;
    if (followsTeamSetting(p)) ++index;
  }
  return styles[index % std::size(styles)];
}

PlotStyle plotStyleOfCombination(int index) { return styles[static_cast<std::size_t>(index) % std::size(styles)]; }

int dashTypeOf(Runtime runtime) {
  switch (runtime) {
    case Runtime::Gomp: return 1;
    case Runtime::Llvm: return 2;
  }
  return 1;
}

namespace {

// A number as gnuplot turns a string into one: in decimals, never with an
// exponent, to six significant digits.
std::string decimalNumber(double value) {
  const int digits = value > 0.0 ? 5 - static_cast<int>(std::floor(std::log10(value))) : 6;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::max(digits, 0), value);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return s;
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

// The cells of one program, runtime and combination of OpenMP settings
// that have a value to draw (a speed-up, or a median time), by team.
struct Curve {
  const ProgramInfo* program;
  Runtime runtime;
  const OpenMpCombination* openmp;
  std::vector<const Summary*> cells;
  bool sameCells(const Summary& s) const {
    return program == s.program && runtime == s.runtime && openmp->index == s.openmp.index;
  }
};

double valueOf(const Summary& s, PlotKind kind) { return kind == PlotKind::Speedup ? s.speedup : s.median; }

// The curves with at least one cell to draw, in the order the summary
// first names them.
std::vector<Curve> curvesOf(const std::vector<Summary>& summary, PlotKind kind) {
  std::vector<Curve> curves;
  for (const Summary& s : summary) {
    auto at = std::find_if(curves.begin(), curves.end(), [&](const Curve& c) { return c.sameCells(s); });
    if (at == curves.end()) {
      curves.push_back({s.program, s.runtime, &s.openmp, {}});
      at = curves.end() - 1;
    }
    if (valueOf(s, kind) > 0.0) at->cells.push_back(&s);
  }
  curves.erase(std::remove_if(curves.begin(), curves.end(), [](const Curve& c) { return c.cells.empty(); }), curves.end());
  return curves;
}

// The programs of `curves`, in order.
std::vector<const ProgramInfo*> programsOf(const std::vector<Curve>& curves) {
  std::vector<const ProgramInfo*> programs;
  for (const Curve& c : curves)
    if (std::find(programs.begin(), programs.end(), c.program) == programs.end()) programs.push_back(c.program);
  return programs;
}

// The smallest and largest value the curves draw: each cell's, its
// interval's ends, and each of its counted runs' (the time of a run, or the
// one-thread median over it), all above 0. The script draws the runs that
// the medians are taken of: counted, not killed at the time limit.
struct Extent {
  double lowest = 0.0;
  double highest = 0.0;
  bool any = false;
  void take(double v) {
    if (!(v > 0.0) || !std::isfinite(v)) return;
    lowest = any ? std::min(lowest, v) : v;
    highest = any ? std::max(highest, v) : v;
    any = true;
  }
};

Extent extentOf(const std::vector<Curve>& curves, const Results& results, PlotKind kind) {
  Extent e;
  for (const Curve& c : curves) {
    double oneThread = 0.0;
    for (const Summary& s : results.summary)
      if (c.sameCells(s) && s.team == 1) oneThread = s.median;
    for (const Summary* s : c.cells) {
      e.take(valueOf(*s, kind));
      if (kind == PlotKind::Speedup && s->speedupEstimate.hasInterval) {
        e.take(s->speedupEstimate.low);
        e.take(s->speedupEstimate.high);
      }
      if (kind == PlotKind::Time && s->medianEstimate.hasInterval) {
        e.take(s->medianEstimate.low);
        e.take(s->medianEstimate.high);
      }
    }
    for (const RunRecord& r : results.runs) {
      if (r.program != c.program || r.runtime != c.runtime || r.openmp.index != c.openmp->index || r.warmup ||
          r.verdict.outcome == Outcome::Timeout)
        continue;
      if (!(r.launch.seconds > 0.0)) continue;
      e.take(kind == PlotKind::Speedup ? oneThread / r.launch.seconds : r.launch.seconds);
    }
  }
  return e;
}

std::vector<int> teamsOf(const std::vector<Curve>& curves) {
  std::vector<int> teams;
  for (const Curve& c : curves)
    for (const Summary* s : c.cells)
      if (std::find(teams.begin(), teams.end(), s->team) == teams.end()) teams.push_back(s->team);
  std::sort(teams.begin(), teams.end());
  return teams;
}

// The curves of one program stand side by side at each team, a factor
// 1.07 apart for two (gomp left, llvm right), closer for more.
void spreadAtEachTeam(std::vector<PlotCurve>& curves) {
  for (PlotCurve& c : curves) {
    std::vector<PlotCurve*> same;
    for (PlotCurve& d : curves)
      if (d.program == c.program) same.push_back(&d);
    const double n = static_cast<double>(same.size());
    const double step = n > 2 ? std::sqrt(1.07) : 1.07;
    const double place = static_cast<double>(std::find(same.begin(), same.end(), &c) - same.begin());
    c.shift = std::pow(step, 2.0 * place - (n - 1.0));
  }
}

// A log-scale range around [low, high], both above 0, a factor `margin`
// wider on each side, so no range is ever empty and no point sits on the
// frame.
LogRange rangeAround(double low, double high, double margin) { return {low / margin, high * margin}; }

// The x axis: base-2, the teams as tics, a little room on either side for
// the marks that stand beside a team.
void setTeams(PlotLayout& p, const std::vector<int>& teams) {
  p.teams = teams;
  p.x = rangeAround(teams.front(), teams.back(), 1.2);
}

PlotLayout speedupPlot(const Results& results, const std::string& basis, const std::string& marks) {
  PlotLayout p;
  p.fileName = "sweep-speedup.svg";
  p.kind = PlotKind::Speedup;
  const std::vector<Summary>& summary = results.summary;
  std::vector<Curve> curves = curvesOf(summary, PlotKind::Speedup);
  // A start-up time has no speed-up to speak of; its curve would stretch
  // the axis that the other programs share. The time plot shows it.
  const bool othersSwept = std::any_of(curves.begin(), curves.end(), [](const Curve& c) { return !startUpOnly(*c.program); });
  if (othersSwept)
    curves.erase(std::remove_if(curves.begin(), curves.end(), [](const Curve& c) { return startUpOnly(*c.program); }),
                 curves.end());
  const std::vector<int> teams = teamsOf(curves);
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
  // In a panel of one program, the runtimes differ by dash, and the
  // combinations of OpenMP settings by colour and shape.
  for (const ProgramInfo* program : programsOf(curves)) {
    PlotPanel panel{program->name, {}};
    for (const Curve& c : curves) {
      if (c.program != program) continue;
      const std::string& settings = c.openmp->label;
      panel.curves.push_back({c.program, c.runtime, settings, c.openmp->index + 1,
                              std::string(runtimeName(c.runtime)) + (settings.empty() ? "" : " " + settings),
                              settings.empty() ? plotStyleOf(*c.program) : plotStyleOfCombination(c.openmp->index),
                              dashTypeOf(c.runtime)});
    }
    spreadAtEachTeam(panel.curves);
    p.panels.push_back(std::move(panel));
  }
  const int panels = static_cast<int>(p.panels.size());
  // Rows of three, or two by two for four panels.
  p.columns = panels == 4 ? 2 : std::min(panels, 3);
  p.rows = (panels + p.columns - 1) / p.columns;
  p.width = p.columns == 1 ? 700 : 1000;
  p.height = 110 + 280 * p.rows;
  p.title = "Speed-up against one thread" + basis;
  p.subtitle = marks;
  // Every panel on the same axes, so that panels compare at a glance. Team
  // sizes double, so base-2 axes space them evenly; the ideal line is then
  // the diagonal and a slow-down as plain as a speed-up. The ideal line
  // runs to the cores: a larger team's threads take turns, and no speed-up
  // beyond the cores is ideal.
  setTeams(p, teams);
  const int cores = results.machine.cores;
  const int idealEnd = cores > 0 ? std::min(teams.back(), cores) : teams.back();
  if (idealEnd > teams.front()) {
    p.idealFrom = teams.front();
    p.idealTo = idealEnd;
  }
  Extent e = extentOf(curves, results, PlotKind::Speedup);
  e.take(1.0);
  if (p.idealTo > 0) e.take(p.idealTo);
  p.y = rangeAround(e.lowest, e.highest, 1.2);
  return p;
}

PlotLayout timePlot(const Results& results, const std::string& basis, const std::string& marks) {
  PlotLayout p;
  p.fileName = "sweep-time.svg";
  p.kind = PlotKind::Time;
  std::vector<Summary> shown;
  for (const Summary& s : results.summary)
    if (onTimePlot(*s.program)) shown.push_back(s);
  std::vector<Curve> curves = curvesOf(shown, PlotKind::Time);
  if (curves.empty()) curves = curvesOf(results.summary, PlotKind::Time);
  if (curves.empty()) {
    p.skipped = "no run gave a time to plot (every run timed out)";
    return p;
  }
  bool namedRuntimes = false;
  for (const Curve& c : curves) namedRuntimes = namedRuntimes || c.runtime != curves.front().runtime;
  // One panel of every program, each in its colour: the runtimes and the
  // combinations of OpenMP settings differ by dash.
  PlotPanel panel;
  for (const Curve& c : curves) {
    const std::string& settings = c.openmp->label;
    std::string within = namedRuntimes ? runtimeName(c.runtime) : "";
    if (!settings.empty()) within += (within.empty() ? "" : ", ") + settings;
    panel.curves.push_back({c.program, c.runtime, settings, c.openmp->index + 1,
                            std::string(c.program->name) + (within.empty() ? "" : " (" + within + ")"),
                            plotStyleOf(*c.program), 2 * c.openmp->index + dashTypeOf(c.runtime)});
  }
  spreadAtEachTeam(panel.curves);
  p.panels = {panel};
  p.rows = 1;
  p.columns = 1;
  p.width = 1000;
  p.height = 580;
  p.title = "Wall time" + basis;
  p.subtitle = marks;
  setTeams(p, teamsOf(curves));
  const Extent e = extentOf(curves, results, PlotKind::Time);
  p.y = rangeAround(e.lowest, e.highest, 1.5);
  p.yTics = roundTics(p.y.low, p.y.high);
  return p;
}

// A list of words for gnuplot's word(): each in double quotes, so that a
// word may hold spaces or be empty.
std::string words(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& w : list) {
    std::string word = w;
    std::replace(word.begin(), word.end(), '"', '\'');
    text += (text.empty() ? "\"" : " \"") + word + "\"";
  }
  return gnuplotQuote(text);
}

template <typename T, typename Show>
std::string wordsOf(const std::vector<T>& list, Show show) {
  std::vector<std::string> shown;
  for (const T& item : list) shown.push_back(show(item));
  return words(shown);
}

}  // namespace

std::vector<PlotLayout> plotLayouts(const Results& results) {
  const int repeats = results.settings.repeats;
  const int cores = results.machine.cores;
  const std::string basis = " (median of " + std::to_string(repeats) + (repeats == 1 ? " run" : " runs") + ", " +
                            std::to_string(cores) + (cores == 1 ? " core)" : " cores)");
  const std::string cpu = results.machine.cpuModel.empty() ? std::string("an unnamed CPU") : results.machine.cpuModel;
  const std::string marks = "bars: 95% bootstrap interval of the cell; dots: each counted run; " + cpu;
  return {speedupPlot(results, basis, marks), timePlot(results, basis, marks)};
}

std::string gnuplotVariables(const PlotLayout& p, const std::string& cellsFile, const std::string& runsFile) {
  std::vector<PlotCurve> curves;
  std::vector<std::string> first;
  std::vector<std::string> last;
  for (const PlotPanel& panel : p.panels) {
    first.push_back(std::to_string(curves.size() + 1));
    curves.insert(curves.end(), panel.curves.begin(), panel.curves.end());
    last.push_back(std::to_string(curves.size()));
  }
  const std::pair<const char*, std::string> assignments[] = {
      {"plot", gnuplotQuote(p.kind == PlotKind::Speedup ? "speedup" : "time")},
      {"cells_file", gnuplotQuote(cellsFile)},
      {"runs_file", gnuplotQuote(runsFile)},
      {"title", gnuplotQuote(p.title)},
      {"subtitle", gnuplotQuote(p.subtitle)},
      {"width", std::to_string(p.width)},
      {"height", std::to_string(p.height)},
      {"rows", std::to_string(p.rows)},
      {"columns", std::to_string(p.columns)},
      {"panels", wordsOf(p.panels, [](const PlotPanel& panel) { return panel.title; })},
      {"first", words(first)},
      {"last", words(last)},
      {"programs", wordsOf(curves, [](const PlotCurve& c) { return std::string(c.program->name); })},
      {"runtimes", wordsOf(curves, [](const PlotCurve& c) { return std::string(runtimeName(c.runtime)); })},
      {"combinations", wordsOf(curves, [](const PlotCurve& c) { return std::to_string(c.combination); })},
      {"colours", wordsOf(curves, [](const PlotCurve& c) { return std::string(c.style.colour); })},
      {"points", wordsOf(curves, [](const PlotCurve& c) { return std::to_string(c.style.pointType); })},
      {"dashes", wordsOf(curves, [](const PlotCurve& c) { return std::to_string(c.dash); })},
      {"shifts", wordsOf(curves, [](const PlotCurve& c) { return decimalNumber(c.shift); })},
      {"labels", wordsOf(curves, [](const PlotCurve& c) { return c.label; })},
      {"teams", wordsOf(p.teams, [](int t) { return std::to_string(t); })},
      {"xlow", gnuplotNumber(p.x.low)},
      {"xhigh", gnuplotNumber(p.x.high)},
      {"ylow", gnuplotNumber(p.y.low)},
      {"yhigh", gnuplotNumber(p.y.high)},
      {"ytics", wordsOf(p.yTics, [](double t) { return decimalNumber(t); })},
      {"ideal_from", std::to_string(p.idealFrom)},
      {"ideal_to", std::to_string(p.idealTo)},
  };
  std::string text;
  for (const auto& [name, value] : assignments) text += (text.empty() ? "" : "; ") + std::string(name) + " = " + value;
  return text;
}

std::string installedPlotScript() { return runnerDirectory() + "/sweep-plots.gp"; }

DrawnPlots drawPlots(const Results& results, const std::string& cellsCsv, const std::string& runsCsv,
                     const std::string& script) {
  const std::vector<PlotLayout> layouts = plotLayouts(results);
  // gnuplot reads the sweep's data from files of its own, since the
  // results folder takes its place only once everything is drawn.
  std::string problem;
  TemporaryFolder data;
  const bool anyDrawn = std::any_of(layouts.begin(), layouts.end(), [](const PlotLayout& p) { return p.skipped.empty(); });
  if (anyDrawn && stopRequest() == 0 && !gnuplotOnPath().empty()) {
    if (access(script.c_str(), R_OK) != 0) problem = "cannot read the plot script " + script + ": " + std::strerror(errno);
    else if (data.create("suite-runner-plot-", problem) && data.write("sweep-cells.csv", cellsCsv, problem))
      data.write("sweep.csv", runsCsv, problem);
  }
  std::vector<GnuplotRun> runs;
  for (const PlotLayout& plot : layouts) {
    GnuplotRun run{plot.fileName, plot.skipped, problem, {}, ""};
    if (plot.skipped.empty() && problem.empty())
      run.arguments = {"-e", gnuplotVariables(plot, data.path() + "/sweep-cells.csv", data.path() + "/sweep.csv"), script};
    runs.push_back(std::move(run));
  }
  return runGnuplot(runs);
}
