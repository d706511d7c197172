#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analyze/statistics.hpp"
#include "execute/launch.hpp"
#include "judge/verdict.hpp"
#include "model/results.hpp"
#include "plan/builds.hpp"
#include "plan/catalogue.hpp"
#include "plan/settings.hpp"
#include "program_runner.hpp"
#include "report/plots.hpp"
#include "store/columns.hpp"

// The sweep's plots, read back as a person would read them: who is drawn
// where, in which colour and shape, on which ranges; and, where gnuplot is
// installed, what the plot script really draws from the sweep's files
// (gnuplot's own "set table" gives the points of every plot command
// instead of the picture).

namespace {

const ProgramInfo& program(const std::string& name) {
  const ProgramInfo* p = findProgram(name);
  if (p == nullptr) throw std::invalid_argument(name);
  return *p;
}

// The programs a sweep times, in the catalogue's order.
std::vector<std::string> sweptPrograms() {
  std::vector<std::string> names;
  for (const ProgramInfo& p : suitePrograms())
    if (followsTeamSetting(p)) names.emplace_back(p.name);
  return names;
}

// A made-up sweep over one or both runtimes, one run per cell unless a
// cell is added again.
struct MadeUpSweep {
  Results results;
  explicit MadeUpSweep(bool bothRuntimes = true) {
    results.settings.request.command = Command::Sweep;
    results.settings.repeats = 3;
    results.settings.runtimes = {Runtime::Gomp};
    results.builds = {ProgramBuild{.runtime = Runtime::Gomp,
                                   .binDir = "/b/release/bin",
                                   .info = {.compiler = "GNU 12.2.0", .buildType = "Release", .runtime = Runtime::Gomp}}};
    if (bothRuntimes) {
      results.settings.runtimes.push_back(Runtime::Llvm);
      results.builds.push_back(ProgramBuild{.runtime = Runtime::Llvm,
                                            .binDir = "/b/clang/bin",
                                            .info = {.compiler = "Clang 14.0.6", .buildType = "Release", .runtime = Runtime::Llvm}});
    }
    results.machine = Machine{.cpuModel = "Model", .cores = 15};
  }
  void add(const std::string& name, Runtime runtime, int team, double seconds, Outcome outcome = Outcome::PassExact,
           bool warmup = false) {
    RunRecord r;
    r.program = &program(name);
    r.build = runtime == Runtime::Gomp || results.builds.size() == 1 ? 0 : 1;
    r.runtime = results.builds[r.build].runtime;
    r.threadsSetting = std::to_string(team);
    r.team = team;
    r.asked = team;
    r.warmup = warmup;
    r.launch.seconds = seconds;
    r.launch.exitStatus = 0;
    r.verdict = Verdict{outcome, ""};
    r.openmp = openmp;
    results.runs.push_back(r);
    results.planned = results.runs.size();
    results.summary = summarize(results.runs, 2026);
  }
  // The OpenMP settings of the runs added next.
  OpenMpCombination openmp;
  // A program on every team of `teams`, taking `oneThread` / speedup(team).
  template <typename Speedup>
  void addCurve(const std::string& name, Runtime runtime, const std::vector<int>& teams, double oneThread, Speedup speedup) {
    for (int team : teams) add(name, runtime, team, oneThread / speedup(team));
  }
  std::vector<PlotLayout> layouts() const { return plotLayouts(results); }
};

// ---- the variables handed to the script --------------------------------------------

// The assignments of gnuplotVariables, each value as gnuplot reads it: a
// single-quoted string unquoted, a number as written.
std::map<std::string, std::string> assignmentsIn(const std::string& text) {
  std::map<std::string, std::string> values;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t equals = text.find(" = ", at);
    if (equals == std::string::npos) break;
    const std::string name = text.substr(at, equals - at);
    std::size_t i = equals + 3;
    std::string value;
    if (i < text.size() && text[i] == '\'') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') {
          value += '\'';
          ++i;
        } else if (text[i] == '\'') {
          ++i;
          break;
        } else value += text[i];
      }
    } else {
      const std::size_t end = text.find("; ", i);
      value = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? text.size() : end;
    }
    values[name] = value;
    at = text.compare(i, 2, "; ") == 0 ? i + 2 : text.size();
  }
  return values;
}

