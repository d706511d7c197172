#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "in_order_lanes.hpp"
#include "kernel_variants.hpp"
#include "lcg_points.hpp"
#include "program_runner.hpp"
#include "relaxed_fp.hpp"
#include "sample_kernels.hpp"

namespace {

// Plain transcriptions of the two term rules, one value at a time, written
// out here without the library's helpers.
double plainLcgSum(double sum, std::uint32_t& state, int count) {
  const double scale = std::ldexp(4294967297.0, -64);  // (2^32 + 1) / 2^64
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    const double x = static_cast<double>(state) * scale;
    const double p = x * x;
    const double d = 1.0 - p;
    sum = sum + std::sqrt(d);
  }
  return sum;
}

double plainSerialSum(double sum, const std::vector<int>& r) {
  for (const int v : r) {
    const double x = static_cast<double>(v) / 2147483647.0;
    sum = sum + std::sqrt(std::fma(-x, x, 1.0));
  }
  return sum;
}

// The state from which one generator step draws `value`.
std::uint32_t stateBefore(std::uint32_t value) {
  std::uint32_t inverse = 1103515245u;  // Newton's iteration for the inverse mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 1103515245u * inverse;
  return (value - 12345u) * inverse;
}

}  // namespace

TEST(SampleLcgTerm, EdgeValues) {
  EXPECT_EQ(sampling::lcgScale, std::ldexp(4294967297.0, -64));
  const struct {
    std::uint32_t v;
    double x;
    double term;
  } cases[] = {
      {4294967295u, 1.0, 0.0},
      {0u, 0.0, 1.0},
      {3628045u, 0.0008447200527518801, std::sqrt(1.0 - 0.0008447200527518801 * 0.0008447200527518801)},
      {4294967293u, 0.9999999995343387, 3.0517578125e-05},
      {385358787u, 0.08972333443577479, 0.9959667279872988},  // the first value every thread draws
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sampling::lcgPoint(c.v), c.x) << c.v;
    EXPECT_EQ(sampling::lcgTerm(c.v), c.term) << c.v;
  }
}

// The alternatives the term rule rules out give other bits on these values.
TEST(SampleLcgTerm, MultipliesByTheScaleAndRoundsProductAndDifferenceApart) {
  EXPECT_EQ(3628045.0 / 4294967295.0, 0.0008447200527518802);
  EXPECT_NE(sampling::lcgPoint(3628045u), 3628045.0 / 4294967295.0);

  const double x = sampling::lcgPoint(4294967293u);
  const double p = x * x;
  EXPECT_EQ(1.0 - p, 9.313225746154785e-10);
  EXPECT_EQ(std::fma(-x, x, 1.0), 9.313225743986381e-10);
  EXPECT_EQ(std::sqrt(std::fma(-x, x, 1.0)), 3.0517578121447286e-05);
  EXPECT_NE(sampling::lcgTerm(4294967293u), std::sqrt(std::fma(-x, x, 1.0)));
}

TEST(SampleLcgTerm, PrintedValueIsOneMultiplicationBy4e9) {
  const double sum = 783737410.1693382;
  EXPECT_EQ(sampling::lcgPrintedValue(sum), 3.134949640677353);
  EXPECT_EQ(piReportLine(sampling::lcgPrintedValue(sum)), "pi= 3.13494964067735316\n");
  EXPECT_EQ((sum * 4.0) / 1e9, 3.1349496406773527);  // the formula it does not use
}

