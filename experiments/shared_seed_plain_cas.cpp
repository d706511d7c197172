// tally-shared-seed with the shared generator stepped by a compare-and-swap
// that is retried at once after every failure, without the growing wait of
// lcg::stepShared. Every roll still takes a distinct successive value of the
// sequence, so the report is the same; what changes is how often the state's
// cache line moves between cores.
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"
#include "lcg.hpp"
#include "shared_step.hpp"
#include "team.hpp"

static std::uint32_t seed = lcg::initialSeed;

static std::uint32_t randUint() { return lcg::stepSharedAtOnce(seed); }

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
