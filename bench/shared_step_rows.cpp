#include "shared_step_rows.hpp"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "lcg.hpp"
#include "rows.hpp"
#include "shared_step.hpp"
#include "split.hpp"

namespace {

constexpr int sharedRolls = 1 << 22;  // rolls per iteration of a team
constexpr double sharedStepMinTime = 0.3;

// The state all threads of a team step, as in tally-shared-seed and
// tally-atomic.
std::uint32_t sharedSeed = lcg::initialSeed;

// The compare-and-swap loop as one would first write it: retry at once
// after every failure. It shows what the waits of lcg::stepShared save.
std::uint32_t plainCasStep(std::uint32_t& state) {
  std::atomic_ref<std::uint32_t> shared(state);
  std::uint32_t current = shared.load(std::memory_order_relaxed);
  while (!shared.compare_exchange_weak(current, lcg::step(current), std::memory_order_relaxed)) {
  }
  return lcg::step(current);
}

// Bare shared steps: each thread steps the shared state for its block of
// the rolls and counts the faces in counters of its own. Returns the team
// size the region ran.
template <std::uint32_t (*stepOnce)(std::uint32_t&)>
int sharedStepRolls(int team) {
  int ran = 0;
#pragma omp parallel num_threads(team) shared(ran)
  {
    const Block split = blockOf(sharedRolls, omp_get_num_threads(), omp_get_thread_num());
    std::uint32_t faces[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < split.count; ++i) ++faces[stepOnce(sharedSeed) % 6];
    benchmark::DoNotOptimize(faces);
#pragma omp single nowait
    ran = omp_get_num_threads();
  }
  return ran;
}

// tally-atomic's roll: a shared step, then an atomic increment of one of six
// counters that the whole team shares. Returns the team size the region
// ran, or 0 when an increment was lost.
int atomicRolls(int team) {
  int ran = 0;
  std::uint32_t counters[6] = {0, 0, 0, 0, 0, 0};
#pragma omp parallel num_threads(team) shared(ran, counters)
  {
    const Block split = blockOf(sharedRolls, omp_get_num_threads(), omp_get_thread_num());
    for (int i = 0; i < split.count; ++i) {
      const unsigned face = lcg::stepShared(sharedSeed) % 6;
#pragma omp atomic update
      ++counters[face];
    }
#pragma omp single nowait
    ran = omp_get_num_threads();
  }
  std::uint32_t total = 0;
  for (std::uint32_t c : counters) total += c;
  return total == static_cast<std::uint32_t>(sharedRolls) ? ran : 0;
}


// Each iteration runs the rolls on one thread and then on the whole team,
// so that the ratio of the two compares like with like; the benchmark's own
// time is the team's. The one-thread run waits until the idle threads of the
// previous team have stopped spinning (the runtime spins some milliseconds
// before it puts them to sleep): spinning cores lower the clock of the one
// that works, and the one-thread time would look worse than it is.
void teamAgainstOne(benchmark::State& state, Rolls rolls) {
  const int team = static_cast<int>(state.range(0));
  double oneSeconds = 0.0;
  double teamSeconds = 0.0;
  while (state.KeepRunning()) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const int one = rolls(1);
    auto middle = std::chrono::steady_clock::now();
    const int ran = rolls(team);
    auto end = std::chrono::steady_clock::now();
    if (one != 1 || ran != team) {
      state.SkipWithError(ran == 0 || one == 0 ? "an increment was lost" : "the runtime did not grant the team");
      break;
    }
    oneSeconds += std::chrono::duration<double>(middle - start).count();
    const double t = std::chrono::duration<double>(end - middle).count();
    teamSeconds += t;
    state.SetIterationTime(t);
  }
  const double total = static_cast<double>(state.iterations()) * sharedRolls;
  state.counters["ns"] = teamSeconds * 1e9 / total;
  state.counters["one_ns"] = oneSeconds * 1e9 / total;
  state.counters["ratio"] = teamSeconds / oneSeconds;
}

const std::pair<const char*, Rolls> sharedStepKinds[] = {{"shared_step", sharedStepRolls<lcg::stepShared>},
                                                         {"atomic_roll", atomicRolls},
                                                         {"plain_cas", sharedStepRolls<plainCasStep>}};

}  // namespace

std::span<const std::pair<const char*, Rolls>> sharedStepRuns() { return sharedStepKinds; }

// 2, 4, 8, 15 and the number of processors here.
std::vector<int> teamSizes() {
  std::vector<int> teams = {2, 4, 8, 15, omp_get_num_procs()};
  std::sort(teams.begin(), teams.end());
  teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
  return teams;
}

std::vector<Row> sharedStepRows() {
  std::vector<Row> rows;
  for (const auto& [name, rolls] : sharedStepKinds) {
    rows.push_back({name, [rolls = rolls](benchmark::State& state) { teamAgainstOne(state, rolls); }, sharedStepMinTime,
                    teamSizes()});
  }
  return rows;
}
