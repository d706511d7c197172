#pragma once

#include <sys/resource.h>

#include <string>

#include "model/machine.hpp"
#include "model/program.hpp"
#include "model/run.hpp"

// What a run cost besides its wall time, from the resource use wait4 reports
// for the program, and the note for a run whose threads burned CPU while
// they waited.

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
  bool sharedState = false;        // stepsSharedState() of the program
  bool passiveWait = false;        // OMP_WAIT_POLICY=passive was in force
};

// True when every roll of the program steps one generator state that the
// whole team shares: the threads that wait for it spin in its
// compare-and-swap, in the program's own code.
bool stepsSharedState(const ProgramInfo& program);

// True when OMP_WAIT_POLICY (as given, any case, blanks around it) asks
// the runtime to put idle threads to sleep at once.
bool waitPolicyIsPassive(const std::string& setting);

// How long LLVM's runtime keeps an idle thread spinning before it sleeps
// (KMP_BLOCKTIME's default).
inline constexpr double llvmSpinSeconds = 0.200;

// The note, or "" when the rule does not apply. It says how much CPU the
// team used against what the work needs, and then whose CPU it is, as far
// as the catalogue and the settings tell:
// - for a program that steps shared state, its own contention;
// - with the passive wait policy in force, not the runtime's waiting;
// - otherwise, how to tell the runtime's waiting from the rest (under
//   --wait-policy passive the runtime's idle threads sleep), with LLVM's
//   200 ms of spinning only where that spinning can be the cause: no more
//   CPU burned than the team's idle threads can spin in 200 ms each. Where
//   the excess is more than that, the note says so.
// A shared-state program gets no advice to try the passive policy unless
// LLVM's spinning could account for the excess.
std::string cpuBurnNote(const RunCost& cost, double wallSeconds, int team, const BurnFacts& facts);
