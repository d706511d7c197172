#pragma once

#include <cstdint>

// The 32-bit linear congruential generator: a state s steps to
// s * 1103515245 + 12345 modulo 2^32, and the new state is the value drawn.
namespace lcg {

inline constexpr std::uint32_t multiplier = 1103515245u;
inline constexpr std::uint32_t increment = 12345u;
inline constexpr std::uint32_t initialSeed = 666999666u;

// One generator step; unsigned arithmetic wraps modulo 2^32.
constexpr std::uint32_t step(std::uint32_t state) { return state * multiplier + increment; }

// k steps at once: step^k(s) = s * mul + add (mod 2^32).
struct Jump {
  std::uint32_t mul;
  std::uint32_t add;
};

constexpr Jump jump(int k) {
  Jump j{1u, 0u};
  for (int i = 0; i < k; ++i) j = Jump{j.mul * multiplier, j.add * multiplier + increment};
  return j;
}

constexpr std::uint32_t apply(Jump j, std::uint32_t state) { return state * j.mul + j.add; }

}  // namespace lcg
