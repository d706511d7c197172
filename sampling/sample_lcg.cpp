// Estimate of pi from 10^9 points drawn from the congruential generator, over
// the default team: every thread draws from its own copy of the seed, sums
// the terms of its block of iterations and adds that partial sum once,
// atomically, to the shared sum.
#include <omp.h>

#include <cstdint>

#include "atomic_add.hpp"
#include "lcg.hpp"
#include "pi_report.hpp"
#include "sample_kernels.hpp"
#include "split.hpp"
#include "team.hpp"

static std::uint32_t seed = lcg::initialSeed;
#pragma omp threadprivate(seed)

// One draw from the calling thread's generator. The region does not call it
// per sample: a thread steps a local copy of its seed through its whole block
// and stores it back once, which draws exactly the values that one call per
// sample would.
[[maybe_unused]] static std::uint32_t randUint() {
  seed = lcg::step(seed);
  return seed;
}

int main() {
  double sum = 0.0;
  const SimdPath path = sampling::bestSamplePath();
  requireTeam(PROGRAM_NAME, plannedTeamSize(0));
#pragma omp parallel shared(sum)
  {
    const int team = omp_get_num_threads();
    const int thread = omp_get_thread_num();
    const Block block = blockOf(sampling::sampleCount, team, thread);
    // Every thread draws the same sequence from its own seed, so only the
    // length of its block matters; the seed is read and written once.
    double partial = 0.0;
    if (block.count > 0) {
      std::uint32_t state = seed;
      partial = sampling::lcgBlockSum(partial, state, block.count, path);
      seed = state;
    }
    atomicAdd(sum, partial);
  }
  printPi(sampling::lcgPrintedValue(sum));
  return finishOutput(PROGRAM_NAME);
}
