#include "sample_kernels.hpp"

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "in_order_lanes.hpp"
#include "iterated_sqrt.hpp"
#include "lcg.hpp"
#include "lcg_points.hpp"

// sample-lcg's kernels. Every path gives every term the same double (exact
// conversion, correctly rounded product by the scale, which the vector paths
// form by one fused operation that rounds the same exact value once,
// correctly rounded square and difference, correctly rounded square root,
// by the instruction or iterated) and the sum of the terms added one at a
// time in order; vectors compute several terms side by side, and the vector
// paths add them in integer lanes where that gives the in-order double. So
// the paths agree bit for bit. (sample-serial's loop is serial_draw.cpp.)

namespace sampling {

namespace {

// Jump-ahead of k = 1 .. 80 steps: the k-th value after state s is
// s * mul[k-1] + add[k-1] (mod 2^32), independent of the values between.
inline constexpr int jumpCount = 80;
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

alignas(64) constexpr JumpTable jumps = makeJumpTable();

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

#define SAMPLE_AVX2 __attribute__((target(SIMD_TARGET_AVX2)))
// The pieces of a kernel's loop step are always inlined into the kernel:
// its fused operations (points, lane increments, iterated roots) are then
// all in the one function that the fused-operation check counts them in,
// whatever the build's optimisation (the sanitizer build would otherwise
// keep some out of line).
#define SAMPLE_AVX2_STEP __attribute__((target(SIMD_TARGET_AVX2), always_inline)) inline

// ---- sample-lcg, AVX2: forty values per step ------------------------------
//
// The generator runs ahead in eight 32-bit lanes per vector: a step of the
// loop draws 40 values as five vectors, vector j holding the values
// 8j + 1 .. 8j + 8 after the step's first state, and each vector jumps 40
// values ahead with one vpmulld and one vpaddd (lcg::jump(40)). The scalar
// state keeps pace by the same jump, so it is the last value drawn when the
// loop ends.
//
// Each value becomes its point by one fused operation that gives the plain
// product (lcg_points.hpp).
//
// Inside a step the order of the values does not matter: the integer lanes
// add exact integers, and a block they cannot take is drawn again and added
// in order (lcgInOrderAvx2).

inline constexpr int lcgStepVectors = 5;
inline constexpr int lcgStepValues = 8 * lcgStepVectors;
static_assert(lcgStepValues <= jumpCount);

// Steps per block of the in-order lanes: 51 steps, 2040 values.
inline constexpr int lcgBlockSteps = 2048 / lcgStepValues;

// Group g of a step (0 .. 9) is the low half of vector g / 2 for even g and
// its high half for odd g; lcgSplitAvx2 says which take the iterated root
// under Mixed (iterated_sqrt.hpp's iteratedGroup).
static_assert(lcgSplitAvx2.groups == 2 * lcgStepVectors);

// The step's five vectors of values after state s.
struct LcgStepStates {
  __m256i w[lcgStepVectors];
};

SAMPLE_AVX2_STEP LcgStepStates lcgStepStatesAfter(std::uint32_t s) {
  const __m256i sv = _mm256_set1_epi32(static_cast<int>(s));
  LcgStepStates states;
  for (int j = 0; j < lcgStepVectors; ++j) {
    const std::size_t offset = std::size_t{8} * static_cast<std::size_t>(j);
    const __m256i mul = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.mul + offset));
    const __m256i add = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.add + offset));
    states.w[j] = _mm256_add_epi32(_mm256_mullo_epi32(sv, mul), add);
  }
  return states;
}

// A step's ten groups of four doubles (group g: the low half of vector
// g / 2 for even g, its high half for odd g): first its root arguments,
// then its terms.
struct LcgStepGroups {
  __m256d g[2 * lcgStepVectors];
};

// The root arguments of the step's values; the vectors then move 40 values
// on.
template <std::size_t... j>
SAMPLE_AVX2_STEP LcgStepGroups lcgStepArgumentsAvx2(LcgStepStates& states, __m256i stepMul, __m256i stepAdd,
                                                      std::index_sequence<j...> /*vectors*/) {
  LcgStepGroups d;
  ((d.g[2 * j] = lcgRootArgumentsAvx2(lcgShiftedLowAvx2(states.w[j]))), ...);
  ((d.g[2 * j + 1] = lcgRootArgumentsAvx2(lcgShiftedHighAvx2(states.w[j]))), ...);
  ((states.w[j] = _mm256_add_epi32(_mm256_mullo_epi32(states.w[j], stepMul), stepAdd)), ...);
  return d;
}

