/*
 * Turns text and numbers into gnuplot literals, picks round tics for log axes, and runs gnuplot
 * once per plot. runGnuplot settles the reasons to draw nothing first, then handles the plots in
 * order, and each ends up as a file, a note or a failure. A file may also carry a note with
 * gnuplot's warning.
 */
#include "report/gnuplot.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "execute/launch.hpp"

std::string gnuplotQuote(std::string_view text) {
  // Inside single quotes gnuplot takes everything literally except the
  // quote itself, written twice; a line break would end the command.
  std::string s = "'";
  for (char c : text) {
    if (c == '\'') s += "''";
    else if (c == '\n' || c == '\r') s += ' ';
    else s += c;
  }
  return s + "'";
}

// Large and small values come out with an exponent: 1234567 gives 1.23457e+06.
std::string gnuplotNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// For 0.5 to 20 the range is 1.6 decades, so the steps are 1, 2, 3 and 5; exponents -1 to 2 are
// tried and 0.5, 1, 2, 3, 5, 10 and 20 remain.
std::vector<double> roundTics(double low, double high) {
  const double decades = std::log10(high / low);
  const std::vector<int> steps = decades <= 2.0 ? std::vector<int>{1, 2, 3, 5}
                                 : decades <= 4.0 ? std::vector<int>{1, 2, 5}
                                                  : std::vector<int>{1};
  std::vector<double> tics;
  const int first = static_cast<int>(std::floor(std::log10(low)));
  const int last = static_cast<int>(std::ceil(std::log10(high)));
  for (int exponent = first; exponent <= last; ++exponent)
    for (int step : steps) {
      // Read back from its printed form, so that the tic is the number its
      // label shows.
      const double tic = std::stod(gnuplotNumber(step * std::pow(10.0, exponent)));
      if (tic >= low && tic <= high) tics.push_back(tic);
    }
  return tics;
}

namespace {

// Walks back from the end one line at a time, so trailing blank lines are passed over; text with
// nothing but blanks gives "".
std::string lastNonEmptyLine(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = text.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(from, end - from);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return "";
}

}  // namespace

std::string gnuplotOnPath() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    // An empty entry in PATH means the current directory, so "/usr/bin::/opt" tries ./gnuplot
    // second.
    if (candidate.empty()) candidate += '.';
    candidate += "/gnuplot";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

DrawnPlots runGnuplot(const std::vector<GnuplotRun>& plots) {
  DrawnPlots drawn;
  // Replaces everything gathered so far, including files already drawn, with one note.
  const auto skipAll = [&](const std::string& note) {
    drawn.files.clear();
    drawn.notes = {note};
    drawn.failures.clear();
  };
  const std::string stopped = "plots skipped: the runner was asked to stop";
  // Checked before the search of PATH, so a stopped run is not told to install gnuplot.
  if (stopRequest() != 0) {
    skipAll(stopped);
    return drawn;
  }
  const std::string gnuplot = gnuplotOnPath();
  if (gnuplot.empty()) {
    skipAll("install gnuplot (e.g. apt-get install gnuplot-nox) to get the plots");
    return drawn;
  }
  for (const GnuplotRun& plot : plots) {
    if (!plot.skipped.empty()) {
      drawn.notes.push_back(plot.fileName + " not drawn: " + plot.skipped);
      continue;
    }
    if (!plot.failure.empty()) {
      drawn.failures.push_back("gnuplot could not draw " + plot.fileName + ": " + plot.failure);
      continue;
    }
    std::vector<std::string> argv = {gnuplot};
    argv.insert(argv.end(), plot.arguments.begin(), plot.arguments.end());
    const Launch g = launchTool(argv, plot.input, 60.0);
    if (g.interrupted) {
      // A plot set half drawn would not match the data; none is kept.
      skipAll(stopped);
      return drawn;
    }
    const std::string said = lastNonEmptyLine(g.err);
    // Exit status 0 is not enough: both the opening and the closing tag must be there, so output
    // cut short counts as a failure.
    if (g.exitStatus == 0 && g.out.find("<svg") != std::string::npos && g.out.find("</svg>") != std::string::npos) {
      drawn.files.emplace_back(plot.fileName, g.out);
      if (!said.empty()) drawn.notes.push_back("gnuplot warned while drawing " + plot.fileName + ": " + said);
    } else {
      // The reason is the first there is of gnuplot's last line on standard error, the launch's
      // own failure and the exit status.
      drawn.failures.push_back("gnuplot could not draw " + plot.fileName + ": " +
                               (!said.empty()         ? said
                                : !g.failure.empty() ? g.failure
                                                      : "exit status " + std::to_string(g.exitStatus)));
    }
  }
  return drawn;
}
