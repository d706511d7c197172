// suite-runner: runs the programs of the suite, checks what they print
// against expectations computed from the same generator and kernels, times
// them, and sweeps them over team sizes.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "expectations.hpp"
#include "launch.hpp"
#include "output.hpp"
#include "reports.hpp"

namespace {

constexpr const char* runnerName = "suite-runner";

const char* usageText =
    "usage: suite-runner run   [programs or families] [options]\n"
    "       suite-runner sweep [programs or families] [options]\n"
    "\n"
    "Families: tally, quadrature, sampling, draw, all (the default).\n"
    "\n"
    "run: runs each program once, shows its output, checks it against the output\n"
    "computed for the team it ran with, and prints a table. Exit status 1 when a\n"
    "check fails or a program times out.\n"
    "  --threads N     OMP_NUM_THREADS for the programs whose team follows it\n"
    "                  (default: the first element of OMP_NUM_THREADS if set, else\n"
    "                  the number of cores)\n"
    "\n"
    "sweep: times the programs whose team follows OMP_NUM_THREADS over a list of\n"
    "team sizes, checks every run, prints median time, speed-up and efficiency\n"
    "against one thread, and writes sweep.csv, sweep.json and, when gnuplot is\n"
    "installed, sweep-speedup.svg and sweep-time.svg.\n"
    "  --teams LIST    team sizes, e.g. 1,2,4,8 (default: 1, 2, 4, ... up to the\n"
    "                  number of cores, and the number of cores); one thread is\n"
    "                  always measured, since speed-up is taken against it\n"
    "  --repeats N     runs per program and team size (default 3)\n"
    "  --out DIR       where the files go (default: results, in the current directory)\n"
    "\n"
    "Both:\n"
    "  --timeout S     kill a program still running after S seconds (default 600)\n"
    "  --quiet         print only the table\n"
    "  --json          print one JSON document instead of the report\n"
    "  --bind V        OMP_PROC_BIND for the programs (e.g. close, spread, true)\n"
    "  --places V      OMP_PLACES for the programs (e.g. cores, threads, {0}:4)\n"
    "  --bin-dir DIR   where the programs are (default: the runner's own directory)\n"
    "\n"
    "The programs get the runner's environment without OMP_* and GOMP_*\n"
    "variables, except OMP_THREAD_LIMIT, OMP_PROC_BIND and OMP_PLACES, which\n"
    "pass through; OMP_NUM_THREADS is set for every run.\n";

struct Options {
  bool sweep = false;
  std::vector<const ProgramInfo*> programs;
  double timeout = 600.0;
  bool quiet = false;
  bool json = false;
  std::string bind;
  std::string places;
  std::string binDir;
  int threads = 0;
  std::vector<int> teams;
  int repeats = 3;
  std::string outDir = "results";
  int threadLimit = 0;
};

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (see suite-runner --help)\n", runnerName, message.c_str());
  std::exit(2);
}

[[noreturn]] void failWith(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", runnerName, message.c_str());
  std::exit(2);
}

void print(const std::string& text) { out("%s", text.c_str()); }

bool progressShown() { return isatty(2) != 0; }

void progress(const std::string& text) {
  if (!progressShown()) return;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
}

void endProgress() {
  if (progressShown()) std::fprintf(stderr, "\r\033[K");
}

// A whole positive number, at most `limit`.
bool readCount(std::string_view text, int limit, int& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const long v = std::strtol(std::string(text).c_str(), nullptr, 10);
  if (v < 1 || v > limit) return false;
  value = static_cast<int>(v);
  return true;
}

bool readSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0 || v > 1e6) return false;
  value = v;
  return true;
}

bool inList(std::string_view word, std::initializer_list<std::string_view> list) {
  for (std::string_view w : list)
    if (word.size() == w.size() && strncasecmp(word.data(), w.data(), w.size()) == 0) return true;
  return false;
}

