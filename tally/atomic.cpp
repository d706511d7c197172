// Dice-roll tally over the default team: all threads step one shared
// generator and count into six shared counters with atomic increments.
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
    // One contiguous block of rolls per thread, by the size of the team the
    // region really got.
    const int team = omp_get_num_threads();
    const int t = omp_get_thread_num();
    const Block block = blockOf(tallyRolls, team, t);
    for (int i = block.first; i < block.first + block.count; ++i) {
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
