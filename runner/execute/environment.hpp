#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cpu_info.hpp"
#include "model/machine.hpp"

// What a sweep records about the machine it ran on, beside the machine's
// model and core count: the load, the kernel, the host, the vector
// instructions and the clock governor; and the time.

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

// The environment now, with the model and cores of `machine`
// (describeMachine()) and the flags of readCpuInfo().
SweepEnvironment sweepEnvironment(const Machine& machine);

// The current time, UTC, ISO 8601.
std::string utcNow();
