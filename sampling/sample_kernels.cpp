#include "sample_kernels.hpp"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "lcg.hpp"

// Every path performs the same IEEE operations on every term (exact
// conversion, correctly rounded multiply, subtract or divide, fused
// multiply-add where sample-serial asks for it, correctly rounded square
// root) and adds the terms to the sum one at a time in order; vectors only
// compute several terms side by side. So the paths agree bit for bit.

namespace sampling {

namespace {

// Jump-ahead of k = 1 .. 8 steps: the k-th value after state s is
// s * mul[k-1] + add[k-1] (mod 2^32), independent of the values between.
struct JumpTable {
  std::uint32_t mul[8];
  std::uint32_t add[8];
};

constexpr JumpTable makeJumpTable() {
  JumpTable table{};
  for (int k = 1; k <= 8; ++k) {
    table.mul[k - 1] = lcg::jump(k).mul;
    table.add[k - 1] = lcg::jump(k).add;
  }
  return table;
}

alignas(32) constexpr JumpTable jumps = makeJumpTable();

// ---- sample-lcg, baseline (SSE2): four values per round -----------------

double lcgBlockSumBaseline(double sum, std::uint32_t& state, int count) {
  std::uint32_t s = state;
  const __m128i signBit = _mm_set1_epi32(INT32_MIN);
  const __m128d twoTo31 = _mm_set1_pd(2147483648.0);
  const __m128d scale = _mm_set1_pd(lcgScale);
  const __m128d one = _mm_set1_pd(1.0);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const std::uint32_t v0 = s * jumps.mul[0] + jumps.add[0];
    const std::uint32_t v1 = s * jumps.mul[1] + jumps.add[1];
    const std::uint32_t v2 = s * jumps.mul[2] + jumps.add[2];
    const std::uint32_t v3 = s * jumps.mul[3] + jumps.add[3];
    s = v3;
    // Unsigned to double, exactly: flip the sign bit, convert as signed,
    // add 2^31 back (the sum has at most 33 significant bits).
    const __m128i v = _mm_xor_si128(_mm_set_epi32(static_cast<int>(v3), static_cast<int>(v2), static_cast<int>(v1),
                                                  static_cast<int>(v0)),
                                    signBit);
    const __m128d u01 = _mm_add_pd(_mm_cvtepi32_pd(v), twoTo31);
    const __m128d u23 = _mm_add_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(v, 0x0e)), twoTo31);
    const __m128d x01 = _mm_mul_pd(u01, scale);
    const __m128d x23 = _mm_mul_pd(u23, scale);
    const __m128d t01 = _mm_sqrt_pd(_mm_sub_pd(one, _mm_mul_pd(x01, x01)));
    const __m128d t23 = _mm_sqrt_pd(_mm_sub_pd(one, _mm_mul_pd(x23, x23)));
    sum = sum + _mm_cvtsd_f64(t01);
    sum = sum + _mm_cvtsd_f64(_mm_unpackhi_pd(t01, t01));
    sum = sum + _mm_cvtsd_f64(t23);
    sum = sum + _mm_cvtsd_f64(_mm_unpackhi_pd(t23, t23));
  }
  for (; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + lcgTerm(s);
  }
  state = s;
  return sum;
}

// sum + t[0] + t[1] + t[2] + t[3], one addition at a time.
__attribute__((target("avx2"))) inline double addInOrder(double sum, __m256d t) {
  alignas(32) double lane[4];
  _mm256_store_pd(lane, t);
  sum = sum + lane[0];
  sum = sum + lane[1];
  sum = sum + lane[2];
  sum = sum + lane[3];
  return sum;
}

// ---- sample-lcg, AVX2: eight values per round ----------------------------

