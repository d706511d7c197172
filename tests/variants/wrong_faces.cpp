// A variant of tally-private-seed that counts each roll one face too far
// round: it runs as long and prints six lines, all of them wrong.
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
#pragma omp parallel for num_threads(tallyThreads) schedule(static)
  for (int i = 0; i < tallyRolls; ++i) {
    seed = lcg::step(seed);
    ++x[omp_get_thread_num()][(faceOf(seed) + 1) % faceCount];
  }
  printFaceReport(x);
  return finishOutput(PROGRAM_NAME);
}
