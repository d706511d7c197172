// Speed of the suite's kernels against probes of this machine's limits,
// measured in one run so that the ratios hold even on a noisy machine.
//
// Every kernel runs on one thread over a block of terms, once for each vector
// path this CPU has, and is reported per term. In every iteration the kernel
// runs first, then each probe of the work it cannot avoid (probes.hpp), then
// the reference loop, so that all of them see the same state of a shared
// machine. The slowest of those probes, per term, is the kernel's bound.
// Then each program's arrangement runs over the whole grid with the full
// default team against the reference loop with the same team, and the shared
// generator step runs in teams of several sizes against one thread. After the
// benchmark table a summary gives every ratio.
//
// The reference is the loop as one would first write it, vectorised by the
// compiler with the sum regrouped as it likes (an OpenMP simd reduction, AVX2
// and FMA allowed): what -O3 -march=native -ffast-math makes of it, without
// the rest of what -ffast-math would change.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "atomic_add.hpp"
#include "lcg.hpp"
#include "probes.hpp"
#include "quad_kernels.hpp"
#include "reporting.hpp"
#include "sample_kernels.hpp"
#include "shared_step.hpp"
#include "simd_path.hpp"
#include "split.hpp"

namespace {

constexpr int blockTerms = 1 << 20;     // terms per kernel block
constexpr int sharedRolls = 1 << 22;    // rolls per iteration of a team
constexpr double kernelMinTime = 0.3;   // seconds of kernel time per row
constexpr double probeMinTime = 0.1;
constexpr double wholeTeamMinTime = 0.5;
constexpr double sharedStepMinTime = 0.3;

// ---- the reference loops and the plain loops ---------------------------------

// The quadrature as one would first write it: strict, one term at a time.
BENCH_OPAQUE double plainQuadLoop(int first, int count, double h) {
  double sum = 0.0;
  for (int i = first; i < first + count; ++i) {
    const double x = static_cast<double>(i) * h;
    sum = sum + std::sqrt(1.0 - x * x);
  }
  return sum;
}

// The same loop with the sum regrouped by the vectoriser, four doubles per
// vector.
BENCH_OPAQUE __attribute__((target("avx2,fma"))) double vectorisedQuadLoop(int first, int count, double h) {
  double sum = 0.0;
#pragma omp simd reduction(+ : sum)
  for (int i = first; i < first + count; ++i) {
    const double x = static_cast<double>(i) * h;
    sum += std::sqrt(1.0 - x * x);
  }
  return sum;
}

// The whole grid with `team` threads, as a program built from that loop
// would run it.
BENCH_OPAQUE __attribute__((target("avx2,fma"))) double vectorisedTeamLoop(int team) {
  const double h = quadGridStep;
  double sum = 0.0;
#pragma omp parallel for simd num_threads(team) reduction(+ : sum)
  for (int i = 0; i < quadPoints; ++i) {
    const double x = static_cast<double>(i) * h;
    sum += std::sqrt(1.0 - x * x);
  }
  return sum;
}

// sample-lcg's loop, one value at a time.
BENCH_OPAQUE double plainLcgLoop(std::uint32_t& state, int count) {
  double sum = 0.0;
  std::uint32_t s = state;
  for (int i = 0; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + sampling::lcgTerm(s);
  }
  state = s;
  return sum;
}

// ---- one block of work each ------------------------------------------------

// The quadrature block starts mid-grid; the cost of a term does not depend
// on where.
constexpr int quadFirst = quadPoints / 2;

std::uint32_t lcgState = lcg::initialSeed;

double strictBlock(SimdPath path) { return strictSum(path, 0.0, quadFirst, blockTerms, quadGridStep); }
double pairBlock(SimdPath path) { return pairSum(path, quadFirst, blockTerms, quadGridStep); }
double lanesBlock(SimdPath path) { return laneSum(path, quadFirst, blockTerms, quadGridStep); }
double lcgBlock(SimdPath path) { return sampling::lcgBlockSum(0.0, lcgState, blockTerms, path); }
// sample-serial's own kernel: rand() once per term, each term added as it is
// drawn.
double serialBlock(SimdPath path) { return sampling::serialDrawSum(0.0, blockTerms, path); }

// The loops without a path take the same argument and ignore it.
double plainQuadBlock(SimdPath /*path*/) { return plainQuadLoop(quadFirst, blockTerms, quadGridStep); }
double vectorisedQuadBlock(SimdPath /*path*/) { return vectorisedQuadLoop(quadFirst, blockTerms, quadGridStep); }
double plainLcgBlock(SimdPath /*path*/) { return plainLcgLoop(lcgState, blockTerms); }

// ---- what bounds each kernel -------------------------------------------------

// One kind of work a term cannot avoid: `perTerm` operations of a probe.
struct Need {
  Probe probe;
  double perTerm;
};

using Needs = std::vector<Need>;

// What each kernel's terms cost at least on each path, counted from the
// operations the kernel performs (the term arithmetic is fixed: a product
// and a square for the point, a difference, a correctly rounded root; the
// multiplications run on the same units as the fused multiply-adds):
// - Baseline adds its terms one after the other: one dependent addition per
//   term, and one two-double root instruction per term;
// - the Avx2 strict sums add blocks in integer lanes (one more product per
//   term to scale it to the running sum's unit), so no add chain is left;
// - on Avx2 a root is either the instruction or the iteration on the FMA
//   units (two products and eight fused operations per four roots); the
//   mixed form takes one group of four in `groups` through the iteration, so
//   the root unit does (groups - 1) / groups of the roots and the FMA units
//   10 / groups operations per term besides the term's own two products.
Needs avx2Needs(SqrtMethod method, RootSplit split, double extraProducts) {
  const double mixedGroups = static_cast<double>(split.groups) / split.iterated;
  switch (method) {
    case SqrtMethod::Instruction:
    case SqrtMethod::Best:
      return {{Probe::SqrtYmm, 1.0}, {Probe::FmaYmm, 2.0 + extraProducts}};
    case SqrtMethod::Iterated:
      return {{Probe::FmaYmm, 12.0 + extraProducts}};
    case SqrtMethod::Mixed:
      return {{Probe::SqrtYmm, (mixedGroups - 1.0) / mixedGroups},
              {Probe::FmaYmm, 2.0 + extraProducts + 10.0 / mixedGroups}};
  }
  return {};
}

// The kernels' own choices of root and groups per step (quad_kernels.hpp,
// sample_kernels.hpp). The relaxed needs stand for both relaxed kernels,
// which take the same root and groups.
Needs strictNeeds(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return {{Probe::AddChain, 1}, {Probe::SqrtXmm, 1}};
    case SimdPath::Avx2:
      return avx2Needs(bestStrictRoot, strictSplitAvx2, 1.0);
    case SimdPath::Avx512:
      return avx2Needs(bestStrictRoot, strictSplitAvx512, 1.0);
  }
  return {};
}

