#pragma once

#include <string>
#include <vector>

#include "launch.hpp"

// Runs one built program of the suite as a child process, through the
// runner's own launcher, and collects what it did. The child gets the
// test's environment without any OMP_*, GOMP_* or KMP_* variable, plus the
// settings the test names.

using StdoutMode = StdoutTarget;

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

// The lines of a text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);

// The first ten values of rand() as a program that never seeds it draws
// them. Reseeds this process's rand().
std::vector<int> firstTenRandValues();

// The line a pi program prints for `value`, in the programs' own format.
std::string piReportLine(double value);

// A new, empty directory under /tmp for one test's files.
std::string temporaryDirectory();

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