namespace {

// Values of one group of eight, from `first`, whose fused point or root
// argument differs from the plain product's.
struct PointMismatch {
  std::int64_t count = 0;
  std::uint32_t firstValue = 0;
};

__attribute__((target("avx2,fma"))) int pointMismatchMask(__m256d shifted) {
  const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
  const __m256d scale = _mm256_set1_pd(std::ldexp(4294967297.0, -64));
  // The plain steps: v = (2^52 + v) - 2^52 exactly, then v * scale and
  // 1 - x * x, each rounded.
  const __m256d x = _mm256_mul_pd(_mm256_sub_pd(shifted, twoTo52), scale);
  const __m256d d = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(x, x));
  const __m256i sameX = _mm256_cmpeq_epi64(_mm256_castpd_si256(x), _mm256_castpd_si256(sampling::lcgPointsAvx2(shifted)));
  const __m256i sameD =
      _mm256_cmpeq_epi64(_mm256_castpd_si256(d), _mm256_castpd_si256(sampling::lcgRootArgumentsAvx2(shifted)));
  return 0xf & ~_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_and_si256(sameX, sameD)));
}

__attribute__((target("avx2,fma"))) void checkPointsAvx2(std::uint32_t first, PointMismatch& m) {
  const __m256i w = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const int low = pointMismatchMask(sampling::lcgShiftedLowAvx2(w));     // values 0, 1, 4, 5
  const int high = pointMismatchMask(sampling::lcgShiftedHighAvx2(w));  // values 2, 3, 6, 7
  const int inOrder = pointMismatchMask(sampling::lcgShiftedAvx2(_mm256_castsi256_si128(w)));  // values 0 .. 3
  const std::uint32_t lowValue[] = {0, 1, 4, 5};
  const std::uint32_t highValue[] = {2, 3, 6, 7};
  for (int lane = 0; lane < 4; ++lane) {
    for (const std::uint32_t bad : {(low >> lane & 1) != 0 ? lowValue[lane] : 8u,
                                    (high >> lane & 1) != 0 ? highValue[lane] : 8u,
                                    (inOrder >> lane & 1) != 0 ? static_cast<std::uint32_t>(lane) : 8u}) {
      if (bad == 8u) continue;
      if (m.count++ == 0) m.firstValue = first + bad;
    }
  }
}

__attribute__((target(SIMD_TARGET_AVX512))) int pointMismatchMask(__m512d shifted) {
  const __m512d twoTo52 = _mm512_set1_pd(0x1p52);
  const __m512d scale = _mm512_set1_pd(std::ldexp(4294967297.0, -64));
  const __m512d x = _mm512_mul_pd(_mm512_sub_pd(shifted, twoTo52), scale);
  const __m512d d = _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(x, x));
  const __mmask8 sameX =
      _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(x), _mm512_castpd_si512(sampling::lcgPointsAvx512(shifted)));
  const __mmask8 sameD =
      _mm512_cmpeq_epi64_mask(_mm512_castpd_si512(d), _mm512_castpd_si512(sampling::lcgRootArgumentsAvx512(shifted)));
  return 0xff & ~(sameX & sameD);
}

// The same for a group of sixteen on the Avx512 path.
__attribute__((target(SIMD_TARGET_AVX512))) void checkPointsAvx512(std::uint32_t first, PointMismatch& m) {
  const __m512i w = _mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(first)),
                                     _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const int low = pointMismatchMask(sampling::lcgShiftedLowAvx512(w));    // values 0, 1, 4, 5, 8, 9, 12, 13
  const int high = pointMismatchMask(sampling::lcgShiftedHighAvx512(w));  // values 2, 3, 6, 7, 10, 11, 14, 15
  const __m256i firstEight =
      _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(first)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const int inOrder = pointMismatchMask(sampling::lcgShiftedAvx512(firstEight));  // values 0 .. 7
  for (int lane = 0; lane < 8; ++lane) {
    const auto pair = static_cast<std::uint32_t>(4 * (lane / 2) + lane % 2);
    for (const std::uint32_t bad : {(low >> lane & 1) != 0 ? pair : 16u, (high >> lane & 1) != 0 ? pair + 2 : 16u,
                                    (inOrder >> lane & 1) != 0 ? static_cast<std::uint32_t>(lane) : 16u}) {
      if (bad == 16u) continue;
      if (m.count++ == 0) m.firstValue = first + bad;
    }
  }
}

}  // namespace