static_assert(bestPairRoot == bestLaneRoot);

Needs relaxedNeeds(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return {{Probe::SqrtXmm, 1}};
    case SimdPath::Avx2:
      return avx2Needs(bestPairRoot, relaxedSplitAvx2, 0.0);
    case SimdPath::Avx512:
      return avx2Needs(bestPairRoot, relaxedSplitAvx512, 0.0);
  }
  return {};
}

// sample-lcg adds in draw order as the strict quadrature does. On the
// vector paths its point is one fused operation and its square a product,
// and the lanes take each term by two fused operations (the increment and
// its rounding error). The Avx512 path's needs are counted on the ymm probes
// until the bench has zmm ones, so its bound is twice what that path needs.
Needs lcgNeeds(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return strictNeeds(path);
    case SimdPath::Avx2:
      return avx2Needs(sampling::bestLcgRoot(path), sampling::lcgSplitAvx2, 2.0);
    case SimdPath::Avx512:
      return avx2Needs(sampling::bestLcgRoot(path), sampling::lcgSplitAvx512, 2.0);
  }
  return {};
}

// sample-serial: one call of rand() per term; the term's own arithmetic
// overlaps with the next call.
Needs serialNeeds(SimdPath /*path*/) { return {{Probe::RandCall, 1}}; }

// ---- kernel rows ---------------------------------------------------------

// One block of terms on a path.
using Work = double (*)(SimdPath);

// Seconds of one call of `run`, whose result is kept alive.
template <typename Run>
double secondsOf(Run run) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double secondsOfProbe(Probe probe) {
  return secondsOf([probe] { return runProbe(probe); });
}

// "vsqrtpd ymm", or "2 x fma ymm" for several operations per term.
std::string needName(const Need& need) {
  if (need.perTerm == 1.0) return probeName(need.probe);
  char count[32];
  std::snprintf(count, sizeof count, "%g x ", need.perTerm);
  return count + std::string(probeName(need.probe));
}