// Their roots, each group by the root lcgSplitAvx2 gives it under `method`.
template <SqrtMethod method, int... g>
SAMPLE_AVX2_STEP LcgStepGroups lcgStepRootsAvx2(const LcgStepGroups& d, std::integer_sequence<int, g...> /*groups*/) {
  LcgStepGroups t;
  ((t.g[g] = iteratedGroup<method, lcgSplitAvx2, g> ? iteratedSqrtAvx2(d.g[g]) : _mm256_sqrt_pd(d.g[g])), ...);
  return t;
}

// The step's terms into the lanes, by the fused increments.
template <int... g>
SAMPLE_AVX2_STEP void lcgStepIntoLanesAvx2(const LcgStepGroups& t, InOrderLanes& lanes,
                                             std::integer_sequence<int, g...> /*groups*/) {
  (inOrderLanesAddFused(lanes, t.g[g]), ...);
}

// `values` (a multiple of four) values after s added to sum one at a time,
// in the order drawn; returns the sum and leaves s at the last value.
SAMPLE_AVX2 inline double lcgInOrderAvx2(double sum, std::uint32_t& s, int values) {
  const __m128i mul = _mm_load_si128(reinterpret_cast<const __m128i*>(jumps.mul));
  const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(jumps.add));
  for (int i = 0; i < values; i += 4) {
    const __m128i v = _mm_add_epi32(_mm_mullo_epi32(_mm_set1_epi32(static_cast<int>(s)), mul), add);
    sum = addFourInOrder(sum, _mm256_sqrt_pd(lcgRootArgumentsAvx2(lcgShiftedAvx2(v))));
    s = s * jumps.mul[3] + jumps.add[3];
  }
  return sum;
}

// The terms are added to the sum in the order drawn: through the integer
// lanes of in_order_lanes.hpp, block by block, where the sum allows it and
// the block has no tie and stays in its binade; otherwise the block is drawn
// again from its first state and added one term at a time. Each block's
// result is the in-order sum, so the whole is too. Values left over after
// the last full step are drawn and added one at a time.
//
// The lanes take the terms by their fused increments under every root: with
// the instruction's roots the plain ones measured no faster (0.595 against
// 0.599 ns per term on Zen 5; llvm-mca's Zen 3 model 91 against 93 cycles
// per step), and under the iterated roots the fused form's fewer operations
// are faster.
template <SqrtMethod method>
SAMPLE_AVX2 double lcgBlockSumAvx2(double sum, std::uint32_t& state, int count, LaneBlockCounts* counts) {
  constexpr std::uint32_t stepMul = lcg::jump(lcgStepValues).mul;
  constexpr std::uint32_t stepAdd = lcg::jump(lcgStepValues).add;
  const __m256i stepMulVector = _mm256_set1_epi32(static_cast<int>(stepMul));
  const __m256i stepAddVector = _mm256_set1_epi32(static_cast<int>(stepAdd));
  std::uint32_t s = state;
  const int steps = count > 0 ? count / lcgStepValues : 0;
  for (int step = 0; step < steps;) {
    const int n = steps - step < lcgBlockSteps ? steps - step : lcgBlockSteps;
    if (inOrderLanesApply(sum)) {
      InOrderLanes lanes = inOrderLanesStart(sum);
      LcgStepStates states = lcgStepStatesAfter(s);
      constexpr auto vectors = std::make_index_sequence<lcgStepVectors>{};
      constexpr auto groups = std::make_integer_sequence<int, 2 * lcgStepVectors>{};
      // Software-pipelined: a step's roots are issued while the lanes take
      // the step before's terms.
      LcgStepGroups terms =
          lcgStepRootsAvx2<method>(lcgStepArgumentsAvx2(states, stepMulVector, stepAddVector, vectors), groups);
      for (int j = 1; j < n; ++j) {
        const LcgStepGroups next =
            lcgStepRootsAvx2<method>(lcgStepArgumentsAvx2(states, stepMulVector, stepAddVector, vectors), groups);
        lcgStepIntoLanesAvx2(terms, lanes, groups);
        terms = next;
      }
      lcgStepIntoLanesAvx2(terms, lanes, groups);
      if (inOrderLanesFinish(lanes, lcgStepValues * n, sum)) {
        if (counts != nullptr) ++counts->throughLanes;
        for (int j = 0; j < n; ++j) s = s * stepMul + stepAdd;
        step += n;
        continue;
      }
      if (counts != nullptr) ++counts->redone;
    } else if (counts != nullptr) {
      ++counts->inOrder;
    }
    sum = lcgInOrderAvx2(sum, s, lcgStepValues * n);
    step += n;
  }
  for (int i = lcgStepValues * steps; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + lcgTerm(s);
  }
  state = s;
  return sum;
}

#define SAMPLE_AVX512 __attribute__((target(SIMD_TARGET_AVX512)))
#define SAMPLE_AVX512_STEP __attribute__((target(SIMD_TARGET_AVX512), always_inline)) inline

