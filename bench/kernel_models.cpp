#include "kernel_models.hpp"

#include "kernel_schedule.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "vectorised_loop.hpp"

namespace {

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
// kernel's own operations per group besides the term and the root, under
// the schedule this CPU's kernels take.
KernelModel vectorModel(SimdPath path, KernelSchedule schedule, double fma, double add, double chain) {
  const SqrtMethod method = schedule.root;
  const RootSplit split = schedule.split;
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

}  // namespace

KernelModel strictModel(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return baselineModel(2.0);
    case SimdPath::Avx2:
    case SimdPath::Avx512:
      return vectorModel(path, onPath(scheduleInUse().strict, path), 1.0, 5.0, 0.0);
  }
  return {};
}

KernelModel pairModel(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return baselineModel(0.5);  // A and B: one addition per group of four, two xmm vectors
    case SimdPath::Avx2:
      return vectorModel(path, onPath(scheduleInUse().pair, path), 0.0, 2.0, 1.0);
    case SimdPath::Avx512:
      return vectorModel(path, onPath(scheduleInUse().pair, path), 0.0, 3.0, 2.0);
  }
  return {};
}

KernelModel laneModel(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return baselineModel(0.5);  // each of the two lane vectors: one addition per group of four
    case SimdPath::Avx2:
      return vectorModel(path, onPath(scheduleInUse().lanes, path), 0.0, 1.0, 1.0);
    case SimdPath::Avx512:
      return vectorModel(path, onPath(scheduleInUse().lanes, path), 0.0, 2.0, 2.0);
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
    case SimdPath::Avx512:
      return vectorModel(path, onPath(scheduleInUse().lcg, path), 2.0, 2.0, 0.0);
  }
  return {};
}

// sample-serial: one call of rand() per term; the term's own arithmetic
// overlaps with the next call.
KernelModel serialModel(SimdPath /*path*/) { return KernelModel{1, 0.0, false, {{Probe::RandCall, 1.0, 0.0}}}; }

// The quadrature as one would first write it: one addition after the other,
// one scalar root per term.
KernelModel plainQuadLoopModel() {
  return KernelModel{1, 0.0, false, {{Probe::AddChain, 1.0, 0.0}, {Probe::SqrtScalar, 1.0, 0.0}}};
}

// sample-lcg's loop, one value at a time: the sum's chain, the generator's
// chain and one scalar root per value.
KernelModel plainLcgLoopModel() {
  return KernelModel{1,
                     0.0,
                     false,
                     {{Probe::AddChain, 1.0, 0.0}, {Probe::StepChain, 1.0, 0.0}, {Probe::SqrtScalar, 1.0, 0.0}}};
}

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

Bound boundAt(const KernelModel& model, const std::vector<double>& secondsPerOperation, double share) {
  Bound bound;
  for (std::size_t u = 0; u < model.units.size(); ++u) {
    const UnitWork& w = model.units[u];
    const double t = (w.perGroup + share * w.perIterated) * secondsPerOperation[u] / model.width;
    if (t > bound.seconds) bound = Bound{t, u};
  }
  return bound;
}

Bound idealBound(const KernelModel& model, const std::vector<double>& secondsPerOperation) {
  if (!model.splittable) return boundAt(model, secondsPerOperation, model.iterated);
  Bound best = boundAt(model, secondsPerOperation, 0.0);
  for (int k = 1; k <= 1000; ++k) {
    const Bound b = boundAt(model, secondsPerOperation, k / 1000.0);
    if (b.seconds < best.seconds) best = b;
  }
  return best;
}
