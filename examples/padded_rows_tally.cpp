// My version of tally-private-seed: the same rolls, but each thread's row of
// counts padded out to 64 bytes, so that two threads never count into the
// same cache line.
//
//   ./suite run --variant examples/padded_rows_tally.cpp --of tally-private-seed
//   ./suite explain --variant examples/padded_rows_tally.cpp --of tally-private-seed
#include <omp.h>

#include <cstdint>

#include "face_report.hpp"  // tallyRolls, tallyThreads, faceCount, faceOf, printFaceLine
#include "lcg.hpp"          // the suite's generator: lcg::initialSeed, lcg::step
#include "team.hpp"         // requireTeam, plannedTeamSize

static std::uint32_t seed = lcg::initialSeed;
#pragma omp threadprivate(seed)

// Six counters in use, ten more to fill the 64-byte line.
constexpr int paddedRow = 16;
static std::uint32_t counts[tallyThreads][paddedRow];

int main() {
  requireTeam(PROGRAM_NAME, plannedTeamSize(tallyThreads));
#pragma omp parallel for num_threads(tallyThreads) schedule(static)
  for (int i = 0; i < tallyRolls; ++i) {
    seed = lcg::step(seed);
    ++counts[omp_get_thread_num()][faceOf(seed)];
  }
  for (int face = 0; face < faceCount; ++face) {
    std::uint32_t total = 0;
    for (int t = 0; t < tallyThreads; ++t) total += counts[t][face];
    printFaceLine(face, total);
  }
  return finishOutput(PROGRAM_NAME);
}
