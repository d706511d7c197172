// Speed of the suite's kernels against probes of this machine's limits,
// measured in one run so that the ratios hold even on a noisy machine.
//
// Every kernel runs on one thread over a block of terms, once for each vector
// path this CPU has, and is reported per term, in nanoseconds and in cycles
// (from the integer add chain, whose additions take one cycle each). In
// every iteration the kernel runs first, then the clock and each probe of
// the units its work uses (probes.hpp), then the reference loop, so that all
// of them see the same state of a shared machine. From the probes and the
// kernel's count of operations per unit the row gives two bounds: that of
// the kernel's own mix (its split of the roots between the square-root unit
// and the iteration on the multiply-add units), and that of the ideal split,
// each with the unit that binds. Then each program's arrangement runs over
// the whole grid with the full default team against the reference loop with
// the same team, and the shared generator step runs in teams of several sizes
// against one thread. After the benchmark table a summary gives every ratio.
//
// The reference is the loop as one would first write it, vectorised by the
// compiler with the sum regrouped as it likes (an OpenMP simd reduction,
// AVX2 and FMA allowed, eight doubles per vector on a CPU with AVX-512): what
// -O3 -march=native -ffast-math makes of it, without the rest of what
// -ffast-math would change.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "atomic_add.hpp"
#include "constructs.hpp"
#include "cpu_info.hpp"
#include "lcg.hpp"
#include "median.hpp"
#include "probes.hpp"
#include "quad_kernels.hpp"
#include "reporting.hpp"
#include "sample_kernels.hpp"
#include "shared_step.hpp"
#include "simd_path.hpp"
#include "split.hpp"
#include "vectorised_loop.hpp"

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

// The work of a kernel on one unit: `perGroup` operations of the unit per
// group of the kernel's terms, plus `perIterated` more for each group whose
// roots are iterated (negative for the square-root unit, which those groups
// spare). The unit's time per operation is its probe's: per instruction for
// the vector probes (their time per double times the doubles per
// instruction), per step for the chains and per call for rand.
struct UnitWork {
  Probe probe;
  double perGroup;
  double perIterated;
};

// What a kernel's terms cost at least on one path: `width` terms per group,
// `iterated` the share of the groups whose roots the kernel iterates, and
// whether it could move roots between the two (it has an iterated root).
struct KernelModel {
  int width;
  double iterated;
  bool splittable;
  std::vector<UnitWork> units;
};

// The operations are counted from the kernels' code, one vector instruction
// each; integer-vector additions and shuffles, which run beside the
// floating-point work on any of the pipes, are not counted. Every term takes
// two products (x = i h, y = x x) on the multiply-add units, and a
// difference (1 - y) and its share of the index steps on the add units.
//   - A root by the instruction: one vsqrtpd on the square-root unit. An
//     iterated one (iterated_sqrt.hpp): on Avx2 two products and eight fused
//     operations on the multiply-add units, and the conversions to float and
//     back and rsqrtps counted on the add units; on Avx512 three products
//     and five fused operations, and g + g and vrsqrt14pd on the add units.
//   - The strict sums in integer lanes (in_order_lanes.hpp): one product
//     (t times 2^(52-E)) and five add-unit operations per group (the
//     rounding add, two subtractions, the maximum and the minimum); no chain.
//   - The relaxed sums add each group to their accumulators one after the
//     other: per group of four, pairs one addition of the halves and one into
//     A and B, lanes one into the lanes; each accumulator addition waits for
//     the one before (the add chain's latency per addition). On Avx512 a
//     vector holds two groups.
//   - Baseline: two doubles per instruction, roots by sqrtpd; the strict sum
//     adds every term to the one before.
constexpr double termFma = 2.0;
constexpr double termAdd = 2.0;

UnitWork rootUnit(Probe sqrtProbe) { return {sqrtProbe, 1.0, -1.0}; }

// The multiply-add units' and the add units' work of an iterated root.
constexpr double iteratedFmaAvx2 = 10.0;
constexpr double iteratedAddAvx2 = 3.0;
constexpr double iteratedFmaAvx512 = 8.0;
constexpr double iteratedAddAvx512 = 2.0;

