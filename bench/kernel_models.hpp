#pragma once

#include <cstddef>
#include <vector>

#include "probes.hpp"
#include "simd_path.hpp"

// What bounds each kernel: its operations per unit, counted from the
// kernels' code, and the bound they give with the units' times from the
// probes.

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

// The models of the kernels that come in one form per path.
KernelModel strictModel(SimdPath path);
KernelModel pairModel(SimdPath path);
KernelModel laneModel(SimdPath path);
KernelModel lcgModel(SimdPath path);
KernelModel serialModel(SimdPath path);

// The models of the loops as one would first write them, and of the
// compiler's vectorised loop.
KernelModel plainQuadLoopModel();
KernelModel plainLcgLoopModel();
KernelModel vectorisedLoopModel();

// Doubles per operation of a probe, to turn its time per double into time
// per instruction.
double doublesPerOperation(Probe probe);

// A bound per term and the unit that sets it.
struct Bound {
  double seconds = 0.0;
  std::size_t unit = 0;  // index into the model's units
};

// The bound of `model` with `share` of its groups' roots iterated, from the
// time per operation of each of its units.
Bound boundAt(const KernelModel& model, const std::vector<double>& secondsPerOperation, double share);

// The smallest bound over every share of iterated roots, in steps of 1/1000
// (the bound is the largest of straight lines in the share, so the steps
// find the minimum to a thousandth). A model that cannot split keeps its own.
Bound idealBound(const KernelModel& model, const std::vector<double>& secondsPerOperation);
