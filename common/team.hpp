#pragma once

// Team sizes, and the check every parallel program makes before it opens its
// region: a team the system cannot create would otherwise end inside the
// OpenMP runtime ("Thread creation failed", or a crash for very large teams).
// The check refuses only what is certain to fail; what it cannot know ends
// as before, in the runtime's own message. Under LLVM's runtime, an
// OMP_NUM_THREADS value that runtime cannot read (any character but digits,
// commas and blanks, blanks between digits, no digit at all) is refused
// before main, with "<program>: cannot start a team: the OpenMP runtime
// cannot read OMP_NUM_THREADS="<value>"" and status 2; libgomp reads every
// value (an invalid one as its default team, with a warning).

// The size of the team a parallel region gets when it asks for `requested`
// threads (0: the runtime's default), before dynamic adjustment: the
// nthreads setting or the request, capped by the thread limit. A setting
// beyond what an int holds counts as INT_MAX threads.
int plannedTeamSize(int requested);

// How many more threads this process can start, and which limit decides it:
// thread ids, task and process limits, mappings, the main thread's stack, and
// the memory and address space the new threads' stacks (OMP_STACKSIZE, else
// the C library's default) take.
struct ThreadCapacity {
  long threads;        // further threads the system lets this process create
  const char* reason;  // the limit that sets `threads`, for messages
};
ThreadCapacity threadCapacity();

// Exits with status 2, after "<program>: cannot start a team of N threads:
// <reason>" on standard error, when the team of a region planned for `team`
// threads (the calling thread included) does not fit; returns otherwise.
// Under dynamic adjustment (OMP_DYNAMIC=true) N is the team the runtime
// shrinks the plan to, not the plan. A team plainly within reach, by a bound
// from getrlimit and sysconf alone (team.cpp, plainCapacity), reads no file;
// only a larger one reads the limits of threadCapacity() under /proc and
// /sys (and, under dynamic adjustment, the load average).
void requireTeam(const char* program, int team);
