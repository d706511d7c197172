#pragma once

#include <vector>

#include "model/machine.hpp"
#include "model/request.hpp"
#include "model/settings.hpp"

// The commands of the runner. Each returns its exit status; a runner
// stopped by a signal reports the runs done and then ends by that signal.

// The statuses the runner ends with, as --help and the README list them.
enum ExitStatus : int {
  allPassed = 0,    // every run passed its check
  checkFailed = 1,  // a check failed or a program timed out; compare: a cell is slower beyond the noise
  usageError = 2,   // bad command line or setting, a missing build, an unusable output folder;
                    // compare: a file that cannot be read or is not a sweep, or no cell in common
  writeFailed = 3   // standard output, a result file or a plot could not be written
};

int runCommand(const Settings& settings, const std::vector<ProgramBuild>& builds);
int sweepCommand(const Settings& settings, const std::vector<ProgramBuild>& builds);

// Compares the sweep files request.files[0] (OLD) and [1] (NEW).
int compareCommand(const Request& request);
int explainCommand(const Settings& settings, const std::vector<ProgramBuild>& builds);

// Measures the machine's costs with suite-costs and suite-start (a process
// per build and team, in rounds through the runs), times the programs as a
// sweep does, and sets each cell's prediction beside its measured time.
int modelCommand(const Settings& settings, const std::vector<ProgramBuild>& builds);