// The words of a list for gnuplot's word(): each in double quotes.
std::vector<std::string> wordsIn(const std::string& list) {
  std::vector<std::string> words;
  for (std::size_t at = list.find('"'); at != std::string::npos; at = list.find('"', at)) {
    const std::size_t end = list.find('"', at + 1);
    if (end == std::string::npos) break;
    words.push_back(list.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

// One curve as the script is told to draw it.
struct ToldCurve {
  std::string program, runtime, colour, label;
  int pointType = 0;
  int dashType = 0;
};

std::vector<ToldCurve> curvesTold(const PlotLayout& plot) {
  const auto v = assignmentsIn(gnuplotVariables(plot, "/d/sweep-cells.csv", "/d/sweep.csv"));
  const auto programs = wordsIn(v.at("programs"));
  const auto runtimes = wordsIn(v.at("runtimes"));
  const auto colours = wordsIn(v.at("colours"));
  const auto points = wordsIn(v.at("points"));
  const auto dashes = wordsIn(v.at("dashes"));
  const auto labels = wordsIn(v.at("labels"));
  std::vector<ToldCurve> curves;
  for (std::size_t i = 0; i < programs.size(); ++i)
    curves.push_back({programs.at(i), runtimes.at(i), colours.at(i), labels.at(i), std::stoi(points.at(i)),
                      std::stoi(dashes.at(i))});
  return curves;
}

// The panels' titles and, for each, the programs of its curves.
std::vector<std::pair<std::string, std::vector<std::string>>> panelsOf(const PlotLayout& plot) {
  std::vector<std::pair<std::string, std::vector<std::string>>> panels;
  for (const PlotPanel& p : plot.panels) {
    std::vector<std::string> labels;
    for (const PlotCurve& c : p.curves) labels.push_back(c.label);
    panels.emplace_back(p.title, labels);
  }
  return panels;
}

// ---- what gnuplot draws ---------------------------------------------------------------

std::string gnuplotPath() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/gnuplot";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A point of a plot command as gnuplot's table gives it: its numbers (x, y,
// and for an error bar its low and high ends) and whether it lies in range
// ('i'), outside it ('o') or is undefined ('u', a row of another curve).
struct TablePoint {
  std::vector<double> values;
  char type = 'u';
};
// The points of one plot command's clause that are drawn (in range or not).
using Clause = std::vector<TablePoint>;

// What the script drew for `plot`: gnuplot's exit status and standard
// error, and for each panel its clauses in order: each curve's run dots,
// each curve's error bars, each curve's line, then the ideal line if any.
struct Drawing {
  int exitStatus = -1;
  std::string err;
  std::vector<std::vector<Clause>> panels;
};

Drawing draw(const Results& results, const PlotLayout& plot, const std::string& gnuplot) {
  const std::string dir = temporaryDirectory();
  std::ofstream(dir + "/sweep-cells.csv") << cellsCsv(results);
  std::ofstream(dir + "/sweep.csv") << resultsCsv(results);
  const std::string variables =
      gnuplotVariables(plot, dir + "/sweep-cells.csv", dir + "/sweep.csv") + "; set table '" + dir + "/table.txt'";
  const Launch g = launchTool({gnuplot, "-e", variables, installedPlotScript()}, "", 60.0);
  Drawing d;
  d.exitStatus = g.exitStatus;
  d.err = g.err;
  std::istringstream lines(readFile(dir + "/table.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# Curve 0 of ", 0) == 0) d.panels.emplace_back();
    if (line.rfind("# Curve ", 0) == 0 && line.find(" of ") != std::string::npos) {
      if (d.panels.empty()) d.panels.emplace_back();
      d.panels.back().emplace_back();
      continue;
    }
    if (line.empty() || line[0] == '#' || d.panels.empty() || d.panels.back().empty()) continue;
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    if (words.size() < 2) continue;
    TablePoint p;
    p.type = words.back()[0];
    for (std::size_t i = 0; i + 1 < words.size(); ++i) p.values.push_back(std::strtod(words[i].c_str(), nullptr));
    if (p.type != 'u') d.panels.back().back().push_back(p);
  }
  std::filesystem::remove_all(dir);
  return d;
}

// The clause of curve `curve` (0-based within its panel) of a panel of
// `curves` curves: 0 the runs' dots, 1 the error bars, 2 the line.
const Clause& clauseOf(const std::vector<Clause>& panel, std::size_t curves, std::size_t curve, int kind) {
  return panel.at(static_cast<std::size_t>(kind) * curves + curve);
}

// The team a mark stands at: marks stand a little beside their team.
int teamOf(double x) { return static_cast<int>(std::lround(std::exp2(std::round(std::log2(x) * 8.0) / 8.0))); }

std::vector<std::pair<int, double>> linePoints(const Clause& clause) {
  std::vector<std::pair<int, double>> points;
  for (const TablePoint& p : clause) points.emplace_back(teamOf(p.values.at(0)), p.values.at(1));
  return points;
}

// Contrast of a colour against white, by the WCAG formula.
double contrastOnWhite(const std::string& hex) {
  double luminance = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
    luminance += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
  }
  return 1.05 / (luminance + 0.05);
}

// A yellow, light or dark: a saturated colour whose hue lies between orange
// and green (45 to 70 degrees).
bool yellowish(const std::string& hex) {
  const double r = std::stoi(hex.substr(1, 2), nullptr, 16);
  const double g = std::stoi(hex.substr(3, 2), nullptr, 16);
  const double b = std::stoi(hex.substr(5, 2), nullptr, 16);
  const double high = std::max({r, g, b});
  const double spread = high - std::min({r, g, b});
  if (high == 0 || spread / high < 0.3 || (high != r && high != g)) return false;
  // Red or green is the largest, so the hue lies between magenta and cyan.
  const double hue = high == r ? 60.0 * (g - b) / spread : 60.0 * (2.0 + (b - r) / spread);
  return hue >= 45.0 && hue <= 70.0;
}

// A full sweep on both runtimes: every program, teams 1 to 8; draw-ten slows
// down with its team, tally-atomic stays put, the rest speed up.
MadeUpSweep fullSweep() {
  MadeUpSweep s;
  const std::vector<int> teams = {1, 2, 4, 8};
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm})
    for (const std::string& name : sweptPrograms()) {
      if (name == "draw-ten") s.addCurve(name, r, teams, 0.002, [](int team) { return team == 1 ? 1.0 : 0.25; });
      else if (name == "tally-atomic") s.addCurve(name, r, teams, 0.5, [](int) { return 1.0; });
      else s.addCurve(name, r, teams, 0.8, [&](int team) { return team * (r == Runtime::Gomp ? 0.9 : 0.8); });
    }
  return s;
}

}  // namespace