bool haveVectorisedLoop() { return simdPathAvailable(SimdPath::Avx2); }

// The median of some values; 0 for none.
double medianOf(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// One block of `kernel` on `path`, then one of each probe in `needs`, then
// (when `againstLoop`) one of the vectorised loop, in every iteration; the
// benchmark's own time is the kernel's. Counters, per term: ns (the kernel),
// bound_ns (the slowest need, whose name is the label), x_bound (their
// ratio), and with the loop vec_ns and x_vec. Each is a median over the
// iterations, the ratios medians of each iteration's ratio: a burst of
// another process's work that slows one block of an iteration then moves
// neither the times nor the ratios.
void againstBound(benchmark::State& state, Work kernel, SimdPath path, Needs needs, bool againstLoop) {
  againstLoop = againstLoop && haveVectorisedLoop();
  // Seconds per term of each block, iteration by iteration.
  std::vector<double> kernelTimes;
  std::vector<std::vector<double>> needTimes(needs.size());
  std::vector<double> loopTimes;
  while (state.KeepRunning()) {
    const double k = secondsOf([&] { return kernel(path); });
    for (std::size_t j = 0; j < needs.size(); ++j) {
      const Need& need = needs[j];
      needTimes[j].push_back(need.perTerm * secondsOfProbe(need.probe) / probeBlockCount(need.probe));
    }
    if (againstLoop) loopTimes.push_back(secondsOf([] { return vectorisedQuadBlock(SimdPath::Avx2); }) / blockTerms);
    kernelTimes.push_back(k / blockTerms);
    state.SetIterationTime(k);
  }
  if (kernelTimes.empty()) return;
  state.counters["ns"] = medianOf(kernelTimes) * 1e9;
  // Each iteration's kernel time over another block's.
  const auto ratios = [&kernelTimes](const std::vector<double>& other) {
    std::vector<double> r;
    for (std::size_t i = 0; i < kernelTimes.size(); ++i) r.push_back(kernelTimes[i] / other[i]);
    return medianOf(r);
  };
  if (!needs.empty()) {
    std::size_t slowest = 0;
    for (std::size_t j = 1; j < needs.size(); ++j) {
      if (medianOf(needTimes[j]) > medianOf(needTimes[slowest])) slowest = j;
    }
    state.counters["bound_ns"] = medianOf(needTimes[slowest]) * 1e9;
    state.counters["x_bound"] = ratios(needTimes[slowest]);
    state.SetLabel(needName(needs[slowest]));
  }
  if (againstLoop) {
    state.counters["vec_ns"] = medianOf(loopTimes) * 1e9;
    state.counters["x_vec"] = ratios(loopTimes);
  }
}

// A probe on its own: ns per operation, the median over the iterations.
void probeAlone(benchmark::State& state, Probe probe) {
  std::vector<double> times;
  while (state.KeepRunning()) {
    const double t = secondsOfProbe(probe);
    times.push_back(t / probeBlockCount(probe));
    state.SetIterationTime(t);
  }
  state.counters["ns"] = medianOf(times) * 1e9;
}

// The kernels that come in one form per path. `goal`: the largest ratio to
// the vectorised loop this kernel aims at on its widest path, on a CPU with
// AVX-512 (0 for none).
struct PathKernel {
  const char* name;
  Work block;
  Needs (*needs)(SimdPath);
  bool againstLoop;
  double goal;
};

const PathKernel pathKernels[] = {
    {"quad/strict", strictBlock, strictNeeds, true, 0.65},
    {"quad/pair", pairBlock, relaxedNeeds, true, 0.50},
    {"quad/lanes", lanesBlock, relaxedNeeds, true, 0.50},
    {"sample_lcg", lcgBlock, lcgNeeds, true, 0.75},
    {"sample_serial", serialBlock, serialNeeds, false, 0.0},
};

// The straightforward loops, shown beside the kernels they correspond to.
struct PlainLoop {
  const char* name;
  const char* after;  // the kernel it is listed after
  Work block;
  Needs needs;
  bool againstLoop;
  bool needsAvx2;
};

const PlainLoop plainLoops[] = {
    {"quad/plain_loop", "quad/strict", plainQuadBlock, {{Probe::AddChain, 1}, {Probe::SqrtScalar, 1}}, true, false},
    {"quad/vectorised_loop", "quad/lanes", vectorisedQuadBlock, {{Probe::SqrtYmm, 1}, {Probe::FmaYmm, 2}}, false, true},
    {"sample_lcg/plain_loop", "sample_lcg", plainLcgBlock,
     {{Probe::AddChain, 1}, {Probe::StepChain, 1}, {Probe::SqrtScalar, 1}}, true, false},
};

// ---- whole programs at the full team ---------------------------------------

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
    double partial = 0.0;
    for (int k = omp_get_thread_num(); k < chunkCount(quadPoints, quadChunkSize); k += size) {
      const Block chunk = chunkAt(quadPoints, quadChunkSize, k);
      partial = strictSum(partial, chunk.first, chunk.count, quadGridStep);
    }
    atomicAdd(sum, partial);
#pragma omp single nowait
    granted = size;
  }
  ran = granted;
  return sum;
}

