// suite-costs: measures the machine's costs that the time model reads, in
// one process, for one team size, and prints them one a line as
// "<key>\t<value>" (cost_names.hpp), after a line naming the team the
// runtime granted. The start of a program is not among them: the runner
// times suite-start, a whole process, for it.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine_costs.hpp"
#include "output.hpp"

namespace {

constexpr const char* programName = "suite-costs";

int usage(const char* why) {
  std::fprintf(stderr, "%s: %s (usage: suite-costs --team T, T from 1 to 256)\n", programName, why);
  return 2;
}

// A team size from 1 to 256, or 0.
int teamOf(const char* text) {
  char* end = nullptr;
  const long t = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && t >= 1 && t <= 256 ? static_cast<int>(t) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--team") != 0) return usage("give --team T");
  const int team = teamOf(argv[2]);
  if (team == 0) return usage((std::string("not a team size: '") + argv[2] + "'").c_str());
  // rand() first, before any other thread of this process exists.
  const double randNs = measureCost(Cost::Rand, 1);
  int granted = 0;
#pragma omp parallel num_threads(team) shared(granted)
  {
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  out("granted\t%d\n", granted);
  if (granted != team) {
    std::fprintf(stderr, "%s: the runtime granted a team of %d, not %d\n", programName, granted, team);
    finishOutput(programName);
    return 1;
  }
  for (const CostName& c : costNames) {
    if (c.cost == Cost::Start) continue;
    const double value = c.cost == Cost::Rand ? randNs : measureCost(c.cost, team);
    if (value == -1.0 && c.cost != Cost::SharedLine) {
      std::fprintf(stderr, "%s: %s could not be measured with a team of %d\n", programName, c.key, team);
      return 1;
    }
    out("%s\t%.6g\n", c.key, value);
  }
  return finishOutput(programName);
}
