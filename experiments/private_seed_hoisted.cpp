// tally-private-seed with the thread number asked once, before the loop,
// instead of once per roll. GCC knows that omp_get_thread_num() gives the
// same answer throughout a region and moves the call out of the loop itself;
// clang does not, and its loop calls the runtime on every roll.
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
  // The same static schedule as a combined parallel loop, and with nowait
  // the same one barrier, at the end of the region.
#pragma omp parallel num_threads(tallyThreads)
  {
    const int t = omp_get_thread_num();
#pragma omp for schedule(static) nowait
    for (int i = 0; i < tallyRolls; ++i) {
      const std::uint32_t v = randUint();
      ++x[t][faceOf(v)];
    }
  }
  printFaceReport(x);
  return finishOutput(PROGRAM_NAME);
}
