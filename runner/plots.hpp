#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue.hpp"
#include "machine.hpp"
#include "results.hpp"
#include "statistics.hpp"

// The sweep's plots: gnuplot scripts fed the same records as the tables,
// and gnuplot run on them.

// A gnuplot single-quoted string literal, quotes included.
std::string gnuplotQuote(std::string_view text);

// How a program is drawn in every plot of every sweep: a colour that reads
// on white and a point shape (gnuplot's point type) of its own.
struct PlotStyle {
  const char* colour;  // "#rrggbb"
  int pointType;
};
PlotStyle plotStyleOf(const ProgramInfo& program);
// How a runtime is drawn: gnuplot's dash type, solid for gomp, dashed for llvm.
int dashTypeOf(Runtime runtime);

// A gnuplot script that draws one plot as SVG on standard output, or the
// reason why the plot is not drawn.
//
// sweep-speedup.svg: speed-up against team size, one panel per program on
// shared axes (a curve per runtime, and the ideal line), so that programs
// whose curves coincide are still told apart; a program whose time is only
// the team's start-up (draw-ten) is left out unless it is the only one.
// sweep-time.svg: median time of team start-up (draw-ten) and the
// shared-generator tally, or of every program when neither was swept.
// Every axis has a range set, wide enough for its points, so gnuplot never
// has a range of its own to adjust.
struct PlotScript {
  std::string fileName;  // sweep-speedup.svg, sweep-time.svg
  std::string script;    // empty when not drawn
  std::string skipped;   // why not
};
std::vector<PlotScript> plotScripts(const Results& results, const std::vector<Summary>& summary);

// The plots gnuplot drew for a sweep, and what to say about the others.
struct DrawnPlots {
  std::vector<std::pair<std::string, std::string>> files;  // (file name, SVG) to write
  std::vector<std::string> notes;     // for standard error as they are: what was not drawn and why, gnuplot's warnings
  std::vector<std::string> failures;  // gnuplot failed: the plot and gnuplot's reason
};
// Runs gnuplot (looked up on PATH) on the scripts of results.summary. A
// plot gnuplot drew is kept even if gnuplot warned; its warning becomes a
// note. A runner asked to stop draws no plot.
DrawnPlots drawPlots(const Results& results);
