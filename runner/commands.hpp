#pragma once

#include "options.hpp"

// The two commands of the runner. Each returns the exit status: 0 when
// every check passed, 1 when one failed or a program timed out, 3 when
// sweep could not write a result file or plot. A runner stopped by a signal
// reports the runs done and then ends by that signal.

int runCommand(const Options& options);
int sweepCommand(const Options& options);
