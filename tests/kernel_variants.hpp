#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "kernel_schedule.hpp"
#include "schedule_table.hpp"
#include "simd_path.hpp"

// Reports the vector paths of `available`'s complement as skipped, for a
// test that goes over the paths this CPU has (`available`, the CPU's by
// default): what it proves holds only for those, and a run must show it.
// The test goes on with the paths there are, and a failure on one of them
// still fails it; without a failure it ends as skipped, with the reason.
inline void reportPathsThisCpuLacks(std::span<const SimdPath> available = availableSimdPaths()) {
  std::string lacking;
  for (const SimdPath path : {SimdPath::Baseline, SimdPath::Avx2, SimdPath::Avx512}) {
    if (std::find(available.begin(), available.end(), path) != available.end()) continue;
    lacking += std::string(lacking.empty() ? "" : " or ") + simdPathName(path);
  }
  if (!lacking.empty()) GTEST_SKIP() << "this CPU has no " << lacking << " path: its cases did not run";
}

// Every way this CPU can run a kernel: each available path, and on the paths
// with fused multiply-add every entry of the schedule table with its own
// roots (entries whose schedules on that path repeat an earlier entry's are
// the same instantiations and are listed once), and this CPU's entry with
// each root forced (the instruction, the iterated root and both side by
// side), whichever the table would choose here. Baseline first: it is the
// reference.
struct KernelVariant {
  SimdPath path;
  SqrtMethod method;
  int entry = scheduleInUseIndex();
  KernelChoice choice() const { return KernelChoice{path, entry, method}; }
};

// Whether entries a and b give every kernel the same schedule on `path`.
inline bool sameSchedulesOn(SimdPath path, const ScheduleEntry& a, const ScheduleEntry& b) {
  return onPath(a.strict, path) == onPath(b.strict, path) && onPath(a.pair, path) == onPath(b.pair, path) &&
         onPath(a.lanes, path) == onPath(b.lanes, path) && onPath(a.lcg, path) == onPath(b.lcg, path);
}

// The vector paths' entries with their own roots, each distinct schedule set
// once per path.
inline std::vector<KernelVariant> entryVariants() {
  std::vector<KernelVariant> variants;
  for (const SimdPath path : availableSimdPaths()) {
    if (path == SimdPath::Baseline) continue;
    for (int e = 0; e < scheduleEntryCount; ++e) {
      bool repeated = false;
      for (int earlier = 0; earlier < e; ++earlier)
        repeated = repeated || sameSchedulesOn(path, scheduleTable[earlier], scheduleTable[e]);
      if (!repeated) variants.push_back({path, SqrtMethod::Best, e});
    }
  }
  return variants;
}

// This CPU's entry with each root forced, on every vector path.
inline std::vector<KernelVariant> forcedRootVariants() {
  std::vector<KernelVariant> variants;
  for (const SimdPath path : availableSimdPaths()) {
    if (path == SimdPath::Baseline) continue;
    for (const SqrtMethod method : {SqrtMethod::Instruction, SqrtMethod::Iterated, SqrtMethod::Mixed})
      variants.push_back({path, method});
  }
  return variants;
}

inline std::vector<KernelVariant> kernelVariants() {
  std::vector<KernelVariant> variants{{SimdPath::Baseline, SqrtMethod::Best}};
  for (const KernelVariant v : entryVariants()) variants.push_back(v);
  for (const KernelVariant v : forcedRootVariants()) variants.push_back(v);
  return variants;
}

inline std::string variantName(KernelVariant v) {
  const char* method = "best";
  switch (v.method) {
    case SqrtMethod::Best:
      break;
    case SqrtMethod::Instruction:
      method = "instruction";
      break;
    case SqrtMethod::Iterated:
      method = "iterated";
      break;
    case SqrtMethod::Mixed:
      method = "mixed";
      break;
  }
  if (v.path == SimdPath::Baseline) return simdPathName(v.path);
  return std::string(simdPathName(v.path)) + "/" + scheduleTable[v.entry].name + "/" + method;
}
