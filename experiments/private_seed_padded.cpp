// tally-private-seed with each thread's row of the tally table on a cache
// line of its own. The packed table puts a row of six counters every 24
// bytes, so neighbouring threads count into the same 64-byte line and every
// increment takes the line away from the other thread; here no two threads
// write to one line.
#include <omp.h>

#include <cstddef>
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

// The unit in which cores hand memory to one another on x86-64.
constexpr std::size_t cacheLine = 64;

struct alignas(cacheLine) PaddedRow {
  std::uint32_t faces[faceCount];
};
static_assert(sizeof(PaddedRow) == cacheLine);

static PaddedRow x[tallyThreads];

int main() {
  requireTeam(PROGRAM_NAME, plannedTeamSize(tallyThreads));
#pragma omp parallel for num_threads(tallyThreads) schedule(static)
  for (int i = 0; i < tallyRolls; ++i) {
    const std::uint32_t v = randUint();
    const int t = omp_get_thread_num();
    ++x[t].faces[faceOf(v)];
  }
  for (int face = 0; face < faceCount; ++face) {
    std::uint32_t total = 0;
    for (const PaddedRow& row : x) total += row.faces[face];
    printFaceLine(face, total);
  }
  return finishOutput(PROGRAM_NAME);
}
