#pragma once

#include <immintrin.h>
#include <sched.h>
#include <x86intrin.h>

#include <atomic>
#include <cstdint>

#include "lcg.hpp"

// One generator step on a state that the whole team shares, made indivisible
// with a compare-and-swap, so that every draw takes a distinct successive value
// of the one sequence. Plain read-step-write from several threads would be a
// data race and would lose or repeat values.
//
// One state cannot be stepped faster than one thread steps it alone, so the
// aim under contention is that one thread at a time owns the cache line and
// steps at full speed while the others keep away from it. Every failed
// attempt doubles the thread's wait, up to a bound; the thread then waits,
// with pause instructions, and tries once more. The wait is kept for the
// thread's later steps: a thread that has just lost the line to another does
// not come straight back to take it from the new owner, which would hand the
// line to and fro at every step. The bound is long against one transfer of
// the line (well under a microsecond), so that all waiters together cost the
// owner only a small share of its time even in a team of fifteen, and short
// against a run: when the owner stops stepping, the line lies idle for at
// most about one wait.
//
// Waits are measured on the time-stamp counter rather than counted in pauses,
// since one pause lasts from a few to over a hundred cycles depending on the
// processor. The counter's low bits spread the waits of different threads so
// that they do not retry in step. A thread that keeps failing at the bound
// yields its core: in a team larger than the machine, the thread that could
// make progress may be waiting for a core.
namespace lcg {

inline constexpr std::uint64_t firstWaitTicks = 1'000;      // about 0.4 us at 2.5 GHz
inline constexpr std::uint64_t longestWaitTicks = 512'000;  // about 200 us at 2.5 GHz
inline constexpr int longWaitsBeforeYield = 16;

// This thread's wait, grown by every failed attempt so far.
inline thread_local std::uint64_t sharedStepWait = firstWaitTicks / 2;

inline std::uint64_t doubledWait(std::uint64_t ticks) { return ticks < longestWaitTicks / 2 ? 2 * ticks : longestWaitTicks; }

// Pauses for between `ticks` and twice `ticks` time-stamp counter ticks.
inline void waitTicks(std::uint64_t ticks) {
  const std::uint64_t start = __rdtsc();
  const std::uint64_t span = ticks + start % ticks;
  while (__rdtsc() - start < span) _mm_pause();
}

inline std::uint32_t stepShared(std::uint32_t& state) {
  std::atomic_ref<std::uint32_t> shared(state);
  std::uint32_t current = shared.load(std::memory_order_relaxed);
  if (shared.compare_exchange_strong(current, step(current), std::memory_order_relaxed)) return step(current);
  std::uint64_t wait = doubledWait(sharedStepWait);
  int longWaits = 0;
  for (;;) {
    waitTicks(wait);
    current = shared.load(std::memory_order_relaxed);
    if (shared.compare_exchange_strong(current, step(current), std::memory_order_relaxed)) {
      sharedStepWait = wait;
      return step(current);
    }
    if (wait < longestWaitTicks) {
      wait = doubledWait(wait);
    } else if (++longWaits >= longWaitsBeforeYield) {
      sched_yield();
      longWaits = 0;
    }
  }
}

// The compare-and-swap loop as one would first write it: retry at once after
// every failure. Each draw is still one indivisible step, but every thread
// that loses comes straight back and takes the line from the new owner, so
// under contention the line moves between cores at nearly every step. Kept
// to show what the waits above save.
inline std::uint32_t stepSharedAtOnce(std::uint32_t& state) {
  std::atomic_ref<std::uint32_t> shared(state);
  std::uint32_t current = shared.load(std::memory_order_relaxed);
  while (!shared.compare_exchange_weak(current, step(current), std::memory_order_relaxed)) {
  }
  return step(current);
}

}  // namespace lcg
