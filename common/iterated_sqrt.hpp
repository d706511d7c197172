#pragma once

#include <immintrin.h>

#include "simd_path.hpp"

// A correctly rounded square root of four doubles on the fused multiply-add
// units, for the kernels whose pace the hardware square root sets.
//
// Method: y = an estimate of 1/sqrt(d) from rsqrtps (d converted to float and
// the estimate converted back; relative error below 1.5 * 2^-12). With
// g = d * y (about sqrt(d)) and h = y / 2 (about 1 / (2 sqrt(d))), two
// Goldschmidt steps
//     r = 0.5 - g * h,   g = g + g * r,   h = h + h * r
// take the relative error of g and h to about 2^-44; then one correction
//     e = d - g * g,     s = g + e * h
// gives s within about 2^-85 of sqrt(d) before its one rounding. Every
// operation after the estimate is one fused multiply-add, rounded once.
// d = 0 gives +0: its float is raised to the smallest normal float before
// the estimate, so y stays finite, g = 0 * y = 0, and every step after keeps
// g = 0 and e = 0 (no infinity, no NaN, no extra instruction per lane).
//
// Where it is exact: an error of 2^-85 does not by itself guarantee the
// correctly rounded root, because the root of a double can lie closer than
// that to the midpoint of two doubles. Exactness is known by comparison with
// the hardware instruction (vsqrtpd, correctly rounded), bit for bit: over
// every argument the programs meet (all 10^9 grid values 1 - (i h)^2 and all
// 2^32 sample values 1 - (v scale)^2) and over random doubles in
// [2^-126, 1] and that range's ends (tests/test_iterated_sqrt.cpp). The
// estimate instruction is not bit-exact across CPU vendors, so that
// comparison runs on every machine the tests run on. The method is meant for
// d = 0 and d in [2^-126, 1]; elsewhere (a subnormal float, negative,
// infinite or NaN input) its result is unspecified. The kernels pass only
// arguments 1 - x^2 with 0 <= x <= 1, which are 0 or above 2^-32.
//
// Flush-to-zero and denormals-are-zero (set under relaxed floating point)
// cannot change a bit, because no operand or result of any step is
// subnormal. For d = 0 every value is exactly zero or a power of two near
// 2^63 (times 1.5 or 2.25). For d in [2^-126, 1]: d and its float are normal
// (>= 2^-126, the smallest normal float); y, g ~ sqrt(d) and
// h ~ 1 / (2 sqrt(d)) lie within [2^-64, 2^64]; r = 0.5 - g h is a multiple of
// ulp(g) ulp(h) >= 2^-110 and e = d - g g a multiple of ulp(g)^2 / 2
// >= 2^-240, so each is exactly zero or normal (the smallest normal double is
// 2^-1022); products inside the fused operations are not rounded on their
// own, and s ~ sqrt(d) >= 2^-63.
//
// The programs' own multiplications and subtractions stay unfused; the fused
// operations live only inside this square root, whose result is the same
// double as the instruction's.
//
// iteratedSqrtOfNormalAvx2 is the same method without the step that raises
// the float to the smallest normal float: for d in [2^-126, 1] that step
// changes nothing (d's float is then at least 2^-126 already), so both give
// the same bits there; d = 0 is not allowed. The quadrature's grid arguments
// are all above 1.9e-9 (the smallest, at i = 10^9 - 1).
template <bool zeroAllowed>
__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d iteratedSqrtAvx2Form(__m256d d) {
  const __m256d half = _mm256_set1_pd(0.5);
  __m128 single = _mm256_cvtpd_ps(d);
  if constexpr (zeroAllowed) single = _mm_max_ps(single, _mm_set1_ps(0x1p-126f));
  const __m256d y = _mm256_cvtps_pd(_mm_rsqrt_ps(single));
  __m256d g = _mm256_mul_pd(d, y);
  __m256d h = _mm256_mul_pd(y, half);
  __m256d r = _mm256_fnmadd_pd(g, h, half);
  g = _mm256_fmadd_pd(g, r, g);
  h = _mm256_fmadd_pd(h, r, h);
  r = _mm256_fnmadd_pd(g, h, half);
  g = _mm256_fmadd_pd(g, r, g);
  h = _mm256_fmadd_pd(h, r, h);
  const __m256d e = _mm256_fnmadd_pd(g, g, d);
  return _mm256_fmadd_pd(e, h, g);
}

__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d iteratedSqrtAvx2(__m256d d) {
  return iteratedSqrtAvx2Form<true>(d);
}
__attribute__((target(SIMD_TARGET_AVX2))) inline __m256d iteratedSqrtOfNormalAvx2(__m256d d) {
  return iteratedSqrtAvx2Form<false>(d);
}

