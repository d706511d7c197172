#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "reporting.hpp"

// The summary after the benchmark table: the CPU, the clock, the probes,
// the one-thread table of the kernel rows with their bounds, ratios and
// goals, the whole programs and the shared generator step, from the medians
// of what ran (the construct rows follow, constructs.hpp).

// The processor's model name and family from /proc/cpuinfo, and the vector
// instructions that matter here.
std::string cpuDescription();

// Prints the summary of the rows in `measured` to `out`; `kernelRows` are
// the one-thread rows in the order of their table. Nothing when none ran.
void printSummary(const Measurements& measured, const std::vector<std::string>& kernelRows, const std::string& cpu,
                  std::FILE* out);