// ---- sample-lcg, AVX-512: eighty values per step ----------------------------
//
// The AVX2 kernel's method in zmm registers: a step draws 80 values as five
// vectors of sixteen 32-bit states, each jumping 80 values ahead with one
// vpmulld and one vpaddd; each vector gives two groups of eight points
// (lcg_points.hpp), whose terms go into eight-lane in-order sums.

inline constexpr int lcgStepVectors512 = 5;
inline constexpr int lcgStepValues512 = 16 * lcgStepVectors512;
static_assert(lcgStepValues512 <= jumpCount);

// Steps per block of the in-order lanes: 25 steps, 2000 values.
inline constexpr int lcgBlockSteps512 = 2048 / lcgStepValues512;

// The groups of a step as on the Avx2 path, split by lcgSplitAvx512.
static_assert(lcgSplitAvx512.groups == 2 * lcgStepVectors512);

struct LcgStepStates512 {
  __m512i w[lcgStepVectors512];
};

SAMPLE_AVX512_STEP LcgStepStates512 lcgStepStatesAfter512(std::uint32_t s) {
  const __m512i sv = _mm512_set1_epi32(static_cast<int>(s));
  LcgStepStates512 states;
  for (int j = 0; j < lcgStepVectors512; ++j) {
    const std::size_t offset = std::size_t{16} * static_cast<std::size_t>(j);
    const __m512i mul = _mm512_load_si512(jumps.mul + offset);
    const __m512i add = _mm512_load_si512(jumps.add + offset);
    states.w[j] = _mm512_add_epi32(_mm512_mullo_epi32(sv, mul), add);
  }
  return states;
}

// A step's ten groups of eight doubles (group g: the low half of vector
// g / 2 for even g, its high half for odd g): first its root arguments,
// then its terms.
struct LcgStepGroups512 {
  __m512d g[2 * lcgStepVectors512];
};

// The root arguments of the step's values; the vectors then move 80 values
// on.
template <std::size_t... j>
SAMPLE_AVX512_STEP LcgStepGroups512 lcgStepArgumentsAvx512(LcgStepStates512& states, __m512i stepMul,
                                                             __m512i stepAdd, std::index_sequence<j...> /*vectors*/) {
  LcgStepGroups512 d;
  ((d.g[2 * j] = lcgRootArgumentsAvx512(lcgShiftedLowAvx512(states.w[j]))), ...);
  ((d.g[2 * j + 1] = lcgRootArgumentsAvx512(lcgShiftedHighAvx512(states.w[j]))), ...);
  ((states.w[j] = _mm512_add_epi32(_mm512_mullo_epi32(states.w[j], stepMul), stepAdd)), ...);
  return d;
}

// Their roots, each group by the root lcgSplitAvx512 gives it under `method`.
template <SqrtMethod method, int... g>
SAMPLE_AVX512_STEP LcgStepGroups512 lcgStepRootsAvx512(const LcgStepGroups512& d,
                                                         std::integer_sequence<int, g...> /*groups*/) {
  LcgStepGroups512 t;
  ((t.g[g] = iteratedGroup<method, lcgSplitAvx512, g> ? iteratedSqrtAvx512(d.g[g]) : _mm512_sqrt_pd(d.g[g])), ...);
  return t;
}

// The step's terms into the lanes, by the fused increments.
template <int... g>
SAMPLE_AVX512_STEP void lcgStepIntoLanesAvx512(const LcgStepGroups512& t, InOrderLanes512& lanes,
                                                 std::integer_sequence<int, g...> /*groups*/) {
  (inOrderLanesAddFused(lanes, t.g[g]), ...);
}

// `values` (a multiple of eight) values after s added to sum one at a time,
// in the order drawn; returns the sum and leaves s at the last value.
SAMPLE_AVX512 inline double lcgInOrderAvx512(double sum, std::uint32_t& s, int values) {
  const __m256i mul = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.mul));
  const __m256i add = _mm256_load_si256(reinterpret_cast<const __m256i*>(jumps.add));
  for (int i = 0; i < values; i += 8) {
    const __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(s)), mul), add);
    sum = addEightInOrder(sum, _mm512_sqrt_pd(lcgRootArgumentsAvx512(lcgShiftedAvx512(v))));
    s = s * jumps.mul[7] + jumps.add[7];
  }
  return sum;
}

