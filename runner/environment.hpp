#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cpu_info.hpp"
#include "machine.hpp"

// What a sweep records about the machine it ran on, beside the machine's
// model and core count: the load, the kernel, the host, the vector
// instructions and the clock governor.

struct LoadAverage {
  double one = -1.0;  // runnable threads over 1, 5 and 15 minutes; -1 unknown
  double five = -1.0;
  double fifteen = -1.0;
};

// The first three fields of /proc/loadavg; false when they are not numbers.
bool parseLoadAverage(std::string_view text, LoadAverage& load);

// Now, from /proc/loadavg (all -1 when it cannot be read). Cheap enough to
// take before and after every run.
LoadAverage currentLoadAverage();

// The vector instruction sets among a processor's flags, in the order
// listed: sse*, ssse3, avx*, fma, fma4, f16c, amx*.
std::vector<std::string> vectorFlagsOf(const CpuInfo& cpu);

// The clock governor of cpu0 under `sysCpuDirectory` (normally
// /sys/devices/system/cpu), "" when the machine shows none (virtual machines
// often have no cpufreq folder).
std::string clockGovernor(const std::string& sysCpuDirectory = "/sys/devices/system/cpu");

struct SweepEnvironment {
  std::string hostName;
  std::string kernelRelease;  // uname -r
  std::string cpuModel;
  int cores = 1;
  std::vector<std::string> vectorFlags;
  std::string governor;  // "" when not shown
  LoadAverage load;      // when gathered
};

// The environment now, with the model and cores of `machine`
// (describeMachine()) and the flags of readCpuInfo().
SweepEnvironment sweepEnvironment(const Machine& machine);
