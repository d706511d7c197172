#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "builds.hpp"
#include "catalogue.hpp"
#include "launch.hpp"
#include "plots.hpp"
#include "request.hpp"
#include "results.hpp"
#include "statistics.hpp"
#include "verdict.hpp"

// The sweep's gnuplot scripts, read back as a person would read the plots:
// who is drawn where, in which colour and shape, on which ranges.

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
    results.settings.command = Command::Sweep;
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
  void add(const std::string& name, Runtime runtime, int team, double seconds, Outcome outcome = Outcome::PassExact) {
    RunRecord r;
    r.program = &program(name);
    r.build = runtime == Runtime::Gomp || results.builds.size() == 1 ? 0 : 1;
    r.runtime = results.builds[r.build].runtime;
    r.threadsSetting = std::to_string(team);
    r.team = team;
    r.asked = team;
    r.launch.seconds = seconds;
    r.launch.exitStatus = 0;
    r.verdict = Verdict{outcome, ""};
    results.runs.push_back(r);
    results.planned = results.runs.size();
    results.summary = summarize(results.runs);
  }
  // A program on every team of `teams`, taking `oneThread` / speedup(team).
  template <typename Speedup>
  void addCurve(const std::string& name, Runtime runtime, const std::vector<int>& teams, double oneThread, Speedup speedup) {
    for (int team : teams) add(name, runtime, team, oneThread / speedup(team));
  }
  std::vector<PlotScript> scripts() const { return plotScripts(results, results.summary); }
};

// One curve of a script as drawn.
struct DrawnCurve {
  std::size_t panel;      // which plot command of the script draws it
  std::string panelTitle; // the title set before that plot command
  std::string title;      // its legend entry
  int pointType;
  std::string colour;
  int dashType;
  std::vector<std::pair<double, double>> points;
};

// Every curve of a script, in the order drawn, with the points of its data
// block.
std::vector<DrawnCurve> curvesIn(const std::string& script) {
  std::map<std::string, std::vector<std::pair<double, double>>> blocks;
  std::istringstream lines(script);
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    if (line == "EOD") current.clear();
    else if (!current.empty()) {
      std::istringstream point(line);
      double x = 0, y = 0;
      point >> x >> y;
      blocks[current].emplace_back(x, y);
    } else if (line.rfind("$data", 0) == 0 && line.find(" << EOD") != std::string::npos) {
      current = line.substr(0, line.find(' '));
      blocks[current];
    }
  }
  static const std::regex clause(
      R"((\$data\d+) using 1:2 with linespoints lw 2 pt (\d+) ps [0-9.]+ lc rgb '(#[0-9a-f]{6})' dt (\d+) title '([^']*)')");
  static const std::regex plotOrTitle(R"((^|\n)(plot |set title '([^']*)'))");
  std::vector<DrawnCurve> curves;
  std::size_t panel = 0;
  std::string panelTitle;
  // The plot and title commands in order, each followed by its clauses.
  std::vector<std::pair<std::size_t, std::string>> marks;  // position, title ("" for a plot command)
  for (auto m = std::sregex_iterator(script.begin(), script.end(), plotOrTitle); m != std::sregex_iterator(); ++m)
    marks.emplace_back(static_cast<std::size_t>(m->position(2)), (*m)[2].str().rfind("plot ", 0) == 0 ? "" : (*m)[3].str());
  for (auto m = std::sregex_iterator(script.begin(), script.end(), clause); m != std::sregex_iterator(); ++m) {
    const auto at = static_cast<std::size_t>(m->position(0));
    panel = 0;
    panelTitle.clear();
    for (const auto& [position, title] : marks) {
      if (position > at) break;
      if (title.empty()) ++panel;
      else panelTitle = title;
    }
    curves.push_back({panel, panelTitle, (*m)[5].str(), std::stoi((*m)[2].str()), (*m)[3].str(), std::stoi((*m)[4].str()),
                      blocks[(*m)[1].str()]});
  }
  return curves;
}

// The program a legend entry names: "quad-lanes (llvm)" or "quad-lanes" in
// the time plot; the panel's title in the speed-up plot.
std::string programOf(const DrawnCurve& c) {
  const std::string name = c.title.substr(0, c.title.find(" ("));
  return findProgram(name) != nullptr ? name : c.panelTitle;
}

struct Range {
  double low = 0, high = 0;
  bool set = false;
};

