#pragma once

// Team sizes, and the check every parallel program makes before it opens its
// region: a team the system cannot create would otherwise end inside the
// OpenMP runtime ("Thread creation failed", or a crash for very large teams).

// The size of the team a parallel region gets when it asks for `requested`
// threads (0: the runtime's default), before dynamic adjustment: the
// nthreads setting or the request, capped by the thread limit. A setting
// beyond what an int holds counts as INT_MAX threads.
int plannedTeamSize(int requested);

// How many more threads this process can start, and which limit decides it.
struct ThreadCapacity {
  long threads;        // further threads the system lets this process create
  const char* reason;  // the limit that sets `threads`, for messages
};
ThreadCapacity threadCapacity();

// Exits with status 2, after "<program>: cannot start a team of N threads:
// <reason>" on standard error, when a team of `team` threads (the calling
// thread included) does not fit; returns otherwise.
void requireTeam(const char* program, int team);
