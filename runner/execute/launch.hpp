#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/run.hpp"

// Starting one program as a child process, with a time limit, and the
// runner's handling of the signals that stop or end it.

struct LaunchRequest {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // The child's whole environment, "NAME=value" entries. Without it the
  // child gets the caller's environment and argv[0] is looked up on PATH.
  const std::vector<std::string>* environment = nullptr;
  std::string input;  // fed to standard input; empty: /dev/null
  double timeoutSeconds = 600.0;
  // Bytes kept of each of standard output and standard error; a child that
  // prints more is killed and reported as capped.
  std::size_t captureLimit = std::size_t{1} << 20;
};

// Runs the request to its end. Standard output and standard error are
// collected through pipes, read to the end; the
// child is in its own process group, which a time limit kills whole, and it
// is killed by the kernel when the process that started it dies.
Launch launch(const LaunchRequest& request);

// This process's environment without the OpenMP runtimes' settings (every
// OMP_*, GOMP_* and KMP_* variable), for a child whose settings the caller
// gives it.
std::vector<std::string> environmentWithoutOpenMpSettings();

// A program with exactly the environment `env` and standard input /dev/null.
Launch launchProgram(const std::string& path, const std::vector<std::string>& env, double timeoutSeconds,
                     const std::vector<std::string>& args = {});

// A helper tool such as gnuplot, looked up on PATH, with `input` on its
// standard input; up to 64 MiB of its output is kept.
Launch launchTool(const std::vector<std::string>& argv, const std::string& input, double timeoutSeconds);

// Processors this process may run on (the runtime's default team size).
int availableCores();

// For a runner: SIGINT, SIGTERM, SIGHUP and SIGQUIT kill the running child
// and are remembered (a second one ends the runner at once); Ctrl-Z
// (SIGTSTP) stops the child with the runner and continues it with the
// runner, and the stopped time counts neither in the child's time nor
// against its time limit.
void handleRunnerSignals();

// The stop signal the runner received, 0 while none.
int stopRequest();

// The first line of `text` that holds more than white space ("" for none):
// the runtimes' messages begin with an empty line.
std::string firstNonEmptyLine(const std::string& text);