double iteratedShare(SqrtMethod method, RootSplit split) {
  switch (method) {
    case SqrtMethod::Instruction:
    case SqrtMethod::Best:
      return 0.0;
    case SqrtMethod::Iterated:
      return 1.0;
    case SqrtMethod::Mixed:
      return static_cast<double>(split.iterated) / split.groups;
  }
  return 0.0;
}

// A vector path's model: the root's probes and costs of the path, the
// kernel's own operations per group besides the term and the root.
KernelModel vectorModel(SimdPath path, SqrtMethod method, RootSplit split, double fma, double add, double chain) {
  const bool wide = path == SimdPath::Avx512;
  const double iteratedFma = wide ? iteratedFmaAvx512 : iteratedFmaAvx2;
  const double iteratedAdd = wide ? iteratedAddAvx512 : iteratedAddAvx2;
  KernelModel model{wide ? 8 : 4,
                    iteratedShare(method, split),
                    true,
                    {rootUnit(wide ? Probe::SqrtZmm : Probe::SqrtYmm),
                     {wide ? Probe::FmaZmm : Probe::FmaYmm, termFma + fma, iteratedFma},
                     {wide ? Probe::AddZmm : Probe::AddYmm, termAdd + add, iteratedAdd}}};
  if (chain > 0.0) model.units.push_back({Probe::AddChain, chain, 0.0});
  return model;
}

// Baseline: the root unit, the products, and the chain of additions (the
// strict sum's, or the relaxed accumulators'), per vector of two.
KernelModel baselineModel(double chain) {
  return KernelModel{2, 0.0, false,
                     {rootUnit(Probe::SqrtXmm), {Probe::FmaXmm, termFma, 0.0}, {Probe::AddChain, chain, 0.0}}};
}

KernelModel strictModel(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return baselineModel(2.0);
    case SimdPath::Avx2:
      return vectorModel(path, bestStrictRoot, strictSplitAvx2, 1.0, 5.0, 0.0);
    case SimdPath::Avx512:
      return vectorModel(path, bestStrictRoot, strictSplitAvx512, 1.0, 5.0, 0.0);
  }
  return {};
}

KernelModel pairModel(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return baselineModel(0.5);  // A and B: one addition per group of four, two xmm vectors
    case SimdPath::Avx2:
      return vectorModel(path, bestPairRoot, pairSplitAvx2, 0.0, 2.0, 1.0);
    case SimdPath::Avx512:
      return vectorModel(path, bestPairRoot, pairSplitAvx512, 0.0, 3.0, 2.0);
  }
  return {};
}

KernelModel laneModel(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return baselineModel(0.5);  // each of the two lane vectors: one addition per group of four
    case SimdPath::Avx2:
      return vectorModel(path, bestLaneRoot, laneSplitAvx2, 0.0, 1.0, 1.0);
    case SimdPath::Avx512:
      return vectorModel(path, bestLaneRoot, laneSplitAvx512, 0.0, 2.0, 2.0);
  }
  return {};
}

// sample-lcg adds in draw order as the strict quadrature does. On the
// vector paths its point is one fused operation and its square a product
// (the term's two products), it has no index step, and the lanes take each
// group by their fused increments: two fused operations and three add-unit
// operations (z - 1.5 * 2^52, the maximum and the minimum). The generator's
// integer steps and the values' bit patterns 2^52 + v are not counted.
KernelModel lcgModel(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return baselineModel(2.0);
    case SimdPath::Avx2:
      return vectorModel(path, sampling::bestLcgRoot(path), sampling::lcgSplitAvx2, 2.0, 2.0, 0.0);
    case SimdPath::Avx512:
      return vectorModel(path, sampling::bestLcgRoot(path), sampling::lcgSplitAvx512, 2.0, 2.0, 0.0);
  }
  return {};
}

// sample-serial: one call of rand() per term; the term's own arithmetic
// overlaps with the next call.
KernelModel serialModel(SimdPath /*path*/) { return KernelModel{1, 0.0, false, {{Probe::RandCall, 1.0, 0.0}}}; }