TEST(PlotScripts, Quoting) {
  EXPECT_EQ(gnuplotQuote("plain"), "'plain'");
  EXPECT_EQ(gnuplotQuote("it's"), "'it''s'");
  EXPECT_EQ(gnuplotQuote("a\nb"), "'a b'");
}

// The variables read back as the script reads them: quoted strings, word
// lists whose words may hold spaces, numbers.
TEST(PlotScripts, TheVariablesReadBackAsGiven) {
  MadeUpSweep s;
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm}) s.addCurve("tally-atomic", r, {1, 2}, 0.5, [](int) { return 1.0; });
  const PlotLayout time = s.layouts()[1];
  const auto v = assignmentsIn(gnuplotVariables(time, "/data/it's/sweep-cells.csv", "/data/runs.csv"));
  EXPECT_EQ(v.at("plot"), "time");
  EXPECT_EQ(v.at("cells_file"), "/data/it's/sweep-cells.csv");
  EXPECT_EQ(v.at("runs_file"), "/data/runs.csv");
  EXPECT_EQ(v.at("title"), "Wall time (median of 3 runs, 15 cores)");
  EXPECT_EQ(wordsIn(v.at("labels")), (std::vector<std::string>{"tally-atomic (gomp)", "tally-atomic (llvm)"}));
  EXPECT_EQ(wordsIn(v.at("panels")), std::vector<std::string>{""});
  EXPECT_EQ(wordsIn(v.at("teams")), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(v.at("ideal_to"), "0");
  EXPECT_NEAR(std::stod(v.at("xlow")), 1 / 1.2, 1e-6);
}

// The speed-up plot: a panel per program, a curve per runtime in it, the
// ideal line, the data exact; the time plot: start-up and the shared
// tally, a curve per program and runtime named for both. Both name the
// CPU and say what the marks are.
TEST(PlotScripts, APanelPerProgramAndACurvePerRuntime) {
  MadeUpSweep s;
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm}) {
    s.add("quad-lanes", r, 1, 2.0);
    s.add("quad-lanes", r, 4, r == Runtime::Gomp ? 0.5 : 1.0, Outcome::PassInvariants);
    s.add("tally-atomic", r, 1, 0.5);
    s.add("tally-atomic", r, 4, 0.5);
  }
  const std::vector<PlotLayout> plots = s.layouts();
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[0].fileName, "sweep-speedup.svg");
  EXPECT_EQ(plots[1].fileName, "sweep-time.svg");
  const PlotLayout& speedup = plots[0];
  EXPECT_EQ(speedup.skipped, "");
  EXPECT_EQ(speedup.kind, PlotKind::Speedup);
  EXPECT_EQ(speedup.title, "Speed-up against one thread (median of 3 runs, 15 cores)");
  EXPECT_NE(speedup.subtitle.find("Model"), std::string::npos) << speedup.subtitle;
  EXPECT_NE(speedup.subtitle.find("95%"), std::string::npos) << speedup.subtitle;
  EXPECT_EQ(speedup.teams, (std::vector<int>{1, 4}));
  EXPECT_EQ(speedup.rows, 1);
  EXPECT_EQ(speedup.columns, 2);
  EXPECT_EQ(speedup.idealFrom, 1);
  EXPECT_EQ(speedup.idealTo, 4);
  // Panels follow the summary's order, which is the catalogue's whatever
  // the order of the runs.
  using Panels = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(panelsOf(speedup), (Panels{{"tally-atomic", {"gomp", "llvm"}}, {"quad-lanes", {"gomp", "llvm"}}}));
  EXPECT_EQ(panelsOf(plots[1]), (Panels{{"", {"tally-atomic (gomp)", "tally-atomic (llvm)"}}}));

  // One runtime: the time plot's curves carry the program's name alone.
  MadeUpSweep one(false);
  one.add("draw-ten", Runtime::Gomp, 1, 0.002);
  one.add("draw-ten", Runtime::Gomp, 4, 0.004);
  EXPECT_EQ(panelsOf(one.layouts()[1]), (Panels{{"", {"draw-ten"}}}));

  const std::string gnuplot = gnuplotPath();
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed: the layout was checked, not what it draws";
  const Drawing d = draw(s.results, speedup, gnuplot);
  ASSERT_EQ(d.exitStatus, 0) << d.err;
  EXPECT_EQ(d.err, "");
  ASSERT_EQ(d.panels.size(), 2u);
  const struct {
    std::size_t panel, curve;
    std::vector<std::pair<int, double>> points;
  } expected[] = {
      {0, 0, {{1, 1}, {4, 1}}},
      {0, 1, {{1, 1}, {4, 1}}},
      {1, 0, {{1, 1}, {4, 4}}},
      {1, 1, {{1, 1}, {4, 2}}},
  };
  for (const auto& e : expected) {
    ASSERT_EQ(d.panels[e.panel].size(), 7u) << "three clauses per curve and the ideal line";
    EXPECT_EQ(linePoints(clauseOf(d.panels[e.panel], 2, e.curve, 2)), e.points) << e.panel << " " << e.curve;
  }
  const Drawing time = draw(s.results, plots[1], gnuplot);
  ASSERT_EQ(time.panels.size(), 1u) << time.err;
  EXPECT_EQ(linePoints(clauseOf(time.panels[0], 2, 0, 2)), (std::vector<std::pair<int, double>>{{1, 0.5}, {4, 0.5}}));
}

