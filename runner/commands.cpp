#include "commands.hpp"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.hpp"
#include "columns.hpp"
#include "files.hpp"
#include "formats.hpp"
#include "output.hpp"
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
  results.startedAt = utcNow();
  return results;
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

std::string findOnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    std::string candidate(rest.substr(0, colon));
    if (candidate.empty()) candidate += '.';
    candidate += '/';
    candidate += tool;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

std::string lastNonEmptyLine(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t start = text.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = text.substr(from, end - from);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return "";
}

// When the sweep's folder could not take the results, the runs are kept
// where they can be written: a file in $TMPDIR, or else standard error.
void saveRunsElsewhere(const std::string& json) {
  std::string error;
  const std::string path = saveInTemporaryFile("suite-runner-sweep-", ".json", json, error);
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
  const auto start = std::chrono::steady_clock::now();
  for (const ProgramInfo* p : s.programs) {
    if (stopRequest() != 0) break;
    const int team = teamSizeOf(*p, s.threads, s.threadLimit);
    showProgress(progressLine(results.runs.size(), results.planned, secondsSince(start),
                              std::string(p->name) + " (team " + std::to_string(team) + ")"));
    Launch l = launchProgram(build.binDir + "/" + p->name, env, s.timeoutSeconds);
    endProgress();
    if (l.interrupted) break;
    if (!s.quiet && !s.json) {
      print(std::string("== ") + p->name + " (team " + std::to_string(team) + ", " + fixed(l.seconds, 3) + " s)\n" + l.out);
      if (!l.out.empty() && l.out.back() != '\n') print("\n");
      if (!l.err.empty()) print("[stderr] " + l.err + (l.err.back() == '\n' ? "" : "\n"));
      if (l.timedOut) print("[killed after " + fixed(s.timeoutSeconds, 2) + " s]\n");
    }
    results.runs.push_back(RunRecord{.program = p,
                                     .build = 0,
                                     .runtime = build.runtime,
                                     .threadsSetting = s.threadsSetting,
                                     .team = team,
                                     .asked = teamSizeOf(*p, s.threads, 0),
                                     .run = 1,
                                     .launch = std::move(l),
                                     .verdict = {}});
  }
  results.complete = results.runs.size() == results.planned;
  judgeRuns(results.runs);
  if (s.json) {
    print(resultsJson(results));
  } else {
    if (!s.quiet) print("\n");
    print(runTable(results));
  }
  return finish(failedRuns(results) > 0 ? checkFailed : allPassed);
}

int sweepCommand(const Settings& s, const std::vector<ProgramBuild>& builds) {
  std::string error;
  if (!prepareSweepFolder(s.outDir, error)) {
    note(error);
    return usageError;
  }
  FolderLock lock;
  if (!lock.acquire(s.outDir, error)) {
    note(error);
    return usageError;
  }
  Results results = startResults(s, builds);
  results.planned = static_cast<std::size_t>(s.repeats) * s.programs.size() * s.teams.size() * results.builds.size();
  // Each team's environment, the same for every program and runtime.
  std::vector<std::vector<std::string>> teamEnvironments;
  for (int threads : s.teams) teamEnvironments.push_back(programEnvironment(s, std::to_string(threads)));
  const auto start = std::chrono::steady_clock::now();
  // Repeats outermost, so slow drifts of the machine spread over all cells;
  // the runtimes innermost, so that the noise of the moment falls on both.
  for (int run = 1; run <= s.repeats && stopRequest() == 0; ++run)
    for (const ProgramInfo* p : s.programs)
      for (std::size_t t = 0; t < s.teams.size(); ++t) {
        const int threads = s.teams[t];
        const std::string setting = std::to_string(threads);
        const std::vector<std::string>& env = teamEnvironments[t];
        const int team = teamSizeOf(*p, threads, s.threadLimit);
        for (std::size_t b = 0; b < results.builds.size(); ++b) {
          if (stopRequest() != 0) break;
          const ProgramBuild& build = results.builds[b];
          showProgress(progressLine(results.runs.size(), results.planned, secondsSince(start),
                                    std::string(p->name) + " (" + runtimeName(build.runtime) + "), team " +
                                        std::to_string(team) + ", run " + std::to_string(run) + " of " +
                                        std::to_string(s.repeats)));
          Launch l = launchProgram(build.binDir + "/" + p->name, env, s.timeoutSeconds);
          if (l.interrupted) break;
          results.runs.push_back(RunRecord{.program = p,
                                           .build = b,
                                           .runtime = build.runtime,
                                           .threadsSetting = setting,
                                           .team = team,
                                           .asked = teamSizeOf(*p, threads, 0),
                                           .run = run,
                                           .launch = std::move(l),
                                           .verdict = {}});
        }
      }
  endProgress();
  results.complete = results.runs.size() == results.planned;

  // The checks come after all timing, so they never share the machine with
  // a timed run.
  judgeRuns(results.runs);
  results.summary = summarize(results.runs);
  const std::string json = resultsJson(results);
  // The table first: whatever happens to the files, the measurements are shown.
  print(s.json ? json : sweepTable(results));
  std::fflush(stdout);

  std::vector<std::pair<std::string, std::string>> files = {{"sweep.csv", resultsCsv(results)}, {"sweep.json", json}};
  std::vector<std::string> notes;
  std::vector<std::string> failures;
  const std::string gnuplot = findOnPath("gnuplot");
  if (gnuplot.empty()) notes.emplace_back("install gnuplot (e.g. apt-get install gnuplot-nox) to get the plots");
  for (const PlotScript& plot : plotScripts(results, results.summary)) {
    if (gnuplot.empty()) continue;
    if (plot.script.empty()) {
      notes.push_back(plot.fileName + " not drawn: " + plot.skipped);
      continue;
    }
    const Launch g = launchTool({gnuplot}, plot.script, 60.0);
    if (g.exitStatus == 0 && g.err.empty() && g.out.find("<svg") != std::string::npos) {
      files.emplace_back(plot.fileName, g.out);
    } else {
      const std::string reason = lastNonEmptyLine(g.err);
      failures.push_back("gnuplot could not draw " + plot.fileName + ": " +
                         (!reason.empty() ? reason : !g.failure.empty() ? g.failure : "exit status " + std::to_string(g.exitStatus)));
    }
  }
  // The folder is replaced whole, so a plot that was not drawn now does not
  // stay beside the new data, and a write that fails leaves the old sweep.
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
    saveRunsElsewhere(json);
  }
  const int status = !saved || !failures.empty() ? writeFailed : failedRuns(results) > 0 ? checkFailed : allPassed;
  return finish(status);
}