// The vector kernels' point, x = fma(2^52 + v, scale, -2^52 * scale), and
// its root argument 1 - x * x, against the plain product v * scale and the
// plain steps, bit for bit, for every one of the 2^32 values, in each of
// the ways the kernels turn a vector of values into doubles; under the
// default MXCSR and the relaxed one sample-lcg runs with. All cores; a few
// seconds on two.
TEST(SampleLcgPoints, TheFusedPointIsThePlainProductForEveryValue) {
  reportPathsThisCpuLacks();
  if (!simdPathAvailable(SimdPath::Avx2)) GTEST_SKIP() << "no AVX2 with FMA on this CPU";
  for (const SimdPath path : availableSimdPaths()) {
    if (path == SimdPath::Baseline) continue;
    const int groupSize = path == SimdPath::Avx512 ? 16 : 8;
    for (const bool relaxed : {false, true}) {
      PointMismatch total;
#pragma omp parallel
      {
        const unsigned saved = _mm_getcsr();
        if (relaxed) _mm_setcsr(saved | relaxedMxcsrBits);
        PointMismatch mine;
        const std::int64_t groups = (std::int64_t{1} << 32) / groupSize;
#pragma omp for schedule(static)
        for (std::int64_t group = 0; group < groups; ++group) {
          const auto first = static_cast<std::uint32_t>(group * groupSize);
          if (path == SimdPath::Avx512) {
            checkPointsAvx512(first, mine);
          } else {
            checkPointsAvx2(first, mine);
          }
        }
        _mm_setcsr(saved);
#pragma omp critical
        {
          if (total.count == 0) total.firstValue = mine.firstValue;
          total.count += mine.count;
        }
      }
      EXPECT_EQ(total.count, 0) << simdPathName(path) << ", " << (relaxed ? "relaxed" : "default")
                                << " MXCSR; one at v = " << total.firstValue;
    }
  }
}

TEST(SampleSerialTerm, EdgeValues) {
  const struct {
    int r;
    double x;
    double term;
  } cases[] = {
      {2147483647, 1.0, 0.0},
      {0, 0.0, 1.0},
      {2147483646, 0.9999999995343387, 3.0517578121447286e-05},
      {51844488, 0.024141971033132623, std::sqrt(std::fma(-0.024141971033132623, 0.024141971033132623, 1.0))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sampling::randPoint(c.r), c.x) << c.r;
    EXPECT_EQ(sampling::randTerm(c.r), c.term) << c.r;
  }
}

TEST(SampleSerialTerm, DividesAndFusesTheDifference) {
  EXPECT_EQ(51844488.0 * (1.0 / 2147483647.0), 0.02414197103313262);
  EXPECT_NE(sampling::randPoint(51844488), 51844488.0 * (1.0 / 2147483647.0));
  // 51844488's two points give the same term; 4861053's do not.
  const double reciprocalPoint = 4861053.0 * (1.0 / 2147483647.0);
  EXPECT_NE(sampling::randTerm(4861053), std::sqrt(std::fma(-reciprocalPoint, reciprocalPoint, 1.0)));

  const double x = sampling::randPoint(2147483646);
  const double p = x * x;
  EXPECT_EQ(1.0 - p, 9.313225746154785e-10);
  EXPECT_EQ(std::sqrt(1.0 - p), 3.0517578125e-05);
  EXPECT_NE(sampling::randTerm(2147483646), std::sqrt(1.0 - p));
}

TEST(SampleSerialTerm, PrintedValueIsTimesFourThenDividedBy1e9) {
  const double sum = 783737410.1693382;
  EXPECT_EQ(sampling::serialPrintedValue(sum), 3.1349496406773527);
  EXPECT_EQ(piReportLine(sampling::serialPrintedValue(sum)), "pi= 3.13494964067735271\n");
  EXPECT_EQ(sum * 4e-9, 3.134949640677353);  // the formula it does not use
}

