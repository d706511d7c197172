/*
 * Checks a 32-bit generator in three forms: the single step, the jump over k steps and the step
 * many threads take on one shared state. Fixed values pin the single step first; the later tests
 * then use it as their reference, so a failure there is best read after the first two tests.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lcg.hpp"
#include "shared_step.hpp"

TEST(Generator, FirstValuesFromTheStartingSeedAndTheirFaces) {
  const std::uint32_t values[] = {385358787u, 1542155328u, 3619211129u, 654965950u, 1664528671u, 3308981356u};
  const unsigned faces[] = {3, 0, 5, 4, 1, 4};
  std::uint32_t state = lcg::initialSeed;
  for (int i = 0; i < 6; ++i) {
    state = lcg::step(state);
    EXPECT_EQ(state, values[i]) << "value " << i + 1;
    EXPECT_EQ(state % 6u, faces[i]) << "value " << i + 1;
  }
}

TEST(Generator, ProductAndSumWrapModulo2To32) {
  EXPECT_EQ(lcg::step(0u), 12345u);
  // 4294967295 is -1 modulo 2^32, so the result is 12345 - 1103515245 + 2^32 = 3191464396.
  EXPECT_EQ(lcg::step(4294967295u), 3191464396u);
}

// Multiplier and increment are both odd, so each step flips the lowest bit.
TEST(Generator, SuccessiveValuesAlternateBetweenOddAndEven) {
  std::uint32_t state = lcg::initialSeed;
  for (int i = 0; i < 1000; ++i) {
    const std::uint32_t next = lcg::step(state);
    ASSERT_NE(next % 2u, state % 2u) << "step " << i;
    state = next;
  }
}

TEST(Generator, JumpAheadEqualsRepeatedSteps) {
  for (std::uint32_t start : {0u, 1u, lcg::initialSeed, 4294967295u, 2147483648u}) {
    std::uint32_t state = start;
    // k = 0 must leave the start as it is. Each jump begins at `start`, not at the last result.
    for (int k = 0; k <= 40; ++k) {
      ASSERT_EQ(lcg::apply(lcg::jump(k), start), state) << "k=" << k << " from " << start;
      state = lcg::step(state);
    }
  }
}

// Many threads stepping one shared state: every step must take a distinct
// successive value, so together the threads draw exactly a prefix of the
// sequence.
TEST(SharedStep, ConcurrentStepsDrawEachValueOfTheSequenceOnce) {
  constexpr int perThread = 20000;
  for (int team : {2, 7, 16}) {
    std::uint32_t shared = lcg::initialSeed;
    // Sized for the team asked for, one block per thread, so no two threads write the same
    // element.
    std::vector<std::uint32_t> drawn(static_cast<std::size_t>(team) * perThread);
    int granted = 0;
#pragma omp parallel num_threads(team)
    {
#pragma omp single
      granted = omp_get_num_threads();
      const std::size_t base = static_cast<std::size_t>(omp_get_thread_num()) * perThread;
      for (int i = 0; i < perThread; ++i) drawn[base + static_cast<std::size_t>(i)] = lcg::stepShared(shared);
    }
    // A smaller team fills only the first blocks; the unused tail must go before the comparison.
    drawn.resize(static_cast<std::size_t>(granted) * perThread);
    std::vector<std::uint32_t> expected;
    std::uint32_t state = lcg::initialSeed;
    for (std::size_t i = 0; i < drawn.size(); ++i) expected.push_back(state = lcg::step(state));
    // Which thread draws which value is left open, so only the sorted values can be compared. A
    // value drawn twice or skipped still shows.
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected) << "team of " << team;
    EXPECT_EQ(shared, state) << "team of " << team;
  }
}
