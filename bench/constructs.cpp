// The cost of OpenMP's constructs themselves, per team size: opening and
// closing a parallel region, a barrier, an atomic add of a double that the
// whole team shares, and the shared generator step that the whole team
// contends for. Each is timed as a batch of constructs against a reference
// loop, the same loop with the construct taken out, in the same iteration
// (the two taking turns at going first), and reported as the difference per
// construct. All of it runs inside one process whose team is already
// started, so the start of the process and of its first team are in none of
// them; that is what sets a team's cost apart from a process's.
//
// Rows: constructs/<construct>/team:<n>, for teams of 1, 2, 4, 8, 15 and
// the processor count, as far as the processors go (a team larger than the
// machine measures the scheduler, not the construct). Counter "ns": the
// median over the iterations of (construct - reference) / constructs per
// thread; the label gives both medians.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "atomic_add.hpp"
#include "lcg.hpp"
#include "median.hpp"
#include "probes.hpp"
#include "shared_step.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The work a region or a loop step does besides its construct: a call the
// compiler cannot see into or remove.
BENCH_OPAQUE void step(int& value) { benchmark::DoNotOptimize(value); }

// Every timed function runs `count` constructs (per thread, for those inside
// a region) and returns the seconds they took, or a negative number when the
// runtime did not grant the team.
using Timed = double (*)(int team, int count);

double parallelRegions(int team, int count) {
  int granted = team;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
#pragma omp parallel num_threads(team) shared(granted)
    {
      int value = i;
      step(value);
      if (omp_get_thread_num() == 0 && omp_get_num_threads() != team) granted = 0;
    }
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

// The body of the region, called by one thread without the region.
double parallelReference(int, int count) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    int value = i;
    step(value);
  }
  return secondsSince(start);
}

// One region, in which every thread steps and waits at a barrier `count`
// times; the reference is the same region without the barriers, so the
// region's own opening and closing cancel out.
template <bool withBarrier>
double regionWithSteps(int team, int count) {
  int granted = 0;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team) shared(granted)
  {
    for (int i = 0; i < count; ++i) {
      int value = i;
      step(value);
      if constexpr (withBarrier) {
#pragma omp barrier
      }
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

// Every thread adds 1.0 to one shared double `count` times, with the
// compare-and-swap add the quadratures use for their partial sums; the
// reference adds to a double of each thread's own. Also checks that no add
// was lost.
template <bool shared>
double addsToADouble(int team, int count) {
  double sum = 0.0;
  int granted = 0;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team) shared(sum, granted)
  {
    double own = 0.0;
    for (int i = 0; i < count; ++i) {
      if constexpr (shared) {
        atomicAdd(sum, 1.0);
      } else {
        own += 1.0;
        benchmark::DoNotOptimize(own);
      }
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
    if constexpr (!shared) atomicAdd(sum, own);
  }
  const double seconds = secondsSince(start);
  return granted == team && sum == static_cast<double>(team) * count ? seconds : -1.0;
}

std::uint32_t sharedSeed = lcg::initialSeed;

// Every thread steps the one shared generator `count` times, as the
// shared-generator tallies do; the reference steps a generator of each
// thread's own.
template <bool shared>
double generatorSteps(int team, int count) {
  int granted = 0;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team) shared(granted)
  {
    std::uint32_t own = lcg::initialSeed;
    for (int i = 0; i < count; ++i) {
      if constexpr (shared) {
        own = lcg::stepShared(sharedSeed);
      } else {
        own = lcg::step(own);
      }
      benchmark::DoNotOptimize(own);
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

struct Construct {
  const char* name;
  int perBatch;  // constructs per thread in one timed batch
  Timed construct;
  Timed reference;
};

const Construct constructs[] = {
    {"constructs/parallel_region", 200, parallelRegions, parallelReference},
    {"constructs/barrier", 1000, regionWithSteps<true>, regionWithSteps<false>},
    {"constructs/atomic_add_double", 20000, addsToADouble<true>, addsToADouble<false>},
    {"constructs/shared_step", 1 << 16, generatorSteps<true>, generatorSteps<false>},
};

std::string nanoseconds(double ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", ns);
  return text;
}

void constructAgainstReference(benchmark::State& state, const Construct* c) {
  const int team = static_cast<int>(state.range(0));
  // Start the team, so that no iteration pays for creating its threads.
  if (c->construct(team, 1) < 0.0) {
    state.SkipWithError("the runtime did not grant the team");
    return;
  }
  std::vector<double> net;
  std::vector<double> constructNs;
  std::vector<double> referenceNs;
  bool constructFirst = true;
  while (state.KeepRunning()) {
    double withConstruct = 0.0;
    double without = 0.0;
    if (constructFirst) {
      withConstruct = c->construct(team, c->perBatch);
      without = c->reference(team, c->perBatch);
    } else {
      without = c->reference(team, c->perBatch);
      withConstruct = c->construct(team, c->perBatch);
    }
    constructFirst = !constructFirst;
    if (withConstruct < 0.0 || without < 0.0) {
      state.SkipWithError("the runtime did not grant the team, or an add was lost");
      break;
    }
    state.SetIterationTime(withConstruct);
    constructNs.push_back(withConstruct * 1e9 / c->perBatch);
    referenceNs.push_back(without * 1e9 / c->perBatch);
    net.push_back(constructNs.back() - referenceNs.back());
  }
  state.counters["ns"] = median(net);
  state.SetLabel("construct " + nanoseconds(median(constructNs)) + " ns - loop " + nanoseconds(median(referenceNs)) +
                 " ns");
}

// 1, 2, 4, 8, 15 and the processor count, up to the processor count.
std::vector<int> constructTeams() {
  const int processors = omp_get_num_procs();
  std::vector<int> teams;
  for (int team : {1, 2, 4, 8, 15, processors})
    if (team <= processors) teams.push_back(team);
  std::sort(teams.begin(), teams.end());
  teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
  return teams;
}

// Registered while the program starts, as the library's BENCHMARK macros do.
[[maybe_unused]] const bool constructsRegistered = [] {
  for (const Construct& c : constructs) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(c.name, constructAgainstReference, &c);
    b->ArgName("team")->UseManualTime()->Unit(benchmark::kMillisecond);
    for (int team : constructTeams()) b->Arg(team);
  }
  return true;
}();

}  // namespace
