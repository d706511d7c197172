#include <gtest/gtest.h>
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "iterated_sqrt.hpp"
#include "relaxed_fp.hpp"
#include "simd_path.hpp"

// The iterated square roots against the hardware instruction, bit for bit:
// every argument the programs can meet, then random doubles and the ends of
// the range the method is meant for. Each path with fused multiply-add has
// its own root (rsqrtps seed on Avx2, vrsqrt14pd on Avx512), in two forms:
// one that takes 0 as well (the sample arguments) and one for nonzero
// arguments only (the grid arguments). The estimate instructions differ
// between CPU vendors, so every form is compared on the machine at hand.

namespace {

#define TEST_AVX2 __attribute__((target(SIMD_TARGET_AVX2)))
#define TEST_AVX512 __attribute__((target(SIMD_TARGET_AVX512)))

// Mismatches between the two roots, and one argument that showed one.
struct Mismatches {
  std::int64_t count = 0;
  double firstArgument = 0.0;  // of the first mismatch a thread met
};

void record(Mismatches& m, unsigned mask, const double* d, int lanes) {
  for (int lane = 0; lane < lanes; ++lane) {
    if ((mask >> lane & 1) == 0) continue;
    if (m.count == 0) m.firstArgument = d[lane];
    ++m.count;
  }
}

// Lanes whose bit patterns differ: equal values with different signs count.
TEST_AVX2 unsigned differingLanes(__m256d a, __m256d b) {
  const __m256i same = _mm256_cmpeq_epi64(_mm256_castpd_si256(a), _mm256_castpd_si256(b));
  return 0xfu & ~static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
}

TEST_AVX512 unsigned differingLanes(__m512d a, __m512d b) {
  return _mm512_cmpneq_epi64_mask(_mm512_castpd_si512(a), _mm512_castpd_si512(b));
}

// Records the arguments of `d` whose root by `root` differs from `wanted`.
TEST_AVX2 void check(__m256d d, __m256d wanted, __m256d got, Mismatches& m) {
  const unsigned mask = differingLanes(wanted, got);
  if (mask == 0) return;
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, d);
  record(m, mask, lanes, 4);
}

TEST_AVX512 void check(__m512d d, __m512d wanted, __m512d got, Mismatches& m) {
  const unsigned mask = differingLanes(wanted, got);
  if (mask == 0) return;
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, d);
  record(m, mask, lanes, 8);
}

// Runs `sweep` (over groups of eight arguments) in every thread of a team
// over all cores, with MXCSR as the programs have it: the default, or
// flush-to-zero and denormals-are-zero.
using Sweep = void (*)(std::int64_t from, std::int64_t to, Mismatches& m);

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

constexpr double gridStep = 1.0 / 1'000'000'000;
constexpr std::int64_t gridGroups = 1'000'000'000 / 8;
constexpr std::int64_t sampleGroups = (std::int64_t{1} << 32) / 8;
const double sampleScale = std::ldexp(4294967297.0, -64);

// Every grid argument 1 - (i h)^2, i = 0 .. 10^9 - 1, formed as the
// quadrature kernels form it, eight per group; both forms of the root (the
// grid has no zero argument).
TEST_AVX2 void gridSweepAvx2(std::int64_t from, std::int64_t to, Mismatches& m) {
  const __m256d h = _mm256_set1_pd(gridStep);
  const __m256d one = _mm256_set1_pd(1.0);
  for (std::int64_t g = from; g < to; ++g) {
    for (int half = 0; half < 2; ++half) {
      const int i = static_cast<int>(8 * g + 4 * std::int64_t{half});
      const __m256d x = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), h);
      const __m256d d = _mm256_sub_pd(one, _mm256_mul_pd(x, x));
      const __m256d wanted = _mm256_sqrt_pd(d);
      check(d, wanted, iteratedSqrtAvx2(d), m);
      check(d, wanted, iteratedSqrtOfNormalAvx2(d), m);
    }
  }
}

TEST_AVX512 void gridSweepAvx512(std::int64_t from, std::int64_t to, Mismatches& m) {
  const __m512d h = _mm512_set1_pd(gridStep);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m256i offsets = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (std::int64_t g = from; g < to; ++g) {
    const __m256i i = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(8 * g)), offsets);
    const __m512d x = _mm512_mul_pd(_mm512_cvtepi32_pd(i), h);
    const __m512d d = _mm512_sub_pd(one, _mm512_mul_pd(x, x));
    const __m512d wanted = _mm512_sqrt_pd(d);
    check(d, wanted, iteratedSqrtAvx512(d), m);
    check(d, wanted, iteratedSqrtOfNormalAvx512(d), m);
  }
}