// Doubles per operation of a probe, to turn its time per double into time
// per instruction.
double doublesPerOperation(Probe probe) {
  switch (probe) {
    case Probe::SqrtXmm:
    case Probe::FmaXmm:
      return 2.0;
    case Probe::SqrtYmm:
    case Probe::FmaYmm:
    case Probe::AddYmm:
      return 4.0;
    case Probe::SqrtZmm:
    case Probe::FmaZmm:
    case Probe::AddZmm:
      return 8.0;
    case Probe::ClockChain:
    case Probe::ImulChain:
    case Probe::AddChain:
    case Probe::SqrtScalar:
    case Probe::StepChain:
    case Probe::RandCall:
      return 1.0;
  }
  return 1.0;
}

// A bound per term and the unit that sets it.
struct Bound {
  double seconds = 0.0;
  std::size_t unit = 0;  // index into the model's units
};

// The bound of `model` with `share` of its groups' roots iterated, from the
// time per operation of each of its units.
Bound boundAt(const KernelModel& model, const std::vector<double>& secondsPerOperation, double share) {
  Bound bound;
  for (std::size_t u = 0; u < model.units.size(); ++u) {
    const UnitWork& w = model.units[u];
    const double t = (w.perGroup + share * w.perIterated) * secondsPerOperation[u] / model.width;
    if (t > bound.seconds) bound = Bound{t, u};
  }
  return bound;
}

// The smallest bound over every share of iterated roots, in steps of 1/1000
// (the bound is the largest of straight lines in the share, so the steps
// find the minimum to a thousandth). A model that cannot split keeps its own.
Bound idealBound(const KernelModel& model, const std::vector<double>& secondsPerOperation) {
  if (!model.splittable) return boundAt(model, secondsPerOperation, model.iterated);
  Bound best = boundAt(model, secondsPerOperation, 0.0);
  for (int k = 1; k <= 1000; ++k) {
    const Bound b = boundAt(model, secondsPerOperation, k / 1000.0);
    if (b.seconds < best.seconds) best = b;
  }
  return best;
}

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

bool haveVectorisedLoop() { return simdPathAvailable(SimdPath::Avx2); }