using WholeTeam = double (*)(int team, int& ran);

// `goal`: the largest ratio to the vectorised loop with the same team that
// the program aims at (0 for none).
struct WholeProgram {
  const char* name;
  WholeTeam run;
  double goal;
};

const WholeProgram wholePrograms[] = {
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
  state.counters["ns"] = medianOf(times) * 1e9 / quadPoints;
  state.counters["vec_ns"] = medianOf(loopTimes) * 1e9 / quadPoints;
  state.counters["x_vec"] = medianOf(ratios);
  state.SetLabel("team:" + std::to_string(team));
}

// ---- the shared generator step in a team ------------------------------------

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

using Rolls = int (*)(int team);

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

const std::pair<const char*, Rolls> sharedStepRuns[] = {{"shared_step", sharedStepRolls<lcg::stepShared>},
                                                        {"atomic_roll", atomicRolls},
                                                        {"plain_cas", sharedStepRolls<plainCasStep>}};

// 2, 4, 8, 15 and the number of processors here.
std::vector<int> teamSizes() {
  std::vector<int> teams = {2, 4, 8, 15, omp_get_num_procs()};
  std::sort(teams.begin(), teams.end());
  teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
  return teams;
}

// ---- registration ---------------------------------------------------------

// Every counter a benchmark here reports.
const std::vector<std::string> counterNames = {"ns", "bound_ns", "x_bound", "vec_ns", "x_vec", "one_ns", "ratio"};

// The one-thread rows in the order of the summary: kernel name and path
// ("quad/strict/avx2"), or a plain loop's name.
std::vector<std::string> kernelRowNames;

// Every benchmark with the minimum time it runs for unless
// --benchmark_min_time says otherwise.
std::vector<std::pair<benchmark::internal::Benchmark*, double>> minimumTimes;

void addTimed(benchmark::internal::Benchmark* b, double minTime) {
  b->UseManualTime()->Unit(benchmark::kMillisecond);
  minimumTimes.emplace_back(b, minTime);
}

// Every benchmark is registered while the program starts, as the library's
// own BENCHMARK macros do. (Registered from main, each would be reported as a
// leak by the static analyser, which does not see that the library keeps
// them until the process ends.)
const bool registered = [] {
  for (const Probe probe : allProbes) {
    if (!probeAvailable(probe)) continue;
    addTimed(benchmark::RegisterBenchmark((std::string("probe/") + probeKey(probe)).c_str(), probeAlone, probe),
             probeMinTime);
  }
  for (const PathKernel& k : pathKernels) {
    for (const SimdPath path : availableSimdPaths()) {
      const std::string name = std::string(k.name) + "/" + simdPathName(path);
      addTimed(benchmark::RegisterBenchmark(name.c_str(), againstBound, k.block, path, k.needs(path), k.againstLoop),
               kernelMinTime);
      kernelRowNames.push_back(name);
    }
    for (const PlainLoop& p : plainLoops) {
      if (std::string(p.after) != k.name || (p.needsAvx2 && !haveVectorisedLoop())) continue;
      addTimed(benchmark::RegisterBenchmark(p.name, againstBound, p.block, SimdPath::Baseline, p.needs, p.againstLoop),
               kernelMinTime);
      kernelRowNames.emplace_back(p.name);
    }
  }
  if (haveVectorisedLoop()) {
    for (const WholeProgram& w : wholePrograms) {
      addTimed(benchmark::RegisterBenchmark(w.name, wholeTeamAgainstLoop, w.run), wholeTeamMinTime);
    }
  }
  for (const auto& [name, rolls] : sharedStepRuns) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, teamAgainstOne, rolls);
    b->ArgName("team");
    for (int team : teamSizes()) b->Arg(team);
    addTimed(b, sharedStepMinTime);
  }
  return true;
}();