namespace {

// One call of the kernel: `count` values drawn from `start`, their terms
// added to `first`.
struct LcgBlockCase {
  std::string what;
  std::uint32_t start;
  double first;
  int count;
};

std::string describe(const LcgBlockCase& c) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (from %u, sum %a, count %d)", c.what.c_str(), c.start, c.first, c.count);
  return text;
}

// Every variant of the kernel gives the plain loop's sum and end state in
// every case, bit for bit; the cases are independent and share the cores.
void expectEveryVariantEqualsThePlainLoop(const std::vector<LcgBlockCase>& cases) {
  const std::vector<KernelVariant> variants = kernelVariants();
  const auto caseCount = static_cast<std::int64_t>(cases.size());
  std::vector<std::string> failures(cases.size());
#pragma omp parallel for schedule(dynamic, 16)
  for (std::int64_t k = 0; k < caseCount; ++k) {
    const LcgBlockCase& c = cases[static_cast<std::size_t>(k)];
    std::uint32_t wantState = c.start;
    const double want = plainLcgSum(c.first, wantState, c.count);
    for (const KernelVariant v : variants) {
      std::uint32_t state = c.start;
      const double got = sampling::lcgBlockSum(c.first, state, c.count, v.choice());
      if (got == want && state == wantState) continue;
      char detail[96];
      std::snprintf(detail, sizeof detail, ": sum %a, want %a; state %u, want %u", got, want, state, wantState);
      failures[static_cast<std::size_t>(k)] = variantName(v) + " " + describe(c) + detail;
      break;
    }
  }
  int reported = 0;
  for (const std::string& failure : failures) {
    if (failure.empty()) continue;
    ADD_FAILURE() << failure;
    if (++reported == 10) return;
  }
}

// The state from which `steps` generator steps draw `value` last.
std::uint32_t stateSteppingTo(std::uint32_t value, int steps) {
  for (int k = 0; k < steps; ++k) value = stateBefore(value);
  return value;
}

}  // namespace

// Short blocks on either side of the steps of the vector paths (40 values
// on Avx2, 80 on Avx512), from ordinary states and from states whose next
// values put 0, 2^31 and 2^32 - 1 at every position of a step, added to sums
// below, at and above the integer lanes' start.
TEST(SampleLcgBlocks, ShortBlocksEqualThePlainLoop) {
  reportPathsThisCpuLacks();
  struct Start {
    std::string what;
    std::uint32_t state;
  };
  std::vector<Start> starts{{"the initial seed", 666999666u}, {"state 0", 0u},        {"state 1", 1u},
                            {"state 2^32 - 1", 4294967295u},  {"state 2^31", 2147483648u}, {"state 12345", 12345u}};
  for (const std::uint32_t extreme : {0u, 2147483648u, 4294967295u}) {
    for (int position = 0; position < 80; ++position) {
      starts.push_back({"value " + std::to_string(extreme) + " drawn " + std::to_string(position + 1) + "th",
                        stateSteppingTo(extreme, position + 1)});
    }
  }
  std::vector<LcgBlockCase> cases;
  for (const Start& start : starts) {
    for (const double first : {0.0, 0.5, 4.0, 1e6}) {
      for (int count = 0; count <= 2 * 80 + 1; ++count) cases.push_back({start.what, start.state, first, count});
    }
  }
  expectEveryVariantEqualsThePlainLoop(cases);
  EXPECT_EQ(stateBefore(385358787u), 666999666u);
}

TEST(SampleLcgBlocks, ANegativeCountDrawsNothing) {
  reportPathsThisCpuLacks();
  for (const KernelVariant v : kernelVariants()) {
    std::uint32_t state = 666999666u;
    EXPECT_EQ(sampling::lcgBlockSum(0.25, state, -3, v.choice()), 0.25) << variantName(v);
    EXPECT_EQ(state, 666999666u) << variantName(v);
  }
}

