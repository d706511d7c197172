#include <cmath>
#include <cstdlib>

#include "sample_kernels.hpp"

// sample-serial's loop, in its own object: the one fused multiply-add the
// programs ask for lives here, so that sample-lcg, which links only the
// objects it calls, carries none of it.

namespace sampling {

namespace {

double serialDrawSumBaseline(double sum, int count, DrawSource source) {
  for (int i = 0; i < count; ++i) sum = sum + randTerm(source.next(source.context));
  return sum;
}

// The same operations as randTerm, written out so that std::fma becomes the
// FMA instruction here.
__attribute__((target("avx2,fma"))) double serialDrawSumAvx2(double sum, int count, DrawSource source) {
  for (int i = 0; i < count; ++i) {
    const double x = static_cast<double>(source.next(source.context)) / randDivisor;
    sum = sum + std::sqrt(std::fma(-x, x, 1.0));
  }
  return sum;
}

int drawRand(void* /*unused*/) { return std::rand(); }

}  // namespace

DrawSource randSource() { return DrawSource{drawRand, nullptr}; }

double serialDrawSum(double sum, int count, DrawSource source, SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return serialDrawSumBaseline(sum, count, source);
    case SimdPath::Avx2:
    case SimdPath::Avx512:  // one term at a time: the AVX2 loop serves
      return serialDrawSumAvx2(sum, count, source);
  }
  return serialDrawSumBaseline(sum, count, source);
}

}  // namespace sampling
