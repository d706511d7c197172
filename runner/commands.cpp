#include "commands.hpp"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.hpp"
#include "files.hpp"
#include "formats.hpp"
#include "output.hpp"
#include "plots.hpp"
#include "progress.hpp"
#include "statistics.hpp"

namespace {

constexpr const char* runnerName = "suite-runner";
constexpr int writeFailureStatus = 3;

void print(const std::string& text) { out("%s", text.c_str()); }

void note(const std::string& text) { std::fprintf(stderr, "%s: %s\n", runnerName, text.c_str()); }

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Results startResults(const Options& o) {
  Results results;
  results.options = &o;
  results.machine = describeMachine();
  results.startedAt = utcNow();
  return results;
}

// The status a command ends with; a runner asked to stop ends by the signal
// it was asked with, once its report is out.
int finish(int status) {
  const int written = finishOutput(runnerName);
  if (const int sig = stopRequest(); sig != 0) {
    std::signal(sig, SIG_DFL);
    raise(sig);
  }
  return written != 0 && status == 0 ? written : status;
}

}  // namespace

int runCommand(const Options& o) {
  Results results = startResults(o);
  const ProgramBuild& build = o.builds.front();
  const std::vector<std::string> env = programEnvironment(o, o.threadsSetting);
  results.planned = o.programs.size();
  const auto start = std::chrono::steady_clock::now();
  for (const ProgramInfo* p : o.programs) {
    if (stopRequest() != 0) break;
    const int team = teamSizeOf(*p, o.threads, o.threadLimit);
    showProgress(progressLine(results.runs.size(), results.planned, secondsSince(start),
                              std::string(p->name) + " (team " + std::to_string(team) + ")"));
    Launch l = launchProgram(build.binDir + "/" + p->name, env, o.timeout);
    endProgress();
    if (l.interrupted) break;
    if (!o.quiet && !o.json) {
      print(std::string("== ") + p->name + " (team " + std::to_string(team) + ", " + fixed(l.seconds, 3) + " s)\n" + l.out);
      if (!l.out.empty() && l.out.back() != '\n') print("\n");
      if (!l.err.empty()) print("[stderr] " + l.err + (l.err.back() == '\n' ? "" : "\n"));
      if (l.timedOut) print("[killed after " + fixed(o.timeout, 2) + " s]\n");
    }
    results.runs.push_back(RunRecord{p, &build, o.threadsSetting, team, teamSizeOf(*p, o.threads, 0), 1, std::move(l), {}});
  }
  results.complete = results.runs.size() == results.planned;
  judgeRuns(results.runs);
  if (o.json) {
    print(resultsJson(results, {}));
  } else {
    if (!o.quiet) print("\n");
    print(runTable(results));
  }
  return finish(failedRuns(results) > 0 ? 1 : 0);
}

int sweepCommand(const Options& o) {
  std::string error;
  if (!prepareDirectory(o.outDir, error)) {
    note(error);
    return 2;
  }
  FolderLock lock;
  if (!lock.acquire(o.outDir, error)) {
    note(error);
    return 2;
  }
  Results results = startResults(o);
  results.planned = static_cast<std::size_t>(o.repeats) * o.programs.size() * o.teams.size() * o.builds.size();
  // Each team's environment, the same for every program and runtime.
  std::vector<std::vector<std::string>> teamEnvironments;
  for (int threads : o.teams) teamEnvironments.push_back(programEnvironment(o, std::to_string(threads)));
  const auto start = std::chrono::steady_clock::now();
  // Repeats outermost, so slow drifts of the machine spread over all cells;
  // the runtimes innermost, so that the noise of the moment falls on both.
  for (int run = 1; run <= o.repeats && stopRequest() == 0; ++run)
    for (const ProgramInfo* p : o.programs)
      for (std::size_t t = 0; t < o.teams.size(); ++t) {
        const int threads = o.teams[t];
        const std::string setting = std::to_string(threads);
        const std::vector<std::string>& env = teamEnvironments[t];
        const int team = teamSizeOf(*p, threads, o.threadLimit);
        for (const ProgramBuild& build : o.builds) {
          if (stopRequest() != 0) break;
          showProgress(progressLine(results.runs.size(), results.planned, secondsSince(start),
                                    std::string(p->name) + " (" + runtimeName(build.runtime) + "), team " +
                                        std::to_string(team) + ", run " + std::to_string(run) + " of " +
                                        std::to_string(o.repeats)));
          Launch l = launchProgram(build.binDir + "/" + p->name, env, o.timeout);
          if (l.interrupted) break;
          results.runs.push_back(RunRecord{p, &build, setting, team, teamSizeOf(*p, threads, 0), run, std::move(l), {}});
        }
      }
  endProgress();
  results.complete = results.runs.size() == results.planned;

  // The checks come after all timing, so they never share the machine with
  // a timed run.
  judgeRuns(results.runs);
  const std::vector<Summary> summary = summarize(results.runs);
  const std::string json = resultsJson(results, summary);
  // The table first: whatever happens to the files, the measurements are shown.
  print(o.json ? json : sweepTable(results, summary));
  std::fflush(stdout);

  std::vector<std::pair<std::string, std::string>> files = {{"sweep.csv", resultsCsv(results)}, {"sweep.json", json}};
  DrawnPlots plots = drawPlots(results, summary);
  for (auto& plot : plots.files) files.push_back(std::move(plot));
  const std::vector<std::string>& notes = plots.notes;
  std::vector<std::string> failures = plots.failures;
  const std::vector<std::string>& stale = plots.notDrawn;
  // A plot that was not drawn now must not stay beside the new data.
  for (const std::string& e : removeFiles(o.outDir, stale)) failures.push_back(e);
  std::vector<std::string> written;
  for (const std::string& e : writeFiles(o.outDir, files, &written)) failures.push_back(e);
  if (!o.json && !written.empty()) {
    std::string names;
    for (const std::string& name : written) names += (names.empty() ? "" : ", ") + name;
    print("wrote " + names + " to " + o.outDir + "\n");
  }
  for (const std::string& n : notes) std::fprintf(stderr, "%s\n", n.c_str());
  for (const std::string& f : failures) note(f);
  const int status = !failures.empty() ? writeFailureStatus : failedRuns(results) > 0 ? 1 : 0;
  return finish(status);
}