TEST(SampleLcgBlocks, LongBlocksEqualThePlainLoop) {
  reportPathsThisCpuLacks();
  expectEveryVariantEqualsThePlainLoop({{"a million and three from the seed", 666999666u, 0.0, 1000003},
                                        {"a quarter million from state 3", 3u, 0.0, 250001},
                                        {"a quarter million from 4000000000", 4000000000u, 0.0, 250001},
                                        {"a quarter million onto a large sum", 666999666u, 0x1p40 + 3.0, 250001}});
}

// Sums that put the integer lanes at their edges (in_order_lanes.hpp): below
// 4 (in order), small sums where about every eighth term is a tie (blocks
// redone in order), sums that cross a power of two in the first or a later
// block, sums deep inside a binade (blocks through the lanes), and sums
// beyond the lanes' range; blocks around one and several lane blocks (2048
// values), from states whose draws include 2^32 - 1 (a term of 0).
TEST(SampleLcgBlocks, SumsAtTheLanesEdgesEqualThePlainLoop) {
  reportPathsThisCpuLacks();
  const struct {
    const char* what;
    double sum;
  } sums[] = {{"zero", 0.0},
              {"below 4", 3.999},
              {"4", 4.0},
              {"a small sum, many ties", 6.25},
              {"1000", 1000.0},
              {"crossing 2^20 in the first block", 0x1p20 - 700.0},
              {"just above 2^29", 0x1p29 + 0.5},
              {"crossing 2^30 in the second block", 0x1p30 - 3000.0},
              {"crossing 2^53", 0x1p53 - 2.0},
              {"2^64, beyond the lanes", 0x1p64},
              {"1e300", 1e300}};
  const struct {
    const char* what;
    std::uint32_t state;
  } starts[] = {{"the initial seed", 666999666u},
                {"2^32 - 1 drawn first", stateSteppingTo(4294967295u, 1)},
                {"2^32 - 1 drawn 1000th", stateSteppingTo(4294967295u, 1000)}};
  std::vector<LcgBlockCase> cases;
  for (const auto& sum : sums) {
    for (const auto& start : starts) {
      for (const int count : {2047, 2048, 2049, 2055, 4096 + 9, 3 * 2048 + 15, 10'007})
        cases.push_back({std::string(sum.what) + ", " + start.what, start.state, sum.sum, count});
    }
  }
  expectEveryVariantEqualsThePlainLoop(cases);
}

// The first 1024 values whose point, were it v / 4294967295 instead of
// v * scale, would give another term (0.013% of all values; 7651170 is the
// first), each drawn at every position of the first two steps of either
// vector path, in blocks of 160 values. One term changes the block's sum
// only where its last bit survives the sum's rounding, so each value is
// added twice: onto a sum that is about -0.75 just before it (added in
// order, its bit survives the next few additions) and onto 256 (through the
// integer lanes, where a term's last bit shows in 1 of 512 values). Over
// 1024 values per position either way, a kernel whose point differs on
// these values cannot agree with the plain loop everywhere.
TEST(SampleLcgBlocks, ValuesWhereADividedPointGivesAnotherTerm) {
  reportPathsThisCpuLacks();
  const double scale = std::ldexp(4294967297.0, -64);
  std::vector<std::uint32_t> values;
  for (std::uint32_t v = 0; values.size() < 1024; ++v) {
    const double product = static_cast<double>(v) * scale;
    const double quotient = static_cast<double>(v) / 4294967295.0;
    if (std::sqrt(1.0 - product * product) != std::sqrt(1.0 - quotient * quotient)) values.push_back(v);
  }
  EXPECT_EQ(values[0], 7651170u);
  constexpr int blockValues = 160;
  std::vector<LcgBlockCase> cases;
  for (const std::uint32_t v : values) {
    for (int position = 0; position < blockValues; ++position) {
      const std::uint32_t start = stateSteppingTo(v, position + 1);
      std::uint32_t s = start;
      const double before = plainLcgSum(0.0, s, position);
      const std::string what = std::to_string(v) + " drawn " + std::to_string(position + 1) + "th";
      cases.push_back({what + ", in order", start, -0.75 - before, blockValues});
      cases.push_back({what + ", in the lanes", start, 256.0, blockValues});
    }
  }
  expectEveryVariantEqualsThePlainLoop(cases);
}

// Every thread's partial sum of sample-lcg for teams of 1 to 16, 100 and 128,
// on every entry of the schedule table.
// Every thread draws from the same first state, so a thread's partial is the
// in-order sum of the first q or q + 1 values of one sequence: one in-order
// pass (the Baseline kernel, chained) gives every team's reference, and
// each block length is then summed in one call on each vector root, bit for
// bit, with its end state. Runs on all cores.
//
// The same calls count how the blocks went. The sum starts at 0, below the
// lanes' range, so the first block goes in order; after that a block is
// redone only where it leaves its binade (once for each power of two the
// sum passes, 28 up to 10^9 * pi / 4, fewer for shorter blocks) or holds a
// tie, which is likely only while the sum is small (a tie is a term's bits
// below ulp(sum) / 2 all zero but the first). So at most one block per
// power of two from 4 to the sum, and 8 for ties, may go another way than
// through the lanes: a kernel that sent its blocks to the in-order path
// would still give the right sums, but not these counts.
TEST(SampleLcgBlocks, PartialsOfEveryTeamEqualTheInOrderSumsThroughTheLanes) {
  reportPathsThisCpuLacks();
  const std::vector<KernelVariant> forced = forcedRootVariants();
  if (forced.empty()) GTEST_SKIP() << "only the Baseline path on this CPU";
  std::vector<int> lengths;
  std::vector<int> teams;
  for (int team = 1; team <= 16; ++team) teams.push_back(team);
  teams.push_back(100);
  teams.push_back(128);
  for (const int team : teams) {
    lengths.push_back(sampling::sampleCount / team);
    if (sampling::sampleCount % team != 0) lengths.push_back(sampling::sampleCount / team + 1);
  }
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  // The reference: the in-order sum and state after each length.
  std::vector<double> wantSum(lengths.size());
  std::vector<std::uint32_t> wantState(lengths.size());
  double sum = 0.0;
  std::uint32_t state = 666999666u;
  int done = 0;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    sum = sampling::lcgBlockSum(sum, state, lengths[k] - done, SimdPath::Baseline);
    done = lengths[k];
    wantSum[k] = sum;
    wantState[k] = state;
  }
  // Every entry on every vector path for every length, and a forced root of
  // this CPU's entry per length, in turn: the roots agree on every sample
  // argument (test_iterated_sqrt.cpp).
  struct Job {
    std::size_t length;
    KernelVariant variant;
  };
  std::vector<Job> jobList;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    for (const KernelVariant v : entryVariants()) jobList.push_back({k, v});
    jobList.push_back({k, forced[k % forced.size()]});
  }
  const auto jobs = static_cast<int>(jobList.size());
  std::vector<std::string> failures(jobList.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int j = 0; j < jobs; ++j) {
    const std::size_t k = jobList[static_cast<std::size_t>(j)].length;
    const KernelVariant v = jobList[static_cast<std::size_t>(j)].variant;
    const std::string what = variantName(v) + " length " + std::to_string(lengths[k]);
    std::uint32_t s = 666999666u;
    LaneBlockCounts counts;
    const double got = sampling::lcgBlockSum(0.0, s, lengths[k], v.choice(), &counts);
    const auto powersOfTwoPassed = static_cast<std::int64_t>(std::ceil(std::log2(wantSum[k] / 4.0)));
    const auto f = static_cast<std::size_t>(j);
    if (got != wantSum[k] || s != wantState[k]) {
      failures[f] = what + ": another sum or end state";
    } else if (counts.inOrder != 1 || counts.redone > powersOfTwoPassed + 8 || counts.throughLanes == 0) {
      failures[f] = what + ": " + std::to_string(counts.throughLanes) + " blocks through the lanes, " +
                    std::to_string(counts.redone) + " redone, " + std::to_string(counts.inOrder) +
                    " in order; at most " + std::to_string(powersOfTwoPassed + 8) + " redone and 1 in order";
    }
  }
  for (const std::string& failure : failures) EXPECT_TRUE(failure.empty()) << failure;
}