__attribute__((target("avx2"))) double lcgBlockSumAvx2(double sum, std::uint32_t& state, int count) {
  std::uint32_t s = state;
  const __m256i mul = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.mul));
  const __m256i add = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.add));
  const __m128i signBit = _mm_set1_epi32(INT32_MIN);
  const __m256d twoTo31 = _mm256_set1_pd(2147483648.0);
  const __m256d scale = _mm256_set1_pd(lcgScale);
  const __m256d one = _mm256_set1_pd(1.0);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(s)), mul), add);
    s = s * jumps.mul[7] + jumps.add[7];
    const __m128i lo = _mm_xor_si128(_mm256_castsi256_si128(v), signBit);
    const __m128i hi = _mm_xor_si128(_mm256_extracti128_si256(v, 1), signBit);
    const __m256d x0 = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(lo), twoTo31), scale);
    const __m256d x1 = _mm256_mul_pd(_mm256_add_pd(_mm256_cvtepi32_pd(hi), twoTo31), scale);
    const __m256d t0 = _mm256_sqrt_pd(_mm256_sub_pd(one, _mm256_mul_pd(x0, x0)));
    const __m256d t1 = _mm256_sqrt_pd(_mm256_sub_pd(one, _mm256_mul_pd(x1, x1)));
    sum = addInOrder(sum, t0);
    sum = addInOrder(sum, t1);
  }
  for (; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + lcgTerm(s);
  }
  state = s;
  return sum;
}

// ---- sample-serial, baseline: SSE2 divisions and roots, std::fma ---------

double serialBufferSumBaseline(double sum, const int* r, int n) {
  const __m128d divisor = _mm_set1_pd(randDivisor);
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const __m128i pair = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r + i));
    alignas(16) double x[2];
    _mm_store_pd(x, _mm_div_pd(_mm_cvtepi32_pd(pair), divisor));
    const __m128d d = _mm_set_pd(std::fma(-x[1], x[1], 1.0), std::fma(-x[0], x[0], 1.0));
    const __m128d t = _mm_sqrt_pd(d);
    sum = sum + _mm_cvtsd_f64(t);
    sum = sum + _mm_cvtsd_f64(_mm_unpackhi_pd(t, t));
  }
  for (; i < n; ++i) sum = sum + randTerm(r[i]);
  return sum;
}

// ---- sample-serial, AVX2 with FMA: four terms per round ------------------

// Four terms of r[0..3]: r / 2147483647 (divided), 1 - x*x with one rounding,
// square root.
__attribute__((target("avx2,fma"))) inline __m256d serialTerms4(const int* r) {
  const __m256d x = _mm256_div_pd(_mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r))),
                                  _mm256_set1_pd(randDivisor));
  return _mm256_sqrt_pd(_mm256_fnmadd_pd(x, x, _mm256_set1_pd(1.0)));
}

__attribute__((target("avx2,fma"))) double serialBufferSumAvx2(double sum, const int* r, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) sum = addInOrder(sum, serialTerms4(r + i));
  for (; i < n; ++i) sum = sum + randTerm(r[i]);
  return sum;
}

// ---- sample-serial, drawing as it goes --------------------------------------

double serialDrawSumBaseline(double sum, int count) {
  for (int i = 0; i < count; ++i) sum = sum + randTerm(std::rand());
  return sum;
}

// The same operations as randTerm, written out so that std::fma becomes the
// FMA instruction here.
__attribute__((target("avx2,fma"))) double serialDrawSumAvx2(double sum, int count) {
  for (int i = 0; i < count; ++i) {
    const double x = static_cast<double>(std::rand()) / randDivisor;
    sum = sum + std::sqrt(std::fma(-x, x, 1.0));
  }
  return sum;
}

}  // namespace

SimdPath bestSamplePath() {
  static const SimdPath best = widestSimdPath();
  return best;
}

double lcgBlockSum(double sum, std::uint32_t& state, int count, SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return lcgBlockSumBaseline(sum, state, count);
    case SimdPath::Avx2:
      return lcgBlockSumAvx2(sum, state, count);
  }
  return lcgBlockSumBaseline(sum, state, count);
}

double serialBufferSum(double sum, const int* r, int n, SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return serialBufferSumBaseline(sum, r, n);
    case SimdPath::Avx2:
      return serialBufferSumAvx2(sum, r, n);
  }
  return serialBufferSumBaseline(sum, r, n);
}

double serialDrawSum(double sum, int count, SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return serialDrawSumBaseline(sum, count);
    case SimdPath::Avx2:
      return serialDrawSumAvx2(sum, count);
  }
  return serialDrawSumBaseline(sum, count);
}

}  // namespace sampling
