// suite-runner: runs the programs of the suite, checks what they print
// against expectations computed from the same generator and kernels, times
// them, sweeps them over team sizes, and compares two sweeps.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "commands.hpp"
#include "execute/launch.hpp"
#include "output.hpp"
#include "plan/builds.hpp"
#include "plan/order.hpp"
#include "plan/settings.hpp"
#include "plan/variant_build.hpp"

namespace {

constexpr const char* runnerName = "suite-runner";

int refuse(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", runnerName, message.c_str());
  return usageError;
}

}  // namespace

int main(int argc, char** argv) {
  // A helper that exits early must not take the runner with it, nor a file
  // size limit: a write past it fails and is reported like a full disk.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  handleRunnerSignals();
  const ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv, argv + argc));
  switch (parsed.kind) {
    case ParsedCommandLine::Kind::Help:
      out("%s", usageText());
      return finishOutput(runnerName) != 0 ? writeFailed : allPassed;
    case ParsedCommandLine::Kind::UsageError: return refuse(parsed.error + " (see suite-runner --help)");
    case ParsedCommandLine::Kind::Request: break;
  }
  // compare reads two files and starts no program: no settings, no builds.
  if (parsed.request.command == Command::Compare) return compareCommand(parsed.request);
  const ResolvedSettings resolved = settingsFor(parsed.request, readOpenMpEnvironment(), availableCores(), ownBuild().runtime);
  if (!resolved.settings) return refuse(resolved.error);
  Settings settings = *resolved.settings;
  // A fresh seed of 32 bits: enough for an order and short enough to type.
  if (!settings.request.seed) settings.seed = freshSeed() >> 32;
  FoundBuilds found = findBuilds(settings);
  if (!found.error.empty()) return refuse(found.error);
  if (const std::string error = buildVariants(settings.request.programs, found.builds); !error.empty()) return refuse(error);
  switch (settings.request.command) {
    case Command::Run: return runCommand(settings, found.builds);
    case Command::Sweep: return sweepCommand(settings, found.builds);
    case Command::Explain: return explainCommand(settings, found.builds);
    case Command::Model: return modelCommand(settings, found.builds);
    case Command::Compare: break;
  }
  return usageError;
}
