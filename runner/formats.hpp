#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "results.hpp"

// The tables of the results and the gnuplot scripts, fed the results record
// alone (the CSV and JSON are in columns.hpp).

// A gnuplot single-quoted string literal, quotes included.
std::string gnuplotQuote(std::string_view text);

// Number formatting for tables and files.
std::string fixed(double value, int decimals);

// Columns padded to their widest cell; columns whose flag is set are
// right-aligned.
std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned);

// The table of `run` with the reason of every failure and a last line.
std::string runTable(const Results& results);

// The table of `sweep`: machine and settings, then one line per program,
// runtime and team (from results.summary), then the runs that did not pass.
std::string sweepTable(const Results& results);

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
