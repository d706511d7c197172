#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// How suite-bench writes its results: the benchmark library's own reporters
// in the format asked for, each wrapped so that its counters are kept for the
// summary and a failed write ends the program with a message and status 1.

// The library's reporter options, read from the command line and from the
// BENCHMARK_* environment variables the same way the library reads them (the
// last value given wins, then the environment, then the library's default).
// The library checks the values itself; this program only needs to know them
// to build the same reporters.
struct ReportOptions {
  std::string format = "console";  // --benchmark_format: console, json or csv
  std::string out;                 // --benchmark_out: a file for a second report; empty when none
  std::string outFormat = "json";  // --benchmark_out_format
  bool color = false;              // --benchmark_color; "auto" means when standard output is a terminal
  bool tabular = true;             // --benchmark_counters_tabular; this program's default is on
  bool minTimeGiven = false;       // --benchmark_min_time was set
  bool repetitionsGiven = false;   // --benchmark_repetitions was set to an integer
  int repetitions = 1;             // its value
};

ReportOptions readReportOptions(int argc, char** argv);

// What was measured of one row of the table: its counters, a value per
// repetition, and its label.
struct MeasuredRow {
  std::map<std::string, std::vector<double>> counters;
  std::string label;
};
// Every row that ran, by benchmark name (function name and arguments).
using Measurements = std::map<std::string, MeasuredRow>;

// Passes every report to a reporter of `format`, then flushes its stream and
// checks it. On a failed write it prints one line on standard error,
// "suite-bench: write error: <reason>" for standard output or
// "suite-bench: write error on <file>: <reason>" for a file, and exits with
// status 1 at once, so that no further benchmarks run for nothing. With
// `record` set it also keeps each run's counters there.
//
// The library's CSV reporter takes its columns from the first run and stops
// the program when a later run has another counter; so in CSV every run
// carries every name of `counters`, NaN where it has no such counter.
class CheckedReporter : public benchmark::BenchmarkReporter {
 public:
  CheckedReporter(const std::string& format, bool color, bool tabular, std::string file, Measurements* record,
                  std::vector<std::string> counters);

  bool ReportContext(const Context& context) override;
  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  void checkWritten();

  std::unique_ptr<benchmark::BenchmarkReporter> inner_;
  std::string file_;  // empty for standard output
  Measurements* record_;
  std::vector<std::string> csvCounters_;  // empty unless the format is CSV
};

// An error stream for the library's display reporter that passes its text on
// to `target`, except a first line saying that the filter matched no
// benchmark (the library writes that line, and nothing else, when it runs
// none); matchedNothing() tells whether it held one back.
class NoMatchFilter : public std::streambuf {
 public:
  explicit NoMatchFilter(std::ostream& target) : target_(target) {}
  bool matchedNothing() const { return matchedNothing_; }

 protected:
  int overflow(int c) override;
  int sync() override;

 private:
  std::ostream& target_;
  std::string firstLine_;
  bool deciding_ = true;
  bool matchedNothing_ = false;
};

// Ends at once with status 1 and "suite-bench: write error: Bad file
// descriptor" when descriptor 1 is closed. Called first thing in main: a file
// opened later would otherwise take descriptor 1 and receive the report.
void requireStandardOutput();

// Flushes standard output; 0 when everything was written, otherwise the
// write-error line on standard error and 1.
int finishStandardOutput();
