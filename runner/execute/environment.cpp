/*
 * Gathers the facts a sweep records from uname, /proc and /sys. sweepEnvironment brings them
 * together with what the caller already knows about the machine. A source that cannot be read
 * leaves its fields at their defaults or empty instead of failing the sweep.
 */
#include "execute/environment.hpp"

#include <sys/utsname.h>

#include <ctime>
#include <sstream>

#include "execute/text_file.hpp"

bool parseLoadAverage(std::string_view text, LoadAverage& load) {
  std::istringstream in{std::string(text)};
  // Filled first and copied only when all three numbers parse and none is negative, so a failed
  // call leaves `load` as it was.
  LoadAverage read;
  if (!(in >> read.one >> read.five >> read.fifteen)) return false;
  if (read.one < 0.0 || read.five < 0.0 || read.fifteen < 0.0) return false;
  load = read;
  return true;
}

LoadAverage currentLoadAverage() {
  LoadAverage load;
  std::string text;
  std::string error;
  if (readTextFile("/proc/loadavg", text, error)) parseLoadAverage(text, load);
  return load;
}

namespace {

bool isVectorFlag(std::string_view flag) {
  // "sse" also takes sse4_1 and "avx" takes avx512f. "ssse3" needs its own entry because it does
  // not begin with "sse".
  for (std::string_view prefix : {"sse", "ssse3", "avx", "amx"})
    if (flag.substr(0, prefix.size()) == prefix) return true;
  return flag == "fma" || flag == "fma4" || flag == "f16c";
}

std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return "";
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(start, end - start + 1));
}

}  // namespace

std::vector<std::string> vectorFlagsOf(const CpuInfo& cpu) {
  std::vector<std::string> flags;
  std::istringstream words(cpu.flags);
  for (std::string flag; words >> flag;)
    if (isVectorFlag(flag)) flags.push_back(flag);
  return flags;
}

std::string clockGovernor(const std::string& sysCpuDirectory) {
  std::string text;
  std::string error;
  if (!readTextFile(sysCpuDirectory + "/cpu0/cpufreq/scaling_governor", text, error)) return "";
  // The kernel ends the value with a newline: "powersave\n" becomes "powersave".
  return trimmed(text);
}

SweepEnvironment sweepEnvironment(const Machine& machine) {
  SweepEnvironment e;
  utsname names{};
  if (uname(&names) == 0) {
    e.hostName = names.nodename;
    e.kernelRelease = names.release;
  }
  e.cpuModel = machine.cpuModel;
  e.cores = machine.cores;
  e.vectorFlags = vectorFlagsOf(readCpuInfo());
  e.governor = clockGovernor();
  e.load = currentLoadAverage();
  return e;
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // The formatted time takes 20 characters and the terminating null.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}