// OMP_PROC_BIND: true or false, or a list of primary, master, close, spread.
bool validBind(std::string_view value) {
  if (inList(value, {"true", "false"})) return true;
  if (value.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    if (!inList(value.substr(start, comma - start), {"primary", "master", "close", "spread"})) return false;
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

// OMP_PLACES: an abstract name with an optional count, or explicit places.
bool validPlaces(std::string_view value) {
  if (value.empty()) return false;
  const std::size_t paren = value.find('(');
  if (inList(value.substr(0, paren), {"threads", "cores", "sockets", "ll_caches", "numa_domains"})) {
    if (paren == std::string_view::npos) return true;
    int count = 0;
    return value.back() == ')' && readCount(value.substr(paren + 1, value.size() - paren - 2), INT_MAX, count);
  }
  return value.find_first_not_of("0123456789{},:!- ") == std::string_view::npos;
}

std::string ownDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<std::size_t>(n));
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

const char* environmentValue(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

void selectPrograms(Options& o, const std::vector<std::string>& words) {
  std::vector<bool> chosen(suitePrograms().size(), words.empty());
  for (const std::string& w : words) {
    Family family{};
    const bool all = w == "all";
    const bool isFamily = familyFromName(w, family);
    const ProgramInfo* named = findProgram(w);
    if (!all && !isFamily && named == nullptr) usageError("unknown program or family '" + w + "'");
    for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
      const ProgramInfo& p = suitePrograms()[i];
      if (all || (isFamily && p.family == family) || named == &p) chosen[i] = true;
    }
    if (o.sweep && named != nullptr && named->team != TeamRule::Default)
      usageError(std::string(named->name) + " does not take its team from OMP_NUM_THREADS, so sweep cannot time it");
  }
  for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
    const ProgramInfo& p = suitePrograms()[i];
    if (chosen[i] && (!o.sweep || p.team == TeamRule::Default)) o.programs.push_back(&p);
  }
  if (o.programs.empty()) usageError("the selection holds no program that sweep can time");
}

Options parseOptions(int argc, char** argv) {
  Options o;
  if (argc < 2) usageError("name a command: run or sweep");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    print(usageText);
    std::exit(finishOutput(runnerName));
  }
  if (command != "run" && command != "sweep") usageError("unknown command '" + command + "'");
  o.sweep = command == "sweep";
  std::vector<std::string> words;
  bool teamsGiven = false;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    const bool isOption = arg.rfind("--", 0) == 0;
    const std::size_t equals = arg.find('=');
    bool inlineValue = false;
    if (isOption && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      inlineValue = true;
    }
    auto takeValue = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    auto noValue = [&] {
      if (inlineValue) usageError(arg + " takes no value");
    };
    if (arg == "--help" || arg == "-h") {
      print(usageText);
      std::exit(finishOutput(runnerName));
    } else if (arg == "--quiet") {
      noValue();
      o.quiet = true;
    } else if (arg == "--json") {
      noValue();
      o.json = true;
    } else if (arg == "--timeout") {
      const std::string v = takeValue();
      if (!readSeconds(v, o.timeout)) usageError("--timeout wants seconds above 0, not '" + v + "'");
    } else if (arg == "--bind") {
      o.bind = takeValue();
      if (!validBind(o.bind)) usageError("--bind '" + o.bind + "' is not an OMP_PROC_BIND value (true, false, or a list of primary, close, spread)");
    } else if (arg == "--places") {
      o.places = takeValue();
      if (!validPlaces(o.places)) usageError("--places '" + o.places + "' is not an OMP_PLACES value (threads, cores, sockets, ll_caches, numa_domains, or explicit places)");
    } else if (arg == "--bin-dir") {
      o.binDir = takeValue();
      if (o.binDir.empty()) usageError("--bin-dir needs a directory");
    } else if (arg == "--threads" && !o.sweep) {
      const std::string v = takeValue();
      if (!readCount(v, maxTeamSize, o.threads)) usageError("--threads wants a team size from 1 to " + std::to_string(maxTeamSize) + ", not '" + v + "'");
    } else if (arg == "--teams" && o.sweep) {
      std::string error;
      if (!parseTeamList(takeValue(), o.teams, error)) usageError(error);
      teamsGiven = true;
    } else if (arg == "--repeats" && o.sweep) {
      const std::string v = takeValue();
      if (!readCount(v, 1000, o.repeats)) usageError("--repeats wants a count from 1 to 1000, not '" + v + "'");
    } else if (arg == "--out" && o.sweep) {
      o.outDir = takeValue();
    } else if (isOption || arg == "-" || (arg.size() > 1 && arg[0] == '-')) {
      usageError("unknown option '" + arg + "' for " + command);
    } else {
      words.push_back(arg);
    }
  }
  if (o.binDir.empty()) o.binDir = ownDirectory();
  if (o.bind.empty() && environmentValue("OMP_PROC_BIND") != nullptr) {
    o.bind = environmentValue("OMP_PROC_BIND");
    if (!validBind(o.bind)) failWith("OMP_PROC_BIND='" + o.bind + "' is not a valid value");
  }
  if (o.places.empty() && environmentValue("OMP_PLACES") != nullptr) {
    o.places = environmentValue("OMP_PLACES");
    if (!validPlaces(o.places)) failWith("OMP_PLACES='" + o.places + "' is not a valid value");
  }
  if (const char* limit = environmentValue("OMP_THREAD_LIMIT")) {
    if (!readCount(limit, INT_MAX, o.threadLimit)) failWith(std::string("OMP_THREAD_LIMIT='") + limit + "' is not a positive number");
  }
  if (!o.sweep && o.threads == 0) {
    if (const char* n = environmentValue("OMP_NUM_THREADS")) {
      const std::string first = std::string(n).substr(0, std::string(n).find(','));
      if (!readCount(first, maxTeamSize, o.threads))
        failWith("OMP_NUM_THREADS='" + std::string(n) + "' does not start with a team size from 1 to " + std::to_string(maxTeamSize));
    } else {
      o.threads = availableCores();
    }
  }
  if (o.sweep) {
    if (!teamsGiven) o.teams = defaultTeams(availableCores());
    if (o.teams.front() != 1) o.teams.insert(o.teams.begin(), 1);
    // A thread limit caps the larger teams; each team size is timed once.
    if (o.threadLimit > 0) {
      for (int& t : o.teams) t = std::min(t, o.threadLimit);
      o.teams.erase(std::unique(o.teams.begin(), o.teams.end()), o.teams.end());
    }
  }
  selectPrograms(o, words);
  for (const ProgramInfo* p : o.programs) {
    const std::string path = o.binDir + "/" + p->name;
    if (access(path.c_str(), X_OK) != 0)
      failWith("program " + std::string(p->name) + " not found in " + o.binDir + " (build the suite first)");
  }
  return o;
}

