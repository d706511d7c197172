// The in-order integer lanes (common/in_order_lanes.hpp) on their own: four
// and eight lanes, increments by plain and by fused operations, against the
// strict loop s = s + t, at the edges of the method (ties, a crossing into
// the next binade, sums below 4 and near 2^64, tiny and unit terms).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "in_order_lanes.hpp"
#include "kernel_variants.hpp"
#include "simd_path.hpp"

namespace {

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// One way of feeding the lanes.
enum class Feed { Ymm, YmmFused, Zmm, ZmmFused };

const char* feedName(Feed feed) {
  switch (feed) {
    case Feed::Ymm:
      return "ymm";
    case Feed::YmmFused:
      return "ymm fused";
    case Feed::Zmm:
      return "zmm";
    case Feed::ZmmFused:
      return "zmm fused";
  }
  return "?";
}

std::vector<Feed> availableFeeds() {
  std::vector<Feed> feeds;
  if (simdPathAvailable(SimdPath::Avx2)) feeds.insert(feeds.end(), {Feed::Ymm, Feed::YmmFused});
  if (simdPathAvailable(SimdPath::Avx512)) feeds.insert(feeds.end(), {Feed::Zmm, Feed::ZmmFused});
  return feeds;
}

// A block through the lanes: true and the new s, or false and s unchanged.
struct BlockResult {
  bool accepted;
  double s;
};

template <bool fused>
__attribute__((target(SIMD_TARGET_AVX2))) BlockResult blockYmm(double s, const std::vector<double>& terms) {
  InOrderLanes lanes = inOrderLanesStart(s);
  for (std::size_t i = 0; i < terms.size(); i += 4) {
    const __m256d t = _mm256_loadu_pd(&terms[i]);
    if constexpr (fused) {
      inOrderLanesAddFused(lanes, t);
    } else {
      inOrderLanesAdd(lanes, t);
    }
  }
  const bool accepted = inOrderLanesFinish(lanes, static_cast<int>(terms.size()), s);
  return {accepted, s};
}

template <bool fused>
__attribute__((target(SIMD_TARGET_AVX512))) BlockResult blockZmm(double s, const std::vector<double>& terms) {
  InOrderLanes512 lanes = inOrderLanesStart512(s);
  for (std::size_t i = 0; i < terms.size(); i += 8) {
    const __m512d t = _mm512_loadu_pd(&terms[i]);
    if constexpr (fused) {
      inOrderLanesAddFused(lanes, t);
    } else {
      inOrderLanesAdd(lanes, t);
    }
  }
  const bool accepted = inOrderLanesFinish(lanes, static_cast<int>(terms.size()), s);
  return {accepted, s};
}

BlockResult block(Feed feed, double s, const std::vector<double>& terms) {
  switch (feed) {
    case Feed::Ymm:
      return blockYmm<false>(s, terms);
    case Feed::YmmFused:
      return blockYmm<true>(s, terms);
    case Feed::Zmm:
      return blockZmm<false>(s, terms);
    case Feed::ZmmFused:
      return blockZmm<true>(s, terms);
  }
  return {false, s};
}

double inOrder(double s, const std::vector<double>& terms) {
  for (const double t : terms) s = s + t;
  return s;
}

// The unit in the last place of s >= 4, as the lanes see it.
double ulpOf(double s) { return std::nextafter(s, INFINITY) - s; }

// A block of 64 terms (a multiple of both widths) of one value, with the
// term at `at` replaced by `special`.
std::vector<double> termsWith(double fill, std::size_t at, double special) {
  std::vector<double> terms(64, fill);
  terms[at] = special;
  return terms;
}

struct LanesCase {
  const char* what;
  double s;
  std::vector<double> terms;
  bool accepted;  // what every feed must decide
};

std::vector<LanesCase> lanesCases() {
  const double s = 600.0;  // binade [512, 1024): u = 2^-43, room for 64 unit terms
  const double u = ulpOf(s);
  std::vector<LanesCase> cases = {
      {"ordinary terms deep inside the binade", s, termsWith(0.7071067811865476, 5, 0.1234567890123), true},
      {"zero terms", s, std::vector<double>(64, 0.0), true},
      {"unit terms", s, std::vector<double>(64, 1.0), true},
      {"a term of exactly half a unit: a tie", s, termsWith(0.3, 17, 0.5 * u), false},
      {"a term of 3.5 units: a tie", s, termsWith(0.3, 63, 3.5 * u), false},
      {"a term just above half a unit", s, termsWith(0.3, 17, std::nextafter(0.5 * u, 1.0)), true},
      {"a term just below half a unit", s, termsWith(0.3, 17, std::nextafter(0.5 * u, 0.0)), true},
      {"a term below half a unit: adds nothing", s, termsWith(0.0, 0, 0.25 * u), true},
      {"tiny terms 2^-17", s, std::vector<double>(64, 0x1p-17), true},
      {"a sum that reaches the next power of two", 1024.0 - 40.0, std::vector<double>(64, 1.0), false},
      {"a sum that stops one unit short of it", 1024.0 - 64.0 - u, std::vector<double>(64, 1.0), true},
      {"a sum that ends on it", 1024.0 - 64.0, std::vector<double>(64, 1.0), false},
      {"the smallest sum the lanes take", 4.0, std::vector<double>(64, 0x1.8p-40), true},
      {"a sum near 2^63, unit terms below half a unit", 0x1p63, std::vector<double>(64, 1.0), true},
      {"a sum of 2^52 with terms of one half: ties", 0x1p52, termsWith(0.25, 40, 0.5), false},
  };
  // Terms of the programs' size near a sum of 2^29: every one a multiple of
  // 2^-52, so a tie needs its lowest bits to be exactly one half unit.
  std::vector<double> roots(64);
  for (std::size_t i = 0; i < roots.size(); ++i) roots[i] = std::sqrt(1.0 - 0.01 * static_cast<double>(i));
  cases.push_back({"grid-like terms near 2^29", 0x1p29 + 0.5, roots, true});
  return cases;
}

}  // namespace

