#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel_variants.hpp"
#include "program_runner.hpp"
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

// Short blocks on either side of the vector widths, from states whose next
// values put 0, 2^31 and 2^32 - 1 into every lane position, and from an
// offset sum: every path gives the plain loop's sum and end state, bit for bit.
TEST(SampleLcgBlocks, ShortBlocksEqualThePlainLoop) {
  std::vector<std::uint32_t> starts{666999666u, 0u, 1u, 4294967295u, 2147483648u, 12345u};
  for (const std::uint32_t extreme : {0u, 2147483648u, 4294967295u}) {
    std::uint32_t s = extreme;
    for (int k = 0; k < 9; ++k) {
      s = stateBefore(s);
      starts.push_back(s);
    }
  }
  for (const KernelVariant v : kernelVariants()) {
    for (const std::uint32_t start : starts) {
      for (const double first : {0.0, 0.5, 4.0, 1e6}) {
        for (int count = 0; count <= 17; ++count) {
          std::uint32_t expectedState = start;
          const double expected = plainLcgSum(first, expectedState, count);
          std::uint32_t state = start;
          const double sum = sampling::lcgBlockSum(first, state, count, v.path, v.method);
          ASSERT_EQ(sum, expected) << variantName(v) << " from " << start << " count " << count;
          ASSERT_EQ(state, expectedState) << variantName(v) << " from " << start << " count " << count;
        }
      }
    }
  }
  EXPECT_EQ(stateBefore(385358787u), 666999666u);
}

TEST(SampleLcgBlocks, ANegativeCountDrawsNothing) {
  for (const KernelVariant v : kernelVariants()) {
    std::uint32_t state = 666999666u;
    EXPECT_EQ(sampling::lcgBlockSum(0.25, state, -3, v.path, v.method), 0.25) << variantName(v);
    EXPECT_EQ(state, 666999666u) << variantName(v);
  }
}

TEST(SampleLcgBlocks, LongBlockEqualsThePlainLoop) {
  constexpr int count = 1000003;
  std::uint32_t expectedState = 666999666u;
  const double expected = plainLcgSum(0.0, expectedState, count);
  for (const KernelVariant v : kernelVariants()) {
    std::uint32_t state = 666999666u;
    EXPECT_EQ(sampling::lcgBlockSum(0.0, state, count, v.path, v.method), expected) << variantName(v);
    EXPECT_EQ(state, expectedState) << variantName(v);
  }
}

// Sums that put the integer lanes at their edges (in_order_lanes.hpp): below
// 4 (in order), small sums where about every eighth term is a tie (blocks
// redone in order), sums that cross a power of two in the first or a later
// block, sums deep inside a binade (blocks through the lanes), and sums
// beyond the lanes' range; blocks around one and several lane blocks (2048
// values), from states whose draws include 2^32 - 1 (a term of 0).
TEST(SampleLcgBlocks, SumsAtTheLanesEdgesEqualThePlainLoop) {
  const double sums[] = {0.0, 3.999, 4.0, 6.25, 1000.0, 0x1p20 - 700.0, 0x1p29 + 0.5, 0x1p30 - 3000.0,
                         0x1p53 - 2.0, 0x1p64, 1e300};
  std::vector<std::uint32_t> starts{666999666u, stateBefore(4294967295u)};
  std::uint32_t s = 4294967295u;
  for (int k = 0; k < 1000; ++k) s = stateBefore(s);
  starts.push_back(s);  // 2^32 - 1 is the 1000th value drawn
  for (const double sum : sums) {
    for (const std::uint32_t start : starts) {
      for (const int count : {2047, 2048, 2049, 2055, 4096 + 9, 3 * 2048 + 15, 10'007}) {
        std::uint32_t expectedState = start;
        const double expected = plainLcgSum(sum, expectedState, count);
        for (const KernelVariant v : kernelVariants()) {
          std::uint32_t state = start;
          ASSERT_EQ(sampling::lcgBlockSum(sum, state, count, v.path, v.method), expected)
              << variantName(v) << " sum " << std::hexfloat << sum << std::defaultfloat << " from " << start
              << " count " << count;
          ASSERT_EQ(state, expectedState) << variantName(v);
        }
      }
    }
  }
}

// Every thread's partial sum of sample-lcg for teams of 1 to 16, 100 and 128.
// Every thread draws from the same first state, so a thread's partial is the
// in-order sum of the first q or q + 1 values of one sequence: one in-order
// pass (the Baseline kernel, chained) gives every team's reference, and
// each block length is then summed in one call on each Avx2 root, bit for
// bit, with its end state. Runs on all cores.
TEST(SampleLcgBlocks, PartialsOfEveryTeamEqualTheInOrderSums) {
  std::vector<KernelVariant> fast;
  for (const KernelVariant v : kernelVariants())
    if (v.path != SimdPath::Baseline) fast.push_back(v);
  if (fast.empty()) GTEST_SKIP() << "only the Baseline path on this CPU";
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
  // The reference: the plain loop's sum and state after each length.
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
  // One root per length, in turn: the roots agree on every sample argument
  // (test_iterated_sqrt.cpp).
  const auto jobs = static_cast<int>(lengths.size());
  std::vector<std::string> failures(lengths.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int j = 0; j < jobs; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const KernelVariant v = fast[k % fast.size()];
    std::uint32_t s = 666999666u;
    const double got = sampling::lcgBlockSum(0.0, s, lengths[k], v.path, v.method);
    if (got != wantSum[k] || s != wantState[k])
      failures[k] = variantName(v) + " length " + std::to_string(lengths[k]);
  }
  for (const std::string& failure : failures) EXPECT_TRUE(failure.empty()) << failure;
}

TEST(SampleLcgBlocks, EveryPathAgreesWithBaseline) {
  for (const std::uint32_t start : {666999666u, 3u, 4000000000u}) {
    std::uint32_t a = start;
    const double baseline = sampling::lcgBlockSum(0.0, a, 250001, SimdPath::Baseline);
    for (const KernelVariant v : kernelVariants()) {
      std::uint32_t b = start;
      EXPECT_EQ(sampling::lcgBlockSum(0.0, b, 250001, v.path, v.method), baseline) << variantName(v) << " " << start;
      EXPECT_EQ(b, a) << variantName(v) << " " << start;
    }
  }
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
  // rand()'s range with its ends and the values the term rule singles out.
  const std::vector<int> values{2147483647, 0, 2147483646, 51844488, 1, 1804289383, 846930886, 1681692777,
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
