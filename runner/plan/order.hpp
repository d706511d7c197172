#pragma once

#include <cstdint>
#include <vector>

#include "model/request.hpp"

// The seeded order in which a sweep's runs are made, and the random numbers
// it is drawn with (the bootstrap intervals draw theirs from the same
// generator). The same seed gives the same order on every machine.

// SplitMix64 (Steele, Lea and Flood, 2014; the generator that seeds
// xoshiro): the state advances by 0x9E3779B97F4A7C15 and the output is that
// state mixed by two multiply-xorshift steps. Fully specified, so a seed
// gives the same sequence everywhere.
std::uint64_t nextRandom(std::uint64_t& state);

// A uniform integer in [0, n), n > 0: the next output modulo n, drawing
// again while the output is below 2^64 mod n, so that no value is favoured.
std::uint64_t randomBelow(std::uint64_t& state, std::uint64_t n);

// A seed for a sweep that names none: from the system's random device.
std::uint64_t freshSeed();

// One run of the plan: indices into the sweep's programs, teams and
// runtimes, and the run's number within its cell (1, 2, ...; warm-up runs
// are numbered apart from the counted ones).
struct PlannedRun {
  int program = 0;
  int team = 0;
  int runtime = 0;
  int repeat = 1;
  bool warmup = false;  // run, but not counted
  int combination = 0;  // the OpenMP settings' combination (the caller's axis; planRuns leaves it 0)
};

// The runs of programs x teams x runtimes cells, `repeats` counted and
// `warmups` not counted per cell. Fixed order: repeat by repeat, each
// program and team in turn with the runtimes alternating, so that a slow
// drift of the machine spreads over every cell and the noise of the moment
// falls on both runtimes; in the first repeat each program and team's
// warm-ups (runtimes alternating) come just before its counted runs.
// Shuffled: the counted runs in a Fisher-Yates
// shuffle drawn with `seed` (counted runs numbered in the order they come),
// and each cell's warm-ups just before its first counted run, so that they
// warm what that cell is about to use. No runs when nothing is counted
// (repeats < 1) or a dimension is empty.
std::vector<PlannedRun> planRuns(int programs, int teams, int runtimes, int repeats, int warmups, RunOrder order,
                                 std::uint64_t seed);

// One more round of runs (one counted run of each cell still running, the
// repeat numbers set by the caller): shuffled with a Fisher-Yates shuffle
// drawn from `state` in the shuffled order, left as given in the fixed one.
void shuffleRound(std::vector<PlannedRun>& round, RunOrder order, std::uint64_t& state);
