#pragma once

#include <sys/resource.h>

#include <string>

#include "catalogue.hpp"
#include "machine.hpp"

// What a run cost besides its wall time, from the resource use wait4 reports
// for the program, and the note for a run whose threads burned CPU while
// they waited.

struct RunCost {
  double userSeconds = 0.0;
  double systemSeconds = 0.0;
  double cpuSeconds = 0.0;      // user + system
  double utilisation = 0.0;     // CPU / (wall x team); 0 when wall or team is 0
  long voluntarySwitches = 0;   // the program gave up its CPU (waited, slept)
  long involuntarySwitches = 0; // the scheduler took its CPU away
  long minorFaults = 0;         // pages mapped without reading the disk
  long maxRssKiB = 0;           // peak resident size of its largest process
};

RunCost runCostOf(const rusage& usage, double wallSeconds, int team);

// True when only one thread at a time can do the program's work: every roll
// steps the one shared generator (the other threads wait for it), or the
// work is a handful of rand() calls, which take one lock.
bool workIsSerial(const ProgramInfo& program);

// The note rule. A run's threads burned CPU while they waited when at least
// a quarter of the CPU its team could have had went to something other than
// the work, and that was at least 10 ms of CPU:
//   (CPU - work CPU) / (wall x min(team, cores)) >= 0.25.
// The work's CPU is what the same program took on one thread of the same
// runtime (`workCpuSeconds`, <= 0 when unknown); for serial work it is at
// most the wall time, one thread working at a time. With neither known
// nothing can be said. Teams of one get no note. The excess is CPU spent
// spinning: in the runtime's waits (at the end of the region; LLVM's
// runtime spins 200 ms before it sleeps), in the program's own waits (the
// shared step's backoff), or stalled on cache lines that cores take from
// one another (rows of a tally packed into shared lines).
inline constexpr double burnedShareForNote = 0.25;
inline constexpr double burnedSecondsForNote = 0.010;

struct BurnFacts {
  bool serialWork = false;       // workIsSerial() of the program
  double workCpuSeconds = 0.0;   // CPU of a one-thread run; <= 0 unknown
  Runtime runtime = Runtime::Gomp;  // LLVM's libomp keeps idle threads spinning 200 ms
  int cores = 0;                   // processors the run had; 0 unknown (then the team)
};

// The note, or "" when the rule does not apply. It says how much CPU the
// team used against what the work needs, and how to tell the runtime's
// waiting from the rest: --wait-policy passive makes the runtime's idle
// threads sleep, so CPU that stays under it was the program's own.
std::string cpuBurnNote(const RunCost& cost, double wallSeconds, int team, const BurnFacts& facts);