// One block of `kernel` on `path`, then the clock, then one of each probe of
// the model's units, then (when `againstLoop`) one of the vectorised loop,
// in every iteration; the benchmark's own time is the kernel's. Counters,
// per term: ns and cyc (the kernel, in cycles of the clock chain measured in
// the same iteration), bound_ns and bound_cyc (the bound of the kernel's own
// mix) and ideal_ns and ideal_cyc (of the ideal split of its roots), x_bound
// (kernel over its own bound), with the loop vec_ns and x_vec. The label names the unit that
// binds each bound. Each is a median over the iterations, the ratios medians
// of each iteration's ratio: a burst of another process's work that slows
// one block of an iteration then moves neither the times nor the ratios.
void againstBound(benchmark::State& state, Work kernel, SimdPath path, KernelModel model, bool againstLoop) {
  againstLoop = againstLoop && haveVectorisedLoop();
  std::vector<double> kernelTimes;  // seconds per term, iteration by iteration
  std::vector<double> cycles;
  std::vector<double> ownBounds;
  std::vector<double> idealBounds;
  std::vector<double> ownCycles;
  std::vector<double> idealCycles;
  std::vector<std::vector<std::size_t>> bindingUnits(2);
  std::vector<double> loopTimes;
  while (state.KeepRunning()) {
    const double k = secondsOf([&] { return kernel(path); }) / blockTerms;
    const double cycle = secondsOfProbe(Probe::ClockChain) / probeBlockCount(Probe::ClockChain);
    std::vector<double> perOperation;
    for (const UnitWork& w : model.units) {
      perOperation.push_back(secondsOfProbe(w.probe) / probeBlockCount(w.probe) * doublesPerOperation(w.probe));
    }
    const Bound own = boundAt(model, perOperation, model.iterated);
    const Bound ideal = idealBound(model, perOperation);
    if (againstLoop) loopTimes.push_back(secondsOf([] { return vectorisedQuadBlock(SimdPath::Avx2); }) / blockTerms);
    kernelTimes.push_back(k);
    cycles.push_back(k / cycle);
    ownBounds.push_back(own.seconds);
    idealBounds.push_back(ideal.seconds);
    ownCycles.push_back(own.seconds / cycle);
    idealCycles.push_back(ideal.seconds / cycle);
    bindingUnits[0].push_back(own.unit);
    bindingUnits[1].push_back(ideal.unit);
    state.SetIterationTime(k * blockTerms);
  }
  if (kernelTimes.empty()) return;
  state.counters["ns"] = median(kernelTimes) * 1e9;
  state.counters["cyc"] = median(cycles);
  // Each iteration's kernel time over another figure of the same iteration.
  const auto ratios = [&kernelTimes](const std::vector<double>& other) {
    std::vector<double> r;
    for (std::size_t i = 0; i < kernelTimes.size(); ++i) r.push_back(kernelTimes[i] / other[i]);
    return median(r);
  };
  state.counters["bound_ns"] = median(ownBounds) * 1e9;
  state.counters["ideal_ns"] = median(idealBounds) * 1e9;
  state.counters["bound_cyc"] = median(ownCycles);
  state.counters["ideal_cyc"] = median(idealCycles);
  state.counters["x_bound"] = ratios(ownBounds);
  // The unit that bound most iterations, for each bound.
  const auto mostOften = [&model](const std::vector<std::size_t>& units) {
    std::vector<int> votes(model.units.size(), 0);
    for (const std::size_t u : units) ++votes[u];
    return probeName(model.units[static_cast<std::size_t>(std::max_element(votes.begin(), votes.end()) - votes.begin())].probe);
  };
  state.SetLabel(std::string(mostOften(bindingUnits[0])) + " / " + mostOften(bindingUnits[1]));
  if (againstLoop) {
    state.counters["vec_ns"] = median(loopTimes) * 1e9;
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
  state.counters["ns"] = median(times) * 1e9;
}

// The kernels that come in one form per path. `goal`: the largest ratio to
// the vectorised loop this kernel aims at on its widest path, on a CPU with
// AVX-512 (0 for none).
struct PathKernel {
  const char* name;
  Work block;
  KernelModel (*model)(SimdPath);
  bool againstLoop;
  double goal;
};

const PathKernel pathKernels[] = {
    {"quad/strict", strictBlock, strictModel, true, 0.65},
    {"quad/pair", pairBlock, pairModel, true, 0.50},
    {"quad/lanes", lanesBlock, laneModel, true, 0.50},
    {"sample_lcg", lcgBlock, lcgModel, true, 0.75},
    {"sample_serial", serialBlock, serialModel, false, 0.0},
};

// The straightforward loops, shown beside the kernels they correspond to.
struct PlainLoop {
  const char* name;
  const char* after;  // the kernel it is listed after
  Work block;
  KernelModel model;
  bool againstLoop;
  bool needsAvx2;
};

// The vectorised loop's own work: per vector a conversion of the indices
// and the difference on the add units, the two products, one root, and one
// accumulator addition after the other.
KernelModel vectorisedLoopModel() {
  const bool wide = vectorisedLoopIsZmm();
  return KernelModel{wide ? 8 : 4,
                     0.0,
                     false,
                     {rootUnit(wide ? Probe::SqrtZmm : Probe::SqrtYmm),
                      {wide ? Probe::FmaZmm : Probe::FmaYmm, termFma, 0.0},
                      {wide ? Probe::AddZmm : Probe::AddYmm, termAdd + 1.0, 0.0},
                      {Probe::AddChain, 1.0, 0.0}}};
}

std::vector<PlainLoop> plainLoops() {
  return {
      {"quad/plain_loop", "quad/strict", plainQuadBlock,
       KernelModel{1, 0.0, false, {{Probe::AddChain, 1.0, 0.0}, {Probe::SqrtScalar, 1.0, 0.0}}}, true, false},
      {"quad/vectorised_loop", "quad/lanes", vectorisedQuadBlock, vectorisedLoopModel(), false, true},
      {"sample_lcg/plain_loop", "sample_lcg", plainLcgBlock,
       KernelModel{1,
                   0.0,
                   false,
                   {{Probe::AddChain, 1.0, 0.0}, {Probe::StepChain, 1.0, 0.0}, {Probe::SqrtScalar, 1.0, 0.0}}},
       true, false},
  };
}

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
    atomicAdd(sum, chunkedStrictSum(size, omp_get_thread_num(), quadGridStep));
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
  state.counters["ns"] = median(times) * 1e9 / quadPoints;
  state.counters["vec_ns"] = median(loopTimes) * 1e9 / quadPoints;
  state.counters["x_vec"] = median(ratios);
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

// ---- registration ---------------------------------------------------------

// Every counter a benchmark here reports.
const std::vector<std::string> counterNames = {"ns",       "cyc",   "bound_ns", "bound_cyc", "ideal_ns", "ideal_cyc",
                                               "x_bound",  "vec_ns", "x_vec",   "one_ns",    "ratio"};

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
  const std::vector<PlainLoop> loops = plainLoops();
  for (const PathKernel& k : pathKernels) {
    for (const SimdPath path : availableSimdPaths()) {
      const std::string name = std::string(k.name) + "/" + simdPathName(path);
      addTimed(benchmark::RegisterBenchmark(name.c_str(), againstBound, k.block, path, k.model(path), k.againstLoop),
               kernelMinTime);
      kernelRowNames.push_back(name);
    }
    for (const PlainLoop& p : loops) {
      if (std::string(p.after) != k.name || (p.needsAvx2 && !haveVectorisedLoop())) continue;
      addTimed(benchmark::RegisterBenchmark(p.name, againstBound, p.block, SimdPath::Baseline, p.model, p.againstLoop),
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
  return found == run->second.counters.end() ? 0.0 : median(found->second);
}

std::string labelOf(const Measurements& measured, const std::string& name) {
  const auto run = measured.find(name);
  return run == measured.end() ? std::string() : run->second.label;
}

// The processor's model name and family from /proc/cpuinfo, and the vector
// instructions that matter here.
std::string cpuDescription() {
  const CpuInfo cpu = readCpuInfo();
  std::string description = cpu.modelName.empty() ? "unknown x86-64" : cpu.modelName;
  if (!cpu.family.empty()) description += " (family " + cpu.family + " model " + cpu.model + ")";
  description += simdPathAvailable(SimdPath::Avx2) ? ", AVX2+FMA" : ", SSE2 only";
  description += simdPathAvailable(SimdPath::Avx512) ? ", AVX-512" : ", no AVX-512";
  return description;
}

// The goals against the vectorised loop on one thread are set for CPUs with
// AVX-512 (F, DQ, VL: the Avx512 path); elsewhere the ratios are shown
// without a verdict.
bool oneThreadGoalsApply() { return simdPathAvailable(SimdPath::Avx512); }

// The goal of a one-thread row, 0 when it has none: only the widest path of
// a kernel is held to one.
double goalOf(const std::string& row) {
  for (const PathKernel& k : pathKernels) {
    if (row == std::string(k.name) + "/" + simdPathName(widestSimdPath())) return k.goal;
  }
  return 0.0;
}

// The two halves of a kernel row's label: the unit that binds its own mix
// and the one that binds the ideal split.
std::pair<std::string, std::string> bindingUnits(const std::string& label) {
  const std::size_t slash = label.find(" / ");
  if (slash == std::string::npos) return {label, label};
  return {label.substr(0, slash), label.substr(slash + 3)};
}

int widthOf(const std::string& text) { return static_cast<int>(text.size()); }

void printSummary(const Measurements& measured, const std::string& cpu, std::FILE* out) {
  if (measured.empty()) return;
  std::fprintf(out, "\nCPU: %s\n", cpu.c_str());

  // The clock: one cycle per dependent integer addition.
  const double cycleNs = counterOf(measured, "probe/clock_chain", "ns");
  const double imulNs = counterOf(measured, "probe/imul_chain", "ns");
  if (cycleNs > 0.0) {
    std::fprintf(out, "Clock: %.3f GHz from the integer add chain (one cycle per addition)", 1.0 / cycleNs);
    if (imulNs > 0.0) std::fprintf(out, "; the imul chain takes %.2f cycles per step (3 expected)", imulNs / cycleNs);
    std::fprintf(out, "\n");
  }

  bool header = false;
  for (const Probe probe : allProbes) {
    const double ns = counterOf(measured, std::string("probe/") + probeKey(probe), "ns");
    if (ns == 0.0) continue;
    if (!header) {
      std::fprintf(out, "\nProbes, one thread, ns per operation (per double for the vector instructions)%s:\n",
                   cycleNs > 0.0 ? " and cycles per instruction" : "");
      header = true;
    }
    std::fprintf(out, "  %-14s %8.3f", probeName(probe), ns);
    if (cycleNs > 0.0) std::fprintf(out, " %8.2f", ns * doublesPerOperation(probe) / cycleNs);
    std::fprintf(out, "\n");
  }

  // The one-thread table, its columns as wide as their longest entry.
  const bool goals = oneThreadGoalsApply();
  int nameWidth = widthOf("kernel");
  int ownWidth = widthOf("own bound");
  int idealWidth = widthOf("ideal split");
  for (const std::string& row : kernelRowNames) {
    if (counterOf(measured, row, "ns") == 0.0) continue;
    const auto [own, ideal] = bindingUnits(labelOf(measured, row));
    nameWidth = std::max(nameWidth, widthOf(row));
    ownWidth = std::max(ownWidth, widthOf(own));
    idealWidth = std::max(idealWidth, widthOf(ideal));
  }
  header = false;
  bool below = false;
  for (const std::string& row : kernelRowNames) {
    const double ns = counterOf(measured, row, "ns");
    if (ns == 0.0) continue;
    if (!header) {
      std::fprintf(out,
                   "\nOne thread, per term (per sample for sample_serial), ns and cycles; own bound: the slowest\n"
                   "unit for the kernel's own operations and split of its roots, ideal split: the same with the\n"
                   "roots shared out at best between the square-root unit and the multiply-add units, each\n"
                   "measured in the same iterations, with the unit that binds; vec: the vectorised loop, likewise:\n");
      std::fprintf(out, "  %-*s %8s %7s   %-*s %7s   %-*s %7s %8s  %8s  %s\n", nameWidth, "kernel", "ns", "cyc", ownWidth,
                   "own bound", "cyc", idealWidth, "ideal split", "cyc", "x bound", "x vec", "goal");
      header = true;
    }
    const auto [own, ideal] = bindingUnits(labelOf(measured, row));
    const double xBound = counterOf(measured, row, "x_bound");
    // The mark of a row well below its own bound stands right after the ratio.
    std::fprintf(out, "  %-*s %8.3f %7.3f   %-*s %7.3f   %-*s %7.3f %8.3f%c", nameWidth, row.c_str(), ns,
                 counterOf(measured, row, "cyc"), ownWidth, own.c_str(), counterOf(measured, row, "bound_cyc"),
                 idealWidth, ideal.c_str(), counterOf(measured, row, "ideal_cyc"), xBound, xBound < 0.95 ? '!' : ' ');
    const double xVec = counterOf(measured, row, "x_vec");
    if (xVec > 0.0) {
      std::fprintf(out, " %8.3f", xVec);
    } else {
      std::fprintf(out, " %8s", "");
    }
    const double goal = goalOf(row);
    if (goals && goal > 0.0 && xVec > 0.0) std::fprintf(out, "  <= %.2f %s", goal, xVec <= goal ? "met" : "missed");
    std::fprintf(out, "\n");
    below = below || xBound < 0.95;
  }
  if (header && !goals) {
    std::fprintf(out, "  (the goals against the vectorised loop are set for CPUs with AVX-512; this one has none)\n");
  }
  if (below) {
    std::fprintf(out, "  !: well below its own bound, so the kernel avoids that work and its model is out of date\n");
  }

  header = false;
  for (const WholeProgram& w : wholePrograms) {
    // ns per term of 10^9 terms: seconds per run.
    const double seconds = counterOf(measured, w.name, "ns");
    if (seconds == 0.0) continue;
    if (!header) {
      std::fprintf(out, "\nWhole programs, %s, warm (the team kept across iterations), wall time of one run\n"
                   "against the vectorised loop as a parallel for simd reduction with the same team, in the same\n"
                   "iterations:\n",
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
  printSummary(measured, cpu, summary);
  printConstructSummary(measured, summary);
  if (std::string error; !constructRowsOut.empty() && !writeConstructRows(measured, cpu, constructRowsOut, error)) {
    std::fprintf(stderr, "suite-bench: %s\n", error.c_str());
    return 1;
  }
  return finishStandardOutput();
}
