#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "in_order_lanes.hpp"
#include "iterated_sqrt.hpp"
#include "kernel_schedule.hpp"
#include "lcg.hpp"
#include "lcg_points.hpp"
#include "sample_kernels.hpp"

// sample-lcg's vector kernels, written once over the vector width and the
// schedule (lcg_vector_steps.inc) and made for each path here: the path's
// vector operations (Avx2Lcg, Avx512Lcg) and its target attribute around
// one inclusion of the steps each. sample_kernels.cpp instantiates them for
// every entry of the schedule table; `./suite tune` for its candidates.
//
// The generator runs ahead in 32-bit lanes: a step of the loop draws its
// values as vectors of eight (Avx2) or sixteen (Avx512) states, vector j
// holding the values after the step's first state at offsets of j whole
// vectors, and each vector jumps a whole step ahead with one vpmulld and
// one vpaddd. The scalar state keeps pace by the same jump, so it is the
// last value drawn when the loop ends. Each value becomes its point by one
// fused operation that gives the plain product (lcg_points.hpp). Inside a
// step the order of the values does not matter: the integer lanes add exact
// integers, and a block they cannot take is drawn again and added in order.
namespace sampling::lcg_vector {

// Jump-ahead of k = 1 .. 128 steps: the k-th value after state s is
// s * mul[k-1] + add[k-1] (mod 2^32), independent of the values between.
// A loop step draws at most this many values.
inline constexpr int jumpCount = 128;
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

alignas(64) inline constexpr JumpTable jumps = makeJumpTable();

// Values per block of the in-order lanes, at most: a block of whole steps
// (2040 values in steps of 40, 2000 in steps of 80).
inline constexpr int blockValues = 2048;

#define LCG_AVX2 __attribute__((target(SIMD_TARGET_AVX2), always_inline)) inline
#define LCG_AVX512 __attribute__((target(SIMD_TARGET_AVX512), always_inline)) inline

struct Avx2Lcg {
  using Vec = __m256d;
  using States = __m256i;
  using Lanes = InOrderLanes;
  static constexpr int valuesPerVector = 8;

  // The states at offsets 8j + 1 .. 8j + 8 after s.
  LCG_AVX2 static States statesAfter(std::uint32_t s, int j) {
    const std::size_t offset = std::size_t{8} * static_cast<std::size_t>(j);
    const __m256i mul = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.mul + offset));
    const __m256i add = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.add + offset));
    return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(s)), mul), add);
  }
  LCG_AVX2 static States broadcast(std::uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  LCG_AVX2 static States jump(States w, States mul, States add) {
    return _mm256_add_epi32(_mm256_mullo_epi32(w, mul), add);
  }
  // Values 0, 1, 4, 5 and 2, 3, 6, 7 of w as root arguments 1 - x * x.
  LCG_AVX2 static Vec lowArguments(States w) { return lcgRootArgumentsAvx2(lcgShiftedLowAvx2(w)); }
  LCG_AVX2 static Vec highArguments(States w) { return lcgRootArgumentsAvx2(lcgShiftedHighAvx2(w)); }
  LCG_AVX2 static Vec sqrt(Vec d) { return _mm256_sqrt_pd(d); }
  // The sample arguments include 0 (where v * scale rounds to 1).
  LCG_AVX2 static Vec iteratedRoot(Vec d) { return iteratedSqrtAvx2(d); }
  LCG_AVX2 static Lanes lanesStart(double s) { return inOrderLanesStart(s); }
  LCG_AVX2 static void lanesAdd(Lanes& lanes, Vec t) { inOrderLanesAddFused(lanes, t); }
  LCG_AVX2 static bool lanesFinish(const Lanes& lanes, int terms, double& s) {
    return inOrderLanesFinish(lanes, terms, s);
  }

  // `values` (a multiple of four) values after s added to sum one at a
  // time, in the order drawn; returns the sum and leaves s at the last.
  LCG_AVX2 static double inOrder(double sum, std::uint32_t& s, int values) {
    const __m128i mul = _mm_load_si128(reinterpret_cast<const __m128i*>(jumps.mul));
    const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(jumps.add));
    for (int i = 0; i < values; i += 4) {
      const __m128i v = _mm_add_epi32(_mm_mullo_epi32(_mm_set1_epi32(static_cast<int>(s)), mul), add);
      sum = addFourInOrder(sum, _mm256_sqrt_pd(lcgRootArgumentsAvx2(lcgShiftedAvx2(v))));
      s = s * jumps.mul[3] + jumps.add[3];
    }
    return sum;
  }
};

