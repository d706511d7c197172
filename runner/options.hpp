#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue.hpp"
#include "machine.hpp"

// The runner's command line and the OpenMP settings it passes on.

enum class Command { Run, Sweep };

// One build of the programs: which runtime, where its programs are, and what
// its suite-build.txt says.
struct ProgramBuild {
  Runtime runtime = Runtime::Gomp;
  std::string binDir;
  BuildInfo info;
};

struct Options {
  Command command = Command::Run;
  std::vector<const ProgramInfo*> programs;
  std::vector<ProgramBuild> builds;  // run: one; sweep: one per runtime, timed in turn
  double timeout = 600.0;
  bool quiet = false;
  bool json = false;
  // OpenMP settings passed on to every program, "" when unset; each as the
  // user gave it.
  std::string bind;        // OMP_PROC_BIND
  std::string places;      // OMP_PLACES
  std::string waitPolicy;  // OMP_WAIT_POLICY
  std::string threadLimitSetting;  // OMP_THREAD_LIMIT
  long threadLimit = 0;            // its value, 0 when unset
  // run: OMP_NUM_THREADS as given (or the --threads value, or the core
  // count), and the team size it sets.
  std::string threadsSetting;
  long threads = 0;
  // sweep
  std::vector<int> teams;
  int repeats = 3;
  std::string outDir = "results";
  std::string commandLine;  // the runner's arguments, quoted for a shell
};

// The options of a command line. A usage error prints one line and exits
// with status 2; --help prints the usage and exits.
Options parseOptions(int argc, char** argv);

// The environment of every program: the runner's without the settings the
// runner decides (OMP_*, GOMP_*, KMP_*), then OMP_NUM_THREADS=`threads`
// and the settings of `o`.
std::vector<std::string> programEnvironment(const Options& o, const std::string& threads);

// ---- the OpenMP runtime's reading of the settings, exposed for the tests ----

// An OMP_NUM_THREADS value as libgomp reads it: one positive number, or a
// list of them separated by commas, each optionally surrounded by white
// space, with an optional '+'. Gives the first. False for anything libgomp
// rejects (and then ignores, with a warning).
bool readTeamSetting(std::string_view value, long& first);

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

// A team-size list such as "1,2,4,8": positive sizes up to maxTeamSize, each
// once; returned sorted. False, with a message in `error`, for anything else.
inline constexpr int maxTeamSize = 1024;
bool parseTeamList(std::string_view text, std::vector<int>& teams, std::string& error);

// 1, 2, 4, ... up to `cores`, and `cores` itself.
std::vector<int> defaultTeams(int cores);

// The arguments as one shell command line, each quoted when it must be.
std::string shellCommandLine(int argc, char** argv);
