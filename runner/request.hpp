#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.hpp"
#include "machine.hpp"
#include "pairs.hpp"
#include "spread.hpp"

// What the user asked the runner for, as plain data, in three steps that
// each can be tested alone:
//   1. parseCommandLine: the arguments become a Request (no I/O at all);
//   2. settingsFor: the Request, the OpenMP variables of the environment
//      and the core count become the Settings of every run (no I/O either);
//   3. findBuilds (builds.hpp): the program folders are looked up and the
//      settings tried on a program of each build.
// Each step reports a refusal as one line; the runner prints it and ends
// with status 2.

enum class Command { Run, Sweep, Explain, Compare };
const char* commandName(Command command);

struct Request {
  Command command = Command::Run;
  // run and sweep: in the catalogue's order, the twins named after the
  // suite's programs; explain: the programs of its pairs, in their order.
  std::vector<const ProgramInfo*> programs;
  std::vector<const ProgramPair*> pairs;     // explain: the pairs, in their order
  std::vector<Runtime> runtimes;             // empty: the runner's own
  std::string binDir;                        // --bin-dir, "" when not given
  std::string gompBinDir;                    // --gomp-bin-dir
  std::string llvmBinDir;                    // --llvm-bin-dir
  double timeoutSeconds = 600.0;
  bool quiet = false;
  bool json = false;
  // OpenMP settings given as options; unset ones come from the environment.
  std::optional<std::string> bind;        // --bind: OMP_PROC_BIND
  std::optional<std::string> places;      // --places: OMP_PLACES
  std::optional<std::string> waitPolicy;  // --wait-policy: OMP_WAIT_POLICY
  std::optional<std::string> threads;     // run, explain --threads N: OMP_NUM_THREADS
  bool showAffinity = false;              // --show-affinity
  std::vector<int> teams;                 // sweep --teams, sorted; empty: the default
  int repeats = 3;                        // sweep, explain --repeats (explain: 5)
  int warmups = 1;                        // sweep, explain --warmup: runs per cell not counted
  RunOrder order = RunOrder::Shuffled;    // sweep, explain --order
  std::optional<std::uint64_t> seed;      // sweep, explain, compare --seed; unset: a fresh one
  std::string outDir = "results";         // sweep, explain --out (explain: results-explain)
  std::vector<std::string> files;         // compare: the OLD and the NEW sweep file
  std::string commandLine;                // the runner's arguments, quoted for a shell
};

// What the command line asks for: a request, the usage text, or a usage
// error (one line, without the program's name).
struct ParsedCommandLine {
  enum class Kind { Request, Help, UsageError };
  Kind kind = Kind::UsageError;
  Request request;
  std::string error;
};

// `args` is the whole command line, args[0] the runner's own name.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
const char* usageText();

// The OpenMP variables of the runner's environment that decide the runs;
// nullopt for an unset one (an empty value is a value, which the runtimes
// reject).
struct OpenMpEnvironment {
  std::optional<std::string> numThreads;   // OMP_NUM_THREADS
  std::optional<std::string> threadLimit;  // OMP_THREAD_LIMIT
  std::optional<std::string> procBind;     // OMP_PROC_BIND
  std::optional<std::string> places;       // OMP_PLACES
  std::optional<std::string> waitPolicy;   // OMP_WAIT_POLICY
};
OpenMpEnvironment readOpenMpEnvironment();

// Everything that decides the runs, and is recorded beside them.
struct Settings {
  Command command = Command::Run;
  std::vector<const ProgramInfo*> programs;
  std::vector<const ProgramPair*> pairs;  // explain
  std::vector<Runtime> runtimes;  // at least one
  double timeoutSeconds = 600.0;
  bool quiet = false;
  bool json = false;
  // OpenMP settings passed on to every program, each as the user gave it,
  // "" when unset.
  std::string bind;                // OMP_PROC_BIND
  std::string places;              // OMP_PLACES
  std::string waitPolicy;          // OMP_WAIT_POLICY
  std::string threadLimitSetting;  // OMP_THREAD_LIMIT
  long threadLimit = 0;            // its value, 0 when unset
  // Whether the programs print where their threads run (OMP_DISPLAY_AFFINITY):
  // asked for with --show-affinity, and always when OMP_PROC_BIND or
  // OMP_PLACES is given, since then the places are what was asked for.
  bool showAffinity = false;
  // run and explain: OMP_NUM_THREADS as given (or the --threads value, or
  // the core count), and the team size it sets.
  std::string threadsSetting;
  long threads = 0;
  // sweep: the team sizes timed (the thread limit caps them), and those
  // asked for (the list given, or the default, with one thread added).
  std::vector<int> teams;
  std::vector<int> teamsAsked;
  int repeats = 1;  // counted runs per program, team and runtime; 1 for run
  int warmups = 0;  // runs per cell before the counted ones; 0 for run
  RunOrder order = RunOrder::Fixed;
  // The seed of the run order and of the bootstrap intervals: the one given,
  // or a fresh one the runner draws once the settings are resolved.
  std::uint64_t seed = 0;
  bool seedGiven = false;
  std::string outDir;
  std::string commandLine;
  // What the runner says on standard error before the runs: settings that
  // change what was asked for.
  std::vector<std::string> notes;
};

struct ResolvedSettings {
  std::optional<Settings> settings;  // nullopt when refused
  std::string error;                 // the refusal, one line
};

// The settings of `request` in an environment with `environment`'s OpenMP
// variables on a machine with `cores` processors, for a runner built with
// `ownRuntime`. Refuses the values a runtime would reject or read otherwise.
ResolvedSettings settingsFor(const Request& request, const OpenMpEnvironment& environment, int cores,
                             Runtime ownRuntime);

// The environment of every program: the runner's without the settings the
// runner decides (OMP_*, GOMP_*, KMP_*), then OMP_NUM_THREADS=`threads`
// and the settings of `s`, with OMP_DISPLAY_AFFINITY and the suite's
// OMP_AFFINITY_FORMAT when the places are shown.
std::vector<std::string> programEnvironment(const Settings& s, const std::string& threads);

// ---- the OpenMP runtimes' reading of the settings, exposed for the tests ----

// An OMP_NUM_THREADS value as libgomp reads it: one positive number, or a
// list of them separated by commas, each optionally surrounded by white
// space, with an optional '+'. Gives the first. False for anything libgomp
// rejects (and then ignores, with a warning).
bool readTeamSetting(std::string_view value, long& first);

// An OMP_NUM_THREADS value LLVM's runtime (14) can read: decimal numbers
// separated by commas, with blanks (spaces, tabs) around them. A '+', a
// newline or any other character, blanks between two digits, or no digit at
// all leave its team size undefined, and the suite's programs refuse to
// start under it.
bool readableByLlvm(std::string_view teamSetting);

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

// A seed: a whole number in decimal digits, from 0 to 2^64 - 1.
bool readSeed(std::string_view text, std::uint64_t& seed);

// "shuffled", "fixed".
const char* runOrderName(RunOrder order);

// 1, 2, 4, ... up to `cores`, and `cores` itself.
std::vector<int> defaultTeams(int cores);

// The arguments as one shell command line, each quoted when it must be.
std::string shellCommandLine(const std::vector<std::string>& args);

// "1 core", "15 cores": a count and its noun.
std::string countOf(long count, const char* noun);
