#include <gtest/gtest.h>
#include <immintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "iterated_sqrt.hpp"
#include "relaxed_fp.hpp"
#include "simd_path.hpp"

// The iterated square root against the hardware instruction, bit for bit:
// every argument the programs can meet, then random doubles and the ends of
// the range the method is meant for. Only the Avx2 path uses the method.

namespace {

#define TEST_AVX2 __attribute__((target("avx2,fma")))

bool thisCpuHasTheMethod() { return simdPathAvailable(SimdPath::Avx2); }

// Mismatches between the two roots, and one argument that showed one.
struct Mismatches {
  std::int64_t count = 0;
  double firstArgument = 0.0;  // of the first mismatch a thread met
};

TEST_AVX2 int mismatchMask(__m256d d) {
  const __m256d wanted = _mm256_sqrt_pd(d);
  const __m256d got = iteratedSqrtAvx2(d);
  // Compare bit patterns: equal values with different signs count too.
  const __m256i differ = _mm256_xor_si256(_mm256_castpd_si256(wanted), _mm256_castpd_si256(got));
  const __m256i zero = _mm256_setzero_si256();
  return 0xf & ~_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(differ, zero)));
}

void record(Mismatches& m, int mask, const double* d) {
  for (int lane = 0; lane < 4; ++lane) {
    if ((mask >> lane & 1) == 0) continue;
    if (m.count == 0) m.firstArgument = d[lane];
    ++m.count;
  }
}

// Runs `sweep` in every thread of a team over all cores, with MXCSR as the
// programs have it: the default, or flush-to-zero and denormals-are-zero.
template <class Sweep>
Mismatches onAllCores(bool relaxed, std::int64_t groups, Sweep sweep) {
  Mismatches total;
#pragma omp parallel
  {
    const unsigned saved = _mm_getcsr();
    if (relaxed) _mm_setcsr(saved | relaxedMxcsrBits);
    Mismatches mine;
#pragma omp for schedule(static)
    for (std::int64_t g = 0; g < groups; g += 4096) sweep(g, g + 4096 < groups ? g + 4096 : groups, mine);
    _mm_setcsr(saved);
#pragma omp critical
    {
      if (total.count == 0 && mine.count > 0) total.firstArgument = mine.firstArgument;
      total.count += mine.count;
    }
  }
  return total;
}

// Records the arguments of `d` whose iterated root differs from the
// instruction's.
TEST_AVX2 inline void checkGroup(__m256d d, Mismatches& m) {
  const int mask = mismatchMask(d);
  if (mask == 0) return;
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, d);
  record(m, mask, lanes);
}

// Every grid argument 1 - (i h)^2, i = 0 .. 10^9 - 1, formed as the
// quadrature kernels form it.
TEST_AVX2 void gridSweep(std::int64_t from, std::int64_t to, Mismatches& m) {
  const __m256d h = _mm256_set1_pd(1.0 / 1'000'000'000);
  const __m256d one = _mm256_set1_pd(1.0);
  for (std::int64_t g = from; g < to; ++g) {
    const int i = static_cast<int>(4 * g);
    const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), h);
    const __m256d d = _mm256_sub_pd(one, _mm256_mul_pd(x, x));
    checkGroup(d, m);
  }
}

// Every sample argument 1 - (v scale)^2, v = 0 .. 2^32 - 1.
TEST_AVX2 void sampleSweep(std::int64_t from, std::int64_t to, Mismatches& m) {
  const __m256d scale = _mm256_set1_pd(std::ldexp(4294967297.0, -64));
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
  for (std::int64_t g = from; g < to; ++g) {
    // v + 2^52 has v in its low bits: an exact conversion of v < 2^52.
    const __m256i v = _mm256_add_epi64(_mm256_set1_epi64x(4 * g), _mm256_setr_epi64x(0, 1, 2, 3));
    const __m256d u = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, _mm256_castpd_si256(twoTo52))), twoTo52);
    const __m256d x = _mm256_mul_pd(u, scale);
    const __m256d d = _mm256_sub_pd(one, _mm256_mul_pd(x, x));
    checkGroup(d, m);
  }
}

TEST_AVX2 std::vector<double> iteratedRoots(const std::vector<double>& d) {
  std::vector<double> roots(d.size());
  std::size_t i = 0;
  for (; i + 4 <= d.size(); i += 4) _mm256_storeu_pd(&roots[i], iteratedSqrtAvx2(_mm256_loadu_pd(&d[i])));
  for (; i < d.size(); ++i) {
    alignas(32) double lane[4] = {d[i], 1.0, 1.0, 1.0};
    _mm256_store_pd(lane, iteratedSqrtAvx2(_mm256_load_pd(lane)));
    roots[i] = lane[0];
  }
  return roots;
}

// Expects roots[i], the iterated root of d[i], to be the instruction's.
void expectCorrectlyRounded(const std::vector<double>& d, const std::vector<double>& roots) {
  int reported = 0;
  for (std::size_t i = 0; i < d.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(roots[i]) == std::bit_cast<std::uint64_t>(std::sqrt(d[i]))) continue;
    ADD_FAILURE() << "sqrt(" << std::hexfloat << d[i] << ") = " << std::sqrt(d[i]) << ", iterated " << roots[i];
    if (++reported == 10) return;
  }
}

}  // namespace

