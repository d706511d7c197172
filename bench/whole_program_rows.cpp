#include "whole_program_rows.hpp"

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "atomic_add.hpp"
#include "lcg.hpp"
#include "median.hpp"
#include "quad_kernels.hpp"
#include "rows.hpp"
#include "sample_kernels.hpp"
#include "split.hpp"
#include "vectorised_loop.hpp"

namespace {

constexpr double wholeTeamMinTime = 0.5;

// Each program's arrangement over its whole grid or sample, with `team`
// threads and the kernels' own path, as the program runs it (without its
// printing). Returns the sum; `ran` is the team the runtime granted.
template <double (*blockSum)(int first, int count)>
double wholeTeamBlocks(int team, int& ran) {
  double sum = 0.0;
  int granted = 0;
#pragma omp parallel num_threads(team) shared(sum, granted)
  {
    const Block block = blockOf(quadPoints, omp_get_num_threads(), omp_get_thread_num());
    atomicAdd(sum, blockSum(block.first, block.count));
#pragma omp single nowait
    granted = omp_get_num_threads();
  }
  ran = granted;
  return sum;
}

double strictBlockSum(int first, int count) { return strictSum(0.0, first, count, quadGridStep); }
double pairBlockSum(int first, int count) { return pairSum(first, count, quadGridStep); }
double laneBlockSum(int first, int count) { return laneSum(first, count, quadGridStep); }
// Every thread of sample-lcg draws from its own copy of the seed.
double lcgBlockSumFromSeed(int /*first*/, int count) {
  std::uint32_t state = lcg::initialSeed;
  return sampling::lcgBlockSum(0.0, state, count);
}
static_assert(sampling::sampleCount == quadPoints);

double wholeTeamChunked(int team, int& ran) {
  double sum = 0.0;
  int granted = 0;
#pragma omp parallel num_threads(team) shared(sum, granted)
  {
    const int size = omp_get_num_threads();
    atomicAdd(sum, chunkedStrictSum(size, omp_get_thread_num(), quadGridStep));
#pragma omp single nowait
    granted = size;
  }
  ran = granted;
  return sum;
}

const WholeProgram programs[] = {
    {"team/quad_blocks", wholeTeamBlocks<strictBlockSum>, 0.90},
    {"team/quad_chunked", wholeTeamChunked, 0.90},
    {"team/quad_blocks_fast", wholeTeamBlocks<pairBlockSum>, 0.70},
    {"team/quad_lanes", wholeTeamBlocks<laneBlockSum>, 0.70},
    {"team/sample_lcg", wholeTeamBlocks<lcgBlockSumFromSeed>, 0.0},
};

// The arrangement and the vectorised loop, with the full default team, in
// every iteration, taking turns at going first (whichever runs second finds
// the team awake and the caches as the first left them); the benchmark's own
// time is the arrangement's. Counters, as for the kernels: ns and vec_ns,
// wall time per term of each (10^9 terms: the same figure as the seconds of
// one run), x_vec (their ratio); medians over the iterations, as for the
// kernels.
void wholeTeamAgainstLoop(benchmark::State& state, WholeTeam run) {
  const int team = omp_get_max_threads();
  std::vector<double> times;  // seconds of one run, iteration by iteration
  std::vector<double> loopTimes;
  std::vector<double> ratios;
  bool loopFirst = false;
  while (state.KeepRunning()) {
    int ran = 0;
    const auto arrangement = [&] { return run(team, ran); };
    const auto loop = [team] { return vectorisedTeamLoop(team); };
    double t = 0.0;
    double l = 0.0;
    if (loopFirst) {
      l = secondsOf(loop);
      t = secondsOf(arrangement);
    } else {
      t = secondsOf(arrangement);
      l = secondsOf(loop);
    }
    loopFirst = !loopFirst;
    if (ran != team) {
      state.SkipWithError("the runtime did not grant the team");
      break;
    }
    times.push_back(t);
    loopTimes.push_back(l);
    ratios.push_back(t / l);
    state.SetIterationTime(t);
  }
  if (times.empty()) return;
  state.counters["ns"] = median(times) * 1e9 / quadPoints;
  state.counters["vec_ns"] = median(loopTimes) * 1e9 / quadPoints;
  state.counters["x_vec"] = median(ratios);
  state.SetLabel("team:" + std::to_string(team));
}

}  // namespace

std::span<const WholeProgram> wholePrograms() { return programs; }

std::vector<Row> wholeProgramRows() {
  std::vector<Row> rows;
  if (!haveVectorisedLoop()) return rows;
  for (const WholeProgram& w : wholePrograms()) {
    rows.push_back({w.name, [run = w.run](benchmark::State& state) { wholeTeamAgainstLoop(state, run); }, wholeTeamMinTime, {}});
  }
  return rows;
}
