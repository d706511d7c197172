#include "sample_kernels.hpp"

#include <cstdint>

#include "lcg.hpp"

namespace sampling {

bool samplePathSupported(SamplePath path) {
  switch (path) {
    case SamplePath::Baseline:
      return true;
    case SamplePath::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
  return false;
}

SamplePath bestSamplePath() {
  static const SamplePath best = samplePathSupported(SamplePath::Avx2) ? SamplePath::Avx2 : SamplePath::Baseline;
  return best;
}

const char* samplePathName(SamplePath path) {
  return path == SamplePath::Avx2 ? "avx2" : "baseline";
}

double lcgBlockSum(double sum, std::uint32_t& state, int count, SamplePath) {
  std::uint32_t s = state;
  for (int i = 0; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + lcgTerm(s);
  }
  state = s;
  return sum;
}

double serialBufferSum(double sum, const int* r, int n, SamplePath) {
  for (int i = 0; i < n; ++i) sum = sum + randTerm(r[i]);
  return sum;
}

}  // namespace sampling