Range rangeIn(const std::string& script, char axis) {
  const std::regex range(std::string("set ") + axis + R"(range \[([^:\]]+):([^\]]+)\])");
  std::smatch m;
  Range r;
  if (std::regex_search(script, m, range)) r = {std::stod(m[1].str()), std::stod(m[2].str()), true};
  return r;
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

std::string gnuplotPath() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/gnuplot";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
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

// The speed-up plot: a panel per program, a curve per runtime in it, the
// ideal line, the data exact; the time plot: start-up and the shared
// tally, a curve per program and runtime named for both.
TEST(PlotScripts, APanelPerProgramAndACurvePerRuntime) {
  MadeUpSweep s;
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm}) {
    s.add("quad-lanes", r, 1, 2.0);
    s.add("quad-lanes", r, 4, r == Runtime::Gomp ? 0.5 : 1.0, Outcome::PassInvariants);
    s.add("tally-atomic", r, 1, 0.5);
    s.add("tally-atomic", r, 4, 0.5);
  }
  const std::vector<PlotScript> plots = s.scripts();
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[0].fileName, "sweep-speedup.svg");
  EXPECT_EQ(plots[1].fileName, "sweep-time.svg");
  const std::string& speedup = plots[0].script;
  for (const char* part : {"set logscale x 2", "set logscale y 2", "set xtics (1, 4)\n", "set multiplot layout 1,2 title ",
                           "'Speed-up against one thread (median of 3 runs, 15 cores)'", "title 'ideal'", "unset multiplot\n"})
    EXPECT_NE(speedup.find(part), std::string::npos) << part << "\n" << speedup;
  EXPECT_EQ(speedup.find("set output"), std::string::npos);  // the SVG goes to standard output
  const std::vector<DrawnCurve> curves = curvesIn(speedup);
  ASSERT_EQ(curves.size(), 4u) << speedup;
  const struct {
    std::size_t panel;
    const char* program;
    const char* title;
    std::vector<std::pair<double, double>> points;
  } expected[] = {
      {1, "tally-atomic", "gomp", {{1, 1}, {4, 1}}},
      {1, "tally-atomic", "llvm", {{1, 1}, {4, 1}}},
      {2, "quad-lanes", "gomp", {{1, 1}, {4, 4}}},
      {2, "quad-lanes", "llvm", {{1, 1}, {4, 2}}},
  };
  // Panels follow the summary's order, which is the catalogue's whatever
  // the order of the runs.
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(curves[i].panel, e.panel) << i;
    EXPECT_EQ(curves[i].panelTitle, e.program) << i;
    EXPECT_EQ(curves[i].title, e.title) << i;
    EXPECT_EQ(curves[i].points, e.points) << i;
  }
  const std::vector<DrawnCurve> time = curvesIn(plots[1].script);
  std::vector<std::string> titles;
  for (const DrawnCurve& c : time) titles.push_back(c.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"tally-atomic (gomp)", "tally-atomic (llvm)"})) << plots[1].script;
  EXPECT_EQ(time[0].points, (std::vector<std::pair<double, double>>{{1, 0.5}, {4, 0.5}}));

  // One runtime: the time plot's curves carry the program's name alone.
  MadeUpSweep one(false);
  one.add("draw-ten", Runtime::Gomp, 1, 0.002);
  one.add("draw-ten", Runtime::Gomp, 4, 0.004);
  const std::vector<DrawnCurve> alone = curvesIn(one.scripts()[1].script);
  ASSERT_EQ(alone.size(), 1u) << one.scripts()[1].script;
  EXPECT_EQ(alone[0].title, "draw-ten");
  EXPECT_EQ(alone[0].points, (std::vector<std::pair<double, double>>{{1, 0.002}, {4, 0.004}}));
}

// A program is drawn in one colour and one point shape in both plots, under
// both runtimes and in any sweep, whichever programs it holds; a runtime in
// one dash type. Programs differ from each other in both.
TEST(PlotScripts, EachProgramKeepsItsColourAndShapeAndEachRuntimeItsDashes) {
  std::map<std::string, std::set<std::pair<std::string, int>>> styles;
  std::map<int, std::set<int>> dashesOfRuntime;  // 0 gomp, 1 llvm
  const auto collect = [&](const MadeUpSweep& s) {
    for (const PlotScript& p : s.scripts())
      for (const DrawnCurve& c : curvesIn(p.script)) {
        styles[programOf(c)].insert({c.colour, c.pointType});
        const bool llvm = c.title.find("llvm") != std::string::npos;
        dashesOfRuntime[llvm ? 1 : 0].insert(c.dashType);
      }
  };
  const MadeUpSweep full = fullSweep();
  collect(full);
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
    EXPECT_EQ(*seen.begin(), std::make_pair(std::string(plotStyleOf(program(name)).colour), plotStyleOf(program(name)).pointType))
        << name;
  }
  EXPECT_EQ(colours.size(), styles.size()) << "two programs share a colour";
  EXPECT_EQ(shapes.size(), styles.size()) << "two programs share a point shape";
  EXPECT_EQ(dashesOfRuntime[0], std::set<int>{dashTypeOf(Runtime::Gomp)});
  EXPECT_EQ(dashesOfRuntime[1], std::set<int>{dashTypeOf(Runtime::Llvm)});
  EXPECT_NE(dashTypeOf(Runtime::Gomp), dashTypeOf(Runtime::Llvm));
}

