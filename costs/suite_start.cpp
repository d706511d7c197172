// suite-start: the start of a program of this build, which the time model
// counts once in every program's time. It is a process linked as the
// programs are (their output and team check, the OpenMP runtime and nothing
// else: no C++ library that a small program does not load), which checks
// its team as they do, opens one region of T threads and ends. The runner
// times the whole process, as it times a program.
#include <omp.h>

#include <cstdio>
#include <cstdlib>

#include "output.hpp"
#include "team.hpp"

namespace {

constexpr const char* programName = "suite-start";

// A team size from 1 to 256, or 0.
int teamOf(const char* text) {
  char* end = nullptr;
  const long t = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && t >= 1 && t <= 256 ? static_cast<int>(t) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int team = argc == 2 ? teamOf(argv[1]) : 0;
  if (team == 0) {
    std::fprintf(stderr, "%s: give one team size (usage: suite-start T, T from 1 to 256)\n", programName);
    return 2;
  }
  requireTeam(programName, plannedTeamSize(team));
  int granted = 0;
#pragma omp parallel num_threads(team) shared(granted)
  {
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  out("granted\t%d\n", granted);
  return finishOutput(programName);
}
