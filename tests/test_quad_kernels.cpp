#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "in_order_lanes.hpp"
#include "kernel_variants.hpp"
#include "quad_kernels.hpp"
#include "split.hpp"
#include "test_quad_reference.hpp"

namespace {

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// Every arrangement, as a kernel on a variant and as its scalar
// transcription: the strict sum from 0.0 and from another running sum (a
// thread's later chunk), the two accumulators and the four lanes.
struct Arrangement {
  const char* name;
  double (*kernel)(KernelVariant v, int first, int count, double h);
  double (*transcription)(int first, int count, double h);
};

constexpr double laterStart = 12345.678;

const Arrangement arrangements[] = {
    {"strict",
     [](KernelVariant v, int first, int count, double h) { return strictSum(v.choice(), 0.0, first, count, h); },
     [](int first, int count, double h) { return quadref::blockSums(first, count, h).strict; }},
    {"strict from 12345.678",
     [](KernelVariant v, int first, int count, double h) {
       return strictSum(v.choice(), laterStart, first, count, h);
     },
     [](int first, int count, double h) { return quadref::blockSums(first, count, h, laterStart).strict; }},
    {"pairs", [](KernelVariant v, int first, int count, double h) { return pairSum(v.choice(), first, count, h); },
     [](int first, int count, double h) { return quadref::blockSums(first, count, h).pair; }},
    {"lanes", [](KernelVariant v, int first, int count, double h) { return laneSum(v.choice(), first, count, h); },
     [](int first, int count, double h) { return quadref::blockSums(first, count, h).lanes; }},
};

struct BlockCase {
  int first;
  int count;
};

// Expects every arrangement on every variant to give its transcription's
// bits on each block of `cases`.
void expectTranscriptions(const std::vector<BlockCase>& cases) {
  const double h = quadGridStep;
  for (const BlockCase& c : cases) {
    for (const Arrangement& a : arrangements) {
      const double want = a.transcription(c.first, c.count, h);
      for (const KernelVariant v : kernelVariants()) {
        EXPECT_EQ(bitsOf(a.kernel(v, c.first, c.count, h)), bitsOf(want))
            << a.name << " on " << variantName(v) << ", first " << c.first << " count " << c.count;
      }
    }
  }
}

// Block starts: the grid's start, odd offsets, the middle, and the last
// iterations of the grid.
const int blockStarts[] = {0, 1, 2, 3, 5, 123'456'789, 499'999'998, 999'999'982, 999'999'990};

// Block lengths around the edges of every vector loop: each loop step of
// every path and entry of the schedule table once, twice and three times, with 0 to 7 terms short or over, so
// that the pipelined loops run no step, one, or several, and the groups and
// terms left over take every count.
std::vector<int> stepEdgeCounts() {
  std::vector<int> steps;
  for (const ScheduleEntry& e : scheduleEntries()) {
    for (const PathSchedules* kernel : {&e.strict, &e.pair, &e.lanes}) {
      steps.push_back(4 * kernel->avx2.split.groups);
      steps.push_back(8 * kernel->avx512.split.groups);
    }
  }
  std::vector<int> counts;
  for (const int step : steps)
    for (int times = 1; times <= 3; ++times)
      for (int off = -7; off <= 7; ++off) counts.push_back(times * step + off);
  std::sort(counts.begin(), counts.end());
  counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
  return counts;
}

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

// Blocks of 0 to 17 iterations (no group, one group, odd and even numbers of
// groups, 0 to 7 left over) at every start.
TEST(QuadKernels, ShortBlocksMatchTheScalarArrangements) {
  reportPathsThisCpuLacks();
  std::vector<BlockCase> cases;
  for (const int first : blockStarts)
    for (int count = 0; count <= 17; ++count)
      if (first + count <= quadPoints) cases.push_back({first, count});
  expectTranscriptions(cases);
}

// Blocks at the edges of each path's loop steps, at an even and an odd
// start.
TEST(QuadKernels, BlocksAtTheLoopStepsEdgesMatchTheScalarArrangements) {
  reportPathsThisCpuLacks();
  std::vector<BlockCase> cases;
  for (const int first : {7, 499'999'998})
    for (const int count : stepEdgeCounts()) cases.push_back({first, count});
  expectTranscriptions(cases);
}

// Long blocks, with 0 to 3 iterations left over, at the grid's start, inside
// and at its end.
TEST(QuadKernels, LongBlocksMatchTheScalarArrangements) {
  reportPathsThisCpuLacks();
  std::vector<BlockCase> cases;
  for (const int first : {0, 333'333'334, quadPoints - 1'000'003})
    for (int count = 1'000'000; count <= 1'000'003; ++count) cases.push_back({first, count});
  expectTranscriptions(cases);
}

// The empty block gives the arrangement's start; one term is the first term.
TEST(QuadKernels, EmptyAndOneTermBlocks) {
  reportPathsThisCpuLacks();
  const double h = quadGridStep;
  for (const KernelVariant v : kernelVariants()) {
    SCOPED_TRACE(variantName(v));
    EXPECT_EQ(bitsOf(strictSum(v.choice(), 0.0, 7, 0, h)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(strictSum(v.choice(), 2.5, 7, 0, h)), bitsOf(2.5));
    EXPECT_EQ(bitsOf(pairSum(v.choice(), 7, 0, h)), bitsOf(0.0));
    EXPECT_EQ(bitsOf(laneSum(v.choice(), 7, 0, h)), bitsOf(0.0));
    EXPECT_EQ(strictSum(v.choice(), 0.0, 0, 1, h), 1.0);
    EXPECT_EQ(pairSum(v.choice(), 0, 1, h), 1.0);
    EXPECT_EQ(laneSum(v.choice(), 0, 1, h), 1.0);
  }
}

// Blocks of a three-thread team's shapes near each end of the grid: every
// variant against the Baseline path.
TEST(QuadKernels, EveryPathMatchesBaselineBitForBit) {
  reportPathsThisCpuLacks();
  const double h = quadGridStep;
  const KernelVariant baseline{SimdPath::Baseline, SqrtMethod::Best};
  for (const int first : {0, 9, 666'666'667, quadPoints - 2'000'002}) {
    const int count = 2'000'002;
    for (const Arrangement& a : arrangements) {
      const double want = a.kernel(baseline, first, count, h);
      for (const KernelVariant v : kernelVariants()) {
        EXPECT_EQ(bitsOf(a.kernel(v, first, count, h)), bitsOf(want))
            << a.name << " on " << variantName(v) << ", first " << first;
      }
    }
  }
}

// A chunked thread continues one partial sum over its chunks: summing
// stretches one after the other is the strict sum of the terms in that order.
TEST(QuadKernels, StrictSumContinuesAcrossChunks) {
  reportPathsThisCpuLacks();
  const double h = quadGridStep;
  const int chunkLength = 1'000'001;
  const int firsts[] = {5, 40'000'000, 990'000'000};  // three stretches far apart, in increasing order
  for (const KernelVariant v : kernelVariants()) {
    double partial = 0.0;
    double want = 0.0;
    for (const int first : firsts) {
      partial = strictSum(v.choice(), partial, first, chunkLength, h);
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
// blocks of each path, and at the grid's start, middle and end (terms near
// 4.5e-5 there).
TEST(QuadKernels, StrictSumEqualsTheInOrderLoopAtTheLanesEdges) {
  reportPathsThisCpuLacks();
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
  for (const int block : {strictBlockTermsAvx2, strictBlockTermsAvx512}) {
    for (const int count : {block - 1, block, block + 1, block + 3, 2 * block + 7, 3 * block + 3}) counts.push_back(count);
  }
  counts.push_back(10'001);
  const int firsts[] = {0, 7, 499'999'998, quadPoints - 10'001};
  for (const double partial : partials) {
    for (const int first : firsts) {
      for (const int count : counts) {
        const double want = quadref::blockSums(first, count, h, partial).strict;
        for (const KernelVariant v : kernelVariants()) {
          ASSERT_EQ(bitsOf(strictSum(v.choice(), partial, first, count, h)), bitsOf(want))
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
double blockPartial(KernelVariant variant, int team, int t, LaneBlockCounts* counts = nullptr) {
  const Block block = blockOf(quadPoints, team, t);
  return strictSum(variant.choice(), 0.0, block.first, block.count, quadGridStep, counts);
}

double chunkedPartial(KernelVariant variant, int team, int t, LaneBlockCounts* counts = nullptr) {
  return chunkedStrictSum(variant.choice(), team, t, quadGridStep, counts);
}

// The vector paths of this CPU, each with the root its library picks.
std::vector<KernelVariant> bestVectorVariants() {
  std::vector<KernelVariant> variants;
  for (const SimdPath path : availableSimdPaths())
    if (path != SimdPath::Baseline) variants.push_back({path, SqrtMethod::Best});
  return variants;
}

int blockTermsOf(SimdPath path) { return path == SimdPath::Avx512 ? strictBlockTermsAvx512 : strictBlockTermsAvx2; }
int groupWidthOf(SimdPath path) { return path == SimdPath::Avx512 ? 8 : 4; }

// The lane blocks one strict sum of `count` terms is cut into on `path`.
long long lanesBlocksOf(SimdPath path, int count) {
  const int blockGroups = blockTermsOf(path) / groupWidthOf(path);
  const int groups = count / groupWidthOf(path);
  return groups / blockGroups + (groups % blockGroups != 0 ? 1 : 0);
}

}  // namespace

// The integer lanes' fast path is what the strict programs take: on their
// own inputs (every thread's block of teams 1, 3 and 8, and every thread's
// chunks of teams 1 and 7), every block is accounted for, and only a few are
// added in order from the start (while the running sum is below 4, in each
// thread's first block) or redone (a tie while the sum is small, or a
// crossing into the next binade: a thread's sum crosses some thirty powers
// of two on its way to 7.85e8). A fault that sent every block to the
// in-order path would print the same digits; this bound shows it.
TEST(QuadKernels, StrictSumsTakeTheLanesForAllButAFewBlocks) {
  reportPathsThisCpuLacks();
  const std::vector<KernelVariant> variants = bestVectorVariants();
  if (variants.empty()) GTEST_SKIP() << "only the Baseline path on this CPU";
  for (const KernelVariant v : variants) {
    struct Split {
      bool chunked;
      int team;
    };
    for (const Split split : {Split{false, 1}, Split{false, 3}, Split{false, 8}, Split{true, 1}, Split{true, 7}}) {
      LaneBlockCounts counts;
      long long blocks = 0;
      for (int t = 0; t < split.team; ++t) {
        if (split.chunked) {
          chunkedPartial(v, split.team, t, &counts);
          for (int k = t; k < chunkCount(quadPoints, quadChunkSize); k += split.team)
            blocks += lanesBlocksOf(v.path, chunkAt(quadPoints, quadChunkSize, k).count);
        } else {
          blockPartial(v, split.team, t, &counts);
          blocks += lanesBlocksOf(v.path, blockOf(quadPoints, split.team, t).count);
        }
      }
      SCOPED_TRACE(testing::Message() << variantName(v) << (split.chunked ? " chunks" : " blocks") << ", team "
                                      << split.team << ": " << counts.throughLanes << " through the lanes, "
                                      << counts.redone << " redone, " << counts.inOrder << " in order of " << blocks);
      EXPECT_EQ(counts.throughLanes + counts.redone + counts.inOrder, blocks);
      EXPECT_LE(counts.inOrder, 2LL * split.team);
      EXPECT_LE(counts.redone, 60LL * split.team);
      EXPECT_GE(counts.throughLanes, blocks - 62LL * split.team);
    }
  }
}

// The counts themselves, on a table of running sums and blocks: a sum below
// 4 adds its block in order; at 4 (unit 2^-50) about one term in eight of
// the grid's middle is exactly half a unit, so the block has a tie and is
// redone; a sum just below 2^40 that the block takes past it is redone; a
// sum of 2^40 (unit 2^-12, no tie possible) takes every block, the last one
// short, through the lanes.
TEST(QuadKernels, LaneBlockCountsTellTheBlocksApart) {
  reportPathsThisCpuLacks();
  const std::vector<KernelVariant> variants = bestVectorVariants();
  if (variants.empty()) GTEST_SKIP() << "only the Baseline path on this CPU";
  const double h = quadGridStep;
  struct CountsCase {
    const char* what;
    double start;
    int blocks;  // whole lane blocks, plus three terms
    long long throughLanes;  // -1: every block
    long long redone;
    long long inOrder;
  };
  const CountsCase cases[] = {
      {"below 4", 3.5, 1, 0, 0, 1},
      {"ties at 4", 4.0, 1, 0, 1, 0},
      {"crossing 2^40", 0x1p40 - 1000.0, 1, 0, 1, 0},
      {"deep inside a binade", 0x1p40, 5, -1, 0, 0},
  };
  for (const KernelVariant v : variants) {
    for (const CountsCase& c : cases) {
      SCOPED_TRACE(testing::Message() << variantName(v) << ": " << c.what);
      const int count = c.blocks * blockTermsOf(v.path) + 3;
      LaneBlockCounts counts;
      const double got = strictSum(v.choice(), c.start, 499'999'998, count, h, &counts);
      EXPECT_EQ(bitsOf(got), bitsOf(quadref::blockSums(499'999'998, count, h, c.start).strict));
      EXPECT_EQ(counts.throughLanes, c.throughLanes < 0 ? lanesBlocksOf(v.path, count) : c.throughLanes);
      EXPECT_EQ(counts.redone, c.redone);
      EXPECT_EQ(counts.inOrder, c.inOrder);
    }
  }
}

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
// over 100, 14 or 15, and 1 chunk), and of the relaxed programs for teams of
// 1, 3, 7, 16 and 128: every entry of the schedule table on
// every vector path, and a forced root of this CPU's entry in turn, against
// the in-order Baseline, bit for bit. The roots agree on every grid
// argument (test_iterated_sqrt.cpp), so one forced root per team covers the
// lanes. Runs on all cores: about 3 * 10^10 terms on Baseline and five or
// six times as many on the vector paths, about a minute on two cores
// (fewer in the sanitizer build: blocks of teams 3, 16 and 128, chunks of
// 7, the relaxed sums of team 3).
TEST(QuadKernels, PartialsOfEveryTeamEqualBaselineOnEveryEntry) {
  reportPathsThisCpuLacks();
  const std::vector<KernelVariant> entries = entryVariants();
  const std::vector<KernelVariant> forced = forcedRootVariants();
  if (entries.empty()) GTEST_SKIP() << "only the Baseline path on this CPU";
  enum class Sum { Strict, Chunked, Pairs, Lanes };
  struct Job {
    Sum sum;
    int team;
    int t;
  };
  std::vector<int> blockTeams;
  std::vector<int> chunkTeams;
  std::vector<int> relaxedTeams;
  if (sanitizedBuild) {
    blockTeams = {3, 16, 128};
    chunkTeams = {7};
    relaxedTeams = {3};
  } else {
    for (int team = 1; team <= 16; ++team) blockTeams.push_back(team);
    blockTeams.push_back(100);
    blockTeams.push_back(128);
    chunkTeams = {1, 7, 100};
    relaxedTeams = {1, 3, 7, 16, 128};
  }
  std::vector<Job> jobs;
  for (const int team : blockTeams)
    for (int t = 0; t < team; ++t) jobs.push_back({Sum::Strict, team, t});
  for (const int team : chunkTeams)
    for (int t = 0; t < team; ++t) jobs.push_back({Sum::Chunked, team, t});
  for (const int team : relaxedTeams) {
    for (int t = 0; t < team; ++t) {
      jobs.push_back({Sum::Pairs, team, t});
      jobs.push_back({Sum::Lanes, team, t});
    }
  }
  const auto partial = [](Sum sum, KernelVariant v, int team, int t) {
    const Block block = blockOf(quadPoints, team, t);
    switch (sum) {
      case Sum::Strict:
        return blockPartial(v, team, t);
      case Sum::Chunked:
        return chunkedPartial(v, team, t);
      case Sum::Pairs:
        return pairSum(v.choice(), block.first, block.count, quadGridStep);
      case Sum::Lanes:
        return laneSum(v.choice(), block.first, block.count, quadGridStep);
    }
    return 0.0;
  };
  const char* sumNames[] = {" blocks", " chunks", " pairs", " lanes"};
  std::vector<std::string> failures(jobs.size());
  const auto jobCount = static_cast<int>(jobs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int j = 0; j < jobCount; ++j) {
    const Job& job = jobs[static_cast<std::size_t>(j)];
    const KernelVariant baseline{SimdPath::Baseline, SqrtMethod::Best};
    const double want = partial(job.sum, baseline, job.team, job.t);
    std::vector<KernelVariant> variants = entries;
    variants.push_back(forced[static_cast<std::size_t>(job.team) % forced.size()]);
    for (const KernelVariant variant : variants) {
      if (bitsOf(partial(job.sum, variant, job.team, job.t)) == bitsOf(want)) continue;
      failures[static_cast<std::size_t>(j)] = variantName(variant) + sumNames[static_cast<int>(job.sum)] + " team " +
                                              std::to_string(job.team) + " thread " + std::to_string(job.t);
      break;
    }
  }
  for (const std::string& failure : failures) EXPECT_TRUE(failure.empty()) << failure;
}
