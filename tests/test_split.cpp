/*
 * Checks the arithmetic that divides loop iterations among a team of threads, either as one
 * contiguous block per thread or as fixed-size chunks dealt out in turn. Tables pin single
 * results, and a sweep over team sizes shows that the blocks join up in thread order. The last
 * test runs real OpenMP loops, records which thread ran each iteration and compares that with the
 * computed splits.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <vector>

#include "split.hpp"

namespace {

struct BlockCase {
  int n, team, thread, first, count;
};

}  // namespace

TEST(BlockSplit, TabulatedTeams) {
  // With q = n / team and r = n % team, the first r threads take q + 1 iterations and the rest
  // take q. For 60'000'000 over 7, q is 8'571'428 and r is 4, so thread 4 is the first with a
  // short block and starts at 4 * 8'571'429 = 34'285'716.
  const BlockCase cases[] = {
      {1'000'000'000, 1, 0, 0, 1'000'000'000},
      {1'000'000'000, 2, 1, 500'000'000, 500'000'000},
      {1'000'000'000, 3, 0, 0, 333'333'334},
      {1'000'000'000, 3, 1, 333'333'334, 333'333'333},
      {1'000'000'000, 3, 2, 666'666'667, 333'333'333},
      {1'000'000'000, 7, 5, 714'285'715, 142'857'143},  // thread 5 ends at 857,142,857
      {1'000'000'000, 7, 6, 857'142'858, 142'857'142},
      {1'000'000'000, 8, 7, 875'000'000, 125'000'000},
      {60'000'000, 8, 3, 22'500'000, 7'500'000},
      {60'000'000, 7, 1, 8'571'429, 8'571'429},
      {60'000'000, 7, 3, 25'714'287, 8'571'429},
      {60'000'000, 7, 4, 34'285'716, 8'571'428},
      {60'000'000, 7, 6, 51'428'572, 8'571'428},
      {5, 8, 4, 4, 1},
      {5, 8, 5, 5, 0},
  };
  for (const BlockCase& c : cases) {
    const Block b = blockOf(c.n, c.team, c.thread);
    EXPECT_EQ(b.first, c.first) << "n=" << c.n << " team=" << c.team << " thread=" << c.thread;
    EXPECT_EQ(b.count, c.count) << "n=" << c.n << " team=" << c.team << " thread=" << c.thread;
  }
}

TEST(BlockSplit, BlocksCoverEveryIterationOnceInThreadOrder) {
  for (int n : {0, 1, 7, 100, 60'000'000, 1'000'000'000}) {
    for (int team = 1; team <= 130; ++team) {
      int next = 0;
      for (int t = 0; t < team; ++t) {
        const Block b = blockOf(n, team, t);
        // Comparing each start with the running sum rules out gaps and overlaps; an empty block,
        // as when team exceeds n, must still start at that sum.
        ASSERT_EQ(b.first, next) << "n=" << n << " team=" << team << " thread=" << t;
        ASSERT_GE(b.count, 0);
        next += b.count;
      }
      ASSERT_EQ(next, n) << "n=" << n << " team=" << team;
    }
  }
}

TEST(ChunkedSplit, TabulatedTeams) {
  struct Case {
    int n, chunk, team, thread, iterations;
  };
  // 60 chunks over 7 threads leave 4 over, so threads 0 to 3 run 9 chunks and thread 4 runs 8.
  const Case cases[] = {
      {60'000'000, 1'000'000, 8, 0, 8'000'000},   {60'000'000, 1'000'000, 8, 3, 8'000'000},
      {60'000'000, 1'000'000, 8, 4, 7'000'000},   {60'000'000, 1'000'000, 8, 7, 7'000'000},
      {60'000'000, 1'000'000, 7, 3, 9'000'000},   {60'000'000, 1'000'000, 7, 4, 8'000'000},
      {1'000'000'000, 10'000'000, 1, 0, 1'000'000'000},
      {1'000'000'000, 10'000'000, 3, 0, 340'000'000}, {1'000'000'000, 10'000'000, 3, 2, 330'000'000},
      {1'000'000'000, 10'000'000, 8, 3, 130'000'000}, {1'000'000'000, 10'000'000, 8, 7, 120'000'000},
      {1'000'000'000, 10'000'000, 100, 99, 10'000'000},
      {1'000'000'000, 10'000'000, 128, 99, 10'000'000}, {1'000'000'000, 10'000'000, 128, 100, 0},
      {25, 10, 2, 0, 15},  // a last chunk cut off at n
      {25, 10, 2, 1, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(chunkedIterations(c.n, c.chunk, c.team, c.thread), c.iterations)
        << "n=" << c.n << " chunk=" << c.chunk << " team=" << c.team << " thread=" << c.thread;
  EXPECT_EQ(chunkCount(1'000'000'000, 10'000'000), 100);
  EXPECT_EQ(chunkCount(60'000'000, 1'000'000), 60);
  EXPECT_EQ(chunkAt(25, 10, 2).first, 20);
  EXPECT_EQ(chunkAt(25, 10, 2).count, 5);
}

// The tallies use OpenMP's own static schedules and the tests compute their
// expectations from these splits, so the two must agree.
TEST(Splits, AgreeWithTheRuntimesStaticSchedules) {
  // No team from 2 to 12 divides 1003, and neither do 10 and 64, so block lengths differ and the
  // last chunk is short (3 or 43 iterations).
  constexpr int n = 1003;
  for (int team = 1; team <= 12; ++team) {
    for (int chunk : {0, 10, 64}) {
      // No thread has number -1, so an iteration that was never run fails the comparison.
      std::vector<int> owner(n, -1);
      int granted = 0;
#pragma omp parallel num_threads(team)
      {
#pragma omp single
        // The runtime may grant fewer threads than requested, and the splits depend on the real
        // team size.
        granted = omp_get_num_threads();
        if (chunk == 0) {
#pragma omp for schedule(static)
          for (int i = 0; i < n; ++i) owner[static_cast<std::size_t>(i)] = omp_get_thread_num();
        } else {
#pragma omp for schedule(static, chunk)
          for (int i = 0; i < n; ++i) owner[static_cast<std::size_t>(i)] = omp_get_thread_num();
        }
      }
      for (int t = 0; t < granted; ++t) {
        if (chunk == 0) {
          const Block b = blockOf(n, granted, t);
          for (int i = b.first; i < b.first + b.count; ++i) ASSERT_EQ(owner[static_cast<std::size_t>(i)], t);
        } else {
          // Chunks go round the team, so thread t owns chunks t, t + granted, t + 2 * granted and
          // so on.
          for (int k = t; k < chunkCount(n, chunk); k += granted) {
            const Block b = chunkAt(n, chunk, k);
            for (int i = b.first; i < b.first + b.count; ++i) ASSERT_EQ(owner[static_cast<std::size_t>(i)], t);
          }
        }
      }
    }
  }
}
