/*
 * Maps the CPUID vendor, family and model to an index into scheduleTable by searching scheduleKeys
 * in order. The index is computed on first use and then kept; a CPU without a key gets entry 0.
 */
#include "kernel_schedule.hpp"

#include <cpuid.h>

#include <cstring>

#include "schedule_table.hpp"

CpuIdentity cpuIdentity() {
  CpuIdentity cpu;
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  // On failure the vendor stays empty, which matches no key.
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return cpu;
  char vendor[13] = {};
  // CPUID leaf 0 spells the vendor in the order EBX, EDX, ECX; the thirteenth byte stays zero to
  // end the string.
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  cpu.vendor = vendor;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return cpu;
  // The displayed family and model: the extended family is added when the
  // base family is 15, the extended model prefixed when it is 6 or 15.
  const int baseFamily = static_cast<int>((eax >> 8) & 0xf);
  const int baseModel = static_cast<int>((eax >> 4) & 0xf);
  const int extendedFamily = static_cast<int>((eax >> 20) & 0xff);
  const int extendedModel = static_cast<int>((eax >> 16) & 0xf);
  cpu.family = baseFamily == 15 ? baseFamily + extendedFamily : baseFamily;
  // Extended model 8 and base model 15 give 8 * 16 + 15 = 143.
  cpu.model = baseFamily == 6 || baseFamily == 15 ? (extendedModel << 4) + baseModel : baseModel;
  return cpu;
}

std::span<const ScheduleEntry> scheduleEntries() { return {scheduleTable, static_cast<std::size_t>(scheduleEntryCount)}; }

int scheduleEntryFor(const CpuIdentity& cpu) {
  for (const CpuKey& key : scheduleKeys) {
    if (cpu.vendor == key.vendor && cpu.family == key.family && cpu.model == key.model) return key.entry;
  }
  return 0;
}

int scheduleInUseIndex() {
  static const int index = scheduleEntryFor(cpuIdentity());
  return index;
}

const ScheduleEntry& scheduleInUse() { return scheduleTable[scheduleInUseIndex()]; }

std::string scheduleDescription(const ScheduleEntry& entry) {
  std::string text = entry.name;
  // The default entry is recognised by its address, so a copy of it would get the last text.
  if (entry.measured[0] != '\0') {
    text += std::string(" (measured ") + entry.measured + ")";
  } else if (&entry == &scheduleTable[0]) {
    text += " (not measured on this CPU)";
  } else {
    text += " (not measured; the default's schedules)";
  }
  return text;
}
