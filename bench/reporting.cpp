/*
 * Reads the benchmark library's report options, builds matching reporters and wraps them so that a
 * failed write stops the run. The options must be read before benchmark::Initialize, which removes
 * the flags it recognises from argv. During the run a wrapper hands each report to its inner
 * reporter, then flushes and tests the stream they share. Standard output is tested once before
 * the run and again after the summary.
 */
#include "reporting.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <utility>

#include "output.hpp"

namespace {

// The value of --benchmark_<name>=<value>, the last one on the command line;
// a bare --benchmark_<name> gives "". Otherwise the environment variable
// BENCHMARK_<NAME>. `found` tells whether either was there.
std::string optionValue(int argc, char** argv, const std::string& name, const std::string& fallback, bool* found = nullptr) {
  const std::string flag = "--benchmark_" + name;
  std::string value = fallback;
  bool seen = false;
  std::string variable = "BENCHMARK_" + name;
  std::transform(variable.begin(), variable.end(), variable.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  // The environment is read first, so a flag on the command line overwrites it.
  if (const char* fromEnvironment = std::getenv(variable.c_str()); fromEnvironment != nullptr) {
    value = fromEnvironment;
    seen = true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A name counts only when it ends the argument or is followed by "=", so "out" does not pick
    // up --benchmark_out_format=csv.
    if (argument == flag) {
      value.clear();
      seen = true;
    } else if (argument.rfind(flag + "=", 0) == 0) {
      value = argument.substr(flag.size() + 1);
      seen = true;
    }
  }
  if (found != nullptr) *found = seen;
  return value;
}

// The library's reading of a yes/no value: empty is yes; "false", "no",
// "off" and the single characters 0, f, n (any case) are no.
bool truthy(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return !(value == "false" || value == "no" || value == "off" || value == "0" || value == "f" || value == "n");
}

// Colour and tabular affect only the console reporter, which is also the result for any name other
// than json and csv; main refuses unknown names beforehand.
std::unique_ptr<benchmark::BenchmarkReporter> makeReporter(const std::string& format, bool color, bool tabular) {
  if (format == "json") return std::make_unique<benchmark::JSONReporter>();
  if (format == "csv") {
    // The library marks its CSV reporter as deprecated but still offers it
    // under --benchmark_format=csv; this passes that choice through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return std::make_unique<benchmark::CSVReporter>();
#pragma GCC diagnostic pop
  }
  int options = benchmark::ConsoleReporter::OO_None;
  if (color) options |= benchmark::ConsoleReporter::OO_Color;
  if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
  return std::make_unique<benchmark::ConsoleReporter>(static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
}

[[noreturn]] void writeFailed(const std::string& file, int error) {
  if (file.empty()) {
    std::fprintf(stderr, "suite-bench: write error: %s\n", std::strerror(error));
  } else {
    std::fprintf(stderr, "suite-bench: write error on %s: %s\n", file.c_str(), std::strerror(error));
  }
  std::exit(1);
}

}  // namespace

ReportOptions readReportOptions(int argc, char** argv) {
  ReportOptions options;
  options.format = optionValue(argc, argv, "format", options.format);
  options.out = optionValue(argc, argv, "out", "");
  options.outFormat = optionValue(argc, argv, "out_format", options.outFormat);
  const std::string color = optionValue(argc, argv, "color", "auto");
  // A bare --benchmark_color gives "", which truthy reads as yes, even when standard output is no
  // terminal.
  options.color = color == "auto" ? isatty(STDOUT_FILENO) != 0 : truthy(color);
  bool tabularGiven = false;
  const std::string tabular = optionValue(argc, argv, "counters_tabular", "", &tabularGiven);
  options.tabular = !tabularGiven || truthy(tabular);
  // Only whether it was given matters here: main then leaves the rows' own minimum times unset.
  optionValue(argc, argv, "min_time", "", &options.minTimeGiven);
  bool repetitionsGiven = false;
  const std::string repetitions = optionValue(argc, argv, "repetitions", "", &repetitionsGiven);
  // strtol would read an empty value as 0 with `end` on the terminator, and main would refuse it
  // as zero repetitions.
  if (repetitionsGiven && !repetitions.empty()) {
    char* end = nullptr;
    const long value = std::strtol(repetitions.c_str(), &end, 10);
    // Anything else the library refuses itself.
    if (*end == '\0' && value >= INT_MIN && value <= INT_MAX) {
      options.repetitionsGiven = true;
      options.repetitions = static_cast<int>(value);
    }
  }
  return options;
}

// The buffer sets up no put area, so every character arrives here singly. Those of the first line
// are held until its newline settles whether to pass it on.
int NoMatchFilter::overflow(int c) {
  // An eof argument carries no character; returning anything but eof reports success.
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  if (!deciding_) {
    target_.put(static_cast<char>(c));
    return target_ ? c : traits_type::eof();
  }
  firstLine_.push_back(static_cast<char>(c));
  if (c == '\n') {
    deciding_ = false;
    if (firstLine_.rfind("Failed to match any benchmarks against regex", 0) == 0) {
      matchedNothing_ = true;
    } else {
      target_ << firstLine_;
    }
    firstLine_.clear();
  }
  return c;
}

int NoMatchFilter::sync() {
  // While the first line is undecided it stays held, even across a flush.
  if (!deciding_) target_.flush();
  return 0;
}

CheckedReporter::CheckedReporter(const std::string& format, bool color, bool tabular, std::string file,
                                 Measurements* record, std::vector<std::string> counters)
    : inner_(makeReporter(format, color, tabular)), file_(std::move(file)), record_(record) {
  if (format == "csv") csvCounters_ = std::move(counters);
}

bool CheckedReporter::ReportContext(const Context& context) {
  // The library sets the streams of this reporter (a file for the second
  // report); the inner one writes to the same.
  inner_->SetOutputStream(&GetOutputStream());
  inner_->SetErrorStream(&GetErrorStream());
  // Cleared so that the reason checkWritten prints cannot be left over from an earlier, unrelated
  // call.
  errno = 0;
  const bool ok = inner_->ReportContext(context);
  checkWritten();
  return ok;
}

void CheckedReporter::ReportRuns(const std::vector<Run>& runs) {
  if (record_ != nullptr) {
    for (const Run& run : runs) {
      // Aggregates such as mean and stddev arrive as runs too; skipping them keeps one value per
      // successful repetition.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // The first repetition creates the row and later ones append to it. With team size 8 the key
      // is "shared_step/team:8", without the library's suffixes for minimum time and manual time.
      MeasuredRow& kept = (*record_)[name];
      kept.label = run.report_label;
      for (const auto& [counter, value] : run.counters) kept.counters[counter].push_back(value.value);
    }
  }
  errno = 0;
  if (csvCounters_.empty()) {
    inner_->ReportRuns(runs);
  } else {
    std::vector<Run> filled = runs;
    for (Run& run : filled) {
      // try_emplace keeps measured values: a shared_step row has ns, one_ns and ratio, so the
      // other eight of main's eleven names become NaN. The record was filled from `runs`, so it
      // never sees these.
      for (const std::string& name : csvCounters_) run.counters.try_emplace(name, std::nan(""));
    }
    inner_->ReportRuns(filled);
  }
  checkWritten();
}

void CheckedReporter::Finalize() {
  errno = 0;
  inner_->Finalize();
  checkWritten();
}

void CheckedReporter::checkWritten() {
  std::ostream& out = GetOutputStream();
  // Without the flush a full disk could go unnoticed while the text sits in the buffer.
  out.flush();
  // A stream can fail without setting errno; EIO then stands in, so the message still gives a
  // reason.
  if (!out) writeFailed(file_, errno != 0 ? errno : EIO);
}

void requireStandardOutput() {
  if (fcntl(STDOUT_FILENO, F_GETFD) == -1) writeFailed("", EBADF);
}

// Called last in main, because the console summary is printed after the reporters' final check.
int finishStandardOutput() {
  // std::cout writes through stdout's own buffer, so a failed write of
  // either shows in stdout's error state.
  std::cout.flush();
  return finishOutput("suite-bench");
}
