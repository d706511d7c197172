// suite-runner: runs the programs of the suite, checks what they print
// against expectations computed from the same generator and kernels, times
// them, and sweeps them over team sizes.
#include <csignal>

#include "commands.hpp"
#include "launch.hpp"
#include "options.hpp"

int main(int argc, char** argv) {
  // A helper that exits early must not take the runner with it.
  std::signal(SIGPIPE, SIG_IGN);
  handleRunnerSignals();
  const Options o = parseOptions(argc, argv);
  switch (o.command) {
    case Command::Run: return runCommand(o);
    case Command::Sweep: return sweepCommand(o);
  }
  return 2;
}
