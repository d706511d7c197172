// The two operations by which threads write shared state, the atomic add of
// a double and the shared generator step, under teams larger than the
// machine. Every update must count once: no add lost, no generator value
// drawn twice or skipped. The ThreadSanitizer build runs these too.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "atomic_add.hpp"
#include "lcg.hpp"
#include "shared_step.hpp"

// The compare-and-swap add under contention, from teams up to far more
// threads than cores. Sums of multiples of 1/2 stay exact far beyond these
// totals, so the result does not depend on the order of the adds: a lost add
// shows as a smaller sum, one applied twice as a larger one.
TEST(SharedWrites, AtomicAddsFromManyThreadsAllCount) {
  constexpr int addsPerThread = 20000;
  for (int team : {2, 16, 64}) {
    double sum = 0.0;
    int started = 0;
#pragma omp parallel num_threads(team) shared(sum, started)
    {
#pragma omp atomic
      ++started;
      const double value = 0.5 * (omp_get_thread_num() + 1);
      for (int k = 0; k < addsPerThread; ++k) atomicAdd(sum, value);
    }
    // Thread t adds addsPerThread * (t + 1) / 2.
    const double expected = addsPerThread * 0.5 * started * (started + 1) / 2;
    EXPECT_EQ(started, team);
    EXPECT_EQ(sum, expected) << "team of " << team;
  }
}

// A team of 64, far more threads than cores: together the threads draw a
// prefix of the sequence, and each thread's own draws come in the order of
// the sequence, since its steps follow one another on the one state.
TEST(SharedWrites, SharedStepsOfAnOversubscribedTeamKeepTheSequence) {
  constexpr int team = 64;
  constexpr int perThread = 5000;
  constexpr std::size_t draws = std::size_t{team} * perThread;
  std::uint32_t shared = lcg::initialSeed;
  std::vector<std::uint32_t> drawn(draws);
  int granted = 0;
#pragma omp parallel num_threads(team) shared(shared, drawn, granted)
  {
    const int t = omp_get_thread_num();
    if (t == 0) granted = omp_get_num_threads();
    for (int i = 0; i < perThread; ++i) drawn[static_cast<std::size_t>(t) * perThread + static_cast<std::size_t>(i)] = lcg::stepShared(shared);
  }
  ASSERT_EQ(granted, team);

  // Position of every value in the sequence (the values of a prefix this
  // short are distinct).
  std::vector<std::pair<std::uint32_t, int>> positions;
  std::uint32_t state = lcg::initialSeed;
  for (int n = 0; n < static_cast<int>(draws); ++n) positions.emplace_back(state = lcg::step(state), n);
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ(shared, state);

  std::vector<bool> seen(positions.size(), false);
  for (int t = 0; t < team; ++t) {
    int last = -1;
    for (int i = 0; i < perThread; ++i) {
      const std::uint32_t v = drawn[static_cast<std::size_t>(t) * perThread + static_cast<std::size_t>(i)];
      const auto at = std::lower_bound(positions.begin(), positions.end(), std::make_pair(v, 0));
      ASSERT_TRUE(at != positions.end() && at->first == v) << "thread " << t << " drew " << v << ", not in the prefix";
      ASSERT_FALSE(seen[static_cast<std::size_t>(at->second)]) << "value " << v << " drawn twice";
      seen[static_cast<std::size_t>(at->second)] = true;
      EXPECT_GT(at->second, last) << "thread " << t << " step " << i;
      last = at->second;
    }
  }
}