// Every feed decides each block as the method says, and an accepted block
// gives the in-order double.
TEST(InOrderLanes, BlocksAtTheEdgesOfTheMethod) {
  reportPathsThisCpuLacks();
  const std::vector<Feed> feeds = availableFeeds();
  if (feeds.empty()) GTEST_SKIP() << "no vector path with integer lanes on this CPU";
  for (const LanesCase& c : lanesCases()) {
    ASSERT_TRUE(inOrderLanesApply(c.s)) << c.what;
    const double want = inOrder(c.s, c.terms);
    for (const Feed feed : feeds) {
      SCOPED_TRACE(std::string(feedName(feed)) + ": " + c.what);
      const BlockResult got = block(feed, c.s, c.terms);
      EXPECT_EQ(got.accepted, c.accepted);
      if (got.accepted) {
        EXPECT_EQ(bitsOf(got.s), bitsOf(want)) << std::hexfloat << got.s << " against " << want;
      } else {
        EXPECT_EQ(bitsOf(got.s), bitsOf(c.s)) << "a refused block leaves s alone";
      }
    }
  }
}

namespace {

// z and the rounding error of one vector of terms, by the plain and by the
// fused increments, lane by lane.
struct Increments {
  std::uint64_t pattern;
  double errorMax;
  double errorMin;
};

template <bool fused>
__attribute__((target(SIMD_TARGET_AVX2))) std::vector<Increments> incrementsYmm(double s, const std::vector<double>& t) {
  std::vector<Increments> out;
  for (std::size_t i = 0; i < t.size(); i += 4) {
    InOrderLanes lanes = inOrderLanesStart(s);
    const __m256d v = _mm256_loadu_pd(&t[i]);
    if constexpr (fused) {
      inOrderLanesAddFused(lanes, v);
    } else {
      inOrderLanesAdd(lanes, v);
    }
    alignas(32) std::uint64_t p[4];
    alignas(32) double mx[4];
    alignas(32) double mn[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), lanes.patterns);
    _mm256_store_pd(mx, lanes.errorMax);
    _mm256_store_pd(mn, lanes.errorMin);
    for (int j = 0; j < 4; ++j) out.push_back({p[j], mx[j], mn[j]});
  }
  return out;
}

