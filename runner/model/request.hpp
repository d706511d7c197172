#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/machine.hpp"
#include "model/program.hpp"

// sweep, explain: runs of a cell beyond --repeats, until its median is
// known well enough or a limit is met (analyze/run_limits.hpp). None of
// them given: each cell makes --repeats counted runs.
struct RunLimits {
  double minTimeSeconds = 0.0;    // --min-time: the cell's counted runs take at least this long in all
  int maxRuns = 0;                // --max-runs: at most this many counted runs; 0: defaultMaxRuns
  double precisionPercent = 0.0;  // --precision: the median's 95% interval within this of the median
  bool adaptive() const { return minTimeSeconds > 0.0 || maxRuns > 0 || precisionPercent > 0.0; }
};
inline constexpr int defaultMaxRuns = 30;

// What the user asked the runner for, as plain data. The command line
// becomes a Request (cli/), the Request becomes the Settings of every run
// (plan/settings.hpp), and the Settings find the builds (plan/builds.hpp).
// Each step reports a refusal as one line; the runner prints it and ends
// with status 2.

enum class Command { Run, Sweep, Explain, Compare, Model };
const char* commandName(Command command);

// The order of a sweep's runs.
enum class RunOrder {
  Shuffled,  // every counted run of every cell in one seeded random order
  Fixed      // repeat, program, team, runtime: each nested in the one before
};
// "shuffled", "fixed".
const char* runOrderName(RunOrder order);

// --variant FILE --of PROGRAM: a user's own version of a program.
struct VariantRequest {
  std::string file;  // as given
  std::string of;    // the program's name; "" until --of follows
};

struct Request {
  Command command = Command::Run;
  // run and sweep: in the catalogue's order, the twins named after the
  // suite's programs; explain: the programs of its pairs, in their order.
  std::vector<const ProgramInfo*> programs;
  std::vector<const ProgramPair*> pairs;     // explain: the pairs, in their order
  std::vector<VariantRequest> variants;      // --variant FILE --of PROGRAM, in the order given
  std::vector<Runtime> runtimes;             // empty: the runner's own
  std::string binDir;                        // --bin-dir, "" when not given
  std::string gompBinDir;                    // --gomp-bin-dir
  std::string llvmBinDir;                    // --llvm-bin-dir
  double timeoutSeconds = 600.0;
  bool quiet = false;
  bool json = false;
  bool wide = false;         // --wide: every column of the tables
  std::string markdownFile;  // --markdown FILE: the tables as Markdown too
  // OpenMP settings given as options, in the order given; unset ones come
  // from the environment. sweep takes several values of each, every other
  // command one.
  std::vector<std::string> bind;        // --bind: OMP_PROC_BIND
  std::vector<std::string> places;      // --places: OMP_PLACES
  std::vector<std::string> waitPolicy;  // --wait-policy: OMP_WAIT_POLICY
  std::optional<std::string> threads;     // run, explain --threads N: OMP_NUM_THREADS
  bool showAffinity = false;              // --show-affinity
  std::vector<int> teams;                 // sweep, model --teams, sorted; empty: the default
  int repeats = 3;                        // sweep, explain --repeats (explain: 5)
  int warmups = 1;                        // sweep, explain --warmup: runs per cell not counted
  RunOrder order = RunOrder::Shuffled;    // sweep, explain --order
  std::optional<std::uint64_t> seed;      // sweep, explain, compare --seed; unset: a fresh one
  double minEffectPercent = defaultMinEffectPercent;  // sweep, explain, compare --min-effect
  RunLimits limits;                       // sweep, explain --precision, --min-time, --max-runs
  std::string outDir = "results";         // sweep, explain, model --out (explain: results-explain, model: results-model)
  std::vector<std::string> files;         // compare: the OLD and the NEW sweep file
  std::string commandLine;                // the runner's arguments, quoted for a shell
};
