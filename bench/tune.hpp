#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel_schedule.hpp"

// suite-tune (`./suite tune`): the schedules of the kernels searched on the
// CPU at hand. Every candidate is timed in one process, interleaved with the
// others and with the schedule in use, in cycles of the bench's clock (the
// dependent integer add chain), and checked bit for bit against the
// Baseline path before it may win; the winners are printed as an entry of
// common/schedule_table.hpp to paste. An iterated root is proposed only
// after the exhaustive comparison with vsqrtpd has passed here.

enum class TunedKernel { Strict, Pair, Lanes, Lcg };

// One schedule of one kernel on one path, as a function the tuner calls:
// the quadratures over iterations first .. first + count - 1 (the strict sum
// from `start`), sample-lcg over `count` values from `state` onto `sum`.
struct Candidate {
  KernelSchedule schedule;
  double (*quad)(double start, int first, int count);
  double (*lcg)(double sum, std::uint32_t& state, int count);
};

// The candidates of `kernel` on `path` (Avx2 or Avx512); the first
// `quickCount(kernel, path)` are the quick search's.
std::vector<Candidate> candidatesOf(TunedKernel kernel, SimdPath path);
int quickCount(TunedKernel kernel, SimdPath path);

// The exhaustive comparison of a path's iterated roots with vsqrtpd: every
// grid argument (the form without the guard for 0) and every sample
// argument (the form with it), under the default MXCSR and with
// flush-to-zero and denormals-are-zero, on all the process's cores.
struct RootComparison {
  long long gridMismatches = 0;
  long long sampleMismatches = 0;
  double seconds = 0.0;
  bool passed() const { return gridMismatches == 0 && sampleMismatches == 0; }
};
RootComparison compareIteratedRoots(SimdPath path);

// "schedule_table::mixed(8, 2)", "schedule_table::instruction2", ... as the
// table writes it, for the entry to paste; and a short form for the tables.
std::string scheduleCode(KernelSchedule s);
std::string scheduleText(KernelSchedule s);