// Each cell's interval is an error bar, each counted run a dot: the bars
// hold the cell's bootstrap interval (the speed-up's, or the median time's
// in the time plot), the one-thread cell of a speed-up has none, and the
// dots are the runs the medians are taken of, no warm-up and no run killed
// at the time limit. With both runtimes, gomp's marks stand left of the
// team and llvm's right.
TEST(PlotScripts, IntervalsAreErrorBarsAndRunsAreDots) {
  MadeUpSweep s;
  const double times[] = {1.0, 1.1, 0.9, 1.3};
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm})
    for (int team : {1, 2}) {
      s.add("quad-blocks", r, team, 5.0, Outcome::PassExact, true);  // a warm-up
      for (double t : times) s.add("quad-blocks", r, team, t / team);
    }
  s.add("quad-blocks", Runtime::Gomp, 2, 600.0, Outcome::Timeout);
  const std::vector<PlotLayout> plots = s.layouts();
  const std::string gnuplot = gnuplotPath();
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed";
  const Drawing speedup = draw(s.results, plots[0], gnuplot);
  ASSERT_EQ(speedup.exitStatus, 0) << speedup.err;
  EXPECT_EQ(speedup.err, "");
  ASSERT_EQ(speedup.panels.size(), 1u);
  const std::vector<Clause>& panel = speedup.panels[0];
  for (std::size_t curve = 0; curve < 2; ++curve) {
    const Runtime runtime = curve == 0 ? Runtime::Gomp : Runtime::Llvm;
    const Summary* two = nullptr;
    for (const Summary& c : s.results.summary)
      if (c.runtime == runtime && c.team == 2) two = &c;
    ASSERT_NE(two, nullptr);
    ASSERT_TRUE(two->speedupEstimate.hasInterval);
    const Clause& bars = clauseOf(panel, 2, curve, 1);
    ASSERT_EQ(bars.size(), 1u) << "a bar for team 2, none for the one-thread reference";
    EXPECT_NEAR(bars[0].values.at(2), two->speedupEstimate.low, 1e-4);
    EXPECT_NEAR(bars[0].values.at(3), two->speedupEstimate.high, 1e-4);
    const Clause& dots = clauseOf(panel, 2, curve, 0);
    ASSERT_EQ(dots.size(), 8u) << "four counted runs per team";
    std::multiset<long> drawn;
    std::multiset<long> runs;
    for (const TablePoint& p : dots) drawn.insert(std::lround(p.values.at(1) * 1000));
    for (int team : {1, 2})
      for (double t : times) runs.insert(std::lround(1.05 / (t / team) * 1000));  // 1.05: the one-thread median
    EXPECT_EQ(drawn, runs);
    for (const Clause* c : {&bars, &dots, &clauseOf(panel, 2, curve, 2)})
      for (const TablePoint& p : *c) {
        const double team = teamOf(p.values.at(0));
        if (runtime == Runtime::Gomp) EXPECT_TRUE(p.values[0] < team && p.values[0] > team / 1.1) << p.values[0];
        else EXPECT_TRUE(p.values[0] > team && p.values[0] < team * 1.1) << p.values[0];
      }
  }
  const Drawing time = draw(s.results, plots[1], gnuplot);
  ASSERT_EQ(time.exitStatus, 0) << time.err;
  ASSERT_EQ(time.panels.size(), 1u);
  const Clause& bars = clauseOf(time.panels[0], 2, 0, 1);
  ASSERT_EQ(bars.size(), 2u);
  for (const TablePoint& p : bars) {
    const Summary* cell = nullptr;
    for (const Summary& c : s.results.summary)
      if (c.runtime == Runtime::Gomp && c.team == teamOf(p.values[0])) cell = &c;
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->medianEstimate.hasInterval);
    EXPECT_NEAR(p.values.at(1), cell->median, 1e-6);
    EXPECT_NEAR(p.values.at(2), cell->medianEstimate.low, 1e-6);
    EXPECT_NEAR(p.values.at(3), cell->medianEstimate.high, 1e-6);
    EXPECT_LT(p.values[2], p.values[3]);
  }
  EXPECT_EQ(clauseOf(time.panels[0], 2, 0, 0).size(), 8u) << "the warm-ups and the run killed at the limit are no dots";
}

