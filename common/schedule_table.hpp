#pragma once

#include "kernel_schedule.hpp"

// The kernels' schedules per kind of CPU (kernel_schedule.hpp says what each
// field means). Each entry holds what was measured on its own CPU; a
// measurement on another CPU adds an entry beside it and changes no other.
// `./suite tune` measures the CPU at hand and prints an entry to paste here.
//
// An entry may take an iterated root on a path only where the exhaustive
// comparison with vsqrtpd (every grid and every sample argument, under both
// MXCSR settings: IteratedSqrtPath.* in ./suite test) has passed on that CPU
// model, since the estimate instructions differ between vendors and models;
// the entry records where and when. The static_asserts below hold every
// entry to that.

namespace schedule_table {

inline constexpr KernelSchedule instruction2{SqrtMethod::Instruction, RootSplit{2, 0}, IssueOrder::StepAhead};
inline constexpr PathSchedules quadInstruction{instruction2, instruction2};
// sample-lcg's step of five vectors of drawn values (ten groups).
inline constexpr KernelSchedule lcgInstruction10{SqrtMethod::Instruction, RootSplit{10, 0}, IssueOrder::StepAhead};
inline constexpr PathSchedules lcgInstruction{lcgInstruction10, lcgInstruction10};

constexpr KernelSchedule mixed(int groups, int iterated, IssueOrder order = IssueOrder::StepAhead) {
  return KernelSchedule{SqrtMethod::Mixed, RootSplit{groups, iterated}, order};
}

}  // namespace schedule_table

inline constexpr ScheduleEntry scheduleTable[] = {
    // Any CPU without an entry of its own: the instruction's roots, which
    // need no comparison, in the kernels' plainest steps (two groups per
    // step in the quadratures; sample-lcg's five vectors), which ran on
    // every CPU measured so far (Zen 3, Zen 5) no slower than the compiler's
    // loop of the same roots.
    {"default", "any CPU without an entry of its own", "", "none: the instruction root where nothing else was measured",
     "", "", 0, 0, schedule_table::quadInstruction, schedule_table::quadInstruction, schedule_table::quadInstruction,
     schedule_table::lcgInstruction},

    // AMD EPYC Zen 3 (family 25 model 1, AVX2 without AVX-512, 15 cores,
    // 3.24 GHz). One thread pinned with taskset -c 1, in one run, 11
    // interleaved rounds, x the vectorised loop as a program (before this
    // entry / with it): quad-blocks and quad-chunked 0.865 / 0.832 (strict
    // {4, 1}), quad-blocks-fast 0.727 / 0.724 ({3, 1}), quad-lanes 0.759 /
    // 0.678 ({8, 3}). sample-lcg: 2.58 cycles per term with ten groups per
    // step, two iterated, all eight vsqrtpd of a step within 50 instructions
    // and 163 vector-writing instructions before the next step's first,
    // which the CPU does not overlap beyond 128-144 (the window); the same
    // instructions with each group's next root beside the step before's lane
    // increment 2.11 (18% faster), against 2.28 with the instruction alone.
    // No AVX-512: its Avx512 schedules are never taken.
    {"zen3",
     "AMD EPYC Zen 3 (family 25 model 1)",
     "2026-12-31",
     "taskset -c 1 build/release/bin/suite-bench and the programs against quad-vectorised-loop, one thread, "
     "11 interleaved rounds",
     "2026-12-31, IteratedSqrtPath.EqualsTheInstructionOnEvery{Grid,Sample}Argument/avx2 in ./suite test on a "
     "fresh clone",
     "",
     128,
     0,
     {schedule_table::mixed(4, 1), schedule_table::instruction2},
     {schedule_table::mixed(3, 1), schedule_table::instruction2},
     {schedule_table::mixed(8, 3), schedule_table::instruction2},
     {schedule_table::mixed(10, 2, IssueOrder::Interleaved), schedule_table::lcgInstruction10}},

    // AMD EPYC Zen 5 (family 26 model 2, AVX2+FMA, AVX-512; vsqrtpd 7.4
    // cycles per instruction at every width, two multiply-add pipes). One
    // thread, cycles per term from the integer add chain, taskset -c 14
    // build/release/bin/suite-tune twice (19:29 and 19:35 UTC, 101 and 301
    // interleaved rounds of 2^20 terms, load average 24 to 46), the chosen
    // schedule against the one before it (the figures kept in the kernels'
    // sources until then), both runs:
    //   strict Avx2    {8, 3} 1.709 / 1.711   against {8, 2} 1.755 / 1.754
    //   strict Avx512  {12, 5} 0.767 / 0.763   against {6, 2} 0.815 / 0.812
    //   pairs Avx2     {8, 3} 1.431 / 1.431   against {3, 1} 1.472 / 1.472
    //   pairs Avx512   {5, 2} 0.710 / 0.710   against {6, 2} 0.753 / 0.751
    //   lanes Avx2     {8, 3} 1.411 / 1.410   against {8, 2} 1.419 / 1.529
    //   lanes Avx512   {6, 3} 0.651 / 0.651   against {5, 2} 0.677 / 0.676
    //   sample-lcg Avx2    {10, 2} 1.713 / 1.712, interleaved 1.729 / 1.728
    //   sample-lcg Avx512  {10, 4} interleaved 0.804 / 0.806 against
    //                      step ahead 0.820 / 0.818
    // The compiler's vectorised loop in zmm takes about 1.0 cycle per term.
    // The window (probe/root_window, 19:37 UTC, load 27 to 39): steps of 16
    // roots stay at their bound up to 320 instructions between them at both
    // widths and stall from 384, far beyond the largest gap in these kernels
    // (156, sample-lcg's Avx2 step ahead), so the order is chosen by
    // measurement alone. Roots compared on this CPU model:
    {"zen5",
     "AMD EPYC Zen 5 (family 26 model 2)",
     "2026-12-31",
     "taskset -c 14 build/release/bin/suite-tune (./suite tune), one thread, 101 and 301 interleaved rounds",
     "2026-12-31 19:14 UTC, IteratedSqrtPath.EqualsTheInstructionOnEvery{Grid,Sample}Argument/avx2 "
     "(build/release/bin/iterated_sqrt_test, two cores)",
     "2026-12-31 19:14 UTC, IteratedSqrtPath.EqualsTheInstructionOnEvery{Grid,Sample}Argument/avx512 "
     "(build/release/bin/iterated_sqrt_test, two cores)",
     320,
     320,
     {schedule_table::mixed(8, 3), schedule_table::mixed(12, 5)},
     {schedule_table::mixed(8, 3), schedule_table::mixed(5, 2)},
     {schedule_table::mixed(8, 3), schedule_table::mixed(6, 3)},
     {schedule_table::mixed(10, 2), schedule_table::mixed(10, 4, IssueOrder::Interleaved)}},

    // Intel Sapphire Rapids class (Sapphire Rapids, family 6 model 143;
    // Emerald Rapids, model 207): not measured. The default's schedules until
    // a machine of this class measures its own; its estimate instructions
    // have not been compared, so the instruction's roots.
    {"sapphire-rapids", "Intel Sapphire Rapids class (family 6 model 143 or 207)", "",
     "none: the default's schedules until a machine of this class measures it", "", "", 0, 0,
     schedule_table::quadInstruction, schedule_table::quadInstruction, schedule_table::quadInstruction,
     schedule_table::lcgInstruction},
};

