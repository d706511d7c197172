// tally-atomic with each thread counting its rolls in six counters of its
// own and adding them to the shared counters once, atomically, after its
// last roll, instead of one atomic increment of a shared counter per roll.
// The generator is still the one shared state, stepped by every roll.
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"
#include "lcg.hpp"
#include "shared_step.hpp"
#include "split.hpp"
#include "team.hpp"

static std::uint32_t seed = lcg::initialSeed;

static std::uint32_t randUint() { return lcg::stepShared(seed); }

int main() {
  std::uint32_t counters[faceCount] = {0, 0, 0, 0, 0, 0};
  requireTeam(PROGRAM_NAME, plannedTeamSize(0));
#pragma omp parallel shared(counters)
  {
    const int team = omp_get_num_threads();
    const int t = omp_get_thread_num();
    const Block block = blockOf(tallyRolls, team, t);
    std::uint32_t own[faceCount] = {0, 0, 0, 0, 0, 0};
    for (int i = block.first; i < block.first + block.count; ++i) ++own[faceOf(randUint())];
    for (int face = 0; face < faceCount; ++face) {
#pragma omp atomic update
      counters[face] += own[face];
    }
  }
  int sum = 0;
  for (int face = 0; face < faceCount; ++face) {
    printFaceLine(face, counters[face]);
    sum = static_cast<int>(static_cast<std::uint32_t>(sum) + counters[face]);
  }
  out("Sum=%d\n", sum);
  return finishOutput(PROGRAM_NAME);
}
