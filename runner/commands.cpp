#include "commands.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analyze/run_limits.hpp"
#include "analyze/statistics.hpp"
#include "analyze/time_model.hpp"
#include "execute/accounting.hpp"
#include "execute/cost.hpp"
#include "execute/environment.hpp"
#include "execute/machine.hpp"
#include "execute/progress.hpp"
#include "judge/runs.hpp"
#include "median.hpp"
#include "model/results.hpp"
#include "output.hpp"
#include "plan/builds.hpp"
#include "plan/order.hpp"
#include "plan/settings.hpp"
#include "report/compare.hpp"
#include "report/formats.hpp"
#include "report/model_plot.hpp"
#include "report/plots.hpp"
#include "store/columns.hpp"
#include "store/files.hpp"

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
void describePlaces(std::vector<RunRecord>& runs, bool shown) {
  if (!shown) return;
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

namespace {

// A team setting of a command, as OMP_NUM_THREADS gives it and as the
// number it sets: run's and explain's one (--threads, OMP_NUM_THREADS or the
// core count), or each of a sweep's team sizes.
struct TeamSetting {
  std::string setting;
  long threads = 0;
};

// What the progress line says about a run: run names the program and its
// team, sweep and explain also its runtime and its number in its cell.
std::string progressText(const Settings& s, const RunRecord& r, const ProgramBuild& build) {
  const std::string program = r.program->name;
  if (s.request.command == Command::Run) return program + " (team " + std::to_string(r.team) + ")";
  const std::string of = s.request.limits.adaptive() ? " (at most " + std::to_string(maxRunsOf(s.request.limits)) + ")"
                                                     : " of " + std::to_string(s.repeats);
  const std::string settings = r.openmp.label.empty() ? "" : ", " + r.openmp.label;
  return program + " (" + runtimeName(build.runtime) + settings + "), team " + std::to_string(r.team) +
         (r.warmup ? ", warm-up " + std::to_string(r.run) + " of " + std::to_string(s.warmups)
                   : ", run " + std::to_string(r.run) + of);
}

// run shows what each program printed as it ends.
void showOutput(const RunRecord& r, const Launch& l, double timeoutSeconds) {
  print(std::string("== ") + r.program->name + " (team " + std::to_string(r.team) + ", " + fixed(l.seconds, 3) + " s)\n" +
        l.out);
  if (!l.out.empty() && l.out.back() != '\n') print("\n");
  if (!l.err.empty()) print("[stderr] " + l.err + (l.err.back() == '\n' ? "" : "\n"));
  if (l.timedOut) print("[killed after " + fixed(timeoutSeconds, 2) + " s]\n");
}

// The runs of the settings' plan over programs x team settings x builds x
// OpenMP combinations, in its order, the builds alternating innermost and
// then the combinations (planRuns sees the two as one axis). model times a
// program at each team it gets once: a program with a team of its own runs
// at the first team setting that gives it that team, and not again at the
// others.
std::vector<PlannedRun> planOf(const Settings& s, const std::vector<TeamSetting>& teams, int builds) {
  const std::vector<const ProgramInfo*>& programs = s.request.programs;
  const int combinations = static_cast<int>(s.combinations.size());
  std::vector<PlannedRun> plan =
      planRuns(static_cast<int>(programs.size()), static_cast<int>(teams.size()), builds * combinations,
               firstRunsOf(s.repeats, s.request.limits), s.warmups, s.order, s.seed);
  for (PlannedRun& r : plan) {
    r.combination = r.runtime / builds;
    r.runtime %= builds;
  }
  // model, and explain at several teams, time a program with a team of its
  // own once, at that team.
  if (s.request.command != Command::Model && !(s.request.command == Command::Explain && teams.size() > 1)) return plan;
  const auto teamOf = [&](const ProgramInfo& p, std::size_t t) { return teamSizeOf(p, teams[t].threads, s.threadLimit); };
  const auto repeated = [&](const PlannedRun& r) {
    const ProgramInfo& p = *programs[static_cast<std::size_t>(r.program)];
    const int team = teamOf(p, static_cast<std::size_t>(r.team));
    for (std::size_t t = 0; t < static_cast<std::size_t>(r.team); ++t)
      if (teamOf(p, t) == team) return true;
    return false;
  };
  plan.erase(std::remove_if(plan.begin(), plan.end(), repeated), plan.end());
  return plan;
}

// Called before each run with the number of runs done and planned; false
// stops the runs, as a stop request does.
using BeforeRun = std::function<bool(std::size_t done, std::size_t planned)>;

// The one run loop of run, sweep, explain and model: the runs of the
// settings' plan, in its order, each recorded with its launch, load, cost
// and places, `beforeRun` (when given) called before each; then, under
// --precision, --min-time or --max-runs, more runs round by round. A runner
// asked to stop keeps the runs done. Then every run is judged, once all timing is done, so that the
// checks never share the machine with a timed run.
void makeRuns(Results& results, const std::vector<TeamSetting>& teams, const BeforeRun& beforeRun = nullptr) {
  const Settings& s = results.settings;
  const Request& asked = s.request;
  const bool run = asked.command == Command::Run;
  const std::vector<PlannedRun> plan = planOf(s, teams, static_cast<int>(results.builds.size()));
  results.planned = plan.size();
  // Each combination's reading of the places, and its environment at each
  // team, the same for every program and runtime.
  std::vector<PlaceReading> placings;
  std::vector<std::vector<std::vector<std::string>>> environments;
  for (const OpenMpCombination& openmp : s.combinations) {
    placings.push_back(placeReadingOf(s, openmp));
    std::vector<std::vector<std::string>>& byTeam = environments.emplace_back();
    for (const TeamSetting& t : teams) byTeam.push_back(programEnvironment(s, openmp, t.setting));
  }
  // Each cell's counted runs so far, for --precision, --min-time and
  // --max-runs.
  struct CellSoFar {
    std::vector<double> seconds;  // of the runs not killed at the time limit, in the order made
    int counted = 0;
    bool timedOut = false;
    bool planned = false;  // the plan has runs of it (not so for a team a program does not take)
  };
  const int teamCount = static_cast<int>(teams.size());
  const int builds = static_cast<int>(results.builds.size());
  const int combinations = static_cast<int>(s.combinations.size());
  std::vector<CellSoFar> cells(asked.programs.size() * teams.size() * results.builds.size() * s.combinations.size());
  const auto cellOf = [&](const PlannedRun& p) -> CellSoFar& {
    const auto index = [](int i) { return static_cast<std::size_t>(i); };
    return cells[((index(p.program) * teams.size() + index(p.team)) * s.combinations.size() + index(p.combination)) *
                     results.builds.size() +
                 index(p.runtime)];
  };
  for (const PlannedRun& p : plan) cellOf(p).planned = true;
  const auto start = std::chrono::steady_clock::now();
  // One run of the plan; false when the runner is to stop.
  const auto makeRun = [&](const PlannedRun& planned) {
    if (stopRequest() != 0) return false;
    if (beforeRun && !beforeRun(results.runs.size(), results.planned)) return false;
    const TeamSetting& team = teams[static_cast<std::size_t>(planned.team)];
    RunRecord r;
    r.program = asked.programs[static_cast<std::size_t>(planned.program)];
    r.build = static_cast<std::size_t>(planned.runtime);
    const ProgramBuild& build = results.builds[r.build];
    r.runtime = build.runtime;
    r.threadsSetting = team.setting;
    r.openmp = s.combinations[static_cast<std::size_t>(planned.combination)];
    r.team = teamSizeOf(*r.program, team.threads, s.threadLimit);
    r.asked = teamSizeOf(*r.program, team.threads, 0);
    r.run = planned.repeat;
    r.warmup = planned.warmup;
    r.sequence = static_cast<int>(results.runs.size()) + 1;
    showProgress(progressLine(results.runs.size(), results.planned, secondsSince(start), progressText(s, r, build)));
    const PlaceReading& placing = placings[static_cast<std::size_t>(planned.combination)];
    TimedRun t = timedRun(executableOf(build, *r.program),
                          environments[static_cast<std::size_t>(planned.combination)][static_cast<std::size_t>(planned.team)],
                          asked.timeoutSeconds, placing);
    if (run) endProgress();
    if (t.launch.interrupted) return false;
    if (run && !asked.quiet && !asked.json) showOutput(r, t.launch, asked.timeoutSeconds);
    if (!planned.warmup) {
      CellSoFar& cell = cellOf(planned);
      ++cell.counted;
      if (t.launch.timedOut) cell.timedOut = true;
      else cell.seconds.push_back(t.launch.seconds);
    }
    results.runs.push_back(recorded(std::move(r), std::move(t), placing));
    return true;
  };
  bool going = true;
  for (std::size_t i = 0; going && i < plan.size(); ++i) going = makeRun(plan[i]);
  // Then round after round of one more run of each cell still open
  // (cellStop), in an order drawn from a generator of its own, so that the
  // plan's order is the same with and without the limits.
  std::uint64_t roundState = s.seed ^ 0x5EED0F0A0D5ULL;
  while (going && asked.limits.adaptive()) {
    std::vector<PlannedRun> round;
    for (int p = 0; p < static_cast<int>(asked.programs.size()); ++p)
      for (int t = 0; t < teamCount; ++t)
        for (int c = 0; c < combinations; ++c)
          for (int b = 0; b < builds; ++b) {
            PlannedRun next{p, t, b, 0, false, c};
            const CellSoFar& cell = cellOf(next);
            if (!cell.planned) continue;
            if (cellStop(cell.seconds, cell.counted, cell.timedOut, s.repeats, asked.limits, s.seed) != CellStop::Open)
              continue;
            next.repeat = cell.counted + 1;
            round.push_back(next);
          }
    if (round.empty()) break;
    shuffleRound(round, s.order, roundState);
    results.planned += round.size();
    for (std::size_t i = 0; going && i < round.size(); ++i) going = makeRun(round[i]);
  }
  if (!run) endProgress();
  results.complete = results.runs.size() == results.planned;
  judgeRuns(results.runs);
  describePlaces(results.runs, s.showAffinity);
  if (!run) flagOutliers(results.runs);
  noteCpuBurn(results.runs, results.machine.cores);
}

Columns columnsOf(const Request& r) { return r.wide ? Columns::All : Columns::Essential; }

// --markdown FILE: the tables, with the columns printed, as Markdown; false
// (and said) when the file cannot be written.
bool writeMarkdown(const Request& r, const std::vector<std::string>& context, const Tables& tables) {
  if (r.markdownFile.empty()) return true;
  std::string error;
  const std::string heading = std::string(runnerName) + " " + commandName(r.command);
  if (writeFileWhole(r.markdownFile, markdownDocument(heading, context, tables, columnsOf(r)), error)) return true;
  note(error);
  return false;
}

}  // namespace

int runCommand(const Settings& s, const std::vector<ProgramBuild>& builds) {
  Results results = startResults(s, builds);
  makeRuns(results, {{s.threadsSetting, s.threads}});
  Tables tables;
  const std::string table = runTable(results, columnsOf(s.request), &tables);
  if (s.request.json) {
    print(resultsJson(results));
  } else {
    if (!s.request.quiet) print("\n");
    print(table);
  }
  if (!writeMarkdown(s.request, reportContext(results), tables)) return finish(writeFailed);
  return finish(failedRuns(results) > 0 ? checkFailed : allPassed);
}

namespace {

// Repeated starts of suite-start T in a round: the median is the start's
// cost.
constexpr int startLaunches = 5;

// The most rounds of cost measurement a command spreads through its runs.
constexpr int mostCostRounds = 5;

// One round of the machine's costs: for every build at every team of
// `teams`, the costs its own suite-costs measures in one process, and the
// start of a program of that team, suite-start timed as the programs are;
// "" when all were measured, else why not. A runner asked to stop measures
// no more.
std::string measureCostRound(const Settings& s, Results& results, const std::vector<int>& teams, int round, int rounds) {
  // The programs' settings, without the threads' places: libomp would print
  // them among the costs.
  Settings probing = s;
  probing.showAffinity = false;
  const double timeout = s.request.timeoutSeconds;
  const auto start = std::chrono::steady_clock::now();
  std::size_t done = 0;
  const std::size_t planned = results.builds.size() * teams.size();
  for (const ProgramBuild& build : results.builds) {
    const std::string costsPath = build.binDir + "/suite-costs";
    const std::string startPath = build.binDir + "/suite-start";
    for (const std::string& path : {costsPath, startPath})
      if (access(path.c_str(), X_OK) != 0)
        return "no " + path.substr(path.rfind('/') + 1) + " in " + build.binDir + " (./suite build makes it)";
    for (int team : teams) {
      if (stopRequest() != 0) return "";
      const std::string size = std::to_string(team);
      showProgress(progressLine(done++, planned, secondsSince(start),
                                std::string("the machine's costs (") + runtimeName(build.runtime) + "), team " + size +
                                    ", round " + std::to_string(round) + " of " + std::to_string(rounds)));
      const auto probeStart = std::chrono::steady_clock::now();
      const std::vector<std::string> env = programEnvironment(probing, s.combinations.front(), size);
      const auto failed = [&](const Launch& l, const std::string& command) {
        const std::string said = l.err.substr(0, l.err.find('\n'));
        return command + " failed: " +
               (!said.empty() ? said : !l.failure.empty() ? l.failure : "exit status " + std::to_string(l.exitStatus));
      };
      const Launch costs = launchProgram(costsPath, env, timeout, {"--team", size});
      if (costs.interrupted) return "";
      if (costs.exitStatus != 0 || costs.timedOut) return failed(costs, costsPath + " --team " + size);
      CostsAtTeam c;
      c.runtime = build.runtime;
      c.team = team;
      std::string error;
      if (!readCosts(costs.out, c.costs, error)) return costsPath + ": " + error;
      std::vector<double> starts;
      for (int k = 0; k < startLaunches; ++k) {
        const Launch l = launchProgram(startPath, env, timeout, {size});
        if (l.interrupted) return "";
        if (l.exitStatus != 0 || l.timedOut) return failed(l, startPath + " " + size);
        starts.push_back(l.seconds);
      }
      c.costs.set(Cost::Start, median(starts));
      c.probeSeconds = secondsSince(probeStart);
      results.costRounds.push_back(c);
    }
  }
  endProgress();
  return "";
}

// The team sizes the programs run with under the team settings given, each
// once, in increasing order.
std::vector<int> teamsRun(const Settings& s, const std::vector<TeamSetting>& settings) {
  std::vector<int> teams;
  for (const ProgramInfo* p : s.request.programs)
    for (const TeamSetting& t : settings) teams.push_back(teamSizeOf(*p, t.threads, s.threadLimit));
  std::sort(teams.begin(), teams.end());
  teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
  return teams;
}

// sweep, explain and model: the runs, shown in a table, and written into a
// folder of their own, replaced whole. The team settings of a sweep and of
// model are their team sizes; explain's is the one of --threads. model
// measures the machine's costs at every team a program runs with, in rounds
// through its runs; explain measures them at its team too, for each pair's
// predicted B/A, and goes without where the probes are not built.
int timedCommand(const Settings& s, const std::vector<ProgramBuild>& builds) {
  const bool explain = s.request.command == Command::Explain;
  const bool model = s.request.command == Command::Model;
  const std::string prefix = commandName(s.request.command);
  std::string error;
  if (!prepareSweepFolder(s.request.outDir, error, prefix)) {
    note(error);
    return usageError;
  }
  FolderLock lock;
  if (!lock.acquire(s.request.outDir, error, prefix) || !checkFolderCanBeSwapped(s.request.outDir, error, prefix)) {
    note(error);
    return usageError;
  }
  Results results = startResults(s, builds);
  std::vector<TeamSetting> teams;
  if (explain && s.teams.empty()) teams.push_back({s.threadsSetting, s.threads});
  else
    for (int t : s.teams) teams.push_back({std::to_string(t), t});
  // The costs are measured in rounds spread evenly through the runs, the
  // first before them: the machine's state changes while they run.
  const int rounds = model || explain ? std::clamp(s.repeats, 1, mostCostRounds) : 0;
  const std::vector<int> costTeams = teamsRun(s, teams);
  int measured = 0;
  std::string missing;
  const auto costRound = [&]() {
    missing = measureCostRound(s, results, costTeams, measured + 1, rounds);
    if (missing.empty()) ++measured;
  };
  if (rounds > 0) {
    costRound();
    if (!missing.empty() && model) {
      note("the model needs the machine's costs: " + missing);
      return usageError;
    }
    if (stopRequest() != 0) return finish(allPassed);
  }
  const BeforeRun nextRound = [&](std::size_t done, std::size_t planned) {
    // Round k (from 0) goes before run k x planned / rounds; a round that
    // could not be measured ends the rounds, and the costs are those of
    // the rounds before it.
    if (missing.empty() && measured < rounds && done >= static_cast<std::size_t>(measured) * planned / rounds) {
      costRound();
      if (!missing.empty()) note("the machine's costs: round " + std::to_string(measured + 1) + " not measured: " + missing);
    }
    return stopRequest() == 0;
  };
  makeRuns(results, teams, rounds > 1 ? nextRound : BeforeRun());
  results.costs = medianOfRounds(results.costRounds);
  results.summary = summarize(results.runs, s.seed, s.request.minEffectPercent);
  noteCellStops(results.summary, results.runs, s.repeats, s.request.limits, s.seed);
  if (explain) {
    results.pairs = comparePairs(results.runs, s.request.pairs, s.runtimes, s.seed, results.machine.cores,
                                 s.request.minEffectPercent);
    predictPairs(results.pairs, results.costs);
  }
  if (model) results.modelCells = modelCellsOf(results.summary, results.runs, results.costs, s.seed);
  const std::string json = resultsJson(results);
  // The table first: whatever happens to the files, the measurements are shown.
  Tables tables;
  const Columns shown = columnsOf(s.request);
  const std::string table = explain ? explainTable(results, shown, &tables)
                            : model ? modelTable(results, shown, &tables)
                                    : sweepTable(results, shown, &tables);
  print(s.request.json ? json : table);
  std::fflush(stdout);

  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> notes;
  std::vector<std::string> failures;
  if (explain) {
    files = {{"explain.csv", resultsCsv(results)}, {"explain-pairs.csv", pairsCsv(results)}, {"explain.json", json}};
  } else if (model) {
    files = {{"model.csv", modelCsv(results)}, {"model-runs.csv", resultsCsv(results)}, {"model.json", json}};
    DrawnPlots plots = drawScripts({modelPlot(results)});
    for (auto& plot : plots.files) files.push_back(std::move(plot));
    notes = std::move(plots.notes);
    failures = std::move(plots.failures);
  } else {
    files = {{"sweep.csv", resultsCsv(results)}, {"sweep-cells.csv", cellsCsv(results)}, {"sweep.json", json}};
    DrawnPlots plots = drawPlots(results, files[1].second, files[0].second, installedPlotScript());
    for (auto& plot : plots.files) files.push_back(std::move(plot));
    notes = std::move(plots.notes);
    failures = std::move(plots.failures);
  }
  // The folder is replaced whole, so a plot that was not drawn now does not
  // stay beside the new data, and a write that fails leaves the old files.
  bool saved = replaceFolder(s.request.outDir, files, error, prefix);
  if (saved && !s.request.json) {
    std::string names;
    for (const auto& [name, content] : files) names += (names.empty() ? "" : ", ") + name;
    print("wrote " + names + " to " + s.request.outDir + "\n");
  }
  for (const std::string& n : notes) std::fprintf(stderr, "%s\n", n.c_str());
  for (const std::string& f : failures) note(f);
  if (!saved) {
    note(error + "; " + s.request.outDir + " keeps what it held before");
    saveRunsElsewhere(json, "suite-runner-" + prefix + "-");
  }
  const bool markdown = writeMarkdown(s.request, reportContext(results), tables);
  const int status =
      !saved || !failures.empty() || !markdown ? writeFailed : failedRuns(results) > 0 ? checkFailed : allPassed;
  return finish(status);
}

}  // namespace

int sweepCommand(const Settings& s, const std::vector<ProgramBuild>& builds) { return timedCommand(s, builds); }

int explainCommand(const Settings& s, const std::vector<ProgramBuild>& builds) { return timedCommand(s, builds); }

int modelCommand(const Settings& s, const std::vector<ProgramBuild>& builds) { return timedCommand(s, builds); }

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
  const Comparison comparison = compareSweeps(older, newer, seed, defaultResamples, request.minEffectPercent);
  if (comparison.cells.empty()) {
    note(older.path + " and " + newer.path + " share no cell (program, runtime and team) with a counted run");
    return usageError;
  }
  Tables tables;
  const std::string text = comparisonText(comparison, older, newer, columnsOf(request), &tables);
  print(request.json ? comparisonJson(comparison, older, newer) : text);
  if (!writeMarkdown(request, {"OLD: " + older.path, "NEW: " + newer.path}, tables)) return finish(writeFailed);
  return finish(comparison.count(Difference::Slower) > 0 ? checkFailed : allPassed);
}