// Every colour drawn reads on white (3:1 at least, the contrast asked of
// graphics) and none is a yellow; no curve takes gnuplot's own colour
// cycle, which holds a yellow.
TEST(PlotScripts, NoYellowOnWhite) {
  std::set<std::string> colours;
  for (const ProgramInfo& p : suitePrograms()) colours.insert(plotStyleOf(p).colour);
  const MadeUpSweep full = fullSweep();
  for (const PlotScript& p : full.scripts()) {
    const std::vector<DrawnCurve> curves = curvesIn(p.script);
    EXPECT_FALSE(curves.empty()) << p.fileName;
    for (const DrawnCurve& c : curves) colours.insert(c.colour);
    std::size_t colourClauses = 0;
    for (std::size_t at = p.script.find(" lc "); at != std::string::npos; at = p.script.find(" lc ", at + 1)) {
      ++colourClauses;
      EXPECT_EQ(p.script.compare(at, 8, " lc rgb "), 0) << p.fileName << ": " << p.script.substr(at, 20);
    }
    EXPECT_GE(colourClauses, curves.size()) << p.fileName;
  }
  for (const std::string& colour : colours) {
    EXPECT_GE(contrastOnWhite(colour), 3.0) << colour;
    EXPECT_FALSE(yellowish(colour)) << colour;
  }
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
  const std::vector<PlotScript> plots = s.scripts();
  const std::vector<DrawnCurve> speedup = curvesIn(plots[0].script);
  ASSERT_EQ(speedup.size(), 8u) << plots[0].script;
  std::map<std::size_t, std::set<std::string>> programsOfPanel;
  for (const DrawnCurve& c : speedup) programsOfPanel[c.panel].insert(programOf(c));
  EXPECT_EQ(programsOfPanel.size(), 4u);
  EXPECT_NE(plots[0].script.find("set multiplot layout 2,2 "), std::string::npos) << plots[0].script;
  for (const auto& [panel, programs] : programsOfPanel) EXPECT_EQ(programs.size(), 1u) << "panel " << panel;
  const std::vector<DrawnCurve> time = curvesIn(plots[1].script);  // every program: no start-up or shared tally swept
  ASSERT_EQ(time.size(), 8u) << plots[1].script;
  for (const auto& [a, b] : {std::pair{"quad-blocks", "quad-chunked"}, std::pair{"quad-blocks-fast", "quad-lanes"}}) {
    const auto find = [&](const char* name) {
      return *std::find_if(time.begin(), time.end(), [&](const DrawnCurve& c) { return programOf(c) == name; });
    };
    EXPECT_EQ(find(a).points, find(b).points) << a << " and " << b << " coincide in this sweep";
    EXPECT_NE(find(a).pointType, find(b).pointType) << a << " and " << b;
    EXPECT_NE(find(a).colour, find(b).colour) << a << " and " << b;
  }
}

// draw-ten's time is its team's start-up: it has no place on the speed-up
// axis the other programs share, which its slow-down would stretch. The
// time plot shows it; swept alone, it has the speed-up plot to itself.
TEST(PlotScripts, StartUpTimeStaysOffTheSpeedupAxis) {
  const MadeUpSweep full = fullSweep();
  const std::vector<PlotScript> plots = full.scripts();
  EXPECT_EQ(plots[0].script.find("draw-ten"), std::string::npos) << plots[0].script;
  std::set<std::string> panels;
  for (const DrawnCurve& c : curvesIn(plots[0].script)) panels.insert(c.panelTitle);
  EXPECT_EQ(panels.size(), sweptPrograms().size() - 1);
  const Range y = rangeIn(plots[0].script, 'y');
  ASSERT_TRUE(y.set);
  EXPECT_GT(y.low, 0.5) << "the lowest speed-up but draw-ten's is 1";
  std::set<std::string> timed;
  for (const DrawnCurve& c : curvesIn(plots[1].script)) timed.insert(programOf(c));
  EXPECT_EQ(timed, (std::set<std::string>{"draw-ten", "tally-atomic"}));

  MadeUpSweep alone;
  alone.addCurve("draw-ten", Runtime::Gomp, {1, 2, 4}, 0.002, [](int team) { return team == 1 ? 1.0 : 0.25; });
  const std::vector<DrawnCurve> own = curvesIn(alone.scripts()[0].script);
  ASSERT_EQ(own.size(), 1u) << alone.scripts()[0].script;
  EXPECT_EQ(own[0].panelTitle, "draw-ten");
  EXPECT_LT(rangeIn(alone.scripts()[0].script, 'y').low, 0.25);
}

