/*
 * Builds a self-contained gnuplot script that sets measured against predicted times, then hands
 * scripts to runGnuplot on standard input. modelPlot groups the usable cells into sets while
 * tracking the extremes of both times, and writes the data blocks, the axes and the plot command
 * from them. With no usable cell the script stays empty and a reason is set, which drawScripts
 * passes on.
 */
#include "report/model_plot.hpp"

#include <algorithm>
#include <utility>

#include "report/formats.hpp"
#include "report/plots.hpp"

namespace {

std::string number(double value) { return gnuplotNumber(value); }

// A log-scale range around [low, high], a factor `margin` wider on each side.
std::string rangeAround(double low, double high, double margin) {
  return "[" + number(low / margin) + ":" + number(high * margin) + "]";
}

// gnuplot's list of tics, "(0.1, 0.2, 0.5)".
std::string ticList(double low, double high) {
  std::string tics;
  for (double tic : roundTics(low, high)) tics += (tics.empty() ? "" : ", ") + number(tic);
  return "(" + tics + ")";
}

}  // namespace

PlotScript modelPlot(const Results& results) {
  PlotScript p;
  p.fileName = "model.svg";
  // A block of points per program and runtime, in the order of the cells.
  struct Points {
    const ProgramInfo* program;
    Runtime runtime;
    std::vector<std::pair<double, double>> xy;
  };
  std::vector<Points> sets;
  // 0.0 stands for no value yet, which is unambiguous because the loop lets only times above 0
  // through.
  double lowest = 0.0;
  double highest = 0.0;
  for (const ModelCell& c : results.modelCells) {
    // Log axes cannot show zero or less; written as !(x > 0.0), the test drops a NaN too.
    if (!(c.prediction.seconds > 0.0) || c.measured.runs == 0 || !(c.measured.median > 0.0)) continue;
    auto at = std::find_if(sets.begin(), sets.end(), [&](const Points& s) { return s.program == c.program && s.runtime == c.runtime; });
    if (at == sets.end()) at = sets.insert(sets.end(), Points{c.program, c.runtime, {}});
    at->xy.emplace_back(c.prediction.seconds, c.measured.median);
    for (double v : {c.prediction.seconds, c.measured.median}) {
      lowest = lowest == 0.0 ? v : std::min(lowest, v);
      highest = std::max(highest, v);
    }
  }
  if (sets.empty()) {
    p.skipped = "no cell has both a prediction and a measured time";
    return p;
  }
  std::string& s = p.script;
  // With noenhanced, an underscore or caret in a name is printed as it is.
  s = "set terminal svg size 900,700 dynamic noenhanced font 'sans,13' background rgb 'white'\n";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // The block's number is the set's index, and the plot command below must use the same one.
    s += "$data" + std::to_string(i) + " << EOD\n";
    for (const auto& [x, y] : sets[i].xy) s += number(x) + " " + number(y) + "\n";
    s += "EOD\n";
  }
  // One range serves both axes, so equal times lie on the diagonal: times from 0.2 to 4 give
  // [0.133333:6].
  const std::string range = rangeAround(lowest, highest, 1.5);
  s += "set logscale xy\nset grid\nset key outside right top nobox\n";
  s += "set xrange " + range + "\nset yrange " + range + "\n";
  s += "set xtics " + ticList(lowest / 1.5, highest * 1.5) + "\nset ytics " + ticList(lowest / 1.5, highest * 1.5) + "\n";
  s += "set xlabel 'predicted (s)'\nset ylabel 'measured (s), median'\n";
  s += "set title " + gnuplotQuote("Measured against predicted time, a point per program, team and runtime (" +
                                   countOf(results.machine.cores, "core") + ")") + "\n";
  s += "plot ";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const PlotStyle style = plotStyleOf(*sets[i].program);
    // The sizes differ so that a gomp and an llvm point at the same place both show. Each entry
    // ends in a comma and a continued line, which relies on the reference lines that follow.
    s += "$data" + std::to_string(i) + " using 1:2 with points pt " + std::to_string(style.pointType) + " ps " +
         (sets[i].runtime == Runtime::Gomp ? "1.4" : "0.9") + " lc rgb '" + style.colour + "' title " +
         gnuplotQuote(std::string(sets[i].program->name) + " (" + runtimeName(sets[i].runtime) + ")") + ", \\\n     ";
  }
  s += "x with lines lw 1.5 lc rgb '#404040' title 'measured = predicted', \\\n     ";
  s += "0.8 * x with lines lw 1 dt 3 lc rgb '#808080' title '0.80 and 1.25', \\\n     ";
  // Has no key entry, since the title of the line before names both bounds.
  s += "1.25 * x with lines lw 1 dt 3 lc rgb '#808080' notitle\n";
  return p;
}

DrawnPlots drawScripts(const std::vector<PlotScript>& scripts) {
  std::vector<GnuplotRun> runs;
  for (const PlotScript& p : scripts) runs.push_back({p.fileName, p.script.empty() ? p.skipped : "", "", {}, p.script});
  return runGnuplot(runs);
}
