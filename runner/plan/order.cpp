/*
 * Lays out a sweep's runs as a list of indices and supplies the random numbers that shuffle it.
 * All draws go through nextRandom on a state the caller or planRuns holds, so equal seeds and
 * equal calls give equal orders; only freshSeed is unpredictable.
 */
#include "plan/order.hpp"

#include <algorithm>
#include <random>

std::uint64_t nextRandom(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  // The mixing works on a copy: the state itself moves only by the fixed step, and unsigned
  // overflow wraps as intended.
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::uint64_t randomBelow(std::uint64_t& state, std::uint64_t n) {
  // 2^64 mod n: the outputs below it would give the small values once more
  // than the others.
  const std::uint64_t threshold = (0 - n) % n;
  // For n = 3 the threshold is 1, so only an output of 0 is drawn again; for a power of two it is
  // 0 and nothing is.
  std::uint64_t x = nextRandom(state);
  while (x < threshold) x = nextRandom(state);
  return x % n;
}

std::uint64_t freshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::vector<PlannedRun> planRuns(int programs, int teams, int runtimes, int repeats, int warmups, RunOrder order,
                                 std::uint64_t seed) {
  std::vector<PlannedRun> plan;
  if (programs <= 0 || teams <= 0 || runtimes <= 0 || repeats <= 0 || warmups < 0) return plan;
  if (order == RunOrder::Fixed) {
    for (int k = 1; k <= repeats; ++k)
      for (int p = 0; p < programs; ++p)
        for (int t = 0; t < teams; ++t) {
          if (k == 1)
            for (int w = 1; w <= warmups; ++w)
              for (int r = 0; r < runtimes; ++r) plan.push_back({p, t, r, w, true});
          for (int r = 0; r < runtimes; ++r) plan.push_back({p, t, r, k, false});
        }
    return plan;
  }
  const int cells = programs * teams * runtimes;
  // Undoes c = (program * teams + team) * runtimes + runtime. With 2 teams and 2 runtimes, cell 7
  // is program 1, team 1, runtime 1.
  const auto cellOf = [&](int c) { return PlannedRun{c / (teams * runtimes), c / runtimes % teams, c % runtimes, 0, false}; };
  std::vector<int> counted;
  for (int c = 0; c < cells; ++c)
    for (int k = 0; k < repeats; ++k) counted.push_back(c);
  std::uint64_t state = seed;
  for (std::size_t i = counted.size(); i > 1; --i) std::swap(counted[i - 1], counted[randomBelow(state, i)]);
  std::vector<int> done(static_cast<std::size_t>(cells), 0);
  for (int c : counted) {
    PlannedRun run = cellOf(c);
    if (done[static_cast<std::size_t>(c)] == 0) {
      for (int w = 1; w <= warmups; ++w) {
        PlannedRun warm = run;
        warm.repeat = w;
        warm.warmup = true;
        plan.push_back(warm);
      }
    }
    // Numbers are given after the shuffle, so each cell's repeats count upwards in the order they
    // run.
    run.repeat = ++done[static_cast<std::size_t>(c)];
    plan.push_back(run);
  }
  return plan;
}

void shuffleRound(std::vector<PlannedRun>& round, RunOrder order, std::uint64_t& state) {
  if (order != RunOrder::Shuffled) return;
  // The drawn index may be i - 1 itself, leaving that run in place. `state` carries on from round
  // to round.
  for (std::size_t i = round.size(); i > 1; --i) std::swap(round[i - 1], round[randomBelow(state, i)]);
}
