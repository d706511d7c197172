// Dice-roll tally over the default team: all threads step one shared
// generator and count into six shared counters with atomic increments.
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"
#include "lcg.hpp"
#include "shared_step.hpp"
#include "team.hpp"

static std::uint32_t seed = lcg::initialSeed;

static std::uint32_t randUint() { return lcg::stepShared(seed); }

int main() {
  std::uint32_t counters[faceCount] = {0, 0, 0, 0, 0, 0};
  requireTeam(PROGRAM_NAME, plannedTeamSize(0));
#pragma omp parallel shared(counters)
  {
#pragma omp for schedule(static) nowait
    for (int i = 0; i < tallyRolls; ++i) {
      const unsigned face = faceOf(randUint());
#pragma omp atomic update
      ++counters[face];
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