// The ideal line stops at the cores: teams beyond them take turns.
TEST(PlotScripts, TheIdealLineStopsAtTheCores) {
  MadeUpSweep s;
  s.addCurve("quad-lanes", Runtime::Gomp, {1, 2, 4, 8}, 1.0, [](int team) { return team > 2 ? 2.0 : team; });
  PlotLayout plot = s.layouts()[0];
  EXPECT_EQ(std::make_pair(plot.idealFrom, plot.idealTo), std::make_pair(1, 8));
  EXPECT_GT(plot.y.high, 8.0);
  s.results.machine.cores = 2;
  plot = s.layouts()[0];
  EXPECT_EQ(std::make_pair(plot.idealFrom, plot.idealTo), std::make_pair(1, 2));
  // The y axis no longer reaches for the ideal at 8.
  EXPECT_LT(plot.y.high, 8.0);
  const std::string gnuplot = gnuplotPath();
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed";
  const Drawing d = draw(s.results, plot, gnuplot);
  ASSERT_EQ(d.panels.size(), 1u) << d.err;
  ASSERT_EQ(d.panels[0].size(), 4u);
  const Clause& ideal = d.panels[0][3];
  ASSERT_FALSE(ideal.empty());
  double lowest = 1e9, highest = 0;
  for (const TablePoint& p : ideal) {
    EXPECT_DOUBLE_EQ(p.values.at(0), p.values.at(1));
    lowest = std::min(lowest, p.values[0]);
    highest = std::max(highest, p.values[0]);
  }
  EXPECT_DOUBLE_EQ(lowest, 1.0);
  EXPECT_DOUBLE_EQ(highest, 2.0);
}

// A program is drawn in one colour and one point shape in both plots, under
// both runtimes and in any sweep, whichever programs it holds; a runtime in
// one dash type. Programs differ from each other in both.
TEST(PlotScripts, EachProgramKeepsItsColourAndShapeAndEachRuntimeItsDashes) {
  std::map<std::string, std::set<std::pair<std::string, int>>> styles;
  std::map<std::string, std::set<int>> dashesOfRuntime;
  const auto collect = [&](const MadeUpSweep& s) {
    for (const PlotLayout& p : s.layouts()) {
      if (!p.skipped.empty()) continue;
      for (const ToldCurve& c : curvesTold(p)) {
        styles[c.program].insert({c.colour, c.pointType});
        dashesOfRuntime[c.runtime].insert(c.dashType);
      }
    }
  };
  collect(fullSweep());
  // Sweeps of fewer programs, each first in its plots.
  for (const std::string& name : sweptPrograms()) {
    MadeUpSweep s;
    for (Runtime r : {Runtime::Gomp, Runtime::Llvm}) s.addCurve(name, r, {1, 2}, 1.0, [](int team) { return team; });
    collect(s);
  }
  MadeUpSweep timeOnly;  // the time plot of every program: neither start-up nor the shared tally swept
  for (const char* name : {"quad-lanes", "sample-lcg"}) timeOnly.addCurve(name, Runtime::Gomp, {1, 2}, 1.0, [](int t) { return t; });
  collect(timeOnly);
  ASSERT_EQ(styles.size(), sweptPrograms().size());
  std::set<std::string> colours;
  std::set<int> shapes;
  for (const auto& [name, seen] : styles) {
    EXPECT_EQ(seen.size(), 1u) << name << " is drawn in " << seen.size() << " styles";
    colours.insert(seen.begin()->first);
    shapes.insert(seen.begin()->second);
  }
  EXPECT_EQ(colours.size(), styles.size()) << "two programs share a colour";
  EXPECT_EQ(shapes.size(), styles.size()) << "two programs share a point shape";
  EXPECT_EQ(dashesOfRuntime["gomp"], std::set<int>{1}) << "gomp solid";
  EXPECT_EQ(dashesOfRuntime["llvm"], std::set<int>{2}) << "llvm dashed";
}

