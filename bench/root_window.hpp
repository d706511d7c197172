#pragma once

#include <cstdio>
#include <vector>

#include "reporting.hpp"
#include "rows.hpp"

// The out-of-order window for square roots: rows probe/root_window/<width>/N
// time loop steps of sixteen independent vsqrtpd followed by N vector-writing
// instructions (independent integer additions, as the sums' work between two
// steps' roots), against the bound of the same step with nothing to wait
// for: the larger of the roots alone and the N instructions alone, each
// timed in the same iterations. While the CPU can hold N such instructions
// between one step's last root and the next step's first, the next step's
// roots are issued before the square-root unit runs dry and the step takes
// its bound; beyond that the unit idles until the roots retire. The summary
// gives each row's cycles per step and ratio to the bound, and the window:
// the largest N up to which every row stays within 10% of its bound.
// Counters: cyc (per step), bound_cyc, x_bound.

// The rows, one per width this CPU has and gap.
std::vector<Row> rootWindowRows();

// The rows' summary, after the benchmark table.
void printRootWindowSummary(const Measurements& measured, std::FILE* out);
