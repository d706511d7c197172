#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analyze/statistics.hpp"
#include "model/machine.hpp"
#include "model/results.hpp"
#include "plan/catalogue.hpp"
#include "report/gnuplot.hpp"

// The sweep's plots. The drawing is a static gnuplot script,
// report/sweep-plots.gp, which the build puts beside suite-runner; it reads
// sweep-cells.csv (each cell's median and interval) and sweep.csv (each
// run, a faint dot). This file decides what is drawn where, hands the
// script those decisions as gnuplot variables, and runs gnuplot.

// How a program is drawn in every plot of every sweep: a colour that reads
// on white and a point shape (gnuplot's point type) of its own.
struct PlotStyle {
  const char* colour;  // "#rrggbb"
  int pointType;
};
PlotStyle plotStyleOf(const ProgramInfo& program);
// The style of the `index`th combination of OpenMP settings (from 0): in a
// panel of one program, a sweep's combinations are told apart by colour.
PlotStyle plotStyleOfCombination(int index);
// How a runtime is drawn: gnuplot's dash type, solid for gomp, dashed for llvm.
int dashTypeOf(Runtime runtime);

// One curve: the cells of one program under one runtime and one
// combination of OpenMP settings that have a value, and how it is drawn.
struct PlotCurve {
  const ProgramInfo* program = nullptr;
  Runtime runtime = Runtime::Gomp;
  std::string settings;  // the cells' combination label ("" for a sweep of one)
  int combination = 1;   // and its number, from 1
  std::string label;     // its legend entry
  PlotStyle style{"#000000", 6};
  int dash = 1;          // gnuplot's dash type
  // Its marks stand at the team times this, so that curves of the same
  // program at the same team do not hide each other's bars.
  double shift = 1.0;
};

// A panel and its curves, in the order drawn.
struct PlotPanel {
  std::string title;  // "" for none
  std::vector<PlotCurve> curves;
};

// A range of a base-2 or base-10 log axis, both ends above 0.
struct LogRange {
  double low = 0.0;
  double high = 0.0;
};

enum class PlotKind { Speedup, Time };

// What one plot shows, or why it is not drawn.
//
// sweep-speedup.svg: speed-up against team size, one panel per program on
// shared axes (a curve per runtime and combination of OpenMP settings, told
// apart by dash and colour, and the ideal line up to the cores), so
// that programs whose curves coincide are still told apart; a program whose
// time is only the team's start-up (draw-ten) is left out unless it is the
// only one. sweep-time.svg: the time of team start-up (draw-ten) and the
// shared-generator tally, or of every program when neither was swept.
// Every axis has a range set, wide enough for each median, interval and
// run, so gnuplot never has a range of its own to adjust.
struct PlotLayout {
  std::string fileName;  // sweep-speedup.svg, sweep-time.svg
  std::string skipped;   // why it is not drawn; "" when it is
  PlotKind kind = PlotKind::Speedup;
  std::string title;
  std::string subtitle;  // what the marks are, and the machine
  int width = 0;
  int height = 0;
  int rows = 0;
  int columns = 0;
  std::vector<PlotPanel> panels;
  std::vector<int> teams;     // the x axis' tics
  LogRange x;
  LogRange y;
  std::vector<double> yTics;  // empty: gnuplot's own
  int idealFrom = 0;          // the ideal speed-up runs from this team to idealTo; 0: no ideal line
  int idealTo = 0;
};
std::vector<PlotLayout> plotLayouts(const Results& results);

// The assignments that hand `plot` to sweep-plots.gp, for gnuplot's -e,
// with the data files it reads.
std::string gnuplotVariables(const PlotLayout& plot, const std::string& cellsFile, const std::string& runsFile);

// The plot script beside the running suite-runner.
std::string installedPlotScript();

// Runs gnuplot (looked up on PATH) on `script` for each plot of `results`,
// with the sweep's cells and runs (the texts of sweep-cells.csv and
// sweep.csv) in a temporary folder for it to read. A plot gnuplot drew is
// kept even if gnuplot warned; its warning becomes a note. A runner asked
// to stop draws no plot.
DrawnPlots drawPlots(const Results& results, const std::string& cellsCsv, const std::string& runsCsv,
                     const std::string& script);
