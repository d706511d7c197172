#pragma once

// Team sizes, and the check every parallel program makes before it opens its
// region. It refuses, with "<program>: cannot start a team of N threads:
// <reason>" on standard error and status 2, only what the OpenMP runtime
// would not say clearly itself: under libgomp a team whose start data do not
// fit the main thread's stack and a setting whose low 32 bits are 0 (both
// crash it); under LLVM's runtime a team beyond the system's limits (it
// aborts). Everything else a runtime cannot start ends in its own message.
// Under LLVM's runtime, an OMP_NUM_THREADS value that runtime cannot read
// (any character but digits, commas and blanks, blanks between digits, no
// digit at all) is refused before main, with "<program>: cannot start a
// team: the OpenMP runtime cannot read OMP_NUM_THREADS="<value>"" and
// status 2; libgomp reads every value (an invalid one as its default team,
// with a warning).

// The size of the team a parallel region gets when it asks for `requested`
// threads (0: the runtime's default), before dynamic adjustment: the
// nthreads setting or the request, capped by the thread limit. A setting
// beyond what an int holds counts as INT_MAX threads.
int plannedTeamSize(int requested);

// Exits with status 2, after "<program>: cannot start a team of N threads:
// <reason>" on standard error, when the team of a region planned for `team`
// threads (the calling thread included) is one the guard refuses; returns
// otherwise. Under libgomp it reads no file. Under LLVM's runtime a team
// plainly within reach, by a bound from getrlimit and sysconf alone
// (team.cpp, plainCapacity), reads no file either; only a larger one reads
// the limits under /proc and /sys. Under dynamic adjustment (OMP_DYNAMIC=true)
// libgomp's team is taken as at most one thread per processor, LLVM's as one.
void requireTeam(const char* program, int team);
