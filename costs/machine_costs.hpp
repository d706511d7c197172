#pragma once

#include "cost_names.hpp"

// The probes behind the machine's costs: each runs one operation of the
// programs' arrangements, in a team of the given size where the cost
// depends on it, and gives its cost in the unit of cost_names.hpp. A probe
// runs inside the calling process, whose team is started by the first probe
// that needs one; each is timed over several repetitions after a warm-up,
// and the median is given.
//
// Rand is measured in the calling thread and is only what sample-serial
// pays when no other thread of the process has started yet: the C
// library's rand() takes its lock the cheap way until then. Call it first.
// Start is not measured here: it is a whole process, which the runner times
// by starting `suite-start T`, a process linked as the programs are.

// The cost at team `team` (one thread for the one-thread probes); negative
// when the runtime did not grant the team, and for Start.
double measureCost(Cost cost, int team);

// True when the probe of `cost` runs a team of the size asked; false for
// those that run on the calling thread alone.
bool costDependsOnTeam(Cost cost);

// Repetitions of every probe, after one warm-up.
inline constexpr int costRepetitions = 7;