// Every sample argument 1 - (v scale)^2, v = 0 .. 2^32 - 1 (0 among them,
// at v = 2^32 - 1): the form that takes 0.
TEST_AVX2 void sampleSweepAvx2(std::int64_t from, std::int64_t to, Mismatches& m) {
  const __m256d scale = _mm256_set1_pd(sampleScale);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d twoTo52 = _mm256_set1_pd(0x1p52);
  for (std::int64_t g = from; g < to; ++g) {
    for (int half = 0; half < 2; ++half) {
      // v + 2^52 has v in its low bits: an exact conversion of v < 2^52.
      const __m256i v = _mm256_add_epi64(_mm256_set1_epi64x(8 * g + 4 * std::int64_t{half}), _mm256_setr_epi64x(0, 1, 2, 3));
      const __m256d u =
          _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, _mm256_castpd_si256(twoTo52))), twoTo52);
      const __m256d x = _mm256_mul_pd(u, scale);
      const __m256d d = _mm256_sub_pd(one, _mm256_mul_pd(x, x));
      check(d, _mm256_sqrt_pd(d), iteratedSqrtAvx2(d), m);
    }
  }
}

TEST_AVX512 void sampleSweepAvx512(std::int64_t from, std::int64_t to, Mismatches& m) {
  const __m512d scale = _mm512_set1_pd(sampleScale);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512i offsets = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  for (std::int64_t g = from; g < to; ++g) {
    const __m512i v = _mm512_add_epi64(_mm512_set1_epi64(8 * g), offsets);
    const __m512d x = _mm512_mul_pd(_mm512_cvtepi64_pd(v), scale);  // exact: v < 2^53
    const __m512d d = _mm512_sub_pd(one, _mm512_mul_pd(x, x));
    check(d, _mm512_sqrt_pd(d), iteratedSqrtAvx512(d), m);
  }
}

// One form of an iterated root, applied to an array.
struct RootForm {
  const char* name;
  SimdPath path;
  bool zeroAllowed;
  void (*roots)(const double* d, double* out, std::size_t n);
};

// Every form over an array, the tail padded with 1.0.
template <__m256d (*root)(__m256d)>
TEST_AVX2 void rootsAvx2(const double* d, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    alignas(32) double lane[4] = {1.0, 1.0, 1.0, 1.0};
    for (std::size_t j = 0; j < 4 && i + j < n; ++j) lane[j] = d[i + j];
    _mm256_store_pd(lane, root(_mm256_load_pd(lane)));
    for (std::size_t j = 0; j < 4 && i + j < n; ++j) out[i + j] = lane[j];
  }
}

template <__m512d (*root)(__m512d)>
TEST_AVX512 void rootsAvx512(const double* d, double* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 8) {
    alignas(64) double lane[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    for (std::size_t j = 0; j < 8 && i + j < n; ++j) lane[j] = d[i + j];
    _mm512_store_pd(lane, root(_mm512_load_pd(lane)));
    for (std::size_t j = 0; j < 8 && i + j < n; ++j) out[i + j] = lane[j];
  }
}

const RootForm rootForms[] = {
    {"avx2", SimdPath::Avx2, true, rootsAvx2<iteratedSqrtAvx2>},
    {"avx2_normal", SimdPath::Avx2, false, rootsAvx2<iteratedSqrtOfNormalAvx2>},
    {"avx512", SimdPath::Avx512, true, rootsAvx512<iteratedSqrtAvx512>},
    {"avx512_normal", SimdPath::Avx512, false, rootsAvx512<iteratedSqrtOfNormalAvx512>},
};

void PrintTo(const RootForm& form, std::ostream* out) { *out << form.name; }

