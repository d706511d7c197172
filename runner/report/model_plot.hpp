#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"
#include "report/gnuplot.hpp"

// The model's plot: a gnuplot script made here with its data inline.

struct PlotScript {
  std::string fileName;  // model.svg
  std::string script;    // empty when not drawn
  std::string skipped;   // why not
};

// model.svg: measured against predicted time, a point per cell (the
// program's colour and shape, larger for gomp than for llvm), on log
// axes with the line where they are equal and the two where they differ by
// the model's bounds (0.80 and 1.25).
PlotScript modelPlot(const Results& results);

// gnuplot run on each script, which it reads on standard input.
DrawnPlots drawScripts(const std::vector<PlotScript>& scripts);
