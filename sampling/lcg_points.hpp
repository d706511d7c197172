#pragma once

#include <immintrin.h>

#include "sample_kernels.hpp"
#include "simd_path.hpp"

// sample-lcg's points in vectors, shared by the kernels and their test.
//
// A value v becomes a double without a conversion instruction: the 64-bit
// pattern 0x43300000'00000000 + v is the double 2^52 + v, exactly (the
// doubles of [2^52, 2^53) are the integers). Then
//     x = fma(2^52 + v, scale, -2^52 * scale)
// is v * scale rounded once, the same double as the plain product.
//
// Theorem. For every v in 0 .. 2^32 - 1 the fused form equals v * scale.
// Proof: c = 2^52 * scale is a double (a power of two times a double, far
// from overflow), so -c is exact; b = 2^52 + v is exact for v < 2^52; the
// fused operation rounds the exact value b * scale - c = v * scale once, as
// the plain product does. For v = 0 that exact value is 0, which rounds to
// +0, the sign of 0 * scale. No operand or result is subnormal (the smallest
// nonzero x is the scale), so flush-to-zero and denormals-are-zero change
// nothing. The kernel test compares the two on all 2^32 values, as these
// functions form them.
//
// The fused operation replaces a subtraction of 2^52 and a product; the
// programs' own product x * x and difference 1 - x * x stay rounded apart.
namespace sampling {

inline constexpr double lcgShiftedScale = 0x1p52 * lcgScale;  // c above

// The eight 32-bit values of w as doubles 2^52 + v: lanes 0, 1, 4, 5 and
// lanes 2, 3, 6, 7 (the order inside a vector does not matter to the sums,
// which add the terms of a block in integer lanes).
__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d lcgShiftedLowAvx2(__m256i w) {
  return _mm256_castsi256_pd(_mm256_unpacklo_epi32(w, _mm256_set1_epi32(0x43300000)));
}
__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d lcgShiftedHighAvx2(__m256i w) {
  return _mm256_castsi256_pd(_mm256_unpackhi_epi32(w, _mm256_set1_epi32(0x43300000)));
}

// The four 32-bit values of v, in order, as doubles 2^52 + v.
__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d lcgShiftedAvx2(__m128i v) {
  return _mm256_castsi256_pd(_mm256_or_si256(_mm256_cvtepu32_epi64(v), _mm256_set1_epi64x(0x4330000000000000)));
}

// x = v * scale of four values given as 2^52 + v.
__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d lcgPointsAvx2(__m256d shifted) {
  return _mm256_fmsub_pd(shifted, _mm256_set1_pd(lcgScale), _mm256_set1_pd(lcgShiftedScale));
}

// 1 - x * x of those points, the product and the difference each rounded.
__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d lcgRootArgumentsAvx2(__m256d shifted) {
  const __m256d x = lcgPointsAvx2(shifted);
  return _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_mul_pd(x, x));
}

// The same in zmm registers: the sixteen values of w as two vectors of
// 2^52 + v (lanes 0, 1, 4, 5, 8, 9, 12, 13 and lanes 2, 3, 6, 7, 10, 11, 14,
// 15), eight values of v in order, and their points and root arguments.
// (The zero-masking forms with every lane selected are the same
// instructions; GCC 12's plain forms start from an undefined vector that
// its uninitialised-value warning reports.)
__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d lcgShiftedLowAvx512(__m512i w) {
  return _mm512_castsi512_pd(_mm512_maskz_unpacklo_epi32(0xffff, w, _mm512_set1_epi32(0x43300000)));
}
__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d lcgShiftedHighAvx512(__m512i w) {
  return _mm512_castsi512_pd(_mm512_maskz_unpackhi_epi32(0xffff, w, _mm512_set1_epi32(0x43300000)));
}
__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d lcgShiftedAvx512(__m256i v) {
  return _mm512_castsi512_pd(
      _mm512_or_si512(_mm512_maskz_cvtepu32_epi64(0xff, v), _mm512_set1_epi64(0x4330000000000000)));
}
__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d lcgPointsAvx512(__m512d shifted) {
  return _mm512_fmsub_pd(shifted, _mm512_set1_pd(lcgScale), _mm512_set1_pd(lcgShiftedScale));
}
__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d lcgRootArgumentsAvx512(__m512d shifted) {
  const __m512d x = lcgPointsAvx512(shifted);
  return _mm512_sub_pd(_mm512_set1_pd(1.0), _mm512_mul_pd(x, x));
}

}  // namespace sampling