std::vector<double> rootsOf(const RootForm& form, const std::vector<double>& d) {
  std::vector<double> out(d.size());
  form.roots(d.data(), out.data(), d.size());
  return out;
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

// Test names and messages show the path by name.
void PrintTo(SimdPath path, std::ostream* out) { *out << simdPathName(path); }

namespace {

class IteratedSqrtPath : public testing::TestWithParam<SimdPath> {
 protected:
  void SetUp() override {
    if (!simdPathAvailable(GetParam())) GTEST_SKIP() << "this CPU has no " << simdPathName(GetParam()) << " path";
  }
};

class IteratedSqrtForm : public testing::TestWithParam<RootForm> {
 protected:
  void SetUp() override {
    if (!simdPathAvailable(GetParam().path)) GTEST_SKIP() << "this CPU has no " << simdPathName(GetParam().path) << " path";
  }
};

}  // namespace

// The whole of both argument sets, under both MXCSR settings (the strict
// programs run with the default, the relaxed ones with flush-to-zero and
// denormals-are-zero). About a second per path on 15 cores, some seconds on
// two.
TEST_P(IteratedSqrtPath, EqualsTheInstructionOnEveryGridArgument) {
  const Sweep sweep = GetParam() == SimdPath::Avx512 ? gridSweepAvx512 : gridSweepAvx2;
  for (const bool relaxed : {false, true}) {
    const Mismatches m = onAllCores(relaxed, gridGroups, sweep);
    EXPECT_EQ(m.count, 0) << (relaxed ? "relaxed" : "default") << " MXCSR; one at d = " << std::hexfloat
                          << m.firstArgument;
  }
}

TEST_P(IteratedSqrtPath, EqualsTheInstructionOnEverySampleArgument) {
  const Sweep sweep = GetParam() == SimdPath::Avx512 ? sampleSweepAvx512 : sampleSweepAvx2;
  for (const bool relaxed : {false, true}) {
    const Mismatches m = onAllCores(relaxed, sampleGroups, sweep);
    EXPECT_EQ(m.count, 0) << (relaxed ? "relaxed" : "default") << " MXCSR; one at d = " << std::hexfloat
                          << m.firstArgument;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, IteratedSqrtPath, testing::Values(SimdPath::Avx2, SimdPath::Avx512),
                         [](const testing::TestParamInfo<SimdPath>& param) { return simdPathName(param.param); });

// The ends of the range the method is meant for (0 and [2^-126, 1]), its
// neighbours, exact squares, and the grid's and the sample set's extremes.
TEST_P(IteratedSqrtForm, EndsOfTheRangeAndExactSquares) {
  const RootForm& form = GetParam();
  std::vector<double> d{0x1p-126,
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
  if (form.zeroAllowed) d.push_back(0.0);
  for (int e = -126; e <= 0; ++e) {
    d.push_back(std::ldexp(1.0, e));
    d.push_back(std::nextafter(std::ldexp(1.0, e), 0.0));
    if (e > -126) d.push_back(std::ldexp(1.5, e - 1));
  }
  // Just below 2^-126, subnormal: outside the range of the form without the
  // guard, which never meets it.
  if (!form.zeroAllowed) d.erase(std::remove(d.begin(), d.end(), std::nextafter(0x1p-126, 0.0)), d.end());
  // Squares of doubles with 26-bit significands are exact: their roots are
  // exactly representable, so the correction must land on them.
  std::mt19937_64 random(20261231);
  for (int k = 0; k < 4096; ++k) {
    const double m = std::ldexp(static_cast<double>((random() >> 38) | (std::uint64_t{1} << 25)), -26);  // [0.5, 1)
    const double root = std::ldexp(m, -static_cast<int>(random() % 62));
    d.push_back(root * root);
  }
  const double lastX = 999'999'999 * gridStep;
  d.push_back(1.0 - lastX * lastX);
  for (const std::uint32_t v : {4294967294u, 4294967293u, 4294967000u, 1u}) {
    const double x = static_cast<double>(v) * sampleScale;
    d.push_back(1.0 - x * x);
  }
  expectCorrectlyRounded(d, rootsOf(form, d));
  if (form.zeroAllowed) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(rootsOf(form, {0.0})[0]), 0u) << "sqrt(0) is +0";
    const double x = static_cast<double>(4294967295u) * sampleScale;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(rootsOf(form, {1.0 - x * x})[0]), 0u) << "the sample set's last value";
  }
}

// Random doubles in (0, 1]: uniform in value, and uniform in exponent down to
// 2^-126 (every binade of the range equally), under both MXCSR settings.
TEST_P(IteratedSqrtForm, RandomDoublesUpToOne) {
  const RootForm& form = GetParam();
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
  const std::vector<double> roots = rootsOf(form, d);
  expectCorrectlyRounded(d, roots);
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(saved | relaxedMxcsrBits);
  const std::vector<double> relaxedRoots = rootsOf(form, d);
  _mm_setcsr(saved);
  for (std::size_t i = 0; i < d.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint64_t>(relaxedRoots[i]), std::bit_cast<std::uint64_t>(roots[i]))
        << "flush-to-zero changed sqrt(" << std::hexfloat << d[i] << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, IteratedSqrtForm, testing::ValuesIn(rootForms),
                         [](const testing::TestParamInfo<RootForm>& param) { return std::string(param.param.name); });
