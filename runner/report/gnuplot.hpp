#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the plots share: gnuplot's literals and round tics, and gnuplot run
// for a set of plots, with what to say about each.

// A gnuplot single-quoted string literal, quotes included.
std::string gnuplotQuote(std::string_view text);

// A number for gnuplot with six significant digits, whatever its size.
std::string gnuplotNumber(double value);

// Tics at round values between `low` and `high` (both above 0) of a log
// axis: 1, 2, 3 and 5 times each power of ten over two decades or less (a
// range within one decade would otherwise get one tic or none), 1, 2 and 5
// up to four decades, the powers of ten beyond.
std::vector<double> roundTics(double low, double high);

// One plot gnuplot is to draw as SVG on its standard output.
struct GnuplotRun {
  std::string fileName;                // sweep-time.svg, model.svg, ...
  std::string skipped;                 // why it is not drawn; "" when it is
  std::string failure;                 // why it cannot be drawn, said as gnuplot's failure
  std::vector<std::string> arguments;  // gnuplot's, after its name
  std::string input;                   // its standard input ("" for none)
};

// The plots gnuplot drew, and what to say about the others.
struct DrawnPlots {
  std::vector<std::pair<std::string, std::string>> files;  // (file name, SVG) to write
  std::vector<std::string> notes;     // for standard error as they are: what was not drawn and why, gnuplot's warnings
  std::vector<std::string> failures;  // gnuplot failed: the plot and gnuplot's reason
};

// gnuplot on PATH; "" when it is not installed.
std::string gnuplotOnPath();

// Runs gnuplot (looked up on PATH) for each plot. A plot gnuplot drew is
// kept even if gnuplot warned; its warning becomes a note. A runner asked
// to stop draws no plot, and without gnuplot none is drawn: each is one
// note in place of everything.
DrawnPlots runGnuplot(const std::vector<GnuplotRun>& plots);