// A sweep over two combinations of OpenMP settings: in a program's panel a
// curve per combination, in a colour of its own and named by its label;
// each curve draws its own cells' speed-ups, and the two stand apart at
// each team. In the time plot, the program's colour with a dash per
// combination.
TEST(PlotScripts, ACurvePerCombinationOfOpenMpSettings) {
  MadeUpSweep s(false);
  const OpenMpCombination close{"close", "", "", 0, "bind=close"};
  const OpenMpCombination spread{"spread", "", "", 1, "bind=spread"};
  s.openmp = close;
  s.addCurve("quad-lanes", Runtime::Gomp, {1, 2, 4}, 1.0, [](int team) { return team; });
  s.addCurve("tally-atomic", Runtime::Gomp, {1, 2, 4}, 1.0, [](int) { return 1.0; });
  s.openmp = spread;
  s.addCurve("quad-lanes", Runtime::Gomp, {1, 2, 4}, 1.0, [](int team) { return team / 2.0 + 0.5; });
  s.addCurve("tally-atomic", Runtime::Gomp, {1, 2, 4}, 1.0, [](int) { return 1.0; });
  const std::vector<PlotLayout> plots = s.layouts();
  using Panels = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(panelsOf(plots[0]), (Panels{{"tally-atomic", {"gomp bind=close", "gomp bind=spread"}},
                                        {"quad-lanes", {"gomp bind=close", "gomp bind=spread"}}}));
  EXPECT_EQ(panelsOf(plots[1]), (Panels{{"", {"tally-atomic (bind=close)", "tally-atomic (bind=spread)"}}}));
  for (const PlotPanel& panel : plots[0].panels) {
    ASSERT_EQ(panel.curves.size(), 2u);
    EXPECT_NE(std::string(panel.curves[0].style.colour), panel.curves[1].style.colour);
    EXPECT_NE(panel.curves[0].style.pointType, panel.curves[1].style.pointType);
    EXPECT_EQ(panel.curves[0].settings, "bind=close");
    EXPECT_EQ(panel.curves[1].settings, "bind=spread");
    EXPECT_EQ(panel.curves[0].combination, 1);
    EXPECT_EQ(panel.curves[1].combination, 2);
    EXPECT_LT(panel.curves[0].shift, 1.0);
    EXPECT_GT(panel.curves[1].shift, 1.0);
  }
  const std::vector<PlotCurve>& time = plots[1].panels.at(0).curves;
  ASSERT_EQ(time.size(), 2u);
  EXPECT_EQ(std::string(time[0].style.colour), time[1].style.colour);
  EXPECT_NE(time[0].dash, time[1].dash);

  const std::string gnuplot = gnuplotPath();
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed: the layout was checked, not what it draws";
  const Drawing d = draw(s.results, plots[0], gnuplot);
  ASSERT_EQ(d.exitStatus, 0) << d.err;
  EXPECT_EQ(d.err, "");
  ASSERT_EQ(d.panels.size(), 2u);
  const std::vector<std::pair<int, double>> closeLine{{1, 1}, {2, 2}, {4, 4}};
  const std::vector<std::pair<int, double>> spreadLine{{1, 1}, {2, 1.5}, {4, 2.5}};
  EXPECT_EQ(linePoints(clauseOf(d.panels[1], 2, 0, 2)), closeLine);
  EXPECT_EQ(linePoints(clauseOf(d.panels[1], 2, 1, 2)), spreadLine);
  for (std::size_t curve = 0; curve < 2; ++curve)
    for (const TablePoint& p : clauseOf(d.panels[1], 2, curve, 2)) {
      const double team = teamOf(p.values.at(0));
      if (curve == 0) EXPECT_LT(p.values[0], team);
      else EXPECT_GT(p.values[0], team);
    }
}

// Every colour drawn reads on white (3:1 at least, the contrast asked of
// graphics) and none is a yellow; no clause of the script takes gnuplot's
// own colour cycle, which holds a yellow.
TEST(PlotScripts, NoYellowOnWhite) {
  std::set<std::string> colours;
  for (const ProgramInfo& p : suitePrograms()) colours.insert(plotStyleOf(p).colour);
  for (const PlotLayout& p : fullSweep().layouts()) {
    const std::vector<ToldCurve> curves = curvesTold(p);
    EXPECT_FALSE(curves.empty()) << p.fileName;
    for (const ToldCurve& c : curves) colours.insert(c.colour);
  }
  for (const std::string& colour : colours) {
    EXPECT_GE(contrastOnWhite(colour), 3.0) << colour;
    EXPECT_FALSE(yellowish(colour)) << colour;
  }
  // The script's clauses (run dots, bars, lines, the ideal line) each name
  // their colour.
  const std::string script = readFile(installedPlotScript());
  ASSERT_NE(script, "") << installedPlotScript();
  std::size_t clauses = 0;
  for (std::size_t at = script.find(" with "); at != std::string::npos; at = script.find(" with ", at + 1)) {
    ++clauses;
    const std::size_t end = script.find("title", at);
    EXPECT_NE(script.substr(at, end - at).find(" lc rgb "), std::string::npos) << script.substr(at, end - at);
  }
  EXPECT_EQ(clauses, 4u);
  // The checks themselves: gnuplot's default yellow fails both.
  EXPECT_LT(contrastOnWhite("#f0e442"), 3.0);
  EXPECT_TRUE(yellowish("#f0e442"));
  for (const char* yellow : {"#ffff00", "#b8a000", "#dddd00", "#e0c000"}) EXPECT_TRUE(yellowish(yellow)) << yellow;
  for (const char* other : {"#d55e00", "#8c510a", "#009e73", "#808080", "#000000"}) EXPECT_FALSE(yellowish(other)) << other;
}

