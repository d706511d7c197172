#include "commands.hpp"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accounting.hpp"
#include "check.hpp"
#include "columns.hpp"
#include "compare.hpp"
#include "files.hpp"
#include "formats.hpp"
#include "output.hpp"
#include "plots.hpp"
#include "progress.hpp"
#include "results.hpp"
#include "statistics.hpp"

namespace {

constexpr const char* runnerName = "suite-runner";

void print(const std::string& text) { out("%s", text.c_str()); }

void note(const std::string& text) { std::fprintf(stderr, "%s: %s\n", runnerName, text.c_str()); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Results startResults(const Settings& settings, const std::vector<ProgramBuild>& builds) {
  for (const std::string& n : settings.notes) note(n);
  Results results;
  results.settings = settings;
  results.builds = builds;
  results.machine = describeMachine();
  results.environment = sweepEnvironment(results.machine);
  results.startedAt = utcNow();
  return results;
}

// The places of every run whose threads showed them go into its verdict's
// detail, with the warnings drawn from them.
void describePlaces(std::vector<RunRecord>& runs, const PlaceCheck& check) {
  if (!check.shown) return;
  for (RunRecord& r : runs) {
    r.verdict.detail += r.places.empty() ? "; places: none printed" : "; places: " + placesInWords(r.places);
    if (!r.affinityWarning.empty()) r.verdict.detail += "; affinity warning: " + r.affinityWarning;
  }
}

// The status a command ends with: a failed write of standard output has its
// own status, as a failed write of a file has. A runner asked to stop ends
// by the signal it was asked with, once its report is out.
int finish(int status) {
  const bool written = finishOutput(runnerName) == 0;
  if (const int sig = stopRequest(); sig != 0) {
    std::signal(sig, SIG_DFL);
    raise(sig);
  }
  return written ? status : writeFailed;
}

// When the folder of a sweep or explain could not take the results, the
// runs are kept where they can be written: a file in $TMPDIR (its name
// beginning with `prefix`), or else standard error.
void saveRunsElsewhere(const std::string& json, const std::string& prefix) {
  std::string error;
  const std::string path = saveInTemporaryFile(prefix, ".json", json, error);
  if (!path.empty()) {
    note("the runs are saved in " + path);
    return;
  }
  note(error + "; the runs follow on standard error as JSON");
  std::fputs(json.c_str(), stderr);
}

}  // namespace

int runCommand(const Settings& s, const std::vector<ProgramBuild>& builds) {
  Results results = startResults(s, builds);
  const ProgramBuild& build = results.builds.front();
  const std::vector<std::string> env = programEnvironment(s, s.threadsSetting);
  results.planned = s.programs.size();
  const PlaceCheck placing = placeCheckOf(s);
  const auto start = std::chrono::steady_clock::now();
  for (const ProgramInfo* p : s.programs) {
    if (stopRequest() != 0) break;
    const int team = teamSizeOf(*p, s.threads, s.threadLimit);
    showProgress(progressLine(results.runs.size(), results.planned, secondsSince(start),
                              std::string(p->name) + " (team " + std::to_string(team) + ")"));
    TimedRun t = timedRun(build.binDir + "/" + p->name, env, s.timeoutSeconds, placing);
    endProgress();
    if (t.launch.interrupted) break;
    const Launch& l = t.launch;
    if (!s.quiet && !s.json) {
      print(std::string("== ") + p->name + " (team " + std::to_string(team) + ", " + fixed(l.seconds, 3) + " s)\n" + l.out);
      if (!l.out.empty() && l.out.back() != '\n') print("\n");
      if (!l.err.empty()) print("[stderr] " + l.err + (l.err.back() == '\n' ? "" : "\n"));
      if (l.timedOut) print("[killed after " + fixed(s.timeoutSeconds, 2) + " s]\n");
    }
    RunRecord r;
    r.program = p;
    r.runtime = build.runtime;
    r.threadsSetting = s.threadsSetting;
    r.team = team;
    r.asked = teamSizeOf(*p, s.threads, 0);
    r.sequence = static_cast<int>(results.runs.size()) + 1;
    results.runs.push_back(recorded(std::move(r), std::move(t), placing));
  }
  results.complete = results.runs.size() == results.planned;
  judgeRuns(results.runs);
  describePlaces(results.runs, placing);
  noteCpuBurn(results.runs, results.machine.cores);
  if (s.json) {
    print(resultsJson(results));
  } else {
    if (!s.quiet) print("\n");
    print(runTable(results));
  }
  return finish(failedRuns(results) > 0 ? checkFailed : allPassed);
}

namespace {

// sweep and explain: the runs of a seeded plan over programs x team
// settings x builds, each checked once all timing is done, shown in a
// table, and written into a folder of their own, replaced whole. A sweep's
// team settings are its team sizes; explain's is the one of --threads.
int timedCommand(const Settings& s, const std::vector<ProgramBuild>& builds) {
  const bool explain = s.command == Command::Explain;
  const std::string prefix = commandName(s.command);
  std::string error;
  if (!prepareSweepFolder(s.outDir, error, prefix)) {
    note(error);
    return usageError;
  }
  FolderLock lock;
  if (!lock.acquire(s.outDir, error, prefix)) {
    note(error);
    return usageError;
  }
  Results results = startResults(s, builds);
  // Each team setting, as OMP_NUM_THREADS gives it and as the number it sets.
  std::vector<std::pair<std::string, long>> teams;
  if (explain) teams.emplace_back(s.threadsSetting, s.threads);
  else
    for (int t : s.teams) teams.emplace_back(std::to_string(t), t);
  const std::vector<PlannedRun> plan = planRuns(static_cast<int>(s.programs.size()), static_cast<int>(teams.size()),
                                                static_cast<int>(results.builds.size()), s.repeats, s.warmups, s.order, s.seed);
  results.planned = plan.size();
  const PlaceCheck placing = placeCheckOf(s);
  // Each team's environment, the same for every program and runtime.
  std::vector<std::vector<std::string>> teamEnvironments;
  for (const auto& [setting, threads] : teams) teamEnvironments.push_back(programEnvironment(s, setting));
  const auto start = std::chrono::steady_clock::now();
  for (const PlannedRun& planned : plan) {
    if (stopRequest() != 0) break;
    const ProgramInfo* p = s.programs[static_cast<std::size_t>(planned.program)];
    const auto& [setting, threads] = teams[static_cast<std::size_t>(planned.team)];
    const int team = teamSizeOf(*p, threads, s.threadLimit);
    const auto b = static_cast<std::size_t>(planned.runtime);
    const ProgramBuild& build = results.builds[b];
    showProgress(progressLine(results.runs.size(), results.planned, secondsSince(start),
                              std::string(p->name) + " (" + runtimeName(build.runtime) + "), team " + std::to_string(team) +
                                  (planned.warmup ? ", warm-up " + std::to_string(planned.repeat) + " of " + std::to_string(s.warmups)
                                                  : ", run " + std::to_string(planned.repeat) + " of " + std::to_string(s.repeats))));
    TimedRun t = timedRun(build.binDir + "/" + p->name, teamEnvironments[static_cast<std::size_t>(planned.team)],
                          s.timeoutSeconds, placing);
    if (t.launch.interrupted) break;
    RunRecord r;
    r.program = p;
    r.build = b;
    r.runtime = build.runtime;
    r.threadsSetting = setting;
    r.team = team;
    r.asked = teamSizeOf(*p, threads, 0);
    r.run = planned.repeat;
    r.warmup = planned.warmup;
    r.sequence = static_cast<int>(results.runs.size()) + 1;
    results.runs.push_back(recorded(std::move(r), std::move(t), placing));
  }
  endProgress();
  results.complete = results.runs.size() == results.planned;

  // The checks come after all timing, so they never share the machine with
  // a timed run.
  judgeRuns(results.runs);
  describePlaces(results.runs, placing);
  flagOutliers(results.runs);
  noteCpuBurn(results.runs, results.machine.cores);
  results.summary = summarize(results.runs, s.seed);
  if (explain) results.pairs = comparePairs(results.runs, s.pairs, s.runtimes, s.seed, results.machine.cores);
  const std::string json = resultsJson(results);
  // The table first: whatever happens to the files, the measurements are shown.
  print(s.json ? json : explain ? explainTable(results) : sweepTable(results));
  std::fflush(stdout);

  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> notes;
  std::vector<std::string> failures;
  if (explain) {
    files = {{"explain.csv", resultsCsv(results)}, {"explain-pairs.csv", pairsCsv(results)}, {"explain.json", json}};
  } else {
    files = {{"sweep.csv", resultsCsv(results)}, {"sweep-cells.csv", cellsCsv(results)}, {"sweep.json", json}};
    DrawnPlots plots = drawPlots(results);
    for (auto& plot : plots.files) files.push_back(std::move(plot));
    notes = std::move(plots.notes);
    failures = std::move(plots.failures);
  }
  // The folder is replaced whole, so a plot that was not drawn now does not
  // stay beside the new data, and a write that fails leaves the old files.
  bool saved = replaceFolder(s.outDir, files, error);
  if (saved && !s.json) {
    std::string names;
    for (const auto& [name, content] : files) names += (names.empty() ? "" : ", ") + name;
    print("wrote " + names + " to " + s.outDir + "\n");
  }
  for (const std::string& n : notes) std::fprintf(stderr, "%s\n", n.c_str());
  for (const std::string& f : failures) note(f);
  if (!saved) {
    note(error + "; " + s.outDir + " keeps what it held before");
    saveRunsElsewhere(json, "suite-runner-" + prefix + "-");
  }
  const int status = !saved || !failures.empty() ? writeFailed : failedRuns(results) > 0 ? checkFailed : allPassed;
  return finish(status);
}

}  // namespace

int sweepCommand(const Settings& s, const std::vector<ProgramBuild>& builds) { return timedCommand(s, builds); }

int explainCommand(const Settings& s, const std::vector<ProgramBuild>& builds) { return timedCommand(s, builds); }

int compareCommand(const Request& request) {
  ReadSweep sweeps[2];
  for (int i = 0; i < 2; ++i) {
    sweeps[i] = readSweepFile(request.files[static_cast<std::size_t>(i)]);
    if (!sweeps[i].file) {
      note(sweeps[i].error);
      return usageError;
    }
  }
  const SweepFile& older = *sweeps[0].file;
  const SweepFile& newer = *sweeps[1].file;
  const std::uint64_t seed = request.seed ? *request.seed : freshSeed();
  const Comparison comparison = compareSweeps(older, newer, seed);
  if (comparison.cells.empty()) {
    note(older.path + " and " + newer.path + " share no cell (program, runtime and team) with a counted run");
    return usageError;
  }
  print(request.json ? comparisonJson(comparison, older, newer) : comparisonText(comparison, older, newer));
  return finish(comparison.count(Difference::Slower) > 0 ? checkFailed : allPassed);
}