// ---- summary --------------------------------------------------------------

// The median over the repetitions of one counter; 0 when it did not run.
double counterOf(const Measurements& measured, const std::string& name, const char* counter) {
  const auto run = measured.find(name);
  if (run == measured.end()) return 0.0;
  const auto found = run->second.counters.find(counter);
  return found == run->second.counters.end() ? 0.0 : medianOf(found->second);
}

std::string labelOf(const Measurements& measured, const std::string& name) {
  const auto run = measured.find(name);
  return run == measured.end() ? std::string() : run->second.label;
}

// The processor's model name and family from /proc/cpuinfo, and the vector
// instructions that matter here.
std::string cpuDescription() {
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  std::string model;
  std::string family;
  std::string number;
  auto valueOf = [&line] {
    const std::size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(line.find_first_not_of(" \t", colon + 1));
  };
  while (std::getline(info, line) && (model.empty() || family.empty() || number.empty())) {
    if (line.rfind("model name", 0) == 0) model = valueOf();
    else if (line.rfind("cpu family", 0) == 0) family = valueOf();
    else if (line.rfind("model", 0) == 0 && number.empty()) number = valueOf();
  }
  std::string description = model.empty() ? "unknown x86-64" : model;
  if (!family.empty()) description += " (family " + family + " model " + number + ")";
  description += simdPathAvailable(SimdPath::Avx2) ? ", AVX2+FMA" : ", SSE2 only";
  description += __builtin_cpu_supports("avx512f") != 0 ? ", AVX-512" : ", no AVX-512";
  return description;
}

// The goals against the vectorised loop on one thread are set for CPUs with
// AVX-512 (F, DQ, VL); elsewhere the ratios are shown without a verdict.
bool oneThreadGoalsApply() {
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512dq") != 0 &&
         __builtin_cpu_supports("avx512vl") != 0;
}

// The goal of a one-thread row, 0 when it has none: only the widest path of
// a kernel is held to one.
double goalOf(const std::string& row) {
  for (const PathKernel& k : pathKernels) {
    if (row == std::string(k.name) + "/" + simdPathName(widestSimdPath())) return k.goal;
  }
  return 0.0;
}

