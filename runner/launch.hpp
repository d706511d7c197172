#pragma once

#include <string>
#include <vector>

// Starting one program as a child process, with a time limit.

struct Launch {
  std::string out;
  std::string err;
  double seconds = 0.0;   // wall time from start to exit (or to the kill)
  bool started = false;   // false when the program could not be started at all
  bool timedOut = false;  // killed at the time limit
  int exitStatus = -1;    // exit status, -1 when ended by a signal
  int signal = 0;         // the signal that ended it, 0 when it exited
  std::string failure;    // why it could not be started
};

// Runs `path` with the arguments `args` and exactly the environment `env`
// ("NAME=value" entries). Standard output and standard error are collected
// through pipes; standard input is /dev/null. A program still running after
// `timeoutSeconds` is killed (SIGKILL) and reported as timed out.
Launch launchProgram(const std::string& path, const std::vector<std::string>& env, double timeoutSeconds,
                     const std::vector<std::string>& args = {});

// Runs `argv` in `directory` with `input` on its standard input, for helper
// tools such as gnuplot; output is collected as above.
Launch launchTool(const std::vector<std::string>& argv, const std::string& directory, const std::string& input,
                  double timeoutSeconds);
