#pragma once

#include <string>
#include <vector>

#include "rows.hpp"

// The one-thread rows: each probe alone (probe/<probe>), and every kernel on
// every vector path this CPU has (quad/strict/avx2, ...) beside the loops as
// one would first write them, against the bounds of its operations
// (kernel_models.hpp) and the vectorised loop.
//
// Every kernel runs on one thread over a block of terms and is reported per
// term, in nanoseconds and in cycles (from the integer add chain, whose
// additions take one cycle each). In every iteration the kernel runs first,
// then the clock and each probe of the units its work uses (probes.hpp),
// then the reference loop, so that all of them see the same state of a
// shared machine.

// A row per probe this CPU can run, in the order of allProbes.
std::vector<Row> probeRows();

// The kernel rows: each kernel's paths followed by the plain loops listed
// after it, the order of the summary's one-thread table too.
std::vector<Row> kernelRows();

// The goal of a one-thread row: the largest ratio to the vectorised loop it
// aims at on a CPU with AVX-512; 0 when it has none (only the widest path of
// a kernel is held to one).
double kernelRowGoal(const std::string& row);
