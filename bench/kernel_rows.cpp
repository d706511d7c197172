#include "kernel_rows.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernel_models.hpp"
#include "lcg.hpp"
#include "median.hpp"
#include "probes.hpp"
#include "quad_kernels.hpp"
#include "rows.hpp"
#include "sample_kernels.hpp"
#include "simd_path.hpp"
#include "vectorised_loop.hpp"

namespace {

constexpr int blockTerms = 1 << 20;    // terms per kernel block
constexpr double kernelMinTime = 0.3;  // seconds of kernel time per row
constexpr double probeMinTime = 0.1;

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

// One block of terms on a path.
using Work = double (*)(SimdPath);

double secondsOfProbe(Probe probe) {
  return secondsOf([probe] { return runProbe(probe); });
}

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

std::vector<PlainLoop> plainLoops() {
  return {
      {"quad/plain_loop", "quad/strict", plainQuadBlock, plainQuadLoopModel(), true, false},
      {"quad/vectorised_loop", "quad/lanes", vectorisedQuadBlock, vectorisedLoopModel(), false, true},
      {"sample_lcg/plain_loop", "sample_lcg", plainLcgBlock, plainLcgLoopModel(), true, false},
  };
}

}  // namespace

std::vector<Row> probeRows() {
  std::vector<Row> rows;
  for (const Probe probe : allProbes) {
    if (!probeAvailable(probe)) continue;
    rows.push_back({std::string("probe/") + probeKey(probe),
                    [probe](benchmark::State& state) { probeAlone(state, probe); }, probeMinTime, {}});
  }
  return rows;
}

std::vector<Row> kernelRows() {
  std::vector<Row> rows;
  const std::vector<PlainLoop> loops = plainLoops();
  for (const PathKernel& k : pathKernels) {
    for (const SimdPath path : availableSimdPaths()) {
      rows.push_back({std::string(k.name) + "/" + simdPathName(path),
                      [block = k.block, path, model = k.model(path), againstLoop = k.againstLoop](benchmark::State& state) {
                        againstBound(state, block, path, model, againstLoop);
                      },
                      kernelMinTime,
                      {}});
    }
    for (const PlainLoop& p : loops) {
      if (std::string(p.after) != k.name || (p.needsAvx2 && !haveVectorisedLoop())) continue;
      rows.push_back({p.name,
                      [p](benchmark::State& state) { againstBound(state, p.block, SimdPath::Baseline, p.model, p.againstLoop); },
                      kernelMinTime,
                      {}});
    }
  }
  return rows;
}

double kernelRowGoal(const std::string& row) {
  for (const PathKernel& k : pathKernels) {
    if (row == std::string(k.name) + "/" + simdPathName(widestSimdPath())) return k.goal;
  }
  return 0.0;
}
