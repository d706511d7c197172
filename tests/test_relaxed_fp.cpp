/*
 * Checks that flush-to-zero and denormals-are-zero are on, first in the main thread and then in
 * the threads a parallel region was granted, both by the bits of the SSE control register and by a
 * product that would be subnormal.
 */
#include <gtest/gtest.h>
#include <omp.h>
#include <xmmintrin.h>

#include <vector>

#include "relaxed_fp.hpp"

// This test program links the start-up code of the relaxed programs.

TEST(RelaxedFloatingPoint, StartUpSetsFlushToZeroAndDenormalsAreZero) {
  EXPECT_EQ(_mm_getcsr() & relaxedMxcsrBits, relaxedMxcsrBits);
  // 1e-300 times 1e-20 is 1e-320, below the smallest normal double of about 2.2e-308; volatile
  // keeps the compiler from folding it.
  volatile double tiny = 1e-300;
  volatile double factor = 1e-20;
  EXPECT_EQ(tiny * factor, 0.0) << "a subnormal result must flush to zero";
}

TEST(RelaxedFloatingPoint, EveryWorkerThreadOfTheTeamHasTheSetting) {
  for (int team : {2, 4, 16}) {
    std::vector<unsigned> seen(static_cast<std::size_t>(team), 0u);
    std::vector<int> flushed(static_cast<std::size_t>(team), -1);
#pragma omp parallel num_threads(team)
    {
      const auto t = static_cast<std::size_t>(omp_get_thread_num());
      seen[t] = _mm_getcsr() & relaxedMxcsrBits;
      volatile double tiny = 1e-300;
      volatile double factor = 1e-20;
      flushed[t] = tiny * factor == 0.0 ? 1 : 0;
    }
    for (std::size_t t = 0; t < seen.size(); ++t) {
      if (flushed[t] < 0) continue;  // the runtime granted fewer threads
      EXPECT_EQ(seen[t], relaxedMxcsrBits) << "thread " << t << " of " << team;
      EXPECT_EQ(flushed[t], 1) << "thread " << t << " of " << team;
    }
  }
}