// The whole of both argument sets, under the MXCSR settings their programs
// run with: the grid under the strict (default) and the relaxed setting,
// the sample set under the relaxed one. Under one second on 15 cores, a few
// seconds on two.
TEST(IteratedSqrt, EqualsTheInstructionOnEveryGridArgument) {
  if (!thisCpuHasTheMethod()) GTEST_SKIP() << "no AVX2 with FMA on this CPU";
  for (const bool relaxed : {false, true}) {
    const Mismatches m = onAllCores(relaxed, 1'000'000'000 / 4, gridSweep);
    EXPECT_EQ(m.count, 0) << (relaxed ? "relaxed" : "default") << " MXCSR; one at d = " << std::hexfloat
                          << m.firstArgument;
  }
}

TEST(IteratedSqrt, EqualsTheInstructionOnEverySampleArgument) {
  if (!thisCpuHasTheMethod()) GTEST_SKIP() << "no AVX2 with FMA on this CPU";
  const Mismatches m = onAllCores(true, (std::int64_t{1} << 32) / 4, sampleSweep);
  EXPECT_EQ(m.count, 0) << "one at d = " << std::hexfloat << m.firstArgument;
}

// The ends of the range the method is meant for (0 and [2^-126, 1]), its
// neighbours, exact squares, and the grid's and the sample set's extremes.
TEST(IteratedSqrt, EndsOfTheRangeAndExactSquares) {
  if (!thisCpuHasTheMethod()) GTEST_SKIP() << "no AVX2 with FMA on this CPU";
  std::vector<double> d{0.0,
                        0x1p-126,
                        std::nextafter(0x1p-126, 1.0),
                        0x1.fffffffffffffp-126,
                        1.0,
                        std::nextafter(1.0, 0.0),
                        std::nextafter(std::nextafter(1.0, 0.0), 0.0),
                        0.5,
                        std::nextafter(0.5, 1.0),
                        std::nextafter(0.5, 0.0),
                        0.25,
                        0.75};
  for (int e = -126; e <= 0; ++e) {
    d.push_back(std::ldexp(1.0, e));
    d.push_back(std::nextafter(std::ldexp(1.0, e), 0.0));
    if (e > -126) d.push_back(std::ldexp(1.5, e - 1));
  }
  // Squares of doubles with 26-bit significands are exact: their roots are
  // exactly representable, so the correction must land on them.
  std::mt19937_64 random(20261231);
  for (int k = 0; k < 4096; ++k) {
    const double m = std::ldexp(static_cast<double>((random() >> 38) | (std::uint64_t{1} << 25)), -26);  // [0.5, 1)
    const double root = std::ldexp(m, -static_cast<int>(random() % 62));
    d.push_back(root * root);
  }
  const double h = 1.0 / 1'000'000'000;
  const double lastX = 999'999'999 * h;
  d.push_back(1.0 - lastX * lastX);
  const double scale = std::ldexp(4294967297.0, -64);
  for (const std::uint32_t v : {4294967295u, 4294967294u, 4294967293u, 1u}) {
    const double x = static_cast<double>(v) * scale;
    d.push_back(1.0 - x * x);
  }
  expectCorrectlyRounded(d, iteratedRoots(d));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(iteratedRoots({0.0})[0]), 0u) << "sqrt(0) is +0";
}

// Random doubles in (0, 1]: uniform in value, and uniform in exponent down to
// 2^-126 (every binade of the range equally), under both MXCSR settings.
TEST(IteratedSqrt, RandomDoublesUpToOne) {
  if (!thisCpuHasTheMethod()) GTEST_SKIP() << "no AVX2 with FMA on this CPU";
  std::mt19937_64 random(1103515245);
  std::vector<double> d;
  constexpr int count = 1 << 22;
  for (int k = 0; k < count; ++k) {
    const std::uint64_t bits = random();
    if (k % 2 == 0) {
      d.push_back(static_cast<double>((bits >> 11) + 1) * 0x1p-53);  // (0, 1]
    } else {
      const int exponent = -static_cast<int>(bits % 126) - 1;  // -1 .. -126
      const double significand = 1.0 + static_cast<double>(bits >> 12) * 0x1p-52;
      d.push_back(std::ldexp(significand, exponent));  // [2^-126, 1)
    }
  }
  const std::vector<double> roots = iteratedRoots(d);
  expectCorrectlyRounded(d, roots);
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | relaxedMxcsrBits);
  const std::vector<double> relaxedRoots = iteratedRoots(d);
  _mm_setcsr(saved);
  for (std::size_t i = 0; i < d.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(relaxedRoots[i]), std::bit_cast<std::uint64_t>(roots[i]))
        << "flush-to-zero changed sqrt(" << std::hexfloat << d[i] << ")";
  }
}