namespace {

// A draw source over a list of values, counting how many were taken.
struct ListSource {
  const std::vector<int>* values;
  std::size_t taken;
};

int drawFromList(void* context) {
  auto* list = static_cast<ListSource*>(context);
  return (*list->values)[list->taken++];
}

}  // namespace

TEST(SampleSerialBlocks, ShortDrawsEqualThePlainLoop) {
  reportPathsThisCpuLacks();
  // rand()'s range with its ends and the values the term rule singles out:
  // 4861053, whose term a product by the reciprocal of 2147483647 changes,
  // comes first, so that a draw of one value onto 0 shows its term whole.
  const std::vector<int> values{4861053, 2147483647, 0, 2147483646, 51844488, 1, 1804289383, 846930886, 1681692777,
                                1714636915, 1957747793, 424238335, 719885386, 1649760492, 596516649,
                                1189641421, 1025202362, 1350490027, 783368690};
  for (const SimdPath path : availableSimdPaths()) {
    for (std::size_t offset = 0; offset < 4; ++offset) {
      for (int n = 0; n + offset <= values.size() && n <= 17; ++n) {
        const std::vector<int> r(values.begin() + offset, values.begin() + offset + n);
        for (const double first : {0.0, 0.5}) {
          ListSource list{&r, 0};
          ASSERT_EQ(sampling::serialDrawSum(first, n, sampling::DrawSource{drawFromList, &list}, path),
                    plainSerialSum(first, r))
              << simdPathName(path) << " offset " << offset << " n " << n;
          ASSERT_EQ(list.taken, r.size()) << simdPathName(path) << " offset " << offset << " n " << n;
        }
      }
    }
  }
}

