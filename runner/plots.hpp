#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "statistics.hpp"

// The sweep's plots: gnuplot scripts fed the same records as the tables.

// A gnuplot single-quoted string literal, quotes included.
std::string gnuplotQuote(std::string_view text);

// A gnuplot script that draws one plot as SVG on standard output, or the
// reason why the plot is not drawn.
enum class Plot {
  Speedup,  // speed-up against team size, a curve per program and runtime, with the ideal line
  Time      // median time of team start-up (draw-ten) and the shared-generator tally, else of every program
};
struct PlotScript {
  std::string fileName;  // sweep-speedup.svg, sweep-time.svg
  std::string script;    // empty when not drawn
  std::string skipped;   // why not
};
std::vector<PlotScript> plotScripts(const Results& results, const std::vector<Summary>& summary);
