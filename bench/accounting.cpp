// The cost of what the runner keeps of every run besides its output: the
// load average read before and after, the resource use from wait4, and the
// places of the threads (OMP_DISPLAY_AFFINITY with the suite's format, the
// lines taken out of both streams and read, and the warnings drawn from
// them). Each iteration launches one program twice, once plainly and once
// as run, sweep and explain record it, the two taking turns at going first,
// so that the noise of a shared machine falls on both alike.
//
// Rows: accounting/<program>/affinity:0 and :1, for draw-ten (a few
// milliseconds: where a fixed cost weighs most), tally-private-seed and
// quad-lanes, with the default team (the processor count; the tally's 8).
// affinity:0 is what every run costs (the load and the resource use);
// affinity:1 adds the threads' places, as --show-affinity, --bind and
// --places have it. Counter "ratio": the
// median over the iterations of the accounted launch's wall time over the
// plain one's, from the start of the first load reading to the end of the
// places' warnings. The label gives both medians; as "program alone", the
// same ratio of the program's own time as the launcher measures it; and as
// "runner side", the median time the accounted launch spends outside the
// program's run beyond the plain one's, in microseconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "execute/accounting.hpp"
#include "median.hpp"
#include "plan/settings.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The folder of this program, where the suite's programs are built too.
std::string ownDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  const std::string p(path, static_cast<std::size_t>(n));
  return p.substr(0, p.rfind('/'));
}

std::string milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", seconds * 1e3);
  return text;
}

void accountedAgainstPlain(benchmark::State& state, const char* program) {
  const bool showAffinity = state.range(0) != 0;
  const std::string path = ownDirectory() + "/" + program;
  if (access(path.c_str(), X_OK) != 0) {
    state.SkipWithError((std::string(program) + " is not built beside suite-bench").c_str());
    return;
  }
  const std::string threads = std::to_string(availableCores());
  Settings plain;
  Settings accounted;
  accounted.showAffinity = showAffinity;
  const OpenMpCombination unset;
  const std::vector<std::string> plainEnvironment = programEnvironment(plain, unset, threads);
  const std::vector<std::string> accountedEnvironment = programEnvironment(accounted, unset, threads);
  const PlaceReading reading = placeReadingOf(accounted, unset);
  std::vector<double> plainSeconds, accountedSeconds, ratios, runRatios, runnerSide;
  bool accountedFirst = false;
  bool failed = false;
  while (state.KeepRunning()) {
    double plainWall = 0.0, accountedWall = 0.0, plainRun = 0.0, accountedRun = 0.0;
    for (int turn = 0; turn < 2; ++turn) {
      const Clock::time_point start = Clock::now();
      if ((turn == 0) == accountedFirst) {
        RunRecord r;
        r.team = availableCores();
        r = recorded(std::move(r), timedRun(path, accountedEnvironment, 600.0, reading), reading);
        accountedWall = secondsSince(start);
        accountedRun = r.launch.seconds;
        failed = failed || r.launch.exitStatus != 0 || !r.launch.err.empty();
      } else {
        const Launch l = launchProgram(path, plainEnvironment, 600.0);
        plainWall = secondsSince(start);
        plainRun = l.seconds;
        failed = failed || l.exitStatus != 0 || !l.err.empty();
      }
    }
    accountedFirst = !accountedFirst;
    if (failed) {
      state.SkipWithError("the program failed or wrote to standard error");
      return;
    }
    state.SetIterationTime(plainWall + accountedWall);
    plainSeconds.push_back(plainWall);
    accountedSeconds.push_back(accountedWall);
    ratios.push_back(accountedWall / plainWall);
    runRatios.push_back(accountedRun / plainRun);
    // What the runner itself spends outside the program's run, beyond what a
    // plain launch spends there: the load readings, the resource use, the
    // places read and checked. It does not wait on the program, so it is
    // measured without the program's noise.
    runnerSide.push_back((accountedWall - accountedRun) - (plainWall - plainRun));
  }
  // "ratio" is a counter every report format of suite-bench has a column
  // for; the rest goes in the label.
  state.counters["ratio"] = median(ratios);
  char figures[96];
  std::snprintf(figures, sizeof figures, "; program alone %.4f; runner side %+.1f us", median(runRatios),
                median(runnerSide) * 1e6);
  state.SetLabel("accounted " + milliseconds(median(accountedSeconds)) + " ms - plain " + milliseconds(median(plainSeconds)) +
                 " ms" + figures);
}

// Registered while the program starts, as the library's BENCHMARK macros do.
[[maybe_unused]] const bool accountingRegistered = [] {
  for (const char* program : {"draw-ten", "tally-private-seed", "quad-lanes"}) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark((std::string("accounting/") + program).c_str(), accountedAgainstPlain, program);
    b->ArgName("affinity")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
