#pragma once

#include <span>
#include <string>

#include "simd_path.hpp"

// The shape of each vector kernel's loop, one set per kind of CPU: which
// square root its groups take, how many groups a loop step holds and how
// many of them are iterated, and in which order a step's roots are issued
// beside the sums of the step before. Every shape gives the same bits (the
// roots are the same doubles, the sums are written out in their
// arrangements' order); they differ only in speed, and the fastest differs
// between CPUs. The entries, each with the CPU, date and command that
// measured it, are in schedule_table.hpp; the kernels are instantiated for
// every entry, and the one for this CPU is picked once, by CPUID.

// How a loop step issues its roots. A step's terms are always formed one
// step before the sums take them, so that roots and sums overlap.
enum class IssueOrder {
  // The next step's roots all together, then the sums take the step before's
  // terms: the roots of a step lie close to each other, and all the sums'
  // work lies between the last root of one step and the first of the next.
  StepAhead,
  // Group by group: the next step's root of group j, then the sums take
  // group j of the step before, so that about one group's work lies between
  // consecutive roots. For a CPU whose out-of-order window cannot hold the
  // sums' work of a whole step between two roots.
  Interleaved
};

// One kernel's loop on one vector path. Values per step: split.groups times
// the path's group (four doubles on Avx2, eight on Avx512; sample-lcg's
// groups are half vectors of drawn values, so its steps hold an even number
// of groups).
struct KernelSchedule {
  SqrtMethod root;  // Instruction, Iterated or Mixed (never Best)
  RootSplit split;  // groups per step; under Mixed, how many of them iterated
  IssueOrder order;
  // Structural equality, so that a schedule can be a template argument and
  // the tests can find the distinct ones.
  friend constexpr bool operator==(const KernelSchedule&, const KernelSchedule&) = default;
};

// The schedule with its root replaced by `method` (Best keeps it): the
// tests and benchmarks force each root on an entry's steps.
constexpr KernelSchedule withMethod(KernelSchedule schedule, SqrtMethod method) {
  if (method != SqrtMethod::Best) schedule.root = method;
  return schedule;
}

// Whether the schedule takes any iterated root.
constexpr bool iteratesRoots(KernelSchedule s) {
  return s.root == SqrtMethod::Iterated || (s.root == SqrtMethod::Mixed && s.split.iterated > 0);
}

struct PathSchedules {
  KernelSchedule avx2;
  KernelSchedule avx512;
};

// A kernel's schedule on a vector path (Baseline has none: it returns avx2's,
// which Baseline ignores).
constexpr KernelSchedule onPath(const PathSchedules& schedules, SimdPath path) {
  return path == SimdPath::Avx512 ? schedules.avx512 : schedules.avx2;
}

// One CPU's entry: its kernels' schedules and where they come from. Never
// overwritten by a figure from another CPU: another CPU gets an entry of its
// own.
struct ScheduleEntry {
  const char* name;      // "zen5"; printed as "schedule: zen5 (measured 2026-12-31)"
  const char* cpu;       // the CPU that measured it
  const char* measured;  // the date, "" for an entry no machine of its kind has measured
  const char* command;   // how its figures were measured
  // Where and when the exhaustive comparison of the iterated root with
  // vsqrtpd passed on this CPU model, per path ("" where it has not: that
  // path then takes the instruction in every kernel).
  const char* rootComparedAvx2;
  const char* rootComparedAvx512;
  // Vector-writing instructions the CPU lets lie between two consecutive
  // square roots of its ymm (Avx2) and zmm (Avx512) kernels and still
  // overlaps them (the bench's probe/root_window rows); 0 where not
  // measured. Each kernel's order keeps its steps within them.
  int windowAvx2;
  int windowAvx512;
  PathSchedules strict;  // quad-blocks, quad-chunked
  PathSchedules pair;    // quad-blocks-fast
  PathSchedules lanes;   // quad-lanes
  PathSchedules lcg;     // sample-lcg
};

// Where an entry applies: CPUID's vendor string, family and model (the
// displayed ones, with the extended fields added in).
struct CpuKey {
  const char* vendor;  // "AuthenticAMD", "GenuineIntel"
  int family;
  int model;
  int entry;  // index into the table
};

// How a caller asks for a kernel: a vector path, an entry of the table (its
// index), and a root to force on that entry's steps (Best: the entry's own).
// The tests and the benchmark take every entry on every path this CPU has.
struct KernelChoice {
  SimdPath path;
  int entry;
  SqrtMethod method = SqrtMethod::Best;
};

// This CPU as CPUID gives it; read once, no file.
struct CpuIdentity {
  std::string vendor;
  int family = 0;
  int model = 0;
};
CpuIdentity cpuIdentity();

// Every entry, the default (index 0) first.
std::span<const ScheduleEntry> scheduleEntries();

// The entry for a CPU: the one its vendor, family and model are keyed to,
// or the default.
int scheduleEntryFor(const CpuIdentity& cpu);

// The entry this CPU's kernels take; decided once.
int scheduleInUseIndex();
const ScheduleEntry& scheduleInUse();

// "zen5 (measured 2026-12-31)", or "default (not measured on this CPU)".
std::string scheduleDescription(const ScheduleEntry& entry);
