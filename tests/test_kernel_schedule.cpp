// The schedule table and how an entry is picked: CPUID's vendor, family and
// model as this machine's /proc/cpuinfo gives them, each known CPU's entry,
// the default for every other CPU, and the names the headers print.
#include <gtest/gtest.h>

#include <string>

#include "cpu_info.hpp"
#include "kernel_schedule.hpp"
#include "schedule_table.hpp"

namespace {

std::string entryNameFor(const char* vendor, int family, int model) {
  return scheduleTable[scheduleEntryFor(CpuIdentity{vendor, family, model})].name;
}

}  // namespace

// CPUID's displayed family and model (the extended fields added in, as for
// AMD's family 25 and 26 and Intel's models above 15) are the kernel's.
TEST(KernelSchedule, CpuIdentityIsTheFamilyAndModelTheKernelReports) {
  const CpuInfo info = readCpuInfo();
  if (info.family.empty() || info.model.empty()) GTEST_SKIP() << "no family and model in /proc/cpuinfo";
  const CpuIdentity cpu = cpuIdentity();
  EXPECT_EQ(std::to_string(cpu.family), info.family);
  EXPECT_EQ(std::to_string(cpu.model), info.model);
  EXPECT_TRUE(cpu.vendor == "AuthenticAMD" || cpu.vendor == "GenuineIntel" || !cpu.vendor.empty()) << cpu.vendor;
}

// Each known CPU its own entry, by vendor, family and model together; any
// other CPU (Zen 4, another Intel model, a vendor whose family and model
// numbers collide with a known one) the default.
TEST(KernelSchedule, EachKnownCpuTakesItsEntryAndEveryOtherTheDefault) {
  const struct {
    const char* vendor;
    int family;
    int model;
    const char* entry;
  } cases[] = {
      {"AuthenticAMD", 25, 1, "zen3"},
      {"AuthenticAMD", 26, 2, "zen5"},
      {"GenuineIntel", 6, 143, "sapphire-rapids"},
      {"GenuineIntel", 6, 207, "sapphire-rapids"},
      {"AuthenticAMD", 25, 17, "default"},  // Zen 4: AVX-512, not measured
      {"AuthenticAMD", 25, 0, "default"},
      {"AuthenticAMD", 26, 1, "default"},
      {"GenuineIntel", 6, 85, "default"},
      {"GenuineIntel", 25, 1, "default"},
      {"HygonGenuine", 24, 1, "default"},
      {"", 0, 0, "default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entryNameFor(c.vendor, c.family, c.model), c.entry) << c.vendor << " family " << c.family << " model " << c.model;
  }
  EXPECT_STREQ(scheduleInUse().name, scheduleTable[scheduleEntryFor(cpuIdentity())].name);
}

// The default is safe on every CPU: the instruction's roots in every kernel
// and on every path, since no estimate instruction was compared for it.
TEST(KernelSchedule, TheDefaultTakesTheInstructionEverywhere) {
  const ScheduleEntry& d = scheduleTable[0];
  EXPECT_STREQ(d.name, "default");
  for (const PathSchedules* k : {&d.strict, &d.pair, &d.lanes, &d.lcg}) {
    for (const SimdPath path : {SimdPath::Avx2, SimdPath::Avx512}) {
      EXPECT_EQ(onPath(*k, path).root, SqrtMethod::Instruction) << simdPathName(path);
      EXPECT_FALSE(iteratesRoots(onPath(*k, path))) << simdPathName(path);
    }
  }
}

// What the headers print: the entry and whether and when it was measured.
TEST(KernelSchedule, DescriptionsNameTheEntryAndItsMeasurement) {
  EXPECT_EQ(scheduleDescription(scheduleTable[scheduleEntryFor(CpuIdentity{"AuthenticAMD", 26, 2})]),
            "zen5 (measured 2026-12-31)");
  EXPECT_EQ(scheduleDescription(scheduleTable[scheduleEntryFor(CpuIdentity{"AuthenticAMD", 25, 1})]),
            "zen3 (measured 2026-12-31)");
  EXPECT_EQ(scheduleDescription(scheduleTable[0]), "default (not measured on this CPU)");
  EXPECT_EQ(scheduleDescription(scheduleTable[scheduleEntryFor(CpuIdentity{"GenuineIntel", 6, 143})]),
            "sapphire-rapids (not measured; the default's schedules)");
}

// Forcing a root keeps the entry's steps and order.
TEST(KernelSchedule, AForcedRootKeepsTheStepsAndTheOrder) {
  const KernelSchedule s{SqrtMethod::Mixed, RootSplit{10, 2}, IssueOrder::Interleaved};
  EXPECT_EQ(withMethod(s, SqrtMethod::Best), s);
  const KernelSchedule forced = withMethod(s, SqrtMethod::Instruction);
  EXPECT_EQ(forced.root, SqrtMethod::Instruction);
  EXPECT_EQ(forced.split, (RootSplit{10, 2}));
  EXPECT_EQ(forced.order, IssueOrder::Interleaved);
  EXPECT_FALSE(iteratesRoots(forced));
  EXPECT_FALSE(iteratesRoots(KernelSchedule{SqrtMethod::Mixed, RootSplit{4, 0}, IssueOrder::StepAhead}));
  EXPECT_TRUE(iteratesRoots(KernelSchedule{SqrtMethod::Iterated, RootSplit{2, 0}, IssueOrder::StepAhead}));
}