// The environment of every program: the runner's without the OpenMP
// settings it controls, then the team size and the pinning.
std::vector<std::string> programEnvironment(const Options& o, int threads) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("OMP_", 0) == 0 || entry.rfind("GOMP_", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("OMP_NUM_THREADS=" + std::to_string(threads));
  if (o.threadLimit > 0) env.push_back("OMP_THREAD_LIMIT=" + std::to_string(o.threadLimit));
  if (!o.bind.empty()) env.push_back("OMP_PROC_BIND=" + o.bind);
  if (!o.places.empty()) env.push_back("OMP_PLACES=" + o.places);
  return env;
}

Machine machineOf(const Options& o) {
  Machine m = describeMachine();
  m.procBind = o.bind;
  m.places = o.places;
  return m;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The verdict of one run: how it ended, then what it printed.
Verdict judgeLaunch(const Launch& l, const Expectation* expected) {
  if (!l.started) return Verdict{false, false, "could not be started: " + l.failure};
  if (l.timedOut) return Verdict{false, false, "killed at the time limit after " + fixed(l.seconds, 2) + " s"};
  if (l.signal != 0) return Verdict{false, false, std::string("ended by signal ") + std::to_string(l.signal) + " (" + strsignal(l.signal) + ")"};
  if (l.exitStatus != 0) return Verdict{false, false, "exit status " + std::to_string(l.exitStatus) + (l.err.empty() ? "" : ": " + firstLine(l.err))};
  if (!l.err.empty()) return Verdict{false, false, "wrote to standard error: " + firstLine(l.err)};
  return judgeOutput(*expected, l.out);
}

// Only runs that ended normally need their expectation computed.
bool needsExpectation(const Launch& l) { return l.started && !l.timedOut && l.signal == 0 && l.exitStatus == 0 && l.err.empty(); }

std::string verdictWord(const Launch& l, const Verdict& v) { return l.timedOut ? "timeout" : (v.pass ? "pass" : "fail"); }

std::vector<Expectation> computeExpectations(const std::vector<ExpectationRequest>& requests) {
  double cost = 0;
  for (const auto& r : requests) cost += expectationCost(r);
  if (cost > 1e8) progress("computing the expected outputs ...");
  std::vector<Expectation> e = expectationsFor(requests, availableCores());
  endProgress();
  return e;
}

int runCommand(const Options& o) {
  struct Record {
    const ProgramInfo* program;
    int team;
    Launch launch;
    Verdict verdict;
  };
  std::vector<Record> records;
  const std::vector<std::string> env = programEnvironment(o, o.threads);
  for (std::size_t i = 0; i < o.programs.size(); ++i) {
    const ProgramInfo* p = o.programs[i];
    const int team = teamSizeOf(*p, o.threads, o.threadLimit);
    progress("[" + std::to_string(i + 1) + "/" + std::to_string(o.programs.size()) + "] " + p->name + " (team " + std::to_string(team) + ")");
    Launch l = launchProgram(o.binDir + "/" + p->name, env, o.timeout);
    endProgress();
    if (!o.quiet && !o.json) {
      print(std::string("== ") + p->name + " (team " + std::to_string(team) + ", " + fixed(l.seconds, 3) + " s)\n" + l.out);
      if (!l.out.empty() && l.out.back() != '\n') print("\n");
      if (!l.err.empty()) print("[stderr] " + l.err + (l.err.back() == '\n' ? "" : "\n"));
      if (l.timedOut) print("[killed after " + fixed(o.timeout, 2) + " s]\n");
    }
    records.push_back(Record{p, team, std::move(l), {}});
  }

  std::vector<ExpectationRequest> requests;
  for (const Record& r : records)
    if (needsExpectation(r.launch)) requests.push_back({r.program->name, r.team});
  const std::vector<Expectation> expected = computeExpectations(requests);
  std::size_t next = 0;
  int failed = 0;
  for (Record& r : records) {
    r.verdict = judgeLaunch(r.launch, needsExpectation(r.launch) ? &expected[next++] : nullptr);
    if (!r.verdict.pass) ++failed;
  }

  const Machine machine = machineOf(o);
  if (o.json) {
    std::string text = "{\n  \"programs\": [";
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Record& r = records[i];
      text += std::string(i == 0 ? "\n" : ",\n") + "    {\"program\": " + jsonString(r.program->name) +
              ", \"family\": " + jsonString(familyName(r.program->family)) +
              ", \"demonstrates\": " + jsonString(r.program->demonstrates) + ", \"team\": " + std::to_string(r.team) +
              ", \"seconds\": " + fixed(r.launch.seconds, 6) + ", \"verdict\": " + jsonString(verdictWord(r.launch, r.verdict)) +
              ", \"check\": " + jsonString(r.verdict.pass ? (r.verdict.exact ? "exact" : "invariants") : "") +
              ", \"detail\": " + jsonString(r.verdict.detail) + ", \"exit_status\": " + std::to_string(r.launch.exitStatus) +
              ", \"output\": " + jsonString(r.launch.out) + ", \"stderr\": " + jsonString(r.launch.err) + "}";
    }
    text += "\n  ],\n  \"passed\": " + std::to_string(records.size() - failed) + ",\n  \"failed\": " + std::to_string(failed) +
            ",\n  \"machine\": {" + machineJson(machine) + "}\n}\n";
    print(text);
  } else {
    std::vector<std::vector<std::string>> rows;
    for (const Record& r : records) {
      const std::string word = verdictWord(r.launch, r.verdict);
      rows.push_back({r.program->name, r.program->demonstrates, std::to_string(r.team), fixed(r.launch.seconds, 3),
                      word == "pass" ? (r.verdict.exact ? "pass (exact)" : "pass (invariants)") : (word == "timeout" ? "TIMEOUT" : "FAIL")});
    }
    if (!o.quiet) print("\n");
    print(formatTable({"program", "demonstrates", "team", "time (s)", "verdict"}, rows, {false, false, true, true, false}));
    for (const Record& r : records)
      if (!r.verdict.pass) print(std::string(r.program->name) + ": " + r.verdict.detail + "\n");
    const std::string count = std::to_string(records.size());
    if (failed == 0) print(records.size() == 1 ? "the program prints what it should\n" : "all " + count + " programs print what they should\n");
    else print("the check failed for " + std::to_string(failed) + " of " + count + (records.size() == 1 ? " program\n" : " programs\n"));
  }
  const int written = finishOutput(runnerName);
  return written != 0 ? written : (failed > 0 ? 1 : 0);
}