// Nothing to draw is said, not drawn as an empty plot.
TEST(PlotScripts, NoEmptyPlots) {
  MadeUpSweep one;
  one.add("quad-lanes", Runtime::Gomp, 1, 2.0);
  one.add("quad-lanes", Runtime::Gomp, 1, 2.1);
  const auto onlyOneTeam = one.scripts();
  EXPECT_EQ(onlyOneTeam[0].script, "");
  EXPECT_NE(onlyOneTeam[0].skipped.find("two team sizes"), std::string::npos);
  EXPECT_EQ(curvesIn(onlyOneTeam[1].script).at(0).points, (std::vector<std::pair<double, double>>{{1, 2.05}}));

  MadeUpSweep noOneThread;
  noOneThread.add("quad-lanes", Runtime::Gomp, 1, 9.0, Outcome::Timeout);
  noOneThread.add("quad-lanes", Runtime::Gomp, 2, 1.0);
  noOneThread.add("quad-lanes", Runtime::Gomp, 4, 0.5);
  const auto noBasis = noOneThread.scripts();
  EXPECT_EQ(noBasis[0].script, "");
  EXPECT_EQ(noBasis[0].skipped, "a speed-up plot needs a one-thread time, and every one-thread run timed out");
  EXPECT_EQ(curvesIn(noBasis[1].script).at(0).points, (std::vector<std::pair<double, double>>{{2, 1}, {4, 0.5}}));

  MadeUpSweep timedOut;
  timedOut.add("quad-lanes", Runtime::Gomp, 1, 9.0, Outcome::Timeout);
  timedOut.add("quad-lanes", Runtime::Gomp, 2, 9.0, Outcome::Timeout);
  for (const PlotScript& p : timedOut.scripts()) {
    EXPECT_EQ(p.script, "") << p.fileName;
    EXPECT_NE(p.skipped.find("every run timed out"), std::string::npos) << p.skipped;
  }
}

// Sweeps that leave gnuplot a degenerate range to draw: every axis gets a
// range of its own, wider than its points, so gnuplot has nothing to adjust
// and nothing to warn about; gnuplot, when installed, draws each script
// without a word on standard error.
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
  };
  const std::string gnuplot = gnuplotPath();
  for (const auto& c : cases) {
    MadeUpSweep s;
    c.fill(s);
    std::size_t drawn = 0;
    for (const PlotScript& p : s.scripts()) {
      if (p.script.empty()) continue;
      ++drawn;
      const std::string label = std::string(c.what) + ", " + p.fileName;
      const Range x = rangeIn(p.script, 'x');
      const Range y = rangeIn(p.script, 'y');
      ASSERT_TRUE(x.set && y.set) << label << "\n" << p.script;
      EXPECT_GT(x.low, 0) << label;
      EXPECT_GT(y.low, 0) << label;
      const std::vector<DrawnCurve> curves = curvesIn(p.script);
      EXPECT_FALSE(curves.empty()) << label;
      for (const DrawnCurve& curve : curves) {
        EXPECT_FALSE(curve.points.empty()) << label << ": " << curve.title;
        for (const auto& [team, value] : curve.points) {
          EXPECT_TRUE(x.low < team && team < x.high) << label << ": team " << team;
          EXPECT_TRUE(y.low < value && value < y.high) << label << ": value " << value;
        }
      }
      // Explicit tics, where given, hold at least one value in range.
      const std::size_t tics = p.script.find("set ytics (");
      if (tics != std::string::npos) {
        EXPECT_NE(p.script.compare(tics, 12, "set ytics ()"), 0) << label;
      }
      if (gnuplot.empty()) continue;
      const Launch g = launchTool({gnuplot}, p.script, 60.0);
      EXPECT_EQ(g.exitStatus, 0) << label << "\n" << g.err;
      EXPECT_EQ(g.err, "") << label << "\n" << p.script;
      EXPECT_NE(g.out.find("</svg>"), std::string::npos) << label;
    }
    EXPECT_GT(drawn, 0u) << c.what;
  }
  if (gnuplot.empty()) GTEST_SKIP() << "gnuplot is not installed: the ranges were checked, the scripts not drawn";
}