// Programs whose curves coincide (the two strict quadratures, the two
// relaxed ones) are drawn in panels of their own in the speed-up plot and
// in different shapes and colours where they share the time plot.
TEST(PlotScripts, CoincidingCurvesAreToldApart) {
  MadeUpSweep s;
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm})
    for (const char* name : {"quad-blocks", "quad-chunked", "quad-blocks-fast", "quad-lanes"})
      s.addCurve(name, r, {1, 2, 4, 8}, 0.6, [](int team) { return team * 0.9; });
  const std::vector<PlotLayout> plots = s.layouts();
  ASSERT_EQ(plots[0].panels.size(), 4u);
  EXPECT_EQ(std::make_pair(plots[0].rows, plots[0].columns), std::make_pair(2, 2));
  for (const PlotPanel& panel : plots[0].panels) {
    ASSERT_EQ(panel.curves.size(), 2u) << panel.title;
    for (const PlotCurve& c : panel.curves) EXPECT_EQ(c.program->name, panel.title);
  }
  const std::vector<ToldCurve> time = curvesTold(plots[1]);  // every program: no start-up or shared tally swept
  ASSERT_EQ(time.size(), 8u);
  for (const auto& [a, b] : {std::pair{"quad-blocks", "quad-chunked"}, std::pair{"quad-blocks-fast", "quad-lanes"}}) {
    const auto find = [&](const char* name) {
      return *std::find_if(time.begin(), time.end(), [&](const ToldCurve& c) { return c.program == name; });
    };
    EXPECT_NE(find(a).pointType, find(b).pointType) << a << " and " << b;
    EXPECT_NE(find(a).colour, find(b).colour) << a << " and " << b;
  }
}

// draw-ten's time is its team's start-up: it has no place on the speed-up
// axis the other programs share, which its slow-down would stretch. The
// time plot shows it; swept alone, it has the speed-up plot to itself.
TEST(PlotScripts, StartUpTimeStaysOffTheSpeedupAxis) {
  const std::vector<PlotLayout> plots = fullSweep().layouts();
  std::set<std::string> panels;
  for (const PlotPanel& p : plots[0].panels) panels.insert(p.title);
  EXPECT_EQ(panels.count("draw-ten"), 0u);
  EXPECT_EQ(panels.size(), sweptPrograms().size() - 1);
  EXPECT_GT(plots[0].y.low, 0.5) << "the lowest speed-up but draw-ten's is 1";
  std::set<std::string> timed;
  for (const ToldCurve& c : curvesTold(plots[1])) timed.insert(c.program);
  EXPECT_EQ(timed, (std::set<std::string>{"draw-ten", "tally-atomic"}));

  MadeUpSweep alone;
  alone.addCurve("draw-ten", Runtime::Gomp, {1, 2, 4}, 0.002, [](int team) { return team == 1 ? 1.0 : 0.25; });
  const PlotLayout own = alone.layouts()[0];
  ASSERT_EQ(own.panels.size(), 1u);
  EXPECT_EQ(own.panels[0].title, "draw-ten");
  EXPECT_LT(own.y.low, 0.25);
}

// Nothing to draw is said, not drawn as an empty plot.
TEST(PlotScripts, NoEmptyPlots) {
  MadeUpSweep one;
  one.add("quad-lanes", Runtime::Gomp, 1, 2.0);
  one.add("quad-lanes", Runtime::Gomp, 1, 2.1);
  const auto onlyOneTeam = one.layouts();
  EXPECT_TRUE(onlyOneTeam[0].panels.empty());
  EXPECT_EQ(onlyOneTeam[0].skipped, "a speed-up plot needs times for two team sizes or more");
  EXPECT_EQ(onlyOneTeam[1].skipped, "");
  EXPECT_EQ(onlyOneTeam[1].teams, std::vector<int>{1});

  MadeUpSweep noOneThread;
  noOneThread.add("quad-lanes", Runtime::Gomp, 1, 9.0, Outcome::Timeout);
  noOneThread.add("quad-lanes", Runtime::Gomp, 2, 1.0);
  noOneThread.add("quad-lanes", Runtime::Gomp, 4, 0.5);
  const auto noBasis = noOneThread.layouts();
  EXPECT_EQ(noBasis[0].skipped, "a speed-up plot needs a one-thread time, and every one-thread run timed out");
  EXPECT_EQ(noBasis[1].teams, (std::vector<int>{2, 4}));

  MadeUpSweep timedOut;
  timedOut.add("quad-lanes", Runtime::Gomp, 1, 9.0, Outcome::Timeout);
  timedOut.add("quad-lanes", Runtime::Gomp, 2, 9.0, Outcome::Timeout);
  for (const PlotLayout& p : timedOut.layouts()) {
    EXPECT_TRUE(p.panels.empty()) << p.fileName;
    EXPECT_NE(p.skipped.find("every run timed out"), std::string::npos) << p.skipped;
  }
}

