#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "quad_kernels.hpp"
#include "test_quad_reference.hpp"

namespace {

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every path this CPU can run, Baseline first.
std::span<const SimdPath> pathsOfThisCpu() { return availableSimdPaths(); }

// Block starts: the grid's start, odd offsets, the middle, and the last
// iterations of the grid.
const int blockStarts[] = {0, 1, 2, 3, 5, 123'456'789, 499'999'998, 999'999'982, 999'999'990};

}  // namespace

TEST(QuadGrid, StepAndFirstAndLastTerms) {
  const double h = quadGridStep;
  EXPECT_EQ(bitsOf(h), bitsOf(1e-9)) << "the step is the double nearest 1e-9";
  EXPECT_EQ(bitsOf(h), bitsOf(quadref::gridStep()));
  EXPECT_EQ(quadTerm(0, h), 1.0);
  const double x = static_cast<double>(quadPoints - 1) * h;
  EXPECT_NEAR(1.0 - x * x, 1.9999999434e-9, 1e-19);
  const double last = quadTerm(quadPoints - 1, h);
  EXPECT_NEAR(last, 4.4721358918e-5, 1e-15);
  EXPECT_EQ(bitsOf(last), bitsOf(quadref::term(quadPoints - 1, h)));
  EXPECT_EQ(bitsOf(quadTerm(quadPoints / 2, h)), bitsOf(std::sqrt(0.75)));
}

// Every arrangement on every path, for blocks of 0 to 17 iterations (no
// group, one group, odd and even numbers of groups, 0 to 3 left over),
// against the scalar transcription, bit for bit.
TEST(QuadKernels, ShortBlocksMatchTheScalarArrangements) {
  const double h = quadGridStep;
  for (const SimdPath path : pathsOfThisCpu()) {
    for (const int first : blockStarts) {
      for (int count = 0; count <= 17; ++count) {
        if (first + count > quadPoints) continue;
        const quadref::BlockSums want = quadref::blockSums(first, count, h);
        const quadref::BlockSums wantFrom = quadref::blockSums(first, count, h, 12345.678);
        SCOPED_TRACE(testing::Message() << simdPathName(path) << " first=" << first << " count=" << count);
        EXPECT_EQ(bitsOf(strictSum(path, 0.0, first, count, h)), bitsOf(want.strict));
        EXPECT_EQ(bitsOf(strictSum(path, 12345.678, first, count, h)), bitsOf(wantFrom.strict));
        EXPECT_EQ(bitsOf(pairSum(path, first, count, h)), bitsOf(want.pair));
        EXPECT_EQ(bitsOf(laneSum(path, first, count, h)), bitsOf(want.lanes));
      }
    }
  }
}

TEST(QuadKernels, EmptyAndTinyBlocks) {
  const double h = quadGridStep;
  for (const SimdPath path : pathsOfThisCpu()) {
    SCOPED_TRACE(simdPathName(path));
    EXPECT_EQ(bitsOf(strictSum(path, 0.0, 7, 0, h)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(strictSum(path, 2.5, 7, 0, h)), bitsOf(2.5));
    EXPECT_EQ(bitsOf(pairSum(path, 7, 0, h)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(laneSum(path, 7, 0, h)), bitsOf(0.0));
    EXPECT_EQ(strictSum(path, 0.0, 0, 1, h), 1.0);
    EXPECT_EQ(pairSum(path, 0, 1, h), 1.0);
    EXPECT_EQ(laneSum(path, 0, 1, h), 1.0);
  }
}

// Long blocks, with 0 to 3 iterations left over: the paths agree with each
// other and with the transcription, and no term is NaN.
TEST(QuadKernels, LongBlocksAgreeOnEveryPath) {
  const double h = quadGridStep;
  const int starts[] = {0, 333'333'334, quadPoints - 1'000'003};
  for (const int first : starts) {
    for (int count = 1'000'000; count <= 1'000'003; ++count) {
      const quadref::BlockSums want = quadref::blockSums(first, count, h);
      ASSERT_FALSE(std::isnan(want.strict));
      for (const SimdPath path : pathsOfThisCpu()) {
        SCOPED_TRACE(testing::Message() << simdPathName(path) << " first=" << first << " count=" << count);
        EXPECT_EQ(bitsOf(strictSum(path, 0.0, first, count, h)), bitsOf(want.strict));
        EXPECT_EQ(bitsOf(pairSum(path, first, count, h)), bitsOf(want.pair));
        EXPECT_EQ(bitsOf(laneSum(path, first, count, h)), bitsOf(want.lanes));
      }
    }
  }
}

TEST(QuadKernels, EveryPathMatchesBaselineBitForBit) {
  const double h = quadGridStep;
  // Blocks of a three-thread team's shapes near each end of the grid.
  const int firsts[] = {0, 9, 666'666'667, quadPoints - 2'000'002};
  for (const int first : firsts) {
    const int count = 2'000'002;
    const double strict = strictSum(SimdPath::Baseline, 0.5, first, count, h);
    const double pair = pairSum(SimdPath::Baseline, first, count, h);
    const double lanes = laneSum(SimdPath::Baseline, first, count, h);
    for (const SimdPath path : pathsOfThisCpu()) {
      SCOPED_TRACE(testing::Message() << simdPathName(path) << " first=" << first);
      EXPECT_EQ(bitsOf(strictSum(path, 0.5, first, count, h)), bitsOf(strict));
      EXPECT_EQ(bitsOf(pairSum(path, first, count, h)), bitsOf(pair));
      EXPECT_EQ(bitsOf(laneSum(path, first, count, h)), bitsOf(lanes));
    }
  }
}

// A chunked thread continues one partial sum over its chunks: summing two
// stretches one after the other is the strict sum of the terms in that order.
TEST(QuadKernels, StrictSumContinuesAcrossChunks) {
  const double h = quadGridStep;
  const int chunkLength = 1'000'001;
  const int firsts[] = {5, 40'000'000, 990'000'000};  // three stretches far apart, in increasing order
  for (const SimdPath path : pathsOfThisCpu()) {
    double partial = 0.0;
    double want = 0.0;
    for (const int first : firsts) {
      partial = strictSum(path, partial, first, chunkLength, h);
      want = quadref::blockSums(first, chunkLength, h, want).strict;
    }
    EXPECT_EQ(bitsOf(partial), bitsOf(want)) << simdPathName(path);
  }
}