void printSummary(const Measurements& measured, const std::string& cpu, std::FILE* out) {
  if (measured.empty()) return;
  std::fprintf(out, "\nCPU: %s\n", cpu.c_str());

  bool header = false;
  for (const Probe probe : allProbes) {
    const double ns = counterOf(measured, std::string("probe/") + probeKey(probe), "ns");
    if (ns == 0.0) continue;
    if (!header) {
      std::fprintf(out, "\nProbes, one thread, ns per operation (per double for the vector instructions):\n");
      header = true;
    }
    std::fprintf(out, "  %-14s %8.3f\n", probeName(probe), ns);
  }

  header = false;
  const bool goals = oneThreadGoalsApply();
  bool below = false;
  for (const std::string& row : kernelRowNames) {
    const double ns = counterOf(measured, row, "ns");
    if (ns == 0.0) continue;
    if (!header) {
      std::fprintf(out,
                   "\nOne thread, ns per term (per sample for sample_serial); bound: the slowest probe of the work\n"
                   "the kernel cannot avoid, measured in the same iterations; vec: the vectorised loop, likewise:\n");
      std::fprintf(out, "  %-24s %8s   %-14s %8s %8s %8s  %s\n", "kernel", "ns", "bound", "ns", "x bound", "x vec",
                   "goal");
      header = true;
    }
    std::fprintf(out, "  %-24s %8.3f", row.c_str(), ns);
    const double boundNs = counterOf(measured, row, "bound_ns");
    const double xBound = counterOf(measured, row, "x_bound");
    if (boundNs > 0.0) std::fprintf(out, "   %-14s %8.3f %7.3f%s", labelOf(measured, row).c_str(), boundNs, xBound,
                                    xBound < 0.95 ? "!" : " ");
    const double xVec = counterOf(measured, row, "x_vec");
    if (xVec > 0.0) std::fprintf(out, " %8.3f", xVec);
    const double goal = goalOf(row);
    if (goals && goal > 0.0 && xVec > 0.0) std::fprintf(out, "  <= %.2f %s", goal, xVec <= goal ? "met" : "missed");
    std::fprintf(out, "\n");
    below = below || (boundNs > 0.0 && xBound < 0.95);
  }
  if (header && !goals) {
    std::fprintf(out, "  (the goals against the vectorised loop are set for CPUs with AVX-512; this one has none)\n");
  }
  if (below) {
    std::fprintf(out, "  !: well below its bound, so the kernel avoids that work and its needs are out of date\n");
  }

  header = false;
  for (const WholeProgram& w : wholePrograms) {
    // ns per term of 10^9 terms: seconds per run.
    const double seconds = counterOf(measured, w.name, "ns");
    if (seconds == 0.0) continue;
    if (!header) {
      std::fprintf(out, "\nWhole programs, %s, wall time of one run against the vectorised loop\n"
                   "as a parallel for simd reduction with the same team, in the same iterations:\n",
                   labelOf(measured, w.name).c_str());
      std::fprintf(out, "  %-24s %8s %8s %8s  %s\n", "program", "s", "vec s", "x vec", "goal");
      header = true;
    }
    const double xVec = counterOf(measured, w.name, "x_vec");
    std::fprintf(out, "  %-24s %8.4f %8.4f %8.3f", w.name, seconds, counterOf(measured, w.name, "vec_ns"), xVec);
    if (w.goal > 0.0) std::fprintf(out, "  <= %.2f %s", w.goal, xVec <= w.goal ? "met" : "missed");
    std::fprintf(out, "\n");
  }

  header = false;
  for (const auto& [kind, rolls] : sharedStepRuns) {
    for (int team : teamSizes()) {
      const std::string name = std::string(kind) + "/team:" + std::to_string(team);
      const double ns = counterOf(measured, name, "ns");
      if (ns == 0.0) continue;
      if (!header) {
        std::fprintf(out, "\nShared generator step, team against one thread in the same iterations\n"
                     "(ratio: time per roll of the team over that of one thread):\n");
        std::fprintf(out, "  %-12s %5s %14s %14s %7s\n", "kind", "team", "M rolls/s", "1 thread", "ratio");
        header = true;
      }
      const double ratio = counterOf(measured, name, "ratio");
      std::fprintf(out, "  %-12s %5d %14.1f %14.1f %7.3f", kind, team, 1e3 / ns,
                   1e3 / counterOf(measured, name, "one_ns"), ratio);
      const bool reference = std::string(kind) == "plain_cas";  // held to no goal
      if (!reference && (team == 8 || team == omp_get_max_threads())) {
        std::fprintf(out, "  <= 1.25 %s", ratio <= 1.25 ? "met" : "missed");
      }
      std::fprintf(out, "\n");
    }
  }
}

}  // namespace

// Reports go where the standard options say. The summary follows the table
// on standard output in the console format; with JSON or CSV on standard
// output it goes to standard error, so that standard output stays one
// well-formed document. A report that cannot be written ends the program with
// status 1 and one line on standard error.
int main(int argc, char** argv) {
  requireStandardOutput();
  const ReportOptions options = readReportOptions(argc, argv);
  // The library would print its usage on standard output and end with
  // status 0 for a format it does not know.
  for (const std::string& format : {options.format, options.outFormat}) {
    if (format != "console" && format != "json" && format != "csv") {
      std::fprintf(stderr, "suite-bench: unknown report format '%s' (console, json or csv)\n", format.c_str());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!registered) return 1;
  if (!options.minTimeGiven) {
    for (const auto& [b, seconds] : minimumTimes) b->MinTime(seconds);
  }
  const std::string cpu = cpuDescription();
  benchmark::AddCustomContext("cpu", cpu);
  benchmark::AddCustomContext("default_team", std::to_string(omp_get_max_threads()));

  Measurements measured;
  CheckedReporter display(options.format, options.color, options.tabular, "", &measured, counterNames);
  std::unique_ptr<CheckedReporter> file;
  if (!options.out.empty()) {
    file = std::make_unique<CheckedReporter>(options.outFormat, false, options.tabular, options.out, nullptr, counterNames);
  }
  benchmark::RunSpecifiedBenchmarks(&display, file.get());
  benchmark::Shutdown();
  printSummary(measured, cpu, options.format == "console" ? stdout : stderr);
  return finishStandardOutput();
}
