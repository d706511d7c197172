#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel_variants.hpp"
#include "quad_kernels.hpp"
#include "split.hpp"
#include "test_quad_reference.hpp"

namespace {

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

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
  for (const KernelVariant v : kernelVariants()) {
    for (const int first : blockStarts) {
      for (int count = 0; count <= 17; ++count) {
        if (first + count > quadPoints) continue;
        const quadref::BlockSums want = quadref::blockSums(first, count, h);
        const quadref::BlockSums wantFrom = quadref::blockSums(first, count, h, 12345.678);
        SCOPED_TRACE(testing::Message() << variantName(v) << " first=" << first << " count=" << count);
        EXPECT_EQ(bitsOf(strictSum(v.path, 0.0, first, count, h, v.method)), bitsOf(want.strict));
        EXPECT_EQ(bitsOf(strictSum(v.path, 12345.678, first, count, h, v.method)), bitsOf(wantFrom.strict));
        EXPECT_EQ(bitsOf(pairSum(v.path, first, count, h, v.method)), bitsOf(want.pair));
        EXPECT_EQ(bitsOf(laneSum(v.path, first, count, h, v.method)), bitsOf(want.lanes));
      }
    }
  }
}

TEST(QuadKernels, EmptyAndTinyBlocks) {
  const double h = quadGridStep;
  for (const KernelVariant v : kernelVariants()) {
    SCOPED_TRACE(variantName(v));
    EXPECT_EQ(bitsOf(strictSum(v.path, 0.0, 7, 0, h, v.method)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(strictSum(v.path, 2.5, 7, 0, h, v.method)), bitsOf(2.5));
    EXPECT_EQ(bitsOf(pairSum(v.path, 7, 0, h, v.method)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(laneSum(v.path, 7, 0, h, v.method)), bitsOf(0.0));
    EXPECT_EQ(strictSum(v.path, 0.0, 0, 1, h, v.method), 1.0);
    EXPECT_EQ(pairSum(v.path, 0, 1, h, v.method), 1.0);
    EXPECT_EQ(laneSum(v.path, 0, 1, h, v.method), 1.0);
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
      for (const KernelVariant v : kernelVariants()) {
        SCOPED_TRACE(testing::Message() << variantName(v) << " first=" << first << " count=" << count);
        EXPECT_EQ(bitsOf(strictSum(v.path, 0.0, first, count, h, v.method)), bitsOf(want.strict));
        EXPECT_EQ(bitsOf(pairSum(v.path, first, count, h, v.method)), bitsOf(want.pair));
        EXPECT_EQ(bitsOf(laneSum(v.path, first, count, h, v.method)), bitsOf(want.lanes));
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
    for (const KernelVariant v : kernelVariants()) {
      SCOPED_TRACE(testing::Message() << variantName(v) << " first=" << first);
      EXPECT_EQ(bitsOf(strictSum(v.path, 0.5, first, count, h, v.method)), bitsOf(strict));
      EXPECT_EQ(bitsOf(pairSum(v.path, first, count, h, v.method)), bitsOf(pair));
      EXPECT_EQ(bitsOf(laneSum(v.path, first, count, h, v.method)), bitsOf(lanes));
    }
  }
}

// A chunked thread continues one partial sum over its chunks: summing two
// stretches one after the other is the strict sum of the terms in that order.
TEST(QuadKernels, StrictSumContinuesAcrossChunks) {
  const double h = quadGridStep;
  const int chunkLength = 1'000'001;
  const int firsts[] = {5, 40'000'000, 990'000'000};  // three stretches far apart, in increasing order
  for (const KernelVariant v : kernelVariants()) {
    double partial = 0.0;
    double want = 0.0;
    for (const int first : firsts) {
      partial = strictSum(v.path, partial, first, chunkLength, h, v.method);
      want = quadref::blockSums(first, chunkLength, h, want).strict;
    }
    EXPECT_EQ(bitsOf(partial), bitsOf(want)) << variantName(v);
  }
}

// The strict sum from running sums that put the integer lanes at their
// edges: below 4 (in order), at 4 and other small sums (a tie in about
// every eighth term, so nearly every block is redone in order), sums that
// cross a power of two within the first or a later block, sums deep inside a
// binade (ties rare, blocks taken through the lanes), sums where every
// increment is 0 or 1 or where a term of 1 is itself a tie, and sums beyond
// the lanes' range. Blocks of 0 to 17 terms, around one and several lane
// blocks (2064 terms), and at the grid's start, middle and end (terms near
// 4.5e-5 there).
TEST(QuadKernels, StrictSumEqualsTheInOrderLoopAtTheLanesEdges) {
  const double h = quadGridStep;
  const double partials[] = {0.0,
                             3.999,
                             4.0,
                             5.5,
                             1000.0,
                             0x1p20 - 700.0,
                             0x1p29 + 0.5,
                             0x1p30 - 3000.0,
                             0x1p53 - 2.0,
                             0x1p60,
                             0x1p64 - 0x1p11,
                             0x1p64,
                             1e300};
  std::vector<int> counts;
  for (int count = 0; count <= 17; ++count) counts.push_back(count);
  for (const int count : {2063, 2064, 2065, 2067, 4128 + 7, 3 * 2064 + 3, 10'001}) counts.push_back(count);
  const int firsts[] = {0, 7, 499'999'998, quadPoints - 10'001};
  for (const double partial : partials) {
    for (const int first : firsts) {
      for (const int count : counts) {
        const double want = quadref::blockSums(first, count, h, partial).strict;
        for (const KernelVariant v : kernelVariants()) {
          ASSERT_EQ(bitsOf(strictSum(v.path, partial, first, count, h, v.method)), bitsOf(want))
              << variantName(v) << " partial=" << std::hexfloat << partial << std::defaultfloat << " first=" << first
              << " count=" << count;
        }
      }
    }
  }
}

namespace {

// The partial sum of thread t of a team on `variant`, by the block split or
// by the chunked split.
double blockPartial(KernelVariant variant, int team, int t) {
  const Block block = blockOf(quadPoints, team, t);
  return strictSum(variant.path, 0.0, block.first, block.count, quadGridStep, variant.method);
}

double chunkedPartial(KernelVariant variant, int team, int t) {
  double partial = 0.0;
  for (int k = t; k < chunkCount(quadPoints, quadChunkSize); k += team) {
    const Block chunk = chunkAt(quadPoints, quadChunkSize, k);
    partial = strictSum(variant.path, partial, chunk.first, chunk.count, quadGridStep, variant.method);
  }
  return partial;
}

}  // namespace

// Under the sanitizers, which check memory use and undefined behaviour rather
// than arithmetic and make these loops about twice as slow, a few teams
// stand for all of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

// Every thread's partial sum of the strict programs for teams of 1 to 16,
// 100 and 128 by blocks, and of 1, 7 and 100 by chunks (one partial carried
// over 100, 14 or 15, and 1 chunk): an Avx2 root in turn against the
// in-order Baseline, bit for bit. The roots agree on every grid argument
// (test_iterated_sqrt.cpp), so one root per team covers the lanes. Runs on
// all cores: about 2 * 10^10 terms (4 * 10^9 in the sanitizer build: blocks
// of teams 3, 16 and 128, chunks of 7).
TEST(QuadKernels, StrictPartialsOfEveryTeamEqualBaseline) {
  std::vector<KernelVariant> fast;
  for (const KernelVariant v : kernelVariants())
    if (v.path != SimdPath::Baseline) fast.push_back(v);
  if (fast.empty()) GTEST_SKIP() << "only the Baseline path on this CPU";
  struct Job {
    bool chunked;
    int team;
    int t;
  };
  std::vector<int> blockTeams;
  std::vector<int> chunkTeams;
  if (sanitizedBuild) {
    blockTeams = {3, 16, 128};
    chunkTeams = {7};
  } else {
    for (int team = 1; team <= 16; ++team) blockTeams.push_back(team);
    blockTeams.push_back(100);
    blockTeams.push_back(128);
    chunkTeams = {1, 7, 100};
  }
  std::vector<Job> jobs;
  for (const int team : blockTeams)
    for (int t = 0; t < team; ++t) jobs.push_back({false, team, t});
  for (const int team : chunkTeams)
    for (int t = 0; t < team; ++t) jobs.push_back({true, team, t});
  std::vector<std::string> failures(jobs.size());
  const auto jobCount = static_cast<int>(jobs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int j = 0; j < jobCount; ++j) {
    const Job& job = jobs[static_cast<std::size_t>(j)];
    const KernelVariant variant = fast[static_cast<std::size_t>(job.team) % fast.size()];
    const KernelVariant baseline{SimdPath::Baseline, SqrtMethod::Best};
    const double want =
        job.chunked ? chunkedPartial(baseline, job.team, job.t) : blockPartial(baseline, job.team, job.t);
    const double got = job.chunked ? chunkedPartial(variant, job.team, job.t) : blockPartial(variant, job.team, job.t);
    if (bitsOf(got) != bitsOf(want)) {
      failures[static_cast<std::size_t>(j)] = variantName(variant) + (job.chunked ? " chunks" : " blocks") +
                                              " team " + std::to_string(job.team) + " thread " +
                                              std::to_string(job.t);
    }
  }
  for (const std::string& failure : failures) EXPECT_TRUE(failure.empty()) << failure;
}