std::string findOnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + tool;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

int sweepCommand(const Options& o) {
  std::string error;
  if (!prepareDirectory(o.outDir, error)) failWith(error);
  const Machine machine = machineOf(o);

  struct Timed {
    const ProgramInfo* program;
    int team;
    int run;
    Launch launch;
  };
  std::vector<Timed> timed;
  const std::size_t total = static_cast<std::size_t>(o.repeats) * o.programs.size() * o.teams.size();
  // Repeats outermost, so slow drifts of the machine spread over all cells.
  for (int run = 1; run <= o.repeats; ++run)
    for (const ProgramInfo* p : o.programs)
      for (int threads : o.teams) {
        const int team = teamSizeOf(*p, threads, o.threadLimit);
        std::string note = "[";
        note += std::to_string(timed.size() + 1) + "/" + std::to_string(total) + "] " + p->name + ", team " +
                std::to_string(team) + ", run " + std::to_string(run) + " of " + std::to_string(o.repeats);
        progress(note);
        timed.push_back(Timed{p, team, run, launchProgram(o.binDir + "/" + p->name, programEnvironment(o, threads), o.timeout)});
      }
  endProgress();

  // The checks come after all timing, so they never share the machine with
  // a timed run.
  std::vector<ExpectationRequest> requests;
  for (const Timed& t : timed)
    if (needsExpectation(t.launch)) requests.push_back({t.program->name, t.team});
  const std::vector<Expectation> expected = computeExpectations(requests);
  std::vector<SweepRow> rows;
  std::size_t next = 0;
  int failed = 0;
  for (const Timed& t : timed) {
    const Verdict v = judgeLaunch(t.launch, needsExpectation(t.launch) ? &expected[next++] : nullptr);
    if (!v.pass) ++failed;
    rows.push_back(SweepRow{t.program->name, familyName(t.program->family), t.team, t.run, t.launch.seconds,
                            verdictWord(t.launch, v), v.detail});
  }
  const std::vector<SweepSummary> summary = summarize(rows);

  const std::string json = sweepJson(rows, summary, machine);
  std::vector<std::pair<std::string, std::string>> files = {{"sweep.csv", sweepCsv(rows, machine)}, {"sweep.json", json}};
  const std::string gnuplot = findOnPath("gnuplot");
  std::string plotNote;
  if (gnuplot.empty()) {
    plotNote = "install gnuplot (e.g. apt-get install gnuplot-nox) to get the plots";
  } else {
    for (const auto& [plot, name] : {std::make_pair(Plot::Speedup, "sweep-speedup.svg"), std::make_pair(Plot::Time, "sweep-time.svg")}) {
      const Launch g = launchTool({gnuplot}, "", gnuplotScript(summary, plot, machine.cores, o.repeats), 60.0);
      if (g.exitStatus == 0 && g.out.find("<svg") != std::string::npos) {
        files.emplace_back(name, g.out);
      } else {
        plotNote = "gnuplot could not draw " + std::string(name) + ": " + firstLine(g.err.empty() ? g.failure : g.err);
      }
    }
  }
  if (!writeFilesTogether(o.outDir, files, error)) failWith(error);

  if (o.json) {
    print(json);
  } else {
    std::vector<std::vector<std::string>> table;
    for (const SweepSummary& s : summary)
      table.push_back({s.program, std::to_string(s.team), fixed(s.median, 3), s.speedup > 0 ? fixed(s.speedup, 2) : "-",
                       s.speedup > 0 ? fixed(100.0 * s.efficiency, 0) + "%" : "-",
                       std::to_string(s.passed) + "/" + std::to_string(s.runs)});
    print("machine: " + machine.cpuModel + ", " + std::to_string(machine.cores) + " cores; " + machine.compiler + ", " +
          machine.buildType + "; OMP_PROC_BIND=" + (machine.procBind.empty() ? "(unset)" : machine.procBind) +
          " OMP_PLACES=" + (machine.places.empty() ? "(unset)" : machine.places) + "\n");
    print(formatTable({"program", "team", "median (s)", "speed-up", "efficiency", "checks passed"}, table,
                      {false, true, true, true, true, true}));
    for (const SweepRow& r : rows)
      if (r.verdict != "pass") print(r.program + " (team " + std::to_string(r.team) + ", run " + std::to_string(r.run) + "): " + r.detail + "\n");
    std::string list;
    for (const auto& f : files) list += (list.empty() ? "" : ", ") + f.first;
    print("wrote " + list + " to " + o.outDir + "\n");
  }
  if (!plotNote.empty()) std::fprintf(stderr, "%s\n", plotNote.c_str());
  const int written = finishOutput(runnerName);
  return written != 0 ? written : (failed > 0 ? 1 : 0);
}

}  // namespace

int main(int argc, char** argv) {
  // A helper that exits early must not take the runner with it.
  signal(SIGPIPE, SIG_IGN);
  const Options o = parseOptions(argc, argv);
  return o.sweep ? sweepCommand(o) : runCommand(o);
}