// The same root of eight doubles in zmm registers, seeded by vrsqrt14pd and
// refined by one third-order step instead of two Goldschmidt steps: one
// operation fewer on the multiply-add units, which set this root's pace.
//
// Method: y = vrsqrt14pd(max(d, 2^-126)), an estimate of 1/sqrt(d) with
// relative error |eps| < 2^-14, taken on the double itself (no conversion to
// float and back). With g = d * y and r = 1 - g * y (fused; r is about -2 eps,
// |r| < 2^-12.9), sqrt(d) = g * (1 - r)^(-1/2) exactly, and
//     w = 1/2 + r * (1/4 + r * 3/16)     (two fused operations)
// is half the series 1 + r/2 + 3r^2/8 of (1 - r)^(-1/2) cut after its third
// term, so g1 = (g + g) * w and h1 = y * w are sqrt(d) and 1 / (2 sqrt(d))
// within the series' remainder, about (5/16) |r|^3 < 2^-40, plus a rounding
// or two of 2^-53. The correction
//     e = d - g1 * g1,     s = g1 + e * h1      (fused)
// then leaves s within about 1.5 * (2^-40)^2 ~ 2^-79 of sqrt(d) before its
// one rounding. g + g is exact. The maximum with 2^-126 serves d = 0 alone
// (the estimate of 1/sqrt(0) is infinite): y is then about 2^63, g = 0,
// r = 1, w = 15/16, g1 = 0, h1 about 2^63, e = 0, so s = +0.
//
// Where it is exact: as for the AVX2 form, an error bound near 2^-79 does
// not by itself make every root correctly rounded; exactness is known by
// comparison with vsqrtpd, bit for bit, over every argument the programs meet
// (all 10^9 grid values 1 - (i h)^2 and all 2^32 sample values
// 1 - (v scale)^2, under the default and the relaxed MXCSR) and over random
// doubles in [2^-126, 1] and that range's ends (tests/test_iterated_sqrt.cpp).
// vrsqrt14pd's result is specified only to within its error bound and differs
// between vendors, so that comparison runs on every machine that has the
// path. The method is meant for d = 0 and d in [2^-126, 1]; elsewhere its
// result is unspecified.
//
// Flush-to-zero and denormals-are-zero cannot change a bit, because no
// operand or result of any step is subnormal. For d = 0 every value is zero,
// one of the constants, or within a few units of 2^63. For d in [2^-126, 1]:
// y, g, g1 and h1 lie within [2^-64, 2^64]; r = 1 - g y is zero or a multiple
// of ulp(g) ulp(y) >= 2^-105 (g y is near 1) and w is near 1/2; e = d - g1 g1 is zero or a
// multiple of ulp(g1)^2 / 2 >= 2^-240; the products inside the fused
// operations are not rounded on their own, and s ~ sqrt(d) >= 2^-63.
//
// iteratedSqrtOfNormalAvx512 leaves out the maximum: for d in [2^-126, 1] it
// does not change d, so both give the same bits there; d = 0 is not allowed.
template <bool zeroAllowed>
__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d iteratedSqrtAvx512Form(__m512d d) {
  __m512d seedArgument = d;
  if constexpr (zeroAllowed) seedArgument = _mm512_max_pd(d, _mm512_set1_pd(0x1p-126));
  const __m512d y = _mm512_rsqrt14_pd(seedArgument);
  const __m512d g = _mm512_mul_pd(d, y);
  const __m512d r = _mm512_fnmadd_pd(g, y, _mm512_set1_pd(1.0));
  const __m512d p = _mm512_fmadd_pd(r, _mm512_set1_pd(0x1.8p-3), _mm512_set1_pd(0.25));  // 3/16
  const __m512d w = _mm512_fmadd_pd(r, p, _mm512_set1_pd(0.5));
  const __m512d g1 = _mm512_mul_pd(_mm512_add_pd(g, g), w);
  const __m512d h1 = _mm512_mul_pd(y, w);
  const __m512d e = _mm512_fnmadd_pd(g1, g1, d);
  return _mm512_fmadd_pd(e, h1, g1);
}

__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d iteratedSqrtAvx512(__m512d d) {
  return iteratedSqrtAvx512Form<true>(d);
}
__attribute__((target(SIMD_TARGET_AVX512))) inline __m512d iteratedSqrtOfNormalAvx512(__m512d d) {
  return iteratedSqrtAvx512Form<false>(d);
}

// Whether group `group` of a loop step that `split` shares out takes the
// iterated root.
template <SqrtMethod method, RootSplit split, int group>
inline constexpr bool iteratedGroup =
    method == SqrtMethod::Iterated ||
    (method == SqrtMethod::Mixed && (group + 1) * split.iterated / split.groups > group * split.iterated / split.groups);
