/*
 * Describes the processors this process may use. describeMachine gives the summary, and
 * machineTopology groups the CPUs of the affinity mask into cores and sockets by reading each
 * CPU's topology files in /sys. Where those files give nothing, it falls back to simple groupings.
 */
#include "execute/machine.hpp"

#include <sched.h>

#include <cctype>
#include <set>
#include <string>

#include "cpu_info.hpp"
#include "execute/launch.hpp"
#include "execute/text_file.hpp"
#include "kernel_schedule.hpp"
#include "openmp/affinity.hpp"

Machine describeMachine() {
  Machine m;
  m.cores = availableCores();
  m.cpuModel = readCpuInfo().modelName;
  if (m.cpuModel.empty()) m.cpuModel = "unknown";
  m.schedule = scheduleDescription(scheduleInUse());
  return m;
}

namespace {

// The CPU list in a /sys file ("0-3,8\n"); empty when it cannot be read.
CpuSet cpuListFile(const std::string& path) {
  std::string text;
  std::string error;
  CpuSet cpus;
  if (!readTextFile(path, text, error)) return cpus;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) text.pop_back();
  // A list that fails to parse counts as unreadable, so no partial result gets through.
  if (!parseCpuList(text, cpus)) cpus.clear();
  return cpus;
}

}  // namespace

PlaceTopology machineTopology() {
  PlaceTopology t;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &mask)) t.available.push_back(cpu);
  const std::string sys = "/sys/devices/system/cpu/cpu";
  // Siblings report the same list, and the set keeps it once: CPUs 0 and 4 both reading "0,4" make
  // one core.
  std::set<CpuSet> cores;
  std::set<CpuSet> sockets;
  for (int cpu : t.available) {
    const std::string topology = sys + std::to_string(cpu) + "/topology/";
    CpuSet core = cpuListFile(topology + "core_cpus_list");
    if (core.empty()) core = cpuListFile(topology + "thread_siblings_list");
    CpuSet socket = cpuListFile(topology + "package_cpus_list");
    if (socket.empty()) socket = cpuListFile(topology + "core_siblings_list");
    // With no list, a CPU is a core of its own, and all available CPUs form one socket.
    cores.insert(core.empty() ? CpuSet{cpu} : core);
    sockets.insert(socket.empty() ? t.available : socket);
  }
  t.cores.assign(cores.begin(), cores.end());
  t.sockets.assign(sockets.begin(), sockets.end());
  return t;
}
