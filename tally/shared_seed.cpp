// Dice-roll tally in which the whole team steps one shared generator, rolls
// dealt out in chunks of 1,000,000. Each step is indivisible, so the rolls
// draw the first 60,000,000 values of the sequence in some order.
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"
#include "lcg.hpp"
#include "shared_step.hpp"
#include "team.hpp"

static std::uint32_t seed = lcg::initialSeed;

static std::uint32_t randUint() { return lcg::stepShared(seed); }

static TallyTable x;

int main() {
  requireTeam(PROGRAM_NAME, plannedTeamSize(tallyThreads));
#pragma omp parallel for num_threads(tallyThreads) schedule(static, rollChunk)
  for (int i = 0; i < tallyRolls; ++i) {
    const std::uint32_t v = randUint();
    const int t = omp_get_thread_num();
    ++x[t][faceOf(v)];
  }
  printFaceReport(x);
  return finishOutput(PROGRAM_NAME);
}
