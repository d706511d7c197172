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
  }
  return false;
}

const char* simdPathName(SimdPath path) {
  switch (path) {
    case SimdPath::Baseline:
      return "baseline";
    case SimdPath::Avx2:
      return "avx2";
  }
  return "?";
}

namespace {

struct PathList {
  std::array<SimdPath, 2> paths{};
  std::size_t count = 0;
};

PathList listAvailable() {
  PathList list;
  for (const SimdPath path : {SimdPath::Baseline, SimdPath::Avx2}) {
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

bool cpuIsIntel() {
  __builtin_cpu_init();
  return __builtin_cpu_is("intel") != 0;
}