// Sweeps that leave gnuplot a degenerate range to draw: every axis gets a
// range of its own, wider than every median, interval and run, so gnuplot
// has nothing to adjust and nothing to warn about; gnuplot, when
// installed, draws each plot without a word on standard error and with no
// mark out of range.
TEST(PlotScripts, DegenerateSweepsGetRangesGnuplotNeedNotAdjust) {
  const struct {
    const char* what;
    void (*fill)(MadeUpSweep&);
  } cases[] = {
      {"one team of one program", [](MadeUpSweep& s) { s.add("draw-ten", Runtime::Gomp, 1, 0.002); }},
      {"one team, equal times",
       [](MadeUpSweep& s) {
         for (const char* name : {"quad-blocks", "quad-chunked"}) s.add(name, Runtime::Gomp, 1, 0.5);
       }},
      {"one team other than one", [](MadeUpSweep& s) { s.add("quad-lanes", Runtime::Gomp, 8, 0.1); }},
      {"every speed-up exactly one",
       [](MadeUpSweep& s) {
         for (Runtime r : {Runtime::Gomp, Runtime::Llvm}) s.addCurve("tally-atomic", r, {1, 2}, 0.5, [](int) { return 1.0; });
       }},
      {"a runtime whose runs all timed out",
       [](MadeUpSweep& s) {
         s.addCurve("quad-lanes", Runtime::Gomp, {1, 2}, 0.6, [](int t) { return t; });
         for (int team : {1, 2}) s.add("quad-lanes", Runtime::Llvm, team, 600, Outcome::Timeout);
       }},
      {"no one-thread time for one program",
       [](MadeUpSweep& s) {
         s.addCurve("quad-lanes", Runtime::Gomp, {1, 2}, 0.6, [](int t) { return t; });
         s.add("sample-lcg", Runtime::Gomp, 1, 600, Outcome::Timeout);
         s.add("sample-lcg", Runtime::Gomp, 2, 0.3);
       }},
      {"times far apart, tiny and huge",
       [](MadeUpSweep& s) {
         s.addCurve("quad-lanes", Runtime::Gomp, {1, 2}, 4000.0, [](int t) { return t; });
         s.addCurve("quad-blocks", Runtime::Gomp, {1, 2}, 2e-6, [](int t) { return t; });
       }},
      {"a speed-up above its team",
       [](MadeUpSweep& s) { s.addCurve("sample-lcg", Runtime::Gomp, {1, 2}, 1.0, [](int t) { return t == 1 ? 1.0 : 40.0; }); }},
      {"a large team", [](MadeUpSweep& s) { s.addCurve("quad-lanes", Runtime::Gomp, {1, 1024}, 1.0, [](int t) { return t / 2.0; }); }},
      {"runs spread far beyond their median",
       [](MadeUpSweep& s) {
         for (int team : {1, 2})
           for (double t : {1.0, 1.0, 1.0, 30.0, 0.01}) s.add("quad-lanes", Runtime::Gomp, team, t / team);
       }},
  };
  const std::string gnuplot = gnuplotPath();
  for (const auto& c : cases) {
    MadeUpSweep s;
    c.fill(s);
    std::size_t drawn = 0;
    for (const PlotLayout& p : s.layouts()) {
      if (!p.skipped.empty()) continue;
      ++drawn;
      const std::string label = std::string(c.what) + ", " + p.fileName;
      EXPECT_GT(p.x.low, 0) << label;
      EXPECT_GT(p.y.low, 0) << label;
      EXPECT_LT(p.x.low, p.x.high) << label;
      EXPECT_LT(p.y.low, p.y.high) << label;
      for (int team : p.teams) EXPECT_TRUE(p.x.low < team && team < p.x.high) << label << ": team " << team;
      // Every cell drawn lies inside the y range.
      for (const PlotPanel& panel : p.panels)
        for (const PlotCurve& curve : panel.curves)
          for (const Summary& cell : s.results.summary) {
            if (cell.program != curve.program || cell.runtime != curve.runtime) continue;
            const double v = p.kind == PlotKind::Speedup ? cell.speedup : cell.median;
            if (v > 0) {
              EXPECT_TRUE(p.y.low < v && v < p.y.high) << label << ": value " << v;
            }
          }
      // Explicit tics, where given, hold at least one value, all in range.
      if (p.kind == PlotKind::Time) {
        EXPECT_FALSE(p.yTics.empty()) << label;
      }
      for (double tic : p.yTics) EXPECT_TRUE(p.y.low <= tic && tic <= p.y.high) << label << ": tic " << tic;
      if (gnuplot.empty()) continue;
      const Drawing d = draw(s.results, p, gnuplot);
      EXPECT_EQ(d.exitStatus, 0) << label << "\n" << d.err;
      EXPECT_EQ(d.err, "") << label;
      std::size_t marks = 0;
      for (const auto& panel : d.panels)
        for (const Clause& clause : panel)
          for (const TablePoint& point : clause) {
            ++marks;
            EXPECT_EQ(point.type, 'i') << label << ": a mark out of range at " << point.values.at(0) << ", "
                                       << point.values.at(1);
          }
      EXPECT_GT(marks, 0u) << label;
    }
    EXPECT_GT(drawn, 0u) << c.what;
  }
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed: the ranges were checked, the plots not drawn";
}