inline constexpr int scheduleEntryCount = static_cast<int>(sizeof scheduleTable / sizeof scheduleTable[0]);

inline constexpr CpuKey scheduleKeys[] = {
    {"AuthenticAMD", 25, 1, 1},
    {"AuthenticAMD", 26, 2, 2},
    {"GenuineIntel", 6, 143, 3},
    {"GenuineIntel", 6, 207, 3},
};

namespace schedule_table {

// An iterated root only where the comparison passed on that CPU and path.
constexpr bool rootsCompared(const ScheduleEntry& e) {
  const auto compared = [](const char* where) { return where[0] != '\0'; };
  for (const PathSchedules* k : {&e.strict, &e.pair, &e.lanes, &e.lcg}) {
    if (iteratesRoots(k->avx2) && !compared(e.rootComparedAvx2)) return false;
    if (iteratesRoots(k->avx512) && !compared(e.rootComparedAvx512)) return false;
  }
  return true;
}

constexpr bool wellFormed(const KernelSchedule& s) {
  return s.root != SqrtMethod::Best && s.split.groups >= 1 && s.split.iterated >= 0 &&
         s.split.iterated <= s.split.groups;
}

constexpr bool everyEntryValid() {
  for (const ScheduleEntry& e : scheduleTable) {
    if (!rootsCompared(e)) return false;
    for (const PathSchedules* k : {&e.strict, &e.pair, &e.lanes, &e.lcg})
      if (!wellFormed(k->avx2) || !wellFormed(k->avx512)) return false;
    // sample-lcg's groups are halves of vectors.
    if (e.lcg.avx2.split.groups % 2 != 0 || e.lcg.avx512.split.groups % 2 != 0) return false;
  }
  for (const CpuKey& key : scheduleKeys)
    if (key.entry < 1 || key.entry >= scheduleEntryCount) return false;
  return true;
}

}  // namespace schedule_table

static_assert(scheduleTable[0].rootComparedAvx2[0] == '\0' && scheduleTable[0].rootComparedAvx512[0] == '\0',
              "the default entry is for CPUs where no root was compared");
static_assert(schedule_table::everyEntryValid(),
              "an entry takes an iterated root where no comparison passed, or a malformed step");
