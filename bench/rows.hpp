#pragma once

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

// What every row of suite-bench shares: how a block of work is timed, and
// what a row is before the program registers it.

// Seconds of one call of `run`, whose result is kept alive.
template <typename Run>
double secondsOf(Run run) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One row of the benchmark table: its name, what it runs (timing itself, in
// milliseconds), the minimum time it runs for unless --benchmark_min_time
// says otherwise, and, for a row run once per team size, the team sizes (its
// name then ends in /team:<n>).
struct Row {
  std::string name;
  std::function<void(benchmark::State&)> run;
  double minTime;
  std::vector<int> teams;
};

// The team sizes of a row run once per team: 1, 2, 4, 8, 15 and the
// processor count, up to the processor count.
inline std::vector<int> rowTeams() {
  const int processors = omp_get_num_procs();
  std::vector<int> teams;
  for (int team : {1, 2, 4, 8, 15, processors})
    if (team <= processors) teams.push_back(team);
  std::sort(teams.begin(), teams.end());
  teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
  return teams;
}