TEST(SampleSerialBlocks, LongDrawEqualsThePlainLoopOnEveryPath) {
  reportPathsThisCpuLacks();
  std::vector<int> r(1000003);
  std::uint32_t s = 666999666u;
  for (int& v : r) {
    s = s * 1103515245u + 12345u;
    v = static_cast<int>(s >> 1);  // 0 .. 2^31 - 1, rand()'s range
  }
  r[17] = 2147483647;
  r[18] = 0;
  const double expected = plainSerialSum(0.0, r);
  for (const SimdPath path : availableSimdPaths()) {
    ListSource list{&r, 0};
    EXPECT_EQ(sampling::serialDrawSum(0.0, static_cast<int>(r.size()), sampling::DrawSource{drawFromList, &list}, path),
              expected)
        << simdPathName(path);
  }
}

// The program's own loop draws from rand() itself: on every path it makes
// exactly `count` calls and its sum equals the plain loop over those values.
TEST(SampleSerialBlocks, DrawingLoopEqualsThePlainLoopOnEveryPath) {
  reportPathsThisCpuLacks();
  constexpr int count = 200003;
  std::srand(12345u);
  std::vector<int> r(count);
  for (int& v : r) v = std::rand();
  const int following = std::rand();
  const double expected = plainSerialSum(0.25, r);
  for (const SimdPath path : availableSimdPaths()) {
    std::srand(12345u);
    EXPECT_EQ(sampling::serialDrawSum(0.25, count, path), expected) << simdPathName(path);
    EXPECT_EQ(std::rand(), following) << simdPathName(path);
  }
}
