// Speed of the suite's kernels against probes of this machine's limits,
// measured in one run so that the ratios hold even on a noisy machine.
//
// Every kernel runs on one thread over a block of terms, once for each vector
// path this CPU has, and is reported per term, in nanoseconds and in cycles
// (kernel_rows.hpp). From the probes and the kernel's count of operations
// per unit the row gives two bounds (kernel_models.hpp): that of the
// kernel's own mix (its split of the roots between the square-root unit and
// the iteration on the multiply-add units), and that of the ideal split,
// each with the unit that binds. Then each program's arrangement runs over
// the whole grid with the full default team against the reference loop with
// the same team (whole_program_rows.hpp), and the shared generator step runs
// in teams of several sizes against one thread (shared_step_rows.hpp). After
// the benchmark table a summary gives every ratio (summary.hpp).
//
// The reference is the loop as one would first write it, vectorised by the
// compiler with the sum regrouped as it likes (an OpenMP simd reduction,
// AVX2 and FMA allowed, eight doubles per vector on a CPU with AVX-512): what
// -O3 -march=native -ffast-math makes of it, without the rest of what
// -ffast-math would change.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "constructs.hpp"
#include "kernel_rows.hpp"
#include "kernel_schedule.hpp"
#include "reporting.hpp"
#include "root_window.hpp"
#include "rows.hpp"
#include "shared_step_rows.hpp"
#include "summary.hpp"
#include "whole_program_rows.hpp"

namespace {

// Every counter a benchmark here reports.
const std::vector<std::string> counterNames = {"ns",       "cyc",   "bound_ns", "bound_cyc", "ideal_ns", "ideal_cyc",
                                               "x_bound",  "vec_ns", "x_vec",   "one_ns",    "ratio"};

// Every benchmark with the minimum time it runs for unless
// --benchmark_min_time says otherwise.
std::vector<std::pair<benchmark::internal::Benchmark*, double>> minimumTimes;

// Every row is registered while the program starts, as the library's own
// BENCHMARK macros do, in the order of the table: the probes, the root
// window's rows, the kernel rows, the whole programs and the shared
// generator step. (Registered from
// main, each would be reported as a leak by the static analyser, which does
// not see that the library keeps them until the process ends.) The kernel
// rows' names are kept in their order for the summary.
const std::vector<std::string> kernelRowNames = [] {
  const std::vector<Row> kernels = kernelRows();
  std::vector<std::string> names;
  for (const Row& row : kernels) names.push_back(row.name);
  for (const std::vector<Row>& rows : {probeRows(), rootWindowRows(), kernels, wholeProgramRows(), sharedStepRows()}) {
    for (const Row& row : rows) {
      benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(row.name.c_str(), row.run);
      b->UseManualTime()->Unit(benchmark::kMillisecond);
      if (!row.teams.empty()) b->ArgName("team");
      for (const int team : row.teams) b->Arg(team);
      minimumTimes.emplace_back(b, row.minTime);
    }
  }
  return names;
}();

}  // namespace

// Reports go where the standard options say. The summary follows the table
// on standard output in the console format; with JSON or CSV on standard
// output it goes to standard error, so that standard output stays one
// well-formed document. A report that cannot be written ends the program with
// status 1 and one line on standard error. Options that would run no
// benchmark (a filter that matches none, no repetitions) end it with status
// 2 and one line.
int main(int argc, char** argv) {
  requireStandardOutput();
  if (comparesConstructRows(argc, argv)) return compareConstructRows(argc, argv);
  const std::string constructRowsOut = takeConstructRowsOut(argc, argv);
  const ReportOptions options = readReportOptions(argc, argv);
  // The library would print its usage on standard output and end with
  // status 0 for a format it does not know.
  for (const std::string& format : {options.format, options.outFormat}) {
    if (format != "console" && format != "json" && format != "csv") {
      std::fprintf(stderr, "suite-bench: unknown report format '%s' (console, json or csv)\n", format.c_str());
      return 1;
    }
  }
  if (options.repetitionsGiven && options.repetitions < 1) {
    std::fprintf(stderr, "suite-bench: --benchmark_repetitions=%d runs no benchmark\n", options.repetitions);
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!options.minTimeGiven) {
    for (const auto& [b, seconds] : minimumTimes) b->MinTime(seconds);
  }
  const std::string cpu = cpuDescription();
  benchmark::AddCustomContext("cpu", cpu);
  benchmark::AddCustomContext("schedule", scheduleDescription(scheduleInUse()));
  benchmark::AddCustomContext("default_team", std::to_string(omp_get_max_threads()));

  Measurements measured;
  CheckedReporter display(options.format, options.color, options.tabular, "", &measured, counterNames);
  std::unique_ptr<CheckedReporter> file;
  if (!options.out.empty()) {
    file = std::make_unique<CheckedReporter>(options.outFormat, false, options.tabular, options.out, nullptr, counterNames);
  }
  // The library reports a filter that matches nothing in a line of its own
  // on the display's error stream and returns 0; this program says so in its
  // own line instead.
  NoMatchFilter noMatch(std::cerr);
  std::ostream libraryErrors(&noMatch);
  display.SetErrorStream(&libraryErrors);
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&display, file.get());
  libraryErrors.flush();
  if (ran == 0) {
    std::fprintf(stderr, "suite-bench: no benchmark matches --benchmark_filter=%s\n",
                 benchmark::GetBenchmarkFilter().c_str());
    return 2;
  }
  benchmark::Shutdown();
  std::FILE* summary = options.format == "console" ? stdout : stderr;
  printSummary(measured, kernelRowNames, cpu, summary);
  printRootWindowSummary(measured, summary);
  printConstructSummary(measured, summary);
  if (std::string error; !constructRowsOut.empty() && !writeConstructRows(measured, cpu, constructRowsOut, error)) {
    std::fprintf(stderr, "suite-bench: %s\n", error.c_str());
    return 1;
  }
  return finishStandardOutput();
}