template <bool fused>
__attribute__((target(SIMD_TARGET_AVX512))) std::vector<Increments> incrementsZmm(double s,
                                                                                 const std::vector<double>& t) {
  std::vector<Increments> out;
  for (std::size_t i = 0; i < t.size(); i += 8) {
    InOrderLanes512 lanes = inOrderLanesStart512(s);
    const __m512d v = _mm512_loadu_pd(&t[i]);
    if constexpr (fused) {
      inOrderLanesAddFused(lanes, v);
    } else {
      inOrderLanesAdd(lanes, v);
    }
    alignas(64) std::uint64_t p[8];
    alignas(64) double mx[8];
    alignas(64) double mn[8];
    _mm512_store_si512(p, lanes.patterns);
    _mm512_store_pd(mx, lanes.errorMax);
    _mm512_store_pd(mn, lanes.errorMin);
    for (int j = 0; j < 8; ++j) out.push_back({p[j], mx[j], mn[j]});
  }
  return out;
}

}  // namespace

// The fused increments are the plain ones, bit for bit, term by term: for
// running sums at the bottom and the top of the lanes' range and in
// between, and terms that are ties, one step either side of a tie, exact
// integers of units, zero, one, the smallest terms the programs add, and
// terms whose units need all 53 bits.
TEST(InOrderLanes, FusedIncrementsEqualThePlainOnes) {
  reportPathsThisCpuLacks();
  const bool ymm = simdPathAvailable(SimdPath::Avx2);
  const bool zmm = simdPathAvailable(SimdPath::Avx512);
  if (!ymm) GTEST_SKIP() << "no fused multiply-add on this CPU";
  const double sums[] = {4.0, 7.999999999999999, 1000.0, 0x1p29 + 0.5, 785398163.8975303, 0x1p52, 0x1p63,
                         std::nextafter(0x1p64, 0.0)};
  for (const double s : sums) {
    const double u = ulpOf(s);
    std::vector<double> terms = {0.0, 1.0, std::nextafter(1.0, 0.0), 0x1p-17, 4.4721358918e-5, 0.5,
                                 0.7071067811865476, 0x1.fffffffffffffp-2};
    for (const double k : {0.5, 1.0, 1.5, 2.5, 1023.5, 4096.0, 12345.5}) {
      const double t = k * u;
      if (t > 1.0) continue;
      terms.insert(terms.end(), {t, std::nextafter(t, 0.0), std::nextafter(t, 2.0)});
    }
    while (terms.size() % 8 != 0) terms.push_back(0.25);
    SCOPED_TRACE(testing::Message() << "s = " << std::hexfloat << s);
    const std::vector<Increments> plain = incrementsYmm<false>(s, terms);
    const auto expectSame = [&](const std::vector<Increments>& got, const char* form) {
      ASSERT_EQ(got.size(), plain.size());
      for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pattern, plain[i].pattern) << form << ", t = " << std::hexfloat << terms[i];
        EXPECT_EQ(bitsOf(got[i].errorMax), bitsOf(plain[i].errorMax)) << form << ", t = " << std::hexfloat << terms[i];
        EXPECT_EQ(bitsOf(got[i].errorMin), bitsOf(plain[i].errorMin)) << form << ", t = " << std::hexfloat << terms[i];
      }
    };
    expectSame(incrementsYmm<true>(s, terms), "ymm fused");
    if (zmm) {
      expectSame(incrementsZmm<false>(s, terms), "zmm");
      expectSame(incrementsZmm<true>(s, terms), "zmm fused");
    }
    // A tie shows as an error of exactly one half.
    for (std::size_t i = 0; i < terms.size(); ++i) {
      const double q = terms[i] / u;
      const bool tie = q - std::floor(q) == 0.5;
      EXPECT_EQ(plain[i].errorMax == 0.5 || plain[i].errorMin == -0.5, tie) << std::hexfloat << terms[i];
    }
  }
}
