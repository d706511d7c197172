#pragma once

#include <string>
#include <vector>

#include "simd_path.hpp"

// Every way this CPU can run a kernel: each available path, and on the paths
// with fused multiply-add each square root (the one the library picks, the
// instruction, the iterated root and both side by side), whichever the
// library would choose here. Baseline first: it is the reference.
struct KernelVariant {
  SimdPath path;
  SqrtMethod method;
};

inline std::vector<KernelVariant> kernelVariants() {
  std::vector<KernelVariant> variants;
  for (const SimdPath path : availableSimdPaths()) {
    if (path == SimdPath::Baseline) {
      variants.push_back({path, SqrtMethod::Best});
      continue;
    }
    for (const SqrtMethod method : {SqrtMethod::Best, SqrtMethod::Instruction, SqrtMethod::Iterated, SqrtMethod::Mixed})
      variants.push_back({path, method});
  }
  return variants;
}

inline std::string variantName(KernelVariant v) {
  const char* method = "best";
  switch (v.method) {
    case SqrtMethod::Best:
      break;
    case SqrtMethod::Instruction:
      method = "instruction";
      break;
    case SqrtMethod::Iterated:
      method = "iterated";
      break;
    case SqrtMethod::Mixed:
      method = "mixed";
      break;
  }
  return std::string(simdPathName(v.path)) + "/" + method;
}
