#pragma once

#include <string>
#include <vector>

#include "execute/launch.hpp"

// Runs one built program of the suite as a child process, through the
// runner's own launcher, and collects what it did. The child gets the
// test's environment without any OMP_*, GOMP_* or KMP_* variable, plus the
// settings the test names.

// Where a program's standard output goes: a pipe the test reads, or one of
// the failed writes the tests give a program, set up by hostile_launch
// (--stdout) just before it starts the program.
enum class StdoutMode {
  Capture,    // a pipe, read to the end
  DevFull,    // /dev/full: every write fails with ENOSPC
  Closed,     // descriptor 1 closed
  PipeClosed  // a pipe whose reading end is closed before the program starts
};

struct ProgramRun {
  std::string out;
  std::string err;
  int exitStatus = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;       // the signal that ended it, 0 when it exited
};

// Full path of a built program.
std::string programPath(const std::string& name);

// The test's environment without the OpenMP settings, plus `settings`.
std::vector<std::string> childEnvironment(const std::vector<std::string>& settings);

ProgramRun runProgram(const std::string& name, const std::vector<std::string>& settings = {},
                      StdoutMode mode = StdoutMode::Capture, const std::vector<std::string>& args = {});

// Runs `name` through hostile_launch with the launcher's `options`, or
// directly when there are none.
ProgramRun runLaunched(const std::string& name, const std::vector<std::string>& settings,
                       const std::vector<std::string>& options, StdoutMode mode = StdoutMode::Capture);

// The lines of a text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);

// The first ten values of rand() as a program that never seeds it draws
// them. Reseeds this process's rand().
std::vector<int> firstTenRandValues();

// Those ten values, one per line: draw-ten's report with one thread.
std::string drawTenLines();

// Checks that `out` is draw-ten's report for a team of `team` threads (0:
// any team): ten lines in canonical digits, each ending in a newline, that
// hold the first ten values of rand() once each, every thread's block of
// the static split drawing increasing positions of the sequence.
void expectDrawTenReport(const std::string& out, int team, const std::string& context);

// The line a pi program prints for `value`, in the programs' own format.
std::string piReportLine(double value);

// The programs of the clang preset's build beside this one.
std::string clangBinDir();

// A new, empty directory under /tmp for one test's files.
std::string temporaryDirectory();

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
