// The machine's costs that the time model reads (costs/machine_costs.*),
// as rows of the bench: costs/<key>/team:<n>, one per cost and team size
// (team 1 alone for the costs of one thread), so that the probes the model
// uses are timed here beside the construct rows and the kernels. Each
// iteration measures the cost once, as suite-costs does (a warm-up and
// seven repetitions, the median); counter "value" is the median over the
// iterations, in the cost's unit, which the label names.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "machine_costs.hpp"
#include "median.hpp"
#include "rows.hpp"

namespace {

std::string unitOf(Cost cost) {
  const std::string key = costKey(cost);
  return key.substr(key.rfind('_') + 1);
}

void costRow(benchmark::State& state, Cost cost) {
  const int team = static_cast<int>(state.range(0));
  std::vector<double> values;
  while (state.KeepRunning()) {
    const auto start = std::chrono::steady_clock::now();
    const double value = measureCost(cost, team);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (value == -1.0 && cost != Cost::SharedLine) {
      state.SkipWithError("the runtime did not grant the team");
      return;
    }
    values.push_back(value);
  }
  state.counters["value"] = median(values);
  state.SetLabel(std::string(costWords(cost)) + ", " + unitOf(cost));
}

// Registered while the program starts, as the library's BENCHMARK macros do.
// The start of a process is no row: it is a whole process, which the
// runner times.
[[maybe_unused]] const bool costRowsRegistered = [] {
  for (const CostName& c : costNames) {
    if (c.cost == Cost::Start) continue;
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark((std::string("costs/") + c.key).c_str(), costRow, c.cost);
    b->ArgName("team")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    if (costDependsOnTeam(c.cost)) {
      for (int team : rowTeams()) b->Arg(team);
    } else {
      b->Arg(1);
    }
  }
  return true;
}();

}  // namespace
