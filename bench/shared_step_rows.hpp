#pragma once

#include <span>
#include <utility>
#include <vector>

#include "rows.hpp"

// The shared generator step in a team (shared_step/team:<n>, ...): the rolls
// of a whole team against those of one thread in the same iterations.

// Runs the rolls with `team` threads; returns the team size the region ran,
// or 0 when a roll was lost.
using Rolls = int (*)(int team);

// Each kind of roll by its name: the shared-state step, tally-atomic's roll
// and a plain compare-and-swap loop (plain_cas, the reference).
std::span<const std::pair<const char*, Rolls>> sharedStepRuns();

// 2, 4, 8, 15 and the number of processors here.
std::vector<int> teamSizes();

// A row per kind, run once per team size.
std::vector<Row> sharedStepRows();
