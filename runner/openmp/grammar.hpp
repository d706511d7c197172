#pragma once

#include <string_view>

// How each OpenMP runtime reads the settings that decide a team's size: the
// one copy of each grammar, for the runner, which refuses what a runtime
// would reject or read otherwise, and for the programs' team guard.

// An OMP_NUM_THREADS value as libgomp reads it: one positive number, or a
// list of them separated by commas, each optionally surrounded by white
// space, with an optional '+'. Gives the first. False for anything libgomp
// rejects (and then ignores, with a warning).
bool readTeamSetting(std::string_view value, long& first);

// An OMP_NUM_THREADS value LLVM's runtime (14) can read: decimal numbers
// separated by commas, with blanks (spaces, tabs) around them. A '+', a
// newline or any other character, blanks between two digits, or no digit at
// all leave its team size undefined, and the suite's programs refuse to
// start under it.
bool readableByLlvm(std::string_view teamSetting);

// An OMP_THREAD_LIMIT value as libgomp reads it: one positive number as
// above. A limit beyond what an int holds is no limit in practice; it is
// given as the largest int.
bool readThreadLimit(std::string_view value, long& limit);

// An OMP_THREAD_LIMIT value as LLVM's runtime (14) reads it without a
// warning: blanks (spaces, tabs), decimal digits, blanks, for a number from
// 1 to INT_MAX. It reads every other value otherwise, with a warning in
// every program: a value below 1 as a limit of 1; a sign, other characters
// or a number beyond an int as no limit.
bool readLlvmThreadLimit(std::string_view value, long& limit);