// As lcgBlockSumAvx2, eighty values per step.
template <SqrtMethod method>
SAMPLE_AVX512 double lcgBlockSumAvx512(double sum, std::uint32_t& state, int count, LaneBlockCounts* counts) {
  constexpr std::uint32_t stepMul = lcg::jump(lcgStepValues512).mul;
  constexpr std::uint32_t stepAdd = lcg::jump(lcgStepValues512).add;
  const __m512i stepMulVector = _mm512_set1_epi32(static_cast<int>(stepMul));
  const __m512i stepAddVector = _mm512_set1_epi32(static_cast<int>(stepAdd));
  std::uint32_t s = state;
  const int steps = count > 0 ? count / lcgStepValues512 : 0;
  for (int step = 0; step < steps;) {
    const int n = steps - step < lcgBlockSteps512 ? steps - step : lcgBlockSteps512;
    if (inOrderLanesApply(sum)) {
      InOrderLanes512 lanes = inOrderLanesStart512(sum);
      LcgStepStates512 states = lcgStepStatesAfter512(s);
      constexpr auto vectors = std::make_index_sequence<lcgStepVectors512>{};
      constexpr auto groups = std::make_integer_sequence<int, 2 * lcgStepVectors512>{};
      // Software-pipelined: a step's roots are issued while the lanes take
      // the step before's terms.
      LcgStepGroups512 terms =
          lcgStepRootsAvx512<method>(lcgStepArgumentsAvx512(states, stepMulVector, stepAddVector, vectors), groups);
      for (int j = 1; j < n; ++j) {
        const LcgStepGroups512 next =
            lcgStepRootsAvx512<method>(lcgStepArgumentsAvx512(states, stepMulVector, stepAddVector, vectors), groups);
        lcgStepIntoLanesAvx512(terms, lanes, groups);
        terms = next;
      }
      lcgStepIntoLanesAvx512(terms, lanes, groups);
      if (inOrderLanesFinish(lanes, lcgStepValues512 * n, sum)) {
        if (counts != nullptr) ++counts->throughLanes;
        for (int j = 0; j < n; ++j) s = s * stepMul + stepAdd;
        step += n;
        continue;
      }
      if (counts != nullptr) ++counts->redone;
    } else if (counts != nullptr) {
      ++counts->inOrder;
    }
    sum = lcgInOrderAvx512(sum, s, lcgStepValues512 * n);
    step += n;
  }
  for (int i = lcgStepValues512 * steps; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + lcgTerm(s);
  }
  state = s;
  return sum;
}

}  // namespace

// The root each vector path takes when the caller leaves it to the library
// (SqrtMethod::Best): Mixed on both. Measured on AMD EPYC Zen 5 (family 26
// model 2), one thread, blocks of 2^20 values, best of 60 runs in each of 8
// alternating processes, median of those ns per term (14:56 UTC, load
// average about 25):
// - Avx512, iterated groups in ten: 2: 0.263, 3: 0.265, 4: 0.216, 5: 0.243,
//   6: 0.273; Instruction 0.291-0.307; Iterated 0.318-0.332. vsqrtpd zmm
//   takes 0.27 ns per double here, half the time of vsqrtpd ymm per double.
// - Avx2, iterated groups in ten: 1: 0.564, 2: 0.528, 3: 0.506, 4: 0.574;
//   Instruction 0.578-0.589; Iterated 0.832-0.866. (Two, against three, had
//   the better ratio to the instruction in the same runs, 0.86 to 0.88.)
// Zen 3 (AVX2 only) could not be measured here; an earlier prototype,
// another kernel, measured two iterated groups in ten fastest there, while
// llvm-mca's Zen 3 model of this kernel gives 106 cycles per step of 40
// values Mixed against 91 with the instruction. Intel CPUs could not be
// measured either; on Sapphire Rapids vsqrtpd takes 1.35 ns per double at
// every width, where the iterated root beat it in the quadrature.
SqrtMethod bestLcgRoot(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return SqrtMethod::Instruction;
    case SimdPath::Avx2:
    case SimdPath::Avx512:
      return SqrtMethod::Mixed;
  }
  return SqrtMethod::Instruction;
}

SimdPath bestSamplePath() { return widestSimdPath(); }

double lcgBlockSum(double sum, std::uint32_t& state, int count, SimdPath path, SqrtMethod method,
                   LaneBlockCounts* counts) {
  switch (path) {
    case SimdPath::Baseline:
      return lcgBlockSumBaseline(sum, state, count);
    case SimdPath::Avx2:
      return withRoot(method, bestLcgRoot(path),
                      [&]<SqrtMethod m>() { return lcgBlockSumAvx2<m>(sum, state, count, counts); });
    case SimdPath::Avx512:
      return withRoot(method, bestLcgRoot(path),
                      [&]<SqrtMethod m>() { return lcgBlockSumAvx512<m>(sum, state, count, counts); });
  }
  return lcgBlockSumBaseline(sum, state, count);
}

}  // namespace sampling
