#include "simd_path.hpp"

#include <array>
#include <cstddef>

bool simdPathAvailable(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return true;
    case SimdPath::Avx2:
      // Constructors may ask before the CPU model is filled in.
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    case SimdPath::Avx512:
      // The compiler's CPU model counts AVX-512 as supported only when the
      // operating system also saves the zmm and mask registers (XCR0).
      __builtin_cpu_init();
      return simdPathAvailable(SimdPath::Avx2) && __builtin_cpu_supports("avx512f") != 0 &&
             __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512vl") != 0;
  }
  return false;
}

const char* simdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return "baseline";
    case SimdPath::Avx2:
      return "avx2";
    case SimdPath::Avx512:
      return "avx512";
  }
  return "?";
}

namespace {

struct PathList {
  std::array<SimdPath, 3> paths{};
  std::size_t count = 0;
};

PathList listAvailable() {
  PathList list;
  for (const SimdPath path : {SimdPath::Baseline, SimdPath::Avx2, SimdPath::Avx512}) {
    if (simdPathAvailable(path)) list.paths[list.count++] = path;
  }
  return list;
}

}  // namespace

std::span<const SimdPath> availableSimdPaths() {
  static const PathList list = listAvailable();
  return {list.paths.data(), list.count};
}

SimdPath widestSimdPath() { return availableSimdPaths().back(); }
