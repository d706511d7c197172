#pragma once

#include <atomic>

// Adds `value` to the shared double `sum` as one indivisible read-modify-write:
// read the current pattern, form current + value, and store it only if `sum`
// still holds what was read; otherwise retry with the value found.
inline void atomicAdd(double& sum, double value) {
  std::atomic_ref<double> shared(sum);
  double current = shared.load(std::memory_order_relaxed);
  while (!shared.compare_exchange_weak(current, current + value, std::memory_order_relaxed)) {
  }
}
