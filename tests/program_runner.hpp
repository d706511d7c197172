#pragma once

#include <string>
#include <vector>

// Runs one built program of the suite as a child process and collects what it
// did. The child gets the test's environment without any OMP_* or GOMP_*
// variable, plus the settings the test names.

enum class StdoutMode {
  Capture,    // standard output into a pipe that is read to the end
  DevFull,    // standard output is /dev/full: every write fails with ENOSPC
  Closed,     // descriptor 1 is closed
  PipeClosed  // a pipe whose reading end is closed before the program writes
};

struct ProgramRun {
  std::string out;
  std::string err;
  int exitStatus = -1;  // exit status, or -1 when killed by a signal
  int signal = 0;       // the signal that ended it, 0 when it exited
};

// Full path of a built program.
std::string programPath(const std::string& name);

ProgramRun runProgram(const std::string& name, const std::vector<std::string>& settings = {},
                      StdoutMode mode = StdoutMode::Capture, const std::vector<std::string>& args = {});

// The lines of a text, without their newlines.
std::vector<std::string> linesOf(const std::string& text);

// The first ten values of rand() as a program that never seeds it draws
// them. Reseeds this process's rand().
std::vector<int> firstTenRandValues();

// The line "pi=%20.17lf\n" that a pi program prints for `value`.
std::string piReportLine(double value);

// A new, empty directory under /tmp for one test's files.
std::string temporaryDirectory();

// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
