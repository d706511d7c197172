// Dice-roll tally with one generator per thread: every thread steps its own
// copy of the seed and counts into its own row; main adds the rows.
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"
#include "lcg.hpp"
#include "team.hpp"

static std::uint32_t seed = lcg::initialSeed;
#pragma omp threadprivate(seed)

static std::uint32_t randUint() {
  seed = lcg::step(seed);
  return seed;
}

static TallyTable x;

int main() {
  requireTeam(PROGRAM_NAME, plannedTeamSize(tallyThreads));
#pragma omp parallel for num_threads(tallyThreads) schedule(static)
  for (int i = 0; i < tallyRolls; ++i) {
    const std::uint32_t v = randUint();
    const int t = omp_get_thread_num();
    ++x[t][faceOf(v)];
  }
  printFaceReport(x);
  return finishOutput(PROGRAM_NAME);
}
