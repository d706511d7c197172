// Dice-roll tally in which each thread keeps its generator state in a variable
// of its own inside the region and steps it through randUint(state). Every
// thread's state starts at the family's starting value.
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"
#include "lcg.hpp"
#include "team.hpp"

static std::uint32_t randUint(std::uint32_t state) { return lcg::step(state); }

static TallyTable x;

int main() {
  requireTeam(PROGRAM_NAME, plannedTeamSize(tallyThreads));
#pragma omp parallel num_threads(tallyThreads)
  {
    std::uint32_t state = lcg::initialSeed;
#pragma omp for schedule(static, rollChunk) nowait
    for (int i = 0; i < tallyRolls; ++i) {
      state = randUint(state);
      const int t = omp_get_thread_num();
      ++x[t][faceOf(state)];
    }
  }
  printFaceReport(x);
  return finishOutput(PROGRAM_NAME);
}