struct Avx512Lcg {
  using Vec = __m512d;
  using States = __m512i;
  using Lanes = InOrderLanes512;
  static constexpr int valuesPerVector = 16;

  LCG_AVX512 static States statesAfter(std::uint32_t s, int j) {
    const std::size_t offset = std::size_t{16} * static_cast<std::size_t>(j);
    const __m512i mul = _mm512_load_si512(jumps.mul + offset);
    const __m512i add = _mm512_load_si512(jumps.add + offset);
    return _mm512_add_epi32(_mm512_mullo_epi32(_mm512_set1_epi32(static_cast<int>(s)), mul), add);
  }
  LCG_AVX512 static States broadcast(std::uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  LCG_AVX512 static States jump(States w, States mul, States add) {
    return _mm512_add_epi32(_mm512_mullo_epi32(w, mul), add);
  }
  LCG_AVX512 static Vec lowArguments(States w) { return lcgRootArgumentsAvx512(lcgShiftedLowAvx512(w)); }
  LCG_AVX512 static Vec highArguments(States w) { return lcgRootArgumentsAvx512(lcgShiftedHighAvx512(w)); }
  LCG_AVX512 static Vec sqrt(Vec d) { return _mm512_sqrt_pd(d); }
  LCG_AVX512 static Vec iteratedRoot(Vec d) { return iteratedSqrtAvx512(d); }
  LCG_AVX512 static Lanes lanesStart(double s) { return inOrderLanesStart512(s); }
  LCG_AVX512 static void lanesAdd(Lanes& lanes, Vec t) { inOrderLanesAddFused(lanes, t); }
  LCG_AVX512 static bool lanesFinish(const Lanes& lanes, int terms, double& s) {
    return inOrderLanesFinish(lanes, terms, s);
  }

  // `values` (a multiple of eight) values after s, in order.
  LCG_AVX512 static double inOrder(double sum, std::uint32_t& s, int values) {
    const __m256i mul = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.mul));
    const __m256i add = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.add));
    for (int i = 0; i < values; i += 8) {
      const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(s)), mul), add);
      sum = addEightInOrder(sum, _mm512_sqrt_pd(lcgRootArgumentsAvx512(lcgShiftedAvx512(v))));
      s = s * jumps.mul[7] + jumps.add[7];
    }
    return sum;
  }
};

namespace avx2 {
using V = Avx2Lcg;
#define VECTOR_STEP LCG_AVX2
#define VECTOR_KERNEL __attribute__((target(SIMD_TARGET_AVX2), noinline))
#include "lcg_vector_steps.inc"
#undef VECTOR_KERNEL
#undef VECTOR_STEP
}  // namespace avx2

namespace avx512 {
using V = Avx512Lcg;
#define VECTOR_STEP LCG_AVX512
#define VECTOR_KERNEL __attribute__((target(SIMD_TARGET_AVX512), noinline))
#include "lcg_vector_steps.inc"
#undef VECTOR_KERNEL
#undef VECTOR_STEP
}  // namespace avx512

// The kernel of `path` (Avx2 or Avx512) under schedule `s`.
template <SimdPath path, KernelSchedule s>
double blockSumOn(double sum, std::uint32_t& state, int count, LaneBlockCounts* counts) {
  if constexpr (path == SimdPath::Avx512) {
    return avx512::blockSum<s>(sum, state, count, counts);
  } else {
    return avx2::blockSum<s>(sum, state, count, counts);
  }
}

}  // namespace sampling::lcg_vector
