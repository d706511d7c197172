// Dice-roll tally with one generator per thread, rolls dealt out in chunks of
// 1,000,000; the loop body steps the thread's seed itself.
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"
#include "lcg.hpp"
#include "team.hpp"

static std::uint32_t seed = lcg::initialSeed;
#pragma omp threadprivate(seed)

static TallyTable x;

int main() {
  requireTeam(PROGRAM_NAME, plannedTeamSize(tallyThreads));
#pragma omp parallel for num_threads(tallyThreads) schedule(static, rollChunk)
  for (int i = 0; i < tallyRolls; ++i) {
    seed = seed * lcg::multiplier + lcg::increment;
    const int t = omp_get_thread_num();
    ++x[t][faceOf(seed)];
  }
  printFaceReport(x);
  return finishOutput(PROGRAM_NAME);
}
