#include "sample_kernels.hpp"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "in_order_lanes.hpp"
#include "iterated_sqrt.hpp"
#include "lcg.hpp"

// Every path performs the same IEEE operations on every term (exact
// conversion, correctly rounded multiply, subtract or divide, fused
// multiply-add where sample-serial asks for it, correctly rounded square
// root, by the instruction or iterated) and gives the sum of the terms added
// one at a time in order; vectors compute several terms side by side, and
// sample-lcg's Avx2 path adds them in integer lanes where that gives the
// in-order double. So the paths agree bit for bit.

namespace sampling {

namespace {

// Jump-ahead of k = 1 .. 16 steps: the k-th value after state s is
// s * mul[k-1] + add[k-1] (mod 2^32), independent of the values between.
inline constexpr int jumpCount = 16;
struct JumpTable {
  std::uint32_t mul[jumpCount];
  std::uint32_t add[jumpCount];
};

constexpr JumpTable makeJumpTable() {
  JumpTable table{};
  for (int k = 1; k <= jumpCount; ++k) {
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

#define SAMPLE_AVX2 __attribute__((target("avx2,fma")))

// ---- sample-lcg, AVX2: eight or sixteen values per round ------------------

// Terms of the four values in `v`, the root as `method` assigns it to group
// `group` of a round (the same doubles either way).
template <SqrtMethod method, int group>
SAMPLE_AVX2 inline __m256d lcgTermsAvx2(__m128i v) {
  const __m128i signBit = _mm_set1_epi32(INT32_MIN);
  // Unsigned to double, exactly: flip the sign bit, convert as signed, add
  // 2^31 back (the sum has at most 33 significant bits).
  const __m256d u = _mm256_add_pd(_mm256_cvtepi32_pd(_mm_xor_si128(v, signBit)), _mm256_set1_pd(2147483648.0));
  const __m256d x = _mm256_mul_pd(u, _mm256_set1_pd(lcgScale));
  const __m256d d = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(x, x));
  return rootOfGroupAvx2<method, group>(d);
}

template <SqrtMethod method, int group>
SAMPLE_AVX2 inline __m256d lcgGroupAvx2(std::uint32_t s) {
  constexpr auto offset = static_cast<std::size_t>(4 * group);
  const __m128i mul = _mm_load_si128(reinterpret_cast<const __m128i*>(jumps.mul + offset));
  const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(jumps.add + offset));
  return lcgTermsAvx2<method, group>(_mm_add_epi32(_mm_mullo_epi32(_mm_set1_epi32(static_cast<int>(s)), mul), add));
}

// One round: the terms of the values after state s, four per group (group j
// holds values 4j + 1 .. 4j + 4 after s).
template <SqrtMethod method, int... group>
SAMPLE_AVX2 inline TermGroups<sizeof...(group)> roundTermsAvx2(std::uint32_t s,
                                                               std::integer_sequence<int, group...> /*groups*/) {
  return TermGroups<sizeof...(group)>{{lcgGroupAvx2<method, group>(s)...}};
}

// Groups per round: two, and for Mixed the measured ratio (lcgMixedGroups in
// sample_kernels.hpp).
template <SqrtMethod method>
inline constexpr int lcgGroupsPerRound = method == SqrtMethod::Mixed ? lcgMixedGroups : 2;

// Rounds of 4 * perStep values per block of the in-order lanes: 2048 values.
template <int perStep>
inline constexpr int lcgBlockRounds = 2048 / (4 * perStep);

// The terms are added to the sum in the order drawn: through the integer
// lanes of in_order_lanes.hpp, block by block, where the sum allows it and
// the block has no tie and stays in its binade; otherwise the block is drawn
// again from its first state and added one term at a time. Each block's
// result is the in-order sum, so the whole is too. Values left over after
// the last full round are drawn and added one at a time.
template <SqrtMethod method>
SAMPLE_AVX2 double lcgBlockSumAvx2(double sum, std::uint32_t& state, int count, LaneBlockCounts* counts) {
  constexpr int perStep = lcgGroupsPerRound<method>;
  constexpr int perRound = 4 * perStep;
  constexpr std::uint32_t roundMul = jumps.mul[perRound - 1];
  constexpr std::uint32_t roundAdd = jumps.add[perRound - 1];
  std::uint32_t s = state;
  const int rounds = count > 0 ? count / perRound : 0;
  for (int round = 0; round < rounds;) {
    const int n = rounds - round < lcgBlockRounds<perStep> ? rounds - round : lcgBlockRounds<perStep>;
    if (inOrderLanesApply(sum)) {
      InOrderLanes lanes = inOrderLanesStart(sum);
      std::uint32_t next = s;
      for (int j = 0; j < n; ++j) {
        const TermGroups<perStep> t = roundTermsAvx2<method>(next, std::make_integer_sequence<int, perStep>{});
        next = next * roundMul + roundAdd;
        for (const __m256d group : t.t) inOrderLanesAdd(lanes, group);
      }
      if (inOrderLanesFinish(lanes, perRound * n, sum)) {
        if (counts != nullptr) ++counts->throughLanes;
        s = next;
        round += n;
        continue;
      }
      if (counts != nullptr) ++counts->redone;
    } else if (counts != nullptr) {
      ++counts->inOrder;
    }
    for (int j = 0; j < n; ++j) {
      const TermGroups<perStep> t =
          roundTermsAvx2<SqrtMethod::Instruction>(s, std::make_integer_sequence<int, perStep>{});
      s = s * roundMul + roundAdd;
      for (const __m256d group : t.t) sum = addFourInOrder(sum, group);
    }
    round += n;
  }
  for (int i = perRound * rounds; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + lcgTerm(s);
  }
  state = s;
  return sum;
}


}  // namespace

// The root sample-lcg's Avx2 path takes when the caller leaves it to the
// library (SqrtMethod::Best). On AMD Zen 3 (vsqrtpd about 0.70 ns per double)
// the instruction measured fastest: 0.80 ns per term, against 0.96 Mixed and
// 1.64 Iterated (README). Intel CPUs of this kind take twice as long per
// root (1.35 ns per double, where the iterated form already beat it in the
// quadrature, 1.22 against 1.41 ns per term), so they take Mixed, like the
// quadrature kernels.
SqrtMethod bestLcgRoot() {
  static const SqrtMethod best = cpuIsIntel() ? SqrtMethod::Mixed : SqrtMethod::Instruction;
  return best;
}

SimdPath bestSamplePath() { return widestSimdPath(); }

double lcgBlockSum(double sum, std::uint32_t& state, int count, SimdPath path, SqrtMethod method,
                   LaneBlockCounts* counts) {
  switch (path) {
    case SimdPath::Baseline:
      return lcgBlockSumBaseline(sum, state, count);
    case SimdPath::Avx2:
      return withRoot(method, bestLcgRoot(),
                      [&]<SqrtMethod m>() { return lcgBlockSumAvx2<m>(sum, state, count, counts); });
  }
  return lcgBlockSumBaseline(sum, state, count);
}

}  // namespace sampling
