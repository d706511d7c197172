/*
 * Sums the quadrature terms in plain loops, each compiled once for AVX2 and once for AVX-512, and
 * picks the version at run time. The target is set per function, so the choosing code itself needs
 * neither extension. Callers check haveVectorisedLoop first, since the fallback is the AVX2 loop
 * and not a scalar one.
 */
#include "vectorised_loop.hpp"

#include <cmath>

#include "quad_kernels.hpp"
#include "simd_path.hpp"

namespace {

// A target attribute alone leaves the vector width to the compiler's
// tuning (GCC 12 splits an eight-wide simd loop into two ymm halves); these
// ask for 512-bit vectors.
#if defined(__clang__)
#define VECTORISED_ZMM __attribute__((target(SIMD_TARGET_AVX512), min_vector_width(512)))
#else
#define VECTORISED_ZMM __attribute__((target(SIMD_TARGET_AVX512 ",prefer-vector-width=512")))
#endif
#define VECTORISED_YMM __attribute__((target(SIMD_TARGET_AVX2)))

// Each vector lane keeps its own partial sum and these are combined at the end, so the last bits
// may differ from an in-order sum. A count of 0 gives 0.0; i * h must not exceed 1, or the root is
// NaN.
VECTORISED_YMM double quadLoopYmm(int first, int count, double h) {
  double sum = 0.0;
#pragma omp simd reduction(+ : sum)
  for (int i = first; i < first + count; ++i) {
    const double x = static_cast<double>(i) * h;
    sum += std::sqrt(1.0 - x * x);
  }
  return sum;
}

VECTORISED_ZMM double quadLoopZmm(int first, int count, double h) {
  double sum = 0.0;
#pragma omp simd reduction(+ : sum)
  for (int i = first; i < first + count; ++i) {
    const double x = static_cast<double>(i) * h;
    sum += std::sqrt(1.0 - x * x);
  }
  return sum;
}

// num_threads is a request: the runtime may grant a smaller team, and the sum still covers the
// whole grid.
VECTORISED_YMM double teamLoopYmm(int team) {
  const double h = quadGridStep;
  double sum = 0.0;
#pragma omp parallel for simd num_threads(team) reduction(+ : sum)
  for (int i = 0; i < quadPoints; ++i) {
    const double x = static_cast<double>(i) * h;
    sum += std::sqrt(1.0 - x * x);
  }
  return sum;
}

VECTORISED_ZMM double teamLoopZmm(int team) {
  const double h = quadGridStep;
  double sum = 0.0;
#pragma omp parallel for simd num_threads(team) reduction(+ : sum)
  for (int i = 0; i < quadPoints; ++i) {
    const double x = static_cast<double>(i) * h;
    sum += std::sqrt(1.0 - x * x);
  }
  return sum;
}

}  // namespace

bool haveVectorisedLoop() { return simdPathAvailable(SimdPath::Avx2); }

bool vectorisedLoopIsZmm() { return simdPathAvailable(SimdPath::Avx512); }

double vectorisedQuadLoop(int first, int count, double h) {
  return vectorisedLoopIsZmm() ? quadLoopZmm(first, count, h) : quadLoopYmm(first, count, h);
}

double vectorisedTeamLoop(int team) { return vectorisedLoopIsZmm() ? teamLoopZmm(team) : teamLoopYmm(team); }
