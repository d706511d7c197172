#pragma once

#include <immintrin.h>
#include <sched.h>

#include <atomic>
#include <cstdint>

#include "lcg.hpp"

// One generator step on a state that the whole team shares, made indivisible
// with a compare-and-swap, so that every draw takes a distinct successive value
// of the one sequence. Plain read-step-write from several threads would be a
// data race and would lose or repeat values.
//
// After a failed attempt the thread waits, with pause instructions, for a
// time that doubles up to a bound: the thread that won keeps the cache line
// and draws again at full speed instead of handing it on at every step. A
// thread that keeps failing at the bound yields its core, so that a team
// larger than the machine does not spin while the thread that could make
// progress waits for a core.
namespace lcg {

inline constexpr int firstBackoff = 4;     // pauses after the first failure
inline constexpr int longestBackoff = 1024;  // bound of the doubling
inline constexpr int failuresBeforeYield = 16;

inline std::uint32_t stepShared(std::uint32_t& state) {
  std::atomic_ref<std::uint32_t> shared(state);
  std::uint32_t current = shared.load(std::memory_order_relaxed);
  int pauses = firstBackoff;
  int failures = 0;
  while (!shared.compare_exchange_weak(current, step(current), std::memory_order_relaxed)) {
    for (int i = 0; i < pauses; ++i) _mm_pause();
    if (pauses < longestBackoff) {
      pauses *= 2;
    } else if (++failures >= failuresBeforeYield) {
      sched_yield();
      failures = 0;
    }
    current = shared.load(std::memory_order_relaxed);
  }
  return step(current);
}

}  // namespace lcg
