#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "analyze/spread.hpp"
#include "analyze/time_model.hpp"
#include "cost_names.hpp"
#include "execute/launch.hpp"
#include "execute/machine.hpp"
#include "openmp/affinity.hpp"
#include "csv_table.hpp"
#include "pinned_reports.hpp"
#include "plan/order.hpp"
#include "program_runner.hpp"
#include "tested_runtime.hpp"

// The runner itself, started as a user would: on the real programs, on
// stand-in programs that print something wrong, and with bad requests.

namespace {

const std::string binDir = SUITE_BIN_DIR;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

bool onPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (access(((dir.empty() ? "." : dir) + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// A stand-in for a program: a shell script under the program's name.
void writeScript(const std::string& dir, const std::string& name, const std::string& body) {
  const std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
}

// The table line of a program.
std::string tableLine(const std::string& out, const std::string& program) {
  for (const std::string& line : linesOf(out))
    if (line.rfind(program + " ", 0) == 0 && line.find("  ") != std::string::npos) return line;
  return "";
}

// A shell command that prints `text` exactly.
std::string printing(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\n') escaped += "\\n";
    else if (c == '\'') escaped += "'\\''";
    else if (c == '%') escaped += "%%";
    else escaped += c;
  }
  return "printf '" + escaped + "'";
}

// A folder `dir`/path holding only the tools the stand-in programs use,
// so that no gnuplot is found but the test's own; the PATH of it.
std::string toolsPath(const std::string& dir) {
  std::string path = dir + "/path";
  std::filesystem::create_directories(path);
  for (const char* tool : {"sleep", "touch", "yes", "cat", "grep", "head", "rm"})
    for (const char* from : {"/usr/bin/", "/bin/"})
      if (access((from + std::string(tool)).c_str(), X_OK) == 0) {
        std::error_code ignored;
        std::filesystem::create_symlink(from + std::string(tool), path + "/" + tool, ignored);
        break;
      }
  return path;
}

// The test's environment without OpenMP settings, with PATH replaced when
// `path` is given.
std::vector<std::string> environmentWith(const std::string& path = "") {
  std::vector<std::string> env = childEnvironment({});
  if (!path.empty()) {
    env.erase(std::remove_if(env.begin(), env.end(), [](const std::string& e) { return e.rfind("PATH=", 0) == 0; }), env.end());
    env.push_back("PATH=" + path);
  }
  return env;
}

// The runner started in the background, its standard output into
// `dir`/runner.out and its standard error into `errPath` (a file, or a
// terminal), by default `dir`/runner.err.
pid_t startRunner(const std::vector<std::string>& args, const std::string& dir, const std::vector<std::string>& env,
                  const std::string& errPath = "") {
  std::vector<std::string> argv = {programPath("suite-runner")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  std::vector<char*> envp;
  for (auto& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, (dir + "/runner.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string err = errPath.empty() ? dir + "/runner.err" : errPath;
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0644);
  // Its own process group, as a shell gives a job: a group whose parents all
  // lie outside the session (an orphaned group, as under a detached CI job)
  // would have the kernel discard a stop signal's default action.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argp[0], &files, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return failed == 0 ? pid : -1;
}

// Polls `done` every 10 ms until it holds; false if it does not after `seconds`.
template <typename Predicate>
bool waitUntil(Predicate done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Waits until `path` holds a line; its content, or "" after `seconds`.
std::string waitForFile(const std::string& path, double seconds) {
  std::string text;
  return waitUntil([&] { return !(text = readFile(path)).empty() && text.back() == '\n'; }, seconds) ? text : "";
}

// The state letter of a process in /proc (R, S, T, Z, ...), 0 when it is gone.
char processState(pid_t pid) {
  const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Waits until the process is in `state`; false if it is not after `seconds`.
bool waitForState(pid_t pid, char state, double seconds) {
  return waitUntil([&] { return processState(pid) == state; }, seconds);
}

// Waits until the process is gone (or a zombie nobody has reaped yet).
bool waitUntilGone(pid_t pid, double seconds) {
  return waitUntil(
      [&] {
        const char state = processState(pid);
        return state == 0 || state == 'Z' || state == 'X';
      },
      seconds);
}

// Waits for the runner; its wait status.
int waitForRunner(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

TEST(RunnerRun, ChecksTheRealProgramsAndPrintsTheTable) {
  const ProgramRun run = runProgram("suite-runner", {"OMP_NUM_THREADS=2"}, StdoutMode::Capture,
                                    {"run", "tally-private-seed", "draw-ten", "--bin-dir", binDir, "--wide"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  // The programs' own output is shown.
  EXPECT_NE(run.out.find("== tally-private-seed (team 8, "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(pinned::privateSeedFaces), std::string::npos);
  EXPECT_NE(run.out.find("program  "), std::string::npos);
  const std::string tally = tableLine(run.out, "tally-private-seed");
  EXPECT_NE(tally.find("own generator per thread, one block each"), std::string::npos) << tally;
  EXPECT_NE(tally.find(" 8 "), std::string::npos) << tally;
  EXPECT_NE(tally.find("pass (exact)"), std::string::npos) << tally;
  const std::string draw = tableLine(run.out, "draw-ten");
  EXPECT_NE(draw.find(" 2 "), std::string::npos) << draw;  // OMP_NUM_THREADS of the runner passes on
  EXPECT_NE(draw.find("pass (invariants)"), std::string::npos) << draw;
  EXPECT_NE(run.out.find("all 2 programs print what they should"), std::string::npos);
  // Each run's CPU and utilisation are in the table.
  EXPECT_NE(run.out.find(" time (s)  cpu (s)  util  verdict"), std::string::npos) << run.out;
}

TEST(RunnerRun, QuietAndJsonModes) {
  const ProgramRun quiet = runProgram("suite-runner", {}, StdoutMode::Capture,
                                      {"run", "draw-ten", "--threads", "1", "--quiet", "--bin-dir", binDir});
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.out << quiet.err;
  EXPECT_EQ(quiet.out.find("=="), std::string::npos) << quiet.out;
  EXPECT_NE(tableLine(quiet.out, "draw-ten").find("pass (exact)"), std::string::npos) << quiet.out;

  const ProgramRun json = runProgram("suite-runner", {}, StdoutMode::Capture,
                                     {"run", "draw-ten", "tally-local-seed", "--threads=3", "--json", "--bind", "close"});
  EXPECT_EQ(json.exitStatus, 0) << json.out << json.err;
  const nlohmann::json doc = nlohmann::json::parse(json.out);
  ASSERT_EQ(doc["runs"].size(), 2u) << json.out;
  // In the catalogue's order.
  const nlohmann::json& tally = doc["runs"][0];
  const nlohmann::json& draw = doc["runs"][1];
  EXPECT_EQ(tally["program"], "tally-local-seed");
  EXPECT_EQ(tally["team"], 8);
  EXPECT_EQ(tally["verdict"], "pass");
  EXPECT_EQ(tally["check"], "exact");
  EXPECT_EQ(tally["output"], pinned::privateChunkedFaces);
  EXPECT_EQ(draw["program"], "draw-ten");
  EXPECT_EQ(draw["family"], "draw");
  EXPECT_EQ(draw["team"], 3);
  EXPECT_EQ(draw["omp_num_threads"], "3");
  EXPECT_EQ(draw["verdict"], "pass");
  EXPECT_EQ(draw["check"], "invariants");
  EXPECT_EQ(doc["passed"], 2);
  EXPECT_EQ(doc["failed"], 0);
  EXPECT_EQ(draw["omp_proc_bind"], "close");
  EXPECT_EQ(doc["settings"]["command"], "run");
}

// Stand-ins that print something wrong, fail or hang: each is reported, the
// rest still run, and the exit status is 1.
TEST(RunnerRun, WrongOutputFailuresAndTimeoutsAreReported) {
  const std::string dir = temporaryDirectory();
  ASSERT_FALSE(dir.empty());
  const struct {
    const char* program;
    std::string script;
    const char* verdict;
    const char* detail;
  } cases[] = {
      {"tally-private-seed", printing(pinned::privateSeedFaces), "pass (exact)", ""},
      {"tally-stack-table", "printf '0 10002264\\n1 9998416\\n2 9996976\\n3 9994296\\n4 10000760\\n5 10007289\\n'", "FAIL",
       "line 6: expected '5 10007288', got '5 10007289'"},
      {"tally-private-chunked", "printf '0 10003060\\n'", "FAIL", "missing line 2"},
      {"quad-blocks", "printf 'pi= 3.14159265559012147\\n'", "FAIL",
       "line 1: expected 'pi= 3.14159265559012146', got 'pi= 3.14159265559012147'"},
      {"quad-lanes", printing(pinned::lanesOneThread), "pass (exact)", ""},
      {"draw-ten", "printf '1804289383,846930886\\n'", "FAIL", "line 1: expected '1804289383', got '1804289383,846930886'"},
      {"sample-lcg", "echo warning >&2; exit 0", "FAIL", "wrote to standard error: warning"},
      {"tally-local-seed", "echo broken >&2; exit 3", "FAIL", "exit status 3: broken"},
      {"tally-shared-seed", "kill -SEGV $$", "FAIL", "ended by signal 11"},
      {"tally-atomic", "sleep 30", "TIMEOUT", "killed at the time limit"},
      // The runtime's messages begin with an empty line; the reason is the
      // first line that says something.
      {"quad-blocks-fast", "printf '\\nlibgomp: Thread creation failed\\n' >&2; exit 1", "FAIL",
       "exit status 1: libgomp: Thread creation failed"},
      {"quad-chunked", "printf '\\nlibgomp: Invalid value\\n' >&2; " + printing(pinned::strictOneThread), "FAIL",
       "wrote to standard error: libgomp: Invalid value"},
      // A flood of output is stopped at the capture limit, well before the
      // time limit.
      {"sample-serial", "exec yes", "FAIL", "printed more than 1048576 bytes on one stream, so it was stopped"},
  };
  std::vector<std::string> args = {"run"};
  for (const auto& c : cases) {
    writeScript(dir, c.program, c.script);
    args.push_back(c.program);
  }
  for (const char* a : {"--threads", "1", "--timeout", "1.5", "--quiet", "--bin-dir"}) args.push_back(a);
  args.push_back(dir);
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture, args);
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  for (const auto& c : cases) {
    EXPECT_NE(tableLine(run.out, c.program).find(c.verdict), std::string::npos) << c.program << "\n" << run.out;
    if (*c.detail != '\0') {
      EXPECT_NE(run.out.find(std::string(c.program) + ": " + c.detail), std::string::npos) << c.program << "\n" << run.out;
    }
  }
  EXPECT_NE(run.out.find("the check failed for 11 of 13 programs"), std::string::npos) << run.out;
  std::filesystem::remove_all(dir);
}

TEST(RunnerRun, ATimeoutOnARealProgramIsReported) {
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"run", "tally-shared-seed", "--timeout", "0.01", "--bin-dir", binDir});
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(tableLine(run.out, "tally-shared-seed").find("TIMEOUT"), std::string::npos) << run.out;
}

TEST(RunnerRun, UsageErrorsExitWithStatus2AndOneLine) {
  const std::string dir = temporaryDirectory();
  // A setting the runtime rejects is refused with the runtime's own words.
  const std::string rejects = "the " + std::string(testedRuntimeName) + " runtime rejects ";
  const std::string runtimeWarning = (testedRuntime == OpenMpRuntime::Gomp) ? "libgomp: Invalid value for environment variable" : "OMP: Warning #";
  const std::string other = (testedRuntime == OpenMpRuntime::Gomp) ? "llvm" : "gomp";
  const std::string otherPreset = (testedRuntime == OpenMpRuntime::Gomp) ? "(build the clang preset: cmake --preset clang && cmake --build --preset clang)"
                                                  : "(build the release preset: cmake --preset release && cmake --build --preset release)";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    std::string message;
  };
  std::vector<Case> cases = {
      {{"run", "tally-nonesuch"}, {}, "unknown program or family 'tally-nonesuch'"},
      {{"run", "draw-ten", "--bin-dir", dir}, {}, "program draw-ten not found in " + dir},
      {{"run", "--timeout", "0"}, {}, "--timeout wants seconds above 0"},
      {{"run", "--timeout", "soon"}, {}, "--timeout wants seconds above 0"},
      {{"run", "--threads", "0"}, {}, "--threads wants a team size"},
      {{"run", "--frobnicate"}, {}, "unknown option '--frobnicate'"},
      {{"run", "--teams", "1,2"}, {}, "unknown option '--teams' for run"},
      {{"run", "draw-ten", "--bind", "sideways"}, {}, rejects + "OMP_PROC_BIND='sideways': " + runtimeWarning},
      {{"run", "draw-ten", "--places", "cores(x)"}, {}, "rejects OMP_PLACES='cores(x)'"},
      {{"run", "--bin-dir"}, {}, "--bin-dir needs a value"},
      {{"run"}, {"OMP_NUM_THREADS=lots"}, "OMP_NUM_THREADS='lots'"},
      {{"run"}, {"OMP_THREAD_LIMIT=-2"}, "OMP_THREAD_LIMIT='-2'"},
      {{"walk"}, {}, "unknown command 'walk'"},
      {{}, {}, "name a command"},
      {{"sweep", "tally-private-seed"}, {}, "does not take its team from OMP_NUM_THREADS"},
      {{"sweep", "--teams", "1,0"}, {}, "out of range"},
      {{"sweep", "--teams", "2,2"}, {}, "listed twice"},
      {{"sweep", "--teams", ""}, {}, "the team list is empty"},
      {{"sweep", "--repeats", "0"}, {}, "--repeats wants a count"},
      {{"sweep", "--warmup", "-1"}, {}, "--warmup wants a count from 0 to 100, not '-1'"},
      {{"sweep", "--order", "sideways"}, {}, "--order wants shuffled or fixed, not 'sideways'"},
      {{"sweep", "--seed", "x"}, {}, "--seed wants a whole number"},
      {{"explain", "nosuch"}, {}, "unknown pair, program or family 'nosuch'"},
      {{"explain", "--warmup", "-1"}, {}, "--warmup wants a count from 0 to 100, not '-1'"},
      {{"explain", "padded-rows", "--out", "/dev/null/e"}, {}, "cannot create the output directory /dev/null/e"},
      {{"sweep", "draw-ten", "--out", "/dev/null/results"}, {}, "cannot create the output directory /dev/null/results"},
      {{"run", "--timeout", "1e7"}, {}, "--timeout wants seconds above 0 and at most 1000000"},
      {{"run", "--bind", ""}, {}, "--bind needs a value"},
      {{"run", "draw-ten", "--places", "{"}, {}, rejects + "OMP_PLACES='{': " + runtimeWarning},
      {{"run", "draw-ten"}, {"OMP_NUM_THREADS="}, "OMP_NUM_THREADS='' is not a team size the runtime accepts"},
      {{"run", "draw-ten"}, {"OMP_NUM_THREADS=4,"}, "OMP_NUM_THREADS='4,'"},
      {{"run", "draw-ten"}, {"OMP_NUM_THREADS=5000"}, "more than the 1024 threads"},
      {{"run", "draw-ten"}, {"OMP_THREAD_LIMIT="}, "OMP_THREAD_LIMIT='' is not a thread limit the runtime accepts"},
      {{"run", "draw-ten"}, {"OMP_PLACES="}, "OMP_PLACES is set but empty"},
      {{"run", "--runtime", "iomp"}, {}, "'iomp' is not a runtime (gomp or llvm)"},
      {{"run", "--runtime", "gomp,llvm"}, {}, "run takes one runtime"},
      {{"sweep", "--runtime", "gomp,gomp"}, {}, "--runtime lists gomp twice"},
      // The other runtime's build is missing.
      {{"run", "draw-ten", "--runtime", other, "--" + other + "-bin-dir", dir}, {}, otherPreset},
      {{"sweep", "draw-ten", "--runtime", "gomp,llvm", "--" + other + "-bin-dir", dir}, {},
       "program draw-ten of the " + other + " runtime not found in " + dir},
  };
  // Thread limits libgomp takes and LLVM's runtime reads otherwise, with a
  // warning in every program; those both reject name the narrower range.
  const std::string llvmReadsOtherwise = "' is read otherwise by the llvm runtime, with a warning in every program (it takes digits "
                                         "for a number from 1 to 2147483647, with blanks around them)";
  cases.push_back({{"run", "draw-ten", "--runtime", "llvm"}, {"OMP_THREAD_LIMIT=+5"}, "OMP_THREAD_LIMIT='+5" + llvmReadsOtherwise});
  // A team setting LLVM's runtime cannot read, which its programs would
  // refuse one by one, is refused once, whether or not that build is there.
  cases.push_back({{"run", "draw-ten", "--runtime", "llvm", "--llvm-bin-dir", dir}, {"OMP_NUM_THREADS=+5"},
                   "OMP_NUM_THREADS='+5' cannot be read by the llvm runtime (it takes decimal numbers separated by commas, "
                   "with blanks around them)"});
  cases.push_back({{"run", "draw-ten", "--runtime", "llvm"}, {"OMP_NUM_THREADS=2 3"}, "OMP_NUM_THREADS='2 3'"});
  // A folder holding more than a sweep's files is not replaced.
  std::ofstream(dir + "/notes.txt") << "mine\n";
  cases.push_back({{"sweep", "draw-ten", "--out", dir}, {},
                   "the output directory " + dir + " holds 'notes.txt', which a sweep did not write"});
  cases.push_back({{"sweep", "draw-ten", "--runtime", "gomp,llvm"}, {"OMP_THREAD_LIMIT=4294967296"},
                   "OMP_THREAD_LIMIT='4294967296" + llvmReadsOtherwise});
  cases.push_back({{"run", "--runtime", "llvm"}, {"OMP_THREAD_LIMIT=0"},
                   "OMP_THREAD_LIMIT='0' is not a thread limit the runtime accepts (a number from 1 to 2147483647)"});
  if ((testedRuntime == OpenMpRuntime::Gomp)) {
    // Values libgomp rejects and LLVM's runtime reads otherwise.
    cases.push_back({{"run", "draw-ten", "--places", "threads(x)"}, {}, "rejects OMP_PLACES='threads(x)'"});
    cases.push_back({{"run", "draw-ten"}, {"OMP_PROC_BIND=false,close"}, "rejects OMP_PROC_BIND='false,close'"});
    cases.push_back({{"run", "draw-ten"}, {"OMP_WAIT_POLICY=sometimes"}, "rejects OMP_WAIT_POLICY='sometimes'"});
  }
  for (const auto& c : cases) {
    const ProgramRun run = runProgram("suite-runner", c.settings, StdoutMode::Capture, c.args);
    std::string shown;
    for (const auto& a : c.args) shown += " " + a;
    EXPECT_EQ(run.exitStatus, 2) << shown << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_EQ(linesOf(run.err).size(), 1u) << shown << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("suite-runner: ", 0), 0u) << shown << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << shown << "\n" << run.err;
  }
  std::filesystem::remove_all(dir);
}

TEST(RunnerSweep, WritesOneRowPerRunAndSaysHowToGetThePlots) {
  const std::string dir = temporaryDirectory();
  const std::string out = dir + "/results";
  // No gnuplot on this PATH.
  std::vector<std::string> env = {"PATH=" + dir};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("PATH=", 0) != 0 && entry.rfind("OMP_", 0) != 0 && entry.rfind("GOMP_", 0) != 0) env.push_back(entry);
  }
  const Launch run = launchProgram(programPath("suite-runner"), env, 300.0,
                                   {"sweep", "draw-ten", "--teams", "2,3", "--repeats", "2", "--out", out, "--bind", "true"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "install gnuplot (e.g. apt-get install gnuplot-nox) to get the plots\n");
  // Team 1 is measured although not listed: speed-up is taken against it.
  for (const char* team : {"1", "2", "3"}) {
    bool found = false;
    for (const std::string& line : linesOf(run.out))
      if (line.rfind("draw-ten", 0) == 0 && line.find(std::string("  ") + team + "  ") != std::string::npos &&
          line.find("2/2") != std::string::npos)
        found = true;
    EXPECT_TRUE(found) << "team " << team << "\n" << run.out;
  }
  EXPECT_NE(run.out.find("OMP_PROC_BIND=true"), std::string::npos) << run.out;
  const std::vector<std::string> csv = linesOf(readFile(out + "/sweep.csv"));
  ASSERT_EQ(csv.size(), 10u);  // header and 3 teams x (1 warm-up + 2 runs)
  EXPECT_EQ(csv[0].rfind("program,family,runtime,compiler,build_type,team,omp_num_threads,run,seconds,verdict,", 0), 0u) << csv[0];
  for (std::size_t i = 1; i < csv.size(); ++i) {
    EXPECT_EQ(csv[i].rfind("draw-ten,draw," + std::string(testedRuntimeName) + ",", 0), 0u) << csv[i];
    EXPECT_NE(csv[i].find(",pass,"), std::string::npos) << csv[i];
    EXPECT_NE(csv[i].find(",true,"), std::string::npos) << csv[i];
  }
  const nlohmann::json json = nlohmann::json::parse(readFile(out + "/sweep.json"));
  ASSERT_EQ(json["summary"].size(), 3u) << json;
  EXPECT_EQ(json["summary"][2]["program"], "draw-ten");
  EXPECT_EQ(json["summary"][2]["runtime"], testedRuntimeName);
  EXPECT_EQ(json["summary"][2]["team"], 3);
  EXPECT_EQ(json["summary"][2]["runs"], 2);
  EXPECT_EQ(json["summary"][2]["warmup_runs"], 1);
  EXPECT_EQ(json["complete"], true);
  ASSERT_EQ(json["runs"].size(), 9u);
  // By default the runs come in a shuffled order, whose seed is printed and
  // recorded; each cell's warm-up comes just before its first counted run
  // and is kept, marked, but counted nowhere.
  EXPECT_EQ(json["settings"]["order"], "shuffled");
  EXPECT_EQ(json["settings"]["warmups"], 1);
  ASSERT_TRUE(json["settings"]["seed"].is_number_unsigned()) << json["settings"];
  const std::string seed = std::to_string(json["settings"]["seed"].get<std::uint64_t>());
  EXPECT_NE(run.out.find("order: shuffled, seed " + seed + " (--seed " + seed + " gives the same order and intervals)"),
            std::string::npos)
      << run.out;
  std::map<std::string, std::vector<std::pair<bool, int>>> byTeam;
  for (std::size_t i = 0; i < json["runs"].size(); ++i) {
    const nlohmann::json& r = json["runs"][i];
    EXPECT_EQ(r["sequence"], i + 1);
    byTeam[r["omp_num_threads"].get<std::string>()].emplace_back(r["warmup"].get<bool>(), r["run"].get<int>());
  }
  for (const auto& [team, runs] : byTeam)
    EXPECT_EQ(runs, (std::vector<std::pair<bool, int>>{{true, 1}, {false, 1}, {false, 2}})) << "team " << team;
  // The cells' file: a row per program, runtime and team.
  const std::vector<std::string> cells = linesOf(readFile(out + "/sweep-cells.csv"));
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(cells[0].rfind("program,runtime,team,median_seconds,speedup,efficiency,runs,passed,warmup_runs,", 0), 0u) << cells[0];
  EXPECT_EQ(cells[3].rfind("draw-ten," + std::string(testedRuntimeName) + ",3,", 0), 0u) << cells[3];
  EXPECT_FALSE(exists(out + "/sweep-speedup.svg"));
  // No temporary file is left behind.
  const ProgramRun listing = runProgram("suite-runner", {}, StdoutMode::Capture, {"--help"});
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_NE(listing.out.find("usage: suite-runner run"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sweep-cells.csv", "sweep-manifest.txt", "sweep.csv", "sweep.json"}));
  std::filesystem::remove_all(dir);
}

TEST(RunnerSweep, DrawsBothPlotsWhenGnuplotIsInstalled) {
  if (!onPath("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
  const std::string dir = temporaryDirectory();
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"sweep", "draw-ten", "--teams", "2", "--repeats", "1", "--out", dir, "--quiet"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* plot : {"/sweep-speedup.svg", "/sweep-time.svg"}) {
    const std::string svg = readFile(dir + plot);
    EXPECT_NE(svg.find("<svg"), std::string::npos) << plot;
    EXPECT_NE(svg.find("draw-ten"), std::string::npos) << plot;
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << plot;
  }
  std::filesystem::remove_all(dir);
}

// One team of one program leaves gnuplot a single time to draw, a range of
// no width: the time plot is drawn all the same, and gnuplot has nothing to
// warn about.
TEST(RunnerSweep, OneTeamOfOneProgramIsPlottedWithoutAWarning) {
  if (!onPath("gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
  const std::string dir = temporaryDirectory();
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"sweep", "draw-ten", "--teams", "1", "--repeats", "1", "--out", dir, "--quiet"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "sweep-speedup.svg not drawn: a speed-up plot needs times for two team sizes or more\n");
  EXPECT_NE(readFile(dir + "/sweep-time.svg").find("</svg>"), std::string::npos);
  EXPECT_FALSE(exists(dir + "/sweep-speedup.svg"));
  std::filesystem::remove_all(dir);
}

// A report that cannot be written has the status of a file that cannot be
// written, not that of a failed check; the sweep's files are written all
// the same.
TEST(RunnerRun, AFailedWriteOfTheReportHasItsOwnStatus) {
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::DevFull, {"run", "draw-ten", "--quiet"});
  EXPECT_EQ(run.exitStatus, 3);
  EXPECT_EQ(run.err, "suite-runner: write error: No space left on device\n");
  const ProgramRun help = runProgram("suite-runner", {}, StdoutMode::DevFull, {"--help"});
  EXPECT_EQ(help.exitStatus, 3);
  EXPECT_EQ(help.err, "suite-runner: write error: No space left on device\n");
  const std::string dir = temporaryDirectory();
  const ProgramRun sweep = runProgram("suite-runner", {}, StdoutMode::DevFull,
                                      {"sweep", "draw-ten", "--teams", "1", "--repeats", "1", "--warmup", "0", "--out", dir + "/results"});
  EXPECT_EQ(sweep.exitStatus, 3) << sweep.err;
  EXPECT_NE(sweep.err.find("suite-runner: write error: No space left on device\n"), std::string::npos) << sweep.err;
  EXPECT_EQ(linesOf(readFile(dir + "/results/sweep.csv")).size(), 2u);
  std::filesystem::remove_all(dir);
}

// Real pi programs on a team whose result depends on the order of the
// atomic adds (three threads), and on one where it does not (eight threads
// divide the samples of sample-lcg evenly).
TEST(RunnerRun, PiProgramsPassTheirChecksForTheTeamTheyRan) {
  const ProgramRun odd = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"run", "quad-chunked", "sample-lcg", "--threads", "3", "--quiet"});
  EXPECT_EQ(odd.exitStatus, 0) << odd.out << odd.err;
  EXPECT_NE(tableLine(odd.out, "quad-chunked").find(" 3 "), std::string::npos) << odd.out;
  EXPECT_NE(tableLine(odd.out, "quad-chunked").find("pass"), std::string::npos) << odd.out;
  EXPECT_NE(tableLine(odd.out, "sample-lcg").find("pass"), std::string::npos) << odd.out;
  const ProgramRun even = runProgram("suite-runner", {}, StdoutMode::Capture, {"run", "sample-lcg", "--threads", "8", "--quiet"});
  EXPECT_EQ(even.exitStatus, 0) << even.out << even.err;
  EXPECT_NE(tableLine(even.out, "sample-lcg").find("pass (exact)"), std::string::npos) << even.out;
}

// ---- sweeps that cannot write, are stopped or collide ------------------------------------

namespace {

// A folder of stand-in programs for the sweep: draw-ten prints what one
// thread prints (the sweep always measures one thread) and a team of more
// prints the same, a permutation in every thread's order.
std::string standInBinDir(const std::string& dir, const std::string& drawTenScript) {
  std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  writeScript(bin, "draw-ten", drawTenScript);
  return bin;
}

// The stand-ins' tests count the rows of the files and follow the runs in
// the order they are made: no warm-up and the fixed order, unless `more`
// asks otherwise (a later option wins).
std::vector<std::string> sweepArgs(const std::string& bin, const std::string& out, std::vector<std::string> more) {
  std::vector<std::string> args = {"sweep", "draw-ten", "--bin-dir", bin, "--out", out, "--warmup", "0", "--order", "fixed"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// What a fake gnuplot does with a script.
enum class FakeGnuplot {
  Draws,  // an SVG that names the data it was given
  Warns,  // the same, and a warning on standard error, as gnuplot does for a range it adjusts
  Fails,  // the way gnuplot fails, with the reason after an echo of the line
  Hangs   // never ends, telling its pid in `dir`/gnuplot-pid
};

// A fake gnuplot on PATH, which adds a line to `dir`/gnuplot-runs each time
// it starts; the PATH of it.
std::string fakeGnuplot(const std::string& dir, FakeGnuplot mode) {
  const std::string tools = dir + "/tools";
  std::filesystem::create_directories(tools);
  // The runner gives the plot's variables after -e; the stand-in's SVG
  // names the plot and counts the lines of the cells file it was given.
  const std::string draws =
      R"sh(plot=${2#plot = \'}; plot=${plot%%\'*}; cells=${2#*cells_file = \'}; cells=${cells%%\'*}; )sh"
      R"sh(printf '<svg>%s %s</svg>\n' "$plot" "$(grep -c '' "$cells")")sh";
  std::string body;
  switch (mode) {
    case FakeGnuplot::Draws: body = draws; break;
    case FakeGnuplot::Warns:
      body = draws + "; printf 'Warning: empty y range [1:1], adjusting to [0.99:1.01]\\n' >&2";
      break;
    case FakeGnuplot::Fails:
      body = "cat >/dev/null; printf '\\nplot $data0 using 1:2\\n     ^\\n\"<stdin>\" line 12: all points y value undefined!\\n\\n' >&2; exit 1";
      break;
    case FakeGnuplot::Hangs: body = "echo $$ > " + dir + "/gnuplot-pid; exec sleep 300"; break;
  }
  writeScript(tools, "gnuplot", "echo started >> " + dir + "/gnuplot-runs; " + body);
  return tools + ":" + toolsPath(dir);
}

}  // namespace

// Everything in `dir` whose name begins with `prefix`.
std::vector<std::string> entriesStartingWith(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The JSON document that follows `line` on standard error.
nlohmann::json documentAfter(const std::string& err, const std::string& line) {
  const std::size_t at = err.find(line);
  if (at == std::string::npos) return nullptr;
  return nlohmann::json::parse(err.substr(at + line.size()), nullptr, false);
}

// A disk that fills after the first file: the folder keeps the old sweep
// whole (no new file beside old ones), nothing is left beside it, the table
// is printed, and the runs, which no file could take (the file size limit
// holds for $TMPDIR too), follow on standard error.
TEST(RunnerSweep, ADiskThatFillsAfterTheFirstFileLeavesTheOldSweepWhole) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string out = dir + "/results";
  const std::vector<std::string> env = environmentWith(toolsPath(dir));
  const Launch first = launchProgram(programPath("suite-runner"), env, 60.0, sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"}));
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  const std::string oldCsv = readFile(out + "/sweep.csv");
  const std::string oldCells = readFile(out + "/sweep-cells.csv");
  const std::string oldJson = readFile(out + "/sweep.json");
  // A file size limit in blocks of 512 bytes that the CSV files of two runs
  // fit in (twice the one run's CSV) and the JSON does not.
  const std::size_t blocks = 2 * std::max(oldCsv.size(), oldCells.size()) / 512 + 1;
  ASSERT_GT(oldJson.size(), blocks * 512);
  std::vector<std::string> args = {"-c", "ulimit -f " + std::to_string(blocks) + " && exec \"$0\" \"$@\"", programPath("suite-runner")};
  for (const std::string& a : sweepArgs(bin, out, {"--teams", "1", "--repeats", "2"})) args.push_back(a);
  const Launch run = launchProgram("/bin/sh", env, 60.0, args);
  EXPECT_EQ(run.exitStatus, 3) << run.out << run.err;
  EXPECT_NE(tableLine(run.out, "draw-ten").find("2/2"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("wrote "), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("suite-runner: cannot write " + out + "/sweep.json: File too large; " + out + " keeps what it held before\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(readFile(out + "/sweep.csv"), oldCsv);
  EXPECT_EQ(readFile(out + "/sweep.json"), oldJson);
  EXPECT_EQ(readFile(out + "/sweep-cells.csv"), oldCells);
  EXPECT_EQ(entriesStartingWith(out, ""), (std::vector<std::string>{"sweep-cells.csv", "sweep-manifest.txt", "sweep.csv", "sweep.json"}));
  EXPECT_EQ(entriesStartingWith(dir, ".results"), std::vector<std::string>{});
  const nlohmann::json saved = documentAfter(run.err, "; the runs follow on standard error as JSON\n");
  ASSERT_TRUE(saved.is_object()) << run.err;
  EXPECT_EQ(saved["runs"].size(), 2u);
  EXPECT_EQ(saved["settings"]["repeats"], 2);
  std::filesystem::remove_all(dir);
}

// When the folder cannot take the files at all (here it is removed while
// the sweep runs), the runs are saved in $TMPDIR and the runner says where.
TEST(RunnerSweep, RunsNoFolderCanTakeAreSavedInTmpdir) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, "rm -rf " + dir + "/gone; " + printing(drawTenLines()));
  const std::string out = dir + "/gone/results";
  std::filesystem::create_directories(dir + "/tmp");
  std::vector<std::string> env = environmentWith(toolsPath(dir));
  env.push_back("TMPDIR=" + dir + "/tmp");
  const Launch run = launchProgram(programPath("suite-runner"), env, 60.0, sweepArgs(bin, out, {"--teams", "1,2", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(run.exitStatus, 3) << run.out << run.err;
  EXPECT_NE(tableLine(run.out, "draw-ten").find("1/1"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("suite-runner: cannot find the output directory " + out + ": No such file or directory; " + out +
                         " keeps what it held before\n"),
            std::string::npos)
      << run.err;
  const std::vector<std::string> saved = entriesStartingWith(dir + "/tmp", "suite-runner-sweep-");
  ASSERT_EQ(saved.size(), 1u) << run.err;
  const std::string path = dir + "/tmp/" + saved[0];
  EXPECT_NE(run.err.find("suite-runner: the runs are saved in " + path + "\n"), std::string::npos) << run.err;
  const nlohmann::json doc = nlohmann::json::parse(readFile(path));
  EXPECT_EQ(doc["runs"].size(), 2u);
  EXPECT_EQ(doc["summary"].size(), 2u);
  EXPECT_FALSE(exists(dir + "/gone"));
  std::filesystem::remove_all(dir);
}

// A thread limit that caps teams of the list is said, with the teams timed.
TEST(RunnerSweep, AThreadLimitThatCutsTheTeamsIsSaid) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string out = dir + "/results";
  std::vector<std::string> env = environmentWith(toolsPath(dir));
  env.push_back("OMP_THREAD_LIMIT=3");
  const Launch run = launchProgram(programPath("suite-runner"), env, 60.0, sweepArgs(bin, out, {"--teams", "1,4,8", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err,
            "suite-runner: OMP_THREAD_LIMIT=3 caps teams 4,8 at 3: timing teams 1,3 of 1,4,8\n"
            "install gnuplot (e.g. apt-get install gnuplot-nox) to get the plots\n");
  const nlohmann::json doc = nlohmann::json::parse(readFile(out + "/sweep.json"));
  EXPECT_EQ(doc["settings"]["teams"], (nlohmann::json{1, 3}));
  EXPECT_EQ(doc["settings"]["teams_asked"], (nlohmann::json{1, 4, 8}));
  ASSERT_EQ(doc["runs"].size(), 2u);
  EXPECT_EQ(doc["runs"][1]["team"], 3);
  EXPECT_EQ(doc["runs"][1]["omp_num_threads"], "3");
  std::filesystem::remove_all(dir);
}

// Plots left by an earlier sweep go when this one does not redraw them: one
// team size has no speed-up plot, and that is said with the reason.
TEST(RunnerSweep, StalePlotsAreRemovedAndAPlotWithNothingToShowIsNotDrawn) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string out = dir + "/results";
  // An earlier sweep of two team sizes draws both plots.
  const Launch earlier = launchProgram(programPath("suite-runner"), environmentWith(fakeGnuplot(dir, FakeGnuplot::Draws)), 60.0,
                                       sweepArgs(bin, out, {"--teams", "1,2", "--repeats", "1", "--quiet"}));
  ASSERT_EQ(earlier.exitStatus, 0) << earlier.out << earlier.err;
  ASSERT_TRUE(exists(out + "/sweep-speedup.svg"));
  ASSERT_TRUE(exists(out + "/sweep-time.svg"));
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(fakeGnuplot(dir, FakeGnuplot::Draws)), 60.0,
                                   sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "sweep-speedup.svg not drawn: a speed-up plot needs times for two team sizes or more\n");
  EXPECT_FALSE(exists(out + "/sweep-speedup.svg"));
  EXPECT_EQ(readFile(out + "/sweep-time.svg"), "<svg>time 2</svg>\n");  // redrawn from the header and the one cell

  // Without gnuplot neither plot stays.
  const Launch bare = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                    sweepArgs(bin, out, {"--teams", "2", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(bare.exitStatus, 0) << bare.out << bare.err;
  EXPECT_FALSE(exists(out + "/sweep-time.svg"));
  std::filesystem::remove_all(dir);
}

TEST(RunnerSweep, GnuplotsFailureIsShownWithItsReason) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string out = dir + "/results";
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(fakeGnuplot(dir, FakeGnuplot::Fails)), 60.0,
                                   sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(run.exitStatus, 3) << run.out << run.err;
  EXPECT_NE(run.err.find("suite-runner: gnuplot could not draw sweep-time.svg: \"<stdin>\" line 12: all points y value undefined!"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(readFile(out + "/sweep.csv").empty());
  std::filesystem::remove_all(dir);
}

// The plots are drawn by the script the build puts beside the runner; a
// runner without it says which file it missed, keeps the data and ends
// with the status of a result not written.
TEST(RunnerSweep, ARunnerWithoutItsPlotScriptSaysSo) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string out = dir + "/results";
  std::filesystem::create_directories(dir + "/alone");
  std::filesystem::copy_file(programPath("suite-runner"), dir + "/alone/suite-runner");
  const Launch run = launchProgram(dir + "/alone/suite-runner", environmentWith(fakeGnuplot(dir, FakeGnuplot::Draws)), 60.0,
                                   sweepArgs(bin, out, {"--teams", "1,2", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(run.exitStatus, 3) << run.out << run.err;
  for (const char* plot : {"sweep-speedup.svg", "sweep-time.svg"})
    EXPECT_NE(run.err.find(std::string("suite-runner: gnuplot could not draw ") + plot + ": cannot read the plot script " +
                           dir + "/alone/sweep-plots.gp: No such file or directory\n"),
              std::string::npos)
        << run.err;
  EXPECT_FALSE(exists(dir + "/gnuplot-runs"));
  EXPECT_EQ(linesOf(readFile(out + "/sweep.csv")).size(), 3u);
  EXPECT_FALSE(exists(out + "/sweep-time.svg"));
  std::filesystem::remove_all(dir);
}

// A warning is not a failure: the plot gnuplot drew is written, the warning
// is passed on, and the sweep ends as its checks say. The data gnuplot read
// does not stay behind in $TMPDIR.
TEST(RunnerSweep, AGnuplotWarningIsPassedOnAndThePlotKept) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string out = dir + "/results";
  std::filesystem::create_directories(dir + "/tmp");
  std::vector<std::string> env = environmentWith(fakeGnuplot(dir, FakeGnuplot::Warns));
  env.push_back("TMPDIR=" + dir + "/tmp");
  const Launch run = launchProgram(programPath("suite-runner"), env, 60.0,
                                   sweepArgs(bin, out, {"--teams", "1,2", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err,
            "gnuplot warned while drawing sweep-speedup.svg: Warning: empty y range [1:1], adjusting to [0.99:1.01]\n"
            "gnuplot warned while drawing sweep-time.svg: Warning: empty y range [1:1], adjusting to [0.99:1.01]\n");
  EXPECT_NE(run.out.find("wrote sweep.csv, sweep-cells.csv, sweep.json, sweep-speedup.svg, sweep-time.svg to " + out), std::string::npos) << run.out;
  // The stand-in names the plot it was asked for and counts the lines of
  // the cells file it read: the header and the cells of teams 1 and 2.
  EXPECT_EQ(readFile(out + "/sweep-speedup.svg"), "<svg>speedup 3</svg>\n");
  EXPECT_EQ(readFile(out + "/sweep-time.svg"), "<svg>time 3</svg>\n");
  EXPECT_EQ(entriesStartingWith(dir + "/tmp", ""), std::vector<std::string>{});
  std::filesystem::remove_all(dir);
}

// A second sweep into a folder that a running sweep writes into is refused.
TEST(RunnerSweep, ASecondSweepIntoTheSameFolderIsRefused) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, "echo started >> " + dir + "/started; sleep 1; " + printing(drawTenLines()));
  const std::string out = dir + "/results";
  const pid_t first = startRunner(sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"}), dir, environmentWith(toolsPath(dir)));
  ASSERT_GT(first, 0);
  ASSERT_NE(waitForFile(dir + "/started", 30.0), "") << readFile(dir + "/runner.err");
  const Launch second = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                      sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(second.exitStatus, 2) << second.out << second.err;
  EXPECT_EQ(second.err, "suite-runner: another sweep is writing into " + out + "; wait for it to end or choose another --out\n");
  EXPECT_EQ(second.out, "");
  const int status = waitForRunner(first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir + "/runner.err");
  EXPECT_EQ(linesOf(readFile(out + "/sweep.csv")).size(), 2u);
  // Once it is done, the folder is free again.
  const Launch third = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                     sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(third.exitStatus, 0) << third.err;
  std::filesystem::remove_all(dir);
}

// The folder holds what sweeps wrote there and nothing else: a file of the
// user's, even one named like a sweep's, stops the next sweep before its
// first run, and stays as it was; once it is gone, the sweep replaces its
// own files.
TEST(RunnerSweep, TheUsersFilesInItsFolderStopTheSweepAndStay) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, "echo started >> " + dir + "/started; " + printing(drawTenLines()));
  const std::string out = dir + "/keep";
  const std::vector<std::string> env = environmentWith(toolsPath(dir));
  const std::vector<std::string> args = sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"});
  ASSERT_EQ(launchProgram(programPath("suite-runner"), env, 60.0, args).exitStatus, 0);
  std::filesystem::remove(dir + "/started");
  const std::string json = readFile(out + "/sweep.json");
  std::filesystem::copy_file(out + "/sweep.json", out + "/sweep-before-my-change.json");
  std::ofstream(out + "/sweep-notes.md") << "x\n";
  const Launch refused = launchProgram(programPath("suite-runner"), env, 60.0, args);
  EXPECT_EQ(refused.exitStatus, 2) << refused.out << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(linesOf(refused.err).size(), 1u) << refused.err;
  EXPECT_NE(refused.err.find("', which a sweep did not write; a sweep replaces its folder whole"), std::string::npos) << refused.err;
  EXPECT_FALSE(exists(dir + "/started"));
  EXPECT_EQ(readFile(out + "/sweep-before-my-change.json"), json);
  EXPECT_EQ(readFile(out + "/sweep-notes.md"), "x\n");
  EXPECT_EQ(readFile(out + "/sweep.json"), json);
  std::filesystem::remove(out + "/sweep-before-my-change.json");
  std::filesystem::remove(out + "/sweep-notes.md");
  const Launch again = launchProgram(programPath("suite-runner"), env, 60.0, args);
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_TRUE(exists(dir + "/started"));
  std::filesystem::remove_all(dir);
}

namespace {

std::string firstExisting(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (access(p, X_OK) == 0) return p;
  return "";
}

}  // namespace

// A folder that cannot be replaced by another (a mount point, a bind mount,
// a folder of another user's in a sticky folder) is refused before the
// first run with status 2, not once the timing is done.
TEST(RunnerSweep, AFolderThatCannotBeReplacedIsRefusedBeforeAnyRun) {
  const std::string unshare = firstExisting({"/usr/bin/unshare", "/bin/unshare"});
  const std::string mount = firstExisting({"/usr/bin/mount", "/bin/mount"});
  const std::string setpriv = firstExisting({"/usr/bin/setpriv", "/bin/setpriv"});
  if (geteuid() != 0 || unshare.empty() || mount.empty() || setpriv.empty())
    GTEST_SKIP() << "needs root, unshare, mount and setpriv to make a mount point and a folder of another user's";
  if (launchProgram(unshare, {}, 10.0, {"--mount", "--propagation", "private", "/bin/true"}).exitStatus != 0)
    GTEST_SKIP() << "cannot make a mount namespace here";
  const std::string dir = temporaryDirectory();
  chmod(dir.c_str(), 0755);  // the other user runs the runner and the stand-in from here
  const std::string bin = standInBinDir(dir, "echo started >> " + dir + "/started; " + printing(drawTenLines()));
  const std::string out = dir + "/results";
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(dir + "/elsewhere");
  std::filesystem::create_directories(dir + "/shared");
  chmod((dir + "/shared").c_str(), 01777);
  std::filesystem::create_directories(dir + "/shared/results");
  const struct {
    const char* what;
    std::vector<std::string> wrapper;
    std::string folder;
    std::string message;
  } cases[] = {
      {"a file system mounted on it",
       {unshare, "--mount", "--propagation", "private", "/bin/sh", "-c", mount + " -t tmpfs tmpfs \"$1\" && shift && exec \"$@\"", "sh", out},
       out, "the output directory " + out + " is a mount point, which a sweep cannot replace by a new folder"},
      {"another folder bound on it",
       {unshare, "--mount", "--propagation", "private", "/bin/sh", "-c",
        mount + " --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh", dir + "/elsewhere", out},
       out, "the output directory " + out + " is a mount point, which a sweep cannot replace by a new folder"},
      {"another user's folder in a sticky folder",
       {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"},
       dir + "/shared/results",
       "the output directory " + dir + "/shared/results cannot be replaced by a new folder (Operation not permitted)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args(c.wrapper.begin() + 1, c.wrapper.end());
    args.push_back(programPath("suite-runner"));
    for (const std::string& a : sweepArgs(bin, c.folder, {"--teams", "1", "--repeats", "1", "--quiet"})) args.push_back(a);
    const Launch run = launchProgram(c.wrapper.front(), environmentWith(toolsPath(dir)), 60.0, args);
    EXPECT_EQ(run.exitStatus, 2) << c.what << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(linesOf(run.err).size(), 1u) << c.what << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("suite-runner: " + c.message, 0), 0u) << c.what << "\n" << run.err;
    EXPECT_FALSE(exists(dir + "/started")) << c.what;
    EXPECT_EQ(entriesStartingWith(std::filesystem::path(c.folder).parent_path().string(), ".results"), std::vector<std::string>{})
        << c.what;
  }
  std::filesystem::remove_all(dir);
}

// ---- the runner's signals ------------------------------------------------------------------

// Ctrl-C (or a SIGTERM) ends the running program at once; the runs that
// were done are judged, shown and written, marked incomplete, and the runner
// then ends by the signal, as a shell expects.
TEST(RunnerSignals, AStopKeepsTheFinishedRunsMarkedIncomplete) {
  for (const int sig : {SIGINT, SIGTERM}) {
    const std::string dir = temporaryDirectory();
    // The first run prints at once; the second hangs, telling its pid.
    const std::string bin = standInBinDir(
        dir, "if [ -e " + dir + "/ran ]; then echo $$ > " + dir + "/hanging; exec sleep 300; fi; touch " + dir + "/ran; " +
                 printing(drawTenLines()));
    const std::string out = dir + "/results";
    const pid_t runner = startRunner(sweepArgs(bin, out, {"--teams", "1", "--repeats", "3"}), dir, environmentWith(toolsPath(dir)));
    ASSERT_GT(runner, 0);
    const std::string hanging = waitForFile(dir + "/hanging", 30.0);
    ASSERT_NE(hanging, "") << readFile(dir + "/runner.err");
    const pid_t program = std::stoi(hanging);
    kill(runner, sig);
    const int status = waitForRunner(runner);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status << ": " << readFile(dir + "/runner.err");
    EXPECT_TRUE(waitUntilGone(program, 10.0)) << "the program outlived the runner's stop";
    const std::string table = readFile(dir + "/runner.out");
    EXPECT_NE(tableLine(table, "draw-ten").find("1/1"), std::string::npos) << table;
    EXPECT_NE(table.find("incomplete: stopped after 1 of 3 runs"), std::string::npos) << table;
    const std::vector<std::string> csv = linesOf(readFile(out + "/sweep.csv"));
    ASSERT_EQ(csv.size(), 2u) << readFile(out + "/sweep.csv");
    EXPECT_NE(csv[1].find(",pass,exact,"), std::string::npos) << csv[1];
    EXPECT_NE(csv[1].find(",false,"), std::string::npos) << csv[1];
    EXPECT_NE(readFile(out + "/sweep.json").find("\"complete\": false"), std::string::npos);
    std::filesystem::remove_all(dir);
  }
}

// A sweep stopped, during a program's run or while gnuplot draws, draws no
// plot and says so; the plots of an earlier sweep go, since the new data is
// written; gnuplot does not outlive the runner.
TEST(RunnerSignals, AStopSkipsThePlots) {
  const struct {
    const char* what;
    const char* drawTen;  // the stand-in's script, before it prints draw-ten's lines
    std::vector<std::string> args;
    FakeGnuplot gnuplot;
    const char* waitFor;  // the file holding the pid that shows the moment to stop
    std::size_t csvLines;
    bool gnuplotRuns;
  } cases[] = {
      {"during a program's run", "if [ -e DIR/ran ]; then echo $$ > DIR/hanging; exec sleep 300; fi; touch DIR/ran; ",
       {"--teams", "1", "--repeats", "3"}, FakeGnuplot::Draws, "hanging", 2, false},
      {"while gnuplot draws", "", {"--teams", "1,2", "--repeats", "1"}, FakeGnuplot::Hangs, "gnuplot-pid", 3, true},
  };
  for (const auto& c : cases) {
    const std::string dir = temporaryDirectory();
    std::string script = c.drawTen;
    for (std::size_t at = script.find("DIR"); at != std::string::npos; at = script.find("DIR", at)) script.replace(at, 3, dir);
    const std::string bin = standInBinDir(dir, script + printing(drawTenLines()));
    const std::string out = dir + "/results";
    // An earlier sweep, by stand-ins of its own, left both plots.
    const std::string before = dir + "/before";
    const Launch earlier = launchProgram(programPath("suite-runner"), environmentWith(fakeGnuplot(before, FakeGnuplot::Draws)), 60.0,
                                         sweepArgs(standInBinDir(before, printing(drawTenLines())), out,
                                                   {"--teams", "1,2", "--repeats", "1", "--quiet"}));
    ASSERT_EQ(earlier.exitStatus, 0) << c.what << ": " << earlier.err;
    for (const char* plot : {"/sweep-speedup.svg", "/sweep-time.svg"}) ASSERT_TRUE(exists(out + plot)) << c.what << plot;
    const pid_t runner = startRunner(sweepArgs(bin, out, c.args), dir, environmentWith(fakeGnuplot(dir, c.gnuplot)));
    ASSERT_GT(runner, 0) << c.what;
    const std::string waited = waitForFile(dir + "/" + c.waitFor, 30.0);
    ASSERT_NE(waited, "") << c.what << ": " << readFile(dir + "/runner.err");
    kill(runner, SIGINT);
    const int status = waitForRunner(runner);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << c.what << ": status " << status;
    EXPECT_TRUE(waitUntilGone(std::stoi(waited), 10.0)) << c.what << ": " << c.waitFor << " outlived the stop";
    EXPECT_EQ(readFile(dir + "/runner.err"), "plots skipped: the runner was asked to stop\n") << c.what;
    EXPECT_EQ(exists(dir + "/gnuplot-runs"), c.gnuplotRuns) << c.what;
    for (const char* plot : {"/sweep-speedup.svg", "/sweep-time.svg"}) EXPECT_FALSE(exists(out + plot)) << c.what << plot;
    EXPECT_EQ(linesOf(readFile(out + "/sweep.csv")).size(), c.csvLines) << c.what;
    EXPECT_NE(readFile(dir + "/runner.out").find("wrote sweep.csv, sweep-cells.csv, sweep.json to " + out), std::string::npos) << c.what;
    std::filesystem::remove_all(dir);
  }
}

// A runner killed outright (SIGKILL, nothing to catch) takes its program
// with it.
TEST(RunnerSignals, AProgramDiesWithAKilledRunner) {
  const std::string dir = temporaryDirectory();
  writeScript(dir, "draw-ten", "echo $$ > " + dir + "/hanging; exec sleep 300");
  const pid_t runner = startRunner({"run", "draw-ten", "--bin-dir", dir}, dir, environmentWith(toolsPath(dir)));
  ASSERT_GT(runner, 0);
  const std::string hanging = waitForFile(dir + "/hanging", 30.0);
  ASSERT_NE(hanging, "");
  const pid_t program = std::stoi(hanging);
  kill(runner, SIGKILL);
  waitForRunner(runner);
  EXPECT_TRUE(waitUntilGone(program, 10.0)) << "program " << program << " outlived its runner";
  if (!waitUntilGone(program, 0)) kill(program, SIGKILL);
  std::filesystem::remove_all(dir);
}

// Ctrl-Z stops the program with the runner; the time stopped counts
// neither in the program's time nor against its time limit. The stand-in
// computes (a sleep would count the stop as slept) until the test lets it
// finish, after the stop, so it cannot end before the stop however fast
// the machine is.
TEST(RunnerSignals, ATerminalStopStopsTheProgramAndIsNotTimed) {
  const std::string dir = temporaryDirectory();
  writeScript(dir, "draw-ten",
              "echo $$ > " + dir + "/running; while [ ! -e " + dir + "/go ]; do :; done; " + printing(drawTenLines()));
  const pid_t runner =
      startRunner({"run", "draw-ten", "--threads", "1", "--timeout", "4", "--json", "--bin-dir", dir}, dir, environmentWith(toolsPath(dir)));
  ASSERT_GT(runner, 0);
  const std::string running = waitForFile(dir + "/running", 30.0);
  ASSERT_NE(running, "");
  const pid_t program = std::stoi(running);
  kill(runner, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(runner, &status, WUNTRACED), runner);
  EXPECT_TRUE(WIFSTOPPED(status));
  // A loaded machine may take a while to schedule the program so that it
  // acts on its stop signal; once stopped it must stay so.
  EXPECT_TRUE(waitForState(program, 'T', 10.0)) << "the program kept running while its runner was stopped";
  std::this_thread::sleep_for(std::chrono::milliseconds(4800));
  EXPECT_EQ(processState(program), 'T') << "the program was continued while its runner was stopped";
  kill(runner, SIGCONT);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::ofstream(dir + "/go") << "";
  status = waitForRunner(runner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir + "/runner.out") << readFile(dir + "/runner.err");
  const nlohmann::json run = nlohmann::json::parse(readFile(dir + "/runner.out"))["runs"][0];
  const double seconds = run["seconds"].get<double>();
  EXPECT_GT(seconds, 0.1);
  EXPECT_LT(seconds, 4.0) << "the 4.8 s stopped were counted";
  EXPECT_EQ(run["verdict"], "pass");
  EXPECT_EQ(run["check"], "exact");
  std::filesystem::remove_all(dir);
}

// ---- the OpenMP settings as the runtime reads them ------------------------------------------

// Values libgomp takes are taken, passed on as given, and checked against
// the team they set.
TEST(RunnerRun, TeamSettingsTheRuntimeAcceptsRun) {
  struct Case {
    std::vector<std::string> settings;
    const char* team;
  };
  // A thread limit below the team: LLVM's runtime says so on standard
  // error, which is not a failure.
  std::vector<Case> cases = {{{"OMP_NUM_THREADS= 3 "}, " 3 "}, {{"OMP_NUM_THREADS=4,2"}, " 4 "},
                             {{"OMP_NUM_THREADS=6", "OMP_THREAD_LIMIT= 2"}, " 2 "}};
  if ((testedRuntime == OpenMpRuntime::Gomp)) {
    // LLVM's runtime cannot read a '+' in OMP_NUM_THREADS and reads a
    // thread limit beyond an int with a warning: the runner refuses both
    // under --runtime llvm.
    cases.push_back({{"OMP_NUM_THREADS=+5"}, " 5 "});
    cases.push_back({{"OMP_NUM_THREADS=6", "OMP_THREAD_LIMIT=4294967296"}, " 6 "});
  }
  for (const auto& c : cases) {
    const ProgramRun run = runProgram("suite-runner", c.settings, StdoutMode::Capture, {"run", "draw-ten", "--quiet"});
    EXPECT_EQ(run.exitStatus, 0) << c.settings[0] << "\n" << run.out << run.err;
    const std::string line = tableLine(run.out, "draw-ten");
    EXPECT_NE(line.find(c.team), std::string::npos) << c.settings[0] << ": " << line;
    EXPECT_NE(line.find("pass"), std::string::npos) << line;
  }
  // The settings are recorded as given (a limit beyond an int for libgomp; a
  // tab and the largest int for LLVM's runtime, which reads no more).
  const bool gomp = testedRuntime == OpenMpRuntime::Gomp;
  const std::string limit = gomp ? "4294967296" : "\t2147483647";
  const std::string limitInJson = gomp ? "\"4294967296\"" : "\"\\t2147483647\"";
  const ProgramRun json = runProgram("suite-runner", {"OMP_NUM_THREADS= 3 ", "OMP_THREAD_LIMIT=" + limit},
                                     StdoutMode::Capture, {"run", "draw-ten", "--json"});
  EXPECT_EQ(json.exitStatus, 0) << json.out << json.err;
  EXPECT_NE(json.out.find("\"omp_num_threads\": \" 3 \""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"omp_thread_limit\": " + limitInJson), std::string::npos) << json.out;
}

TEST(RunnerSweep, TheOutputFolderIsCreatedWithItsParents) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string out = dir + "/a/b/results";
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                   sweepArgs(bin, out, {"--teams", "1", "--repeats", "1", "--quiet"}));
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(linesOf(readFile(out + "/sweep.csv")).size(), 2u);
  std::filesystem::remove_all(dir);
}

// Every run's resource use from wait4 and the machine's load around it are
// in both files, beside the machine's state and each build's flags and
// runtime version; the table gives each cell's CPU and utilisation.
TEST(RunnerSweep, EveryRunsResourceUseAndTheMachinesStateAreRecorded) {
  const std::string dir = temporaryDirectory();
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"sweep", "quad-lanes", "--teams", "2", "--repeats", "1", "--warmup", "0", "--out", dir, "--wide"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("cpu (s)"), std::string::npos) << run.out;
  const nlohmann::json doc = nlohmann::json::parse(readFile(dir + "/sweep.json"));
  ASSERT_EQ(doc["runs"].size(), 2u);
  for (const nlohmann::json& r : doc["runs"]) {
    const double seconds = r["seconds"].get<double>();
    const double cpu = r["cpu_seconds"].get<double>();
    const int team = r["team"].get<int>();
    // 10^9 square roots take well over 0.05 s of CPU (0.5 s on this Zen 5),
    // and no more than the team can burn in the wall time (a busy machine
    // may stretch the wall time, never the CPU beyond it).
    EXPECT_GT(cpu, 0.05) << r;
    EXPECT_LE(cpu, 1.05 * seconds * team + 0.02) << r;
    EXPECT_NEAR(r["user_seconds"].get<double>() + r["system_seconds"].get<double>(), cpu, 2e-6) << r;
    EXPECT_NEAR(r["utilisation"].get<double>(), cpu / (seconds * team), 1e-3) << r;
    EXPECT_GT(r["max_rss_kib"].get<long>(), 0) << r;
    EXPECT_GT(r["minor_faults"].get<long>(), 0) << r;
    EXPECT_GE(r["voluntary_switches"].get<long>(), 0) << r;
    EXPECT_GE(r["involuntary_switches"].get<long>(), 0) << r;
    EXPECT_GE(r["load_before"].get<double>(), 0.0) << r;
    EXPECT_GE(r["load_after"].get<double>(), 0.0) << r;
    EXPECT_TRUE(r["cpu_burn_note"].is_string()) << r;
  }
  const std::vector<std::string> csv = linesOf(readFile(dir + "/sweep.csv"));
  for (const char* name : {",user_seconds,system_seconds,cpu_seconds,utilisation,voluntary_switches,involuntary_switches,"
                           "minor_faults,max_rss_kib,cpu_burn_note,load_before,load_after,",
                           ",host,kernel_release,vector_flags,clock_governor"})
    EXPECT_NE(csv.at(0).find(name), std::string::npos) << name << "\n" << csv.at(0);
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  const nlohmann::json& machine = doc["machine"];
  EXPECT_EQ(machine["host"], names.nodename);
  EXPECT_EQ(machine["kernel_release"], names.release);
  EXPECT_NE((" " + machine["vector_flags"].get<std::string>() + " ").find(" sse2 "), std::string::npos) << machine;
  EXPECT_TRUE(machine["clock_governor"].is_string()) << machine;
  const nlohmann::json& build = doc["builds"][0];
  EXPECT_NE(build["compile_flags"].get<std::string>().find("-ffp-contract=off"), std::string::npos) << build;
  EXPECT_FALSE(build["openmp_version"].get<std::string>().empty()) << build;
  EXPECT_EQ(access(build["openmp_library"].get<std::string>().c_str(), R_OK), 0) << build;
  std::filesystem::remove_all(dir);
}

// A stand-in for draw-ten, whose work is serial, that keeps eight CPU-bound
// loops busy: its CPU is far beyond its wall time, so the runner notes that
// its threads burned CPU while they waited, in the table and the files, and
// the run still passes. A machine too busy to give a run more than one and
// a half CPUs leaves nothing to note for that run.
// A stand-in for tally-atomic, a program whose rolls step one shared
// generator, burning CPU on several loops, run under --wait-policy
// passive: the note names the program's own contention and the policy in
// force, and does not advise the policy again.
// A sweep given --wait-policy twice and --bind once times both
// combinations as cells of their own, in one order: each run gets its
// combination's settings, and the files, the cells and the table name it.
TEST(RunnerSweep, EveryCombinationOfTheOpenMpSettingsIsACell) {
  const std::string dir = temporaryDirectory();
  const std::string out = dir + "/results";
  writeScript(dir, "tally-atomic",
              "echo \"$OMP_PROC_BIND $OMP_WAIT_POLICY $OMP_NUM_THREADS\" >> '" + dir + "/seen'; " +
                  printing(pinned::sharedSeedFaces + pinned::atomicSumLine));
  const ProgramRun run = runProgram(
      "suite-runner", {}, StdoutMode::Capture,
      {"sweep", "tally-atomic", "--teams", "1,2", "--repeats", "3", "--warmup", "0", "--bind", "close", "--wait-policy",
       "active", "--wait-policy", "passive", "--seed", "11", "--bin-dir", dir, "--out", out, "--markdown", dir + "/t.md"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  std::map<std::string, int> seen;
  for (const std::string& line : linesOf(readFile(dir + "/seen"))) ++seen[line];
  EXPECT_EQ(seen, (std::map<std::string, int>{
                      {"close active 1", 3}, {"close active 2", 3}, {"close passive 1", 3}, {"close passive 2", 3}}));
  EXPECT_NE(run.out.find("settings #1: wait-policy=active\nsettings #2: wait-policy=passive\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("OMP_WAIT_POLICY=active | passive"), std::string::npos) << run.out;
  // The table numbers the combinations and keeps to 100 columns; the
  // Markdown file holds the legend beside the same table.
  for (const std::string& line : linesOf(run.out))
    if (line.rfind("tally-atomic  ", 0) == 0) {
      EXPECT_LE(line.size(), 100u) << line;
      EXPECT_TRUE(line.find(" #1 ") != std::string::npos || line.find(" #2 ") != std::string::npos) << line;
    }
  const std::string markdown = readFile(dir + "/t.md");
  EXPECT_NE(markdown.find("settings #2: wait-policy=passive"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("| tally-atomic | " + std::string(testedRuntimeName) + " | #2 |"), std::string::npos) << markdown;
  const nlohmann::json json = nlohmann::json::parse(readFile(out + "/sweep.json"));
  ASSERT_EQ(json["runs"].size(), 12u);
  // Shuffled together: the combinations alternate somewhere in the order.
  std::string order;
  for (const nlohmann::json& r : json["runs"]) {
    const std::string policy = r["omp_wait_policy"].get<std::string>();
    EXPECT_EQ(r["openmp_settings"], "wait-policy=" + policy);
    EXPECT_EQ(r["openmp_combination"], policy == "active" ? 1 : 2);
    EXPECT_EQ(r["omp_proc_bind"], "close");
    EXPECT_EQ(r["verdict"], "pass");
    order += policy.substr(0, 1);
  }
  EXPECT_NE(order, "aaaaaapppppp");
  ASSERT_EQ(json["summary"].size(), 4u);
  const std::pair<const char*, int> cells[] = {{"wait-policy=active", 1}, {"wait-policy=active", 2},
                                               {"wait-policy=passive", 1}, {"wait-policy=passive", 2}};
  for (std::size_t i = 0; i < 4; ++i) {
    const nlohmann::json& c = json["summary"][i];
    EXPECT_EQ(c["openmp_settings"], cells[i].first);
    EXPECT_EQ(c["team"], cells[i].second);
    EXPECT_EQ(c["runs"], 3);
    // Each speed-up is taken against its own combination's one thread.
    if (cells[i].second == 2) {
      EXPECT_TRUE(c["speedup_low"].is_number()) << c;
    }
  }
  const std::vector<std::string> csv = linesOf(readFile(out + "/sweep-cells.csv"));
  EXPECT_EQ(csv.size(), 5u);
  // Read back, the two combinations stay apart: compare finds four cells.
  const ProgramRun compared =
      runProgram("suite-runner", {}, StdoutMode::Capture, {"compare", out + "/sweep.json", out + "/sweep.json"});
  EXPECT_EQ(compared.exitStatus, 0) << compared.out << compared.err;
  EXPECT_NE(compared.out.find("wait-policy=passive"), std::string::npos) << compared.out;
  std::filesystem::remove_all(dir);
}

TEST(RunnerRun, TheNoteOfASharedStateProgramUnderThePassivePolicy) {
  const std::string dir = temporaryDirectory();
  const std::string loop = "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done";
  std::string script;
  for (int k = 0; k < 4; ++k) script += "(" + loop + ") & ";
  writeScript(dir, "tally-atomic", script + "wait; " + printing(pinned::sharedSeedFaces + pinned::atomicSumLine));
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"run", "tally-atomic", "--threads", "2", "--wait-policy", "passive", "--json",
                                     "--bin-dir", dir});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const nlohmann::json r = nlohmann::json::parse(run.out)["runs"][0];
  EXPECT_EQ(r["verdict"], "pass");
  if (r["cpu_seconds"].get<double>() >= 1.5 * r["seconds"].get<double>()) {
    const std::string note = r["cpu_burn_note"].get<std::string>();
    EXPECT_NE(note.find("the program steps one shared state, so this is its own contention"), std::string::npos) << note;
    EXPECT_NE(note.find("--wait-policy passive is in force"), std::string::npos) << note;
    EXPECT_EQ(note.find("under --wait-policy passive"), std::string::npos) << note;
  }
  std::filesystem::remove_all(dir);
}

TEST(RunnerRun, ARunThatBurnsCpuGetsTheNoteAndStillPasses) {
  const std::string dir = temporaryDirectory();
  const std::string loop = "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done";
  std::string script;
  for (int k = 0; k < 8; ++k) script += "(" + loop + ") & ";
  // One thread's report is one a team of 2 can print too (each thread's
  // block in the order drawn).
  writeScript(dir, "draw-ten", script + "wait; " + printing(drawTenLines()));
  int observed = 0;
  const auto burned = [&](double cpu, double wall) {
    const bool busy = cpu >= 1.5 * wall;
    observed += busy ? 1 : 0;
    return busy;
  };
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"run", "draw-ten", "--threads", "2", "--json", "--bin-dir", dir});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const nlohmann::json r = nlohmann::json::parse(run.out)["runs"][0];
  EXPECT_EQ(r["verdict"], "pass");
  if (burned(r["cpu_seconds"].get<double>(), r["seconds"].get<double>())) {
    const std::string note = r["cpu_burn_note"].get<std::string>();
    EXPECT_EQ(note.rfind("threads burned CPU while they waited: ", 0), 0u) << r;
    const std::string advice = "; under --wait-policy passive the runtime's idle threads sleep";
    const std::string beyondSpin = "; more than LLVM's runtime can spin in 200 ms per idle thread, so most of it is the program's own";
    if (testedRuntime == OpenMpRuntime::Gomp) {
      EXPECT_NE(note.find(advice), std::string::npos) << r;
    } else {
      // LLVM's idle threads spin 200 ms at most: the advice only where that
      // spinning can account for the CPU beyond the work (draw-ten's work
      // is serial, at most the wall time; no one-thread run to tell more).
      const double wall = r["seconds"].get<double>();
      const double excess = r["cpu_seconds"].get<double>() - wall;
      const double spin = (std::min(2, availableCores()) - 1) * std::min(wall, 0.200);
      if (excess < spin - 1e-4) {
        EXPECT_NE(note.find("; LLVM's runtime keeps idle threads spinning for 200 ms" + advice), std::string::npos) << r;
      } else if (excess > spin + 1e-4) {
        EXPECT_TRUE(note.ends_with(beyondSpin)) << r;
        EXPECT_EQ(note.find(advice), std::string::npos) << r;
      }
    }
  }
  // A team of one gets no note, however busy.
  const ProgramRun one = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"run", "draw-ten", "--threads", "1", "--json", "--bin-dir", dir});
  ASSERT_EQ(one.exitStatus, 0) << one.out << one.err;
  EXPECT_EQ(nlohmann::json::parse(one.out)["runs"][0]["cpu_burn_note"], "");
  // The table: time and CPU in their columns, the note below.
  const ProgramRun table = runProgram("suite-runner", {}, StdoutMode::Capture,
                                      {"run", "draw-ten", "--threads", "2", "--quiet", "--bin-dir", dir, "--wide"});
  EXPECT_EQ(table.exitStatus, 0) << table.out;
  std::istringstream line(tableLine(table.out, "draw-ten").substr(std::string("draw-ten  rand() shared by a parallel loop").size()));
  std::string runtime;
  int team = 0;
  double wall = 0, cpu = 0;
  ASSERT_TRUE(line >> runtime >> team >> wall >> cpu) << table.out;
  if (burned(cpu, wall)) {
    EXPECT_NE(table.out.find("draw-ten: note: threads burned CPU while they waited: "), std::string::npos) << table.out;
  }
  // In a sweep, noted by cell too.
  const Launch sweep = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                     sweepArgs(dir, dir + "/results", {"--teams", "2", "--repeats", "1"}));
  EXPECT_EQ(sweep.exitStatus, 0) << sweep.out << sweep.err;
  const nlohmann::json doc = nlohmann::json::parse(readFile(dir + "/results/sweep.json"));
  const nlohmann::json& two = doc["runs"][1];
  if (burned(two["cpu_seconds"].get<double>(), two["seconds"].get<double>())) {
    EXPECT_NE(sweep.out.find("draw-ten (" + std::string(testedRuntimeName) + ", team 2), 1 of 1 runs: note: threads burned CPU"),
              std::string::npos)
        << sweep.out;
    EXPECT_EQ(doc["summary"][1]["cpu_burn_notes"], 1) << doc["summary"];
  }
  std::filesystem::remove_all(dir);
  if (observed == 0) GTEST_SKIP() << "no run had 1.5 CPUs: the machine is busy with other work";
}

// The runs follow the seeded plan: the same seed gives the same order,
// another seed another, and --order fixed today's order, repeat by repeat.
TEST(RunnerSweep, TheSeedDecidesTheOrderOfTheRuns) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, "echo $OMP_NUM_THREADS >> " + dir + "/order; " + printing(drawTenLines()));
  const std::vector<int> teams = {1, 2, 3, 4};
  const auto orderOf = [&](std::vector<std::string> more) {
    std::filesystem::remove(dir + "/order");
    for (const char* a : {"--teams", "1,2,3,4", "--repeats", "3", "--quiet"}) more.emplace_back(a);
    const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                     sweepArgs(bin, dir + "/results", more));
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    return readFile(dir + "/order");
  };
  const auto planned = [&](RunOrder order, std::uint64_t seed, int warmups) {
    std::string text;
    for (const PlannedRun& p : planRuns(1, 4, 1, 3, warmups, order, seed))
      text += std::to_string(teams[static_cast<std::size_t>(p.team)]) + "\n";
    return text;
  };
  const std::string seven = orderOf({"--order", "shuffled", "--seed", "7"});
  EXPECT_EQ(seven, planned(RunOrder::Shuffled, 7, 0));
  EXPECT_EQ(orderOf({"--order", "shuffled", "--seed", "7"}), seven);
  EXPECT_NE(orderOf({"--order", "shuffled", "--seed", "8"}), seven);
  EXPECT_EQ(orderOf({"--order", "fixed", "--seed", "7"}), "1\n2\n3\n4\n1\n2\n3\n4\n1\n2\n3\n4\n");
  // Each cell's warm-up just before its first counted run.
  EXPECT_EQ(orderOf({"--order", "shuffled", "--seed", "7", "--warmup", "1"}), planned(RunOrder::Shuffled, 7, 1));
  const nlohmann::json doc = nlohmann::json::parse(readFile(dir + "/results/sweep.json"));
  EXPECT_EQ(doc["settings"]["seed"], 7);
  EXPECT_EQ(doc["settings"]["order"], "shuffled");
  EXPECT_EQ(doc["runs"].size(), 16u);
  std::filesystem::remove_all(dir);
}

// ---- runtimes ---------------------------------------------------------------------------------

// Two runtimes are timed in turn, run by run, and each row names its
// runtime and the compiler its build folder records.
TEST(RunnerSweep, TwoRuntimesAreTimedInTurn) {
  const std::string dir = temporaryDirectory();
  const std::string gomp = standInBinDir(dir, "echo gomp >> " + dir + "/order; " + printing(drawTenLines()));
  const std::string llvm = dir + "/clang-bin";
  std::filesystem::create_directories(llvm);
  writeScript(llvm, "draw-ten", "echo llvm >> " + dir + "/order; " + printing(drawTenLines()));
  std::ofstream(llvm + "/suite-build.txt") << "compiler=Clang 14.0.6\nbuild_type=Release\nopenmp=llvm\n";
  const std::string out = dir + "/results";
  const Launch run = launchProgram(
      programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
      sweepArgs(gomp, out, {"--teams", "2", "--repeats", "2", "--runtime", "gomp,llvm", "--gomp-bin-dir", gomp, "--llvm-bin-dir", llvm}));
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(readFile(dir + "/order"), "gomp\nllvm\ngomp\nllvm\ngomp\nllvm\ngomp\nllvm\n");
  EXPECT_NE(run.out.find("llvm: Clang 14.0.6, Release (" + llvm + ")"), std::string::npos) << run.out;
  const std::vector<std::string> csv = linesOf(readFile(out + "/sweep.csv"));
  ASSERT_EQ(csv.size(), 9u);
  EXPECT_EQ(csv[1].rfind("draw-ten,draw,gomp,", 0), 0u) << csv[1];
  EXPECT_EQ(csv[2].rfind("draw-ten,draw,llvm,Clang 14.0.6,Release,1,1,1,", 0), 0u) << csv[2];
  // A folder whose build says it is the other runtime is refused.
  std::ofstream(gomp + "/suite-build.txt") << "openmp=llvm\n";
  const Launch mixed = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                     sweepArgs(gomp, out, {"--runtime", "gomp", "--gomp-bin-dir", gomp}));
  EXPECT_EQ(mixed.exitStatus, 2);
  EXPECT_NE(mixed.err.find("are built with llvm, not gomp"), std::string::npos) << mixed.err;
  std::filesystem::remove_all(dir);
}

// The clang build's programs, when it is there, print the same digits.
TEST(RunnerRun, TheLlvmBuildPassesWhenItIsBuilt) {
  const std::string llvm = clangBinDir();
  if (access((llvm + "/draw-ten").c_str(), X_OK) != 0) GTEST_SKIP() << "the clang preset is not built";
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture,
                                    {"run", "tally", "draw-ten", "quad-lanes", "--threads", "3", "--runtime", "llvm", "--quiet"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("all 8 programs print what they should"), std::string::npos) << run.out;
  EXPECT_NE(tableLine(run.out, "tally-atomic").find(" llvm "), std::string::npos) << run.out;
}

// Under LLVM's runtime a thread limit below the team a program asks for
// gives a warning on standard error and the right output for the team
// granted: such a run passes, its verdict naming the warning. OMP_DYNAMIC is
// not passed on, and the settings the runner tries on draw-ten are tried on
// that runtime's build.
TEST(RunnerRun, LlvmsWarningAboutTheTeamItGrantedPasses) {
  const std::string llvm = clangBinDir();
  if (testedRuntime != OpenMpRuntime::Llvm && access((llvm + "/draw-ten").c_str(), X_OK) != 0)
    GTEST_SKIP() << "the clang preset is not built";
  const std::string warned = "runtime warning: Cannot form a team with 8 threads, using 3 instead";
  const ProgramRun cut = runProgram("suite-runner", {"OMP_THREAD_LIMIT=3"}, StdoutMode::Capture,
                                    {"run", "tally-private-seed", "draw-ten", "--threads", "8", "--runtime", "llvm", "--quiet"});
  EXPECT_EQ(cut.exitStatus, 0) << cut.out << cut.err;
  EXPECT_NE(tableLine(cut.out, "tally-private-seed").find(" 3 "), std::string::npos) << cut.out;
  EXPECT_NE(tableLine(cut.out, "tally-private-seed").find("pass (exact; " + warned + ")"), std::string::npos) << cut.out;
  EXPECT_NE(tableLine(cut.out, "draw-ten").find("pass (invariants; " + warned + ")"), std::string::npos) << cut.out;
  const ProgramRun json = runProgram("suite-runner", {"OMP_THREAD_LIMIT=3"}, StdoutMode::Capture,
                                     {"run", "tally-private-seed", "--runtime", "llvm", "--json"});
  EXPECT_EQ(json.exitStatus, 0) << json.out << json.err;
  EXPECT_NE(json.out.find("\"detail\": \"exact output; " + warned + "\""), std::string::npos) << json.out;

  struct Case {
    std::vector<std::string> settings;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {{"OMP_DYNAMIC=true"}, {}},
      {{}, {"--wait-policy", "passive"}},
      {{}, {"--bind", "close", "--places", "cores"}},
      {{"OMP_PROC_BIND=spread", "OMP_PLACES=threads"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"run", "tally-local-seed", "draw-ten", "--threads", "5", "--runtime", "llvm", "--quiet"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = runProgram("suite-runner", c.settings, StdoutMode::Capture, args);
    std::string shown;
    for (const auto& s : c.settings) shown += s + " ";
    for (const auto& a : c.options) shown += a + " ";
    EXPECT_EQ(run.exitStatus, 0) << shown << "\n" << run.out << run.err;
    EXPECT_EQ(run.err, "") << shown;
    EXPECT_NE(tableLine(run.out, "tally-local-seed").find(" 8     "), std::string::npos) << shown << "\n" << run.out;
    EXPECT_NE(tableLine(run.out, "draw-ten").find(" 5     "), std::string::npos) << shown << "\n" << run.out;
    EXPECT_NE(run.out.find("all 2 programs print what they should"), std::string::npos) << shown << "\n" << run.out;
  }
  // A value only LLVM's runtime rejects is refused with its words.
  const ProgramRun refused = runProgram("suite-runner", {}, StdoutMode::Capture,
                                        {"run", "draw-ten", "--runtime", "llvm", "--places", "{100}"});
  EXPECT_EQ(refused.exitStatus, 2) << refused.out << refused.err;
  EXPECT_EQ(refused.err,
            "suite-runner: the llvm runtime rejects OMP_PLACES='{100}': OMP: Warning #124: Ignoring invalid OS proc ID 100.\n");
}

// The twins run when named, beside their programs, and pass against their
// programs' expected output.
TEST(RunnerRun, NamedTwinsRunAndPassAgainstTheirProgramsOutput) {
  const ProgramRun run = runProgram("suite-runner", {"OMP_NUM_THREADS=3"}, StdoutMode::Capture,
                                    {"run", "tally-private-seed-padded", "tally-private-seed-hoisted", "tally-atomic-local-counts",
                                     "tally-shared-seed-plain-cas", "draw-ten", "--quiet", "--wide"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  for (const char* twin : {"tally-private-seed-padded", "tally-private-seed-hoisted", "tally-atomic-local-counts",
                           "tally-shared-seed-plain-cas"}) {
    const std::string line = tableLine(run.out, twin);
    EXPECT_NE(line.find("twin: "), std::string::npos) << twin << "\n" << run.out;
    EXPECT_NE(line.find("pass (exact)"), std::string::npos) << twin << "\n" << run.out;
  }
  EXPECT_NE(tableLine(run.out, "tally-atomic-local-counts").find(" 3 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the program and 4 twins print what they should"), std::string::npos) << run.out;
}

// ---- explain ----------------------------------------------------------------------------------

namespace {

// A folder of stand-ins for the padded-rows pair: tally-private-seed runs
// `scriptA`, its padded twin `scriptB`; each then prints what
// tally-private-seed prints.
std::string pairBinDir(const std::string& dir, const std::string& scriptA, const std::string& scriptB) {
  std::string bin = dir + "/bin";
  std::filesystem::create_directories(bin);
  writeScript(bin, "tally-private-seed", scriptA + "; " + printing(pinned::privateSeedFaces));
  writeScript(bin, "tally-private-seed-padded", scriptB + "; " + printing(pinned::privateSeedFaces));
  return bin;
}

// A pause that alternates between 0.02 s and 0.2 s from run to run of the
// stand-in named `name`, counted in a file of `dir`.
std::string alternatingPause(const std::string& dir, const std::string& name) {
  const std::string count = dir + "/" + name + ".count";
  return "n=$(cat " + count + " 2>/dev/null || echo 0); n=$((n+1)); echo $n > " + count +
         "; if [ $((n % 2)) -eq 0 ]; then sleep 0.2; else sleep 0.02; fi";
}

std::vector<std::string> explainArgs(const std::string& bin, const std::string& out, std::vector<std::string> more) {
  std::vector<std::string> args = {"explain", "padded-rows", "--bin-dir", bin, "--out", out};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace

// The pair's programs run interleaved; the table gives the change, both
// times, B/A with its interval and the verdict; the same table and every
// run go into explain-pairs.csv, explain.csv and explain.json.
TEST(RunnerExplain, ThePairsTableAndItsFiles) {
  const std::string dir = temporaryDirectory();
  const std::string bin = pairBinDir(dir, "sleep 0.2", "sleep 0.02");
  const std::string out = dir + "/explained";
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                   explainArgs(bin, out, {"--repeats", "3", "--seed", "5", "--wide"}));
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* part : {"pair ", "the one change", "time A", "time B", "ratio [95% interval]", "verdict",
                           "order: shuffled, seed 5 ", "padded-rows: A tally-private-seed, B tally-private-seed-padded (its twin)"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
  const std::string row = tableLine(run.out, "padded-rows");
  EXPECT_NE(row.find("each thread's row of the tally table on a cache line of its own"), std::string::npos) << row;
  EXPECT_NE(row.find(" faster"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("wrote explain.csv, explain-pairs.csv, explain.json to " + out), std::string::npos) << run.out;
  EXPECT_EQ(entriesStartingWith(out, ""), (std::vector<std::string>{"explain-manifest.txt", "explain-pairs.csv", "explain.csv", "explain.json"}));
  const nlohmann::json doc = nlohmann::json::parse(readFile(out + "/explain.json"));
  ASSERT_EQ(doc["pairs"].size(), 1u);
  const nlohmann::json& pair = doc["pairs"][0];
  EXPECT_EQ(pair["pair"], "padded-rows");
  EXPECT_EQ(pair["program_a"], "tally-private-seed");
  EXPECT_EQ(pair["program_b"], "tally-private-seed-padded");
  EXPECT_EQ(pair["runtime"], testedRuntimeName);
  EXPECT_EQ(pair["team"], 8);
  EXPECT_EQ(pair["runs_a"], 3);
  EXPECT_EQ(pair["runs_b"], 3);
  EXPECT_EQ(pair["verdict"], "faster");
  EXPECT_GT(pair["ratio"].get<double>(), 0.02);
  EXPECT_LT(pair["ratio_high"].get<double>(), 0.5);
  EXPECT_LE(pair["ratio_low"].get<double>(), pair["ratio"].get<double>());
  // Every run, the warm-ups marked, each judged: the twin against its
  // program's expected output.
  ASSERT_EQ(doc["runs"].size(), 8u);
  int warmups = 0;
  for (const nlohmann::json& r : doc["runs"]) {
    EXPECT_EQ(r["verdict"], "pass") << r;
    EXPECT_EQ(r["check"], "exact") << r;
    warmups += r["warmup"].get<bool>() ? 1 : 0;
  }
  EXPECT_EQ(warmups, 2);
  EXPECT_EQ(doc["settings"]["command"], "explain");
  EXPECT_EQ(doc["settings"]["seed"], 5);
  EXPECT_EQ(doc["complete"], true);
  EXPECT_EQ(doc["summary"].size(), 2u);
  EXPECT_EQ(linesOf(readFile(out + "/explain.csv")).size(), 9u);
  const std::vector<std::string> pairs = linesOf(readFile(out + "/explain-pairs.csv"));
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].rfind("pair,change,program_a,program_b,twin,runtime,team,", 0), 0u) << pairs[0];
  EXPECT_EQ(pairs[1].rfind("padded-rows,each thread's row of the tally table on a cache line of its own,", 0), 0u) << pairs[1];
  // explain keeps a folder of its own: a sweep's folder is refused.
  const std::string sweep = dir + "/sweep";
  std::filesystem::create_directories(sweep);
  std::ofstream(sweep + "/sweep.csv") << "x\n";
  const Launch refused = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                       explainArgs(bin, sweep, {"--repeats", "1"}));
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err, "suite-runner: the output directory " + sweep +
                             " holds 'sweep.csv', which explain did not write; explain replaces its folder whole, so give it a "
                             "folder of its own\n");
  std::filesystem::remove_all(dir);
}

// When the interval holds 1, or there is none, explain claims no difference
// and says why: the runs vary, a cell has too few runs, or (on a machine of
// 2 cores) the team of 8 takes turns on them.
TEST(RunnerExplain, NoDifferenceIsClaimedWithoutOneAndTheReasonIsSaid) {
  const std::string dir = temporaryDirectory();
  const std::string bin = pairBinDir(dir, alternatingPause(dir, "a"), alternatingPause(dir, "b"));
  const Launch noisy = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                     explainArgs(bin, dir + "/e1", {"--repeats", "4", "--warmup", "0", "--order", "fixed"}));
  EXPECT_EQ(noisy.exitStatus, 0) << noisy.out << noisy.err;
  EXPECT_NE(tableLine(noisy.out, "padded-rows").find("within noise"), std::string::npos) << noisy.out;
  const std::string why = std::string("padded-rows (") + std::string(testedRuntimeName) + "): no difference claimed: ";
  // (On a machine of fewer than 8 cores the sharing is named first.)
  const std::string noisyWhy = noisy.out.substr(std::min(noisy.out.find(why), noisy.out.size()));
  EXPECT_NE(noisyWhy.find("tally-private-seed's runs vary by "), std::string::npos) << noisy.out;

  const Launch few = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                   explainArgs(bin, dir + "/e2", {"--repeats", "2", "--warmup", "0"}));
  EXPECT_EQ(few.exitStatus, 0) << few.out << few.err;
  const std::string fewLine = tableLine(few.out, "padded-rows");
  EXPECT_NE(fewLine.find("(no interval)"), std::string::npos) << few.out;
  EXPECT_NE(fewLine.find("  no interval"), std::string::npos) << few.out;  // the verdict
  const std::string fewWhy = few.out.substr(std::min(few.out.find(why), few.out.size()));
  EXPECT_NE(fewWhy.find("tally-private-seed has 2 runs; an interval needs 3; tally-private-seed-padded has 2 runs"),
            std::string::npos)
      << few.out;
  const nlohmann::json pair = nlohmann::json::parse(readFile(dir + "/e2/explain.json"))["pairs"][0];
  EXPECT_EQ(pair["no_interval"], "only 2 runs in a cell; an interval needs 3");
  EXPECT_TRUE(pair["ratio_low"].is_null());

  // Two CPUs for the team of 8 (taskset, where there is one).
  const std::string taskset = "/usr/bin/taskset";
  const CpuSet available = machineTopology().available;
  if (access(taskset.c_str(), X_OK) == 0 && available.size() >= 2) {
    std::vector<std::string> args = {"-c", std::to_string(available[0]) + "," + std::to_string(available[1]),
                                     programPath("suite-runner")};
    for (const std::string& a : explainArgs(bin, dir + "/e3", {"--repeats", "4", "--warmup", "0", "--order", "fixed"}))
      args.push_back(a);
    const Launch crowded = launchProgram(taskset, environmentWith(toolsPath(dir)), 120.0, args);
    EXPECT_EQ(crowded.exitStatus, 0) << crowded.out << crowded.err;
    EXPECT_NE(crowded.out.find(why + "the team of 8 shares 2 cores, so its threads take turns; "), std::string::npos)
        << crowded.out;
    EXPECT_NE(crowded.out.find("teams larger than the 2 cores the runs had take turns on them"), std::string::npos) << crowded.out;
  }
  std::filesystem::remove_all(dir);
}

// A twin is judged against its program's expected output.
TEST(RunnerExplain, ATwinThatPrintsOtherwiseFails) {
  const std::string dir = temporaryDirectory();
  const std::string bin = pairBinDir(dir, "true", "true");
  writeScript(bin, "tally-private-seed-padded", printing(pinned::sharedSeedFaces));
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                   explainArgs(bin, dir + "/e", {"--repeats", "1", "--warmup", "0"}));
  EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("tally-private-seed-padded (" + std::string(testedRuntimeName) +
                         ", team 8, run 1): line 1: expected '0 10002264', got '0 10005435'"),
            std::string::npos)
      << run.out;
  std::filesystem::remove_all(dir);
}

// Ctrl-C during explain: the running program ends at once, the runs done are
// shown and written, marked incomplete, and the runner ends by the signal.
TEST(RunnerExplain, AStopKeepsTheFinishedRuns) {
  const std::string dir = temporaryDirectory();
  const std::string bin = pairBinDir(dir, "true",
                                     "if [ -e " + dir + "/ran ]; then echo $$ > " + dir + "/hanging; exec sleep 300; fi; touch " +
                                         dir + "/ran");
  const std::string out = dir + "/e";
  const pid_t runner =
      startRunner(explainArgs(bin, out, {"--repeats", "3", "--warmup", "0", "--order", "fixed"}), dir, environmentWith(toolsPath(dir)));
  ASSERT_GT(runner, 0);
  const std::string hanging = waitForFile(dir + "/hanging", 30.0);
  ASSERT_NE(hanging, "") << readFile(dir + "/runner.err");
  kill(runner, SIGINT);
  const int status = waitForRunner(runner);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status << ": " << readFile(dir + "/runner.err");
  EXPECT_TRUE(waitUntilGone(std::stoi(hanging), 10.0));
  // Fixed order: A, B, A, then B hangs.
  const std::string table = readFile(dir + "/runner.out");
  EXPECT_NE(table.find("incomplete: stopped after 3 of 6 runs"), std::string::npos) << table;
  const nlohmann::json doc = nlohmann::json::parse(readFile(out + "/explain.json"));
  EXPECT_EQ(doc["complete"], false);
  ASSERT_EQ(doc["runs"].size(), 3u);
  EXPECT_EQ(doc["pairs"][0]["runs_a"], 2);
  EXPECT_EQ(doc["pairs"][0]["runs_b"], 1);
  EXPECT_EQ(linesOf(readFile(out + "/explain.csv")).size(), 4u);
  std::filesystem::remove_all(dir);
}

// The real twins: timed beside their program under this runtime and, when
// it is built, the clang build's; every run passes its check.
TEST(RunnerExplain, TheRealTwinsPassAndAreTimed) {
  const std::string dir = temporaryDirectory();
  std::vector<std::string> args = {"explain", "hoisted-thread-number", "--repeats", "3", "--warmup", "0", "--json", "--out", dir};
  std::size_t runtimes = 1;
  if (testedRuntime == OpenMpRuntime::Gomp && access((clangBinDir() + "/tally-private-seed-hoisted").c_str(), X_OK) == 0) {
    args.insert(args.end(), {"--runtime", "gomp,llvm"});
    runtimes = 2;
  }
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture, args);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const nlohmann::json doc = nlohmann::json::parse(run.out);
  ASSERT_EQ(doc["pairs"].size(), runtimes);
  for (const nlohmann::json& p : doc["pairs"]) {
    EXPECT_EQ(p["pair"], "hoisted-thread-number");
    EXPECT_EQ(p["runs_a"], 3);
    EXPECT_EQ(p["runs_b"], 3);
    EXPECT_GT(p["ratio"].get<double>(), 0.0);
    EXPECT_FALSE(p["ratio_low"].is_null());
  }
  ASSERT_EQ(doc["runs"].size(), 6 * runtimes);
  for (const nlohmann::json& r : doc["runs"]) {
    EXPECT_EQ(r["check"], "exact") << r["program"] << ": " << r["detail"];
    EXPECT_EQ(r["team"], 8);
  }
  std::filesystem::remove_all(dir);
}

// ---- where the threads ran ------------------------------------------------------------------

namespace {

// A stand-in draw-ten that, when the runner asks for the places in the
// suite's format, prints `lines` on `stream` (1 as libomp, 2 as libgomp)
// before its report.
std::string showingPlaces(const std::string& lines, int stream) {
  return "if [ \"$OMP_DISPLAY_AFFINITY\" = true ] && [ \"$OMP_AFFINITY_FORMAT\" = 'suite-affinity thread=%n team=%N "
         "level=%L cpus={%A}' ]; then " +
         printing(lines) + (stream == 2 ? " >&2" : "") + "; fi; " + printing(drawTenLines());
}

}  // namespace

// The lines the threads print about their places are taken out of either
// stream before the output is judged, and each thread's CPUs are given in
// the verdict's detail, the table, the CSV and the JSON, with the warnings
// drawn from them. A line that does not read as the format stays where it
// is and counts as stray output; so do the lines when the runner did not
// ask for them.
TEST(RunnerRun, ThePlacesTheThreadsPrintAreTakenOutAndShown) {
  const std::string dir = temporaryDirectory();
  const std::string two = "suite-affinity thread=1 team=2 level=1 cpus={2,3}\nsuite-affinity thread=0 team=2 level=1 cpus={0-1}\n";
  const std::string shared = "suite-affinity thread=0 team=2 level=1 cpus={3}\nsuite-affinity thread=1 team=2 level=1 cpus={3}\n";
  const struct {
    const char* what;
    std::string script;
    std::vector<std::string> options;
    int status;
    nlohmann::json places;  // each thread's CPUs, in thread order; null when not shown
    std::string warning;
    std::string detail;
  } cases[] = {
      {"libgomp's stream", showingPlaces(two, 2), {"--show-affinity"}, 0, {{0, 1}, {2, 3}}, "",
       "places: thread 0 {0-1}, thread 1 {2-3}"},
      {"libomp's stream", showingPlaces(two, 1), {"--show-affinity"}, 0, {{0, 1}, {2, 3}}, "",
       "places: thread 0 {0-1}, thread 1 {2-3}"},
      {"one CPU for two threads", showingPlaces(shared, 2), {"--show-affinity"}, 0, {{3}, {3}},
       "threads 0 and 1 of the team of 2 share the one-CPU place {3}", "affinity warning: threads 0 and 1"},
      {"nothing printed", printing(drawTenLines()), {"--show-affinity"}, 0, nlohmann::json::array(), "", "places: none printed"},
      {"a line not in the format", showingPlaces("suite-affinity thread=0 team=2 level=1 cpus={\n", 2), {"--show-affinity"}, 1,
       nlohmann::json::array(), "", "wrote to standard error: suite-affinity thread=0 team=2 level=1 cpus={"},
      {"lines not asked for", "printf '" + std::string("suite-affinity thread=0 team=2 level=1 cpus={0}\\n") + "' >&2; " +
                                  printing(drawTenLines()),
       {}, 1, nullptr, "", "wrote to standard error: suite-affinity"},
  };
  for (const auto& c : cases) {
    writeScript(dir, "draw-ten", c.script);
    std::vector<std::string> args = {"run", "draw-ten", "--threads", "2", "--json", "--bin-dir", dir};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture, args);
    EXPECT_EQ(run.exitStatus, c.status) << c.what << "\n" << run.out << run.err;
    const nlohmann::json r = nlohmann::json::parse(run.out)["runs"][0];
    EXPECT_EQ(r["places"], c.places) << c.what;
    EXPECT_EQ(r["affinity_warning"], c.warning) << c.what;
    EXPECT_NE(r["detail"].get<std::string>().find(c.detail), std::string::npos) << c.what << ": " << r["detail"];
    if (c.status == 0) {
      EXPECT_EQ(r["stderr"], "") << c.what;
      EXPECT_EQ(r["output"], drawTenLines()) << c.what;
    }
  }
  // The table: a column of places and the warning below.
  writeScript(dir, "draw-ten", showingPlaces(shared, 2));
  const ProgramRun table = runProgram("suite-runner", {}, StdoutMode::Capture,
                                      {"run", "draw-ten", "--threads", "2", "--quiet", "--show-affinity", "--bin-dir", dir});
  EXPECT_EQ(table.exitStatus, 0) << table.out << table.err;
  EXPECT_NE(table.out.find(" places "), std::string::npos) << table.out;
  EXPECT_NE(tableLine(table.out, "draw-ten").find(" {3},{3} "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("draw-ten: affinity warning: threads 0 and 1 of the team of 2 share the one-CPU place {3}\n"),
            std::string::npos)
      << table.out;
  // Places other than OMP_PLACES asked: the threads say {0-1} and {2-3}, the
  // places asked are {0} and {1} (as far as this process may use them).
  const CpuSet available = machineTopology().available;
  if (available.size() >= 2) {
    writeScript(dir, "draw-ten", showingPlaces(two, 2));
    const std::string asked = "{" + std::to_string(available[0]) + "},{" + std::to_string(available[1]) + "}";
    const ProgramRun placed = runProgram("suite-runner", {}, StdoutMode::Capture,
                                         {"run", "draw-ten", "--threads", "2", "--json", "--places", asked, "--bin-dir", dir});
    EXPECT_EQ(placed.exitStatus, 0) << placed.out << placed.err;
    const std::string warning = nlohmann::json::parse(placed.out)["runs"][0]["affinity_warning"];
    EXPECT_EQ(warning.rfind("the places differ from what OMP_PLACES asked: ", 0), 0u) << warning;
    // In a sweep every run's places are in the CSV.
    const Launch sweep = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                       sweepArgs(dir, dir + "/results", {"--teams", "2", "--repeats", "1", "--places", asked}));
    EXPECT_EQ(sweep.exitStatus, 0) << sweep.out << sweep.err;
    const auto csv = linesOf(readFile(dir + "/results/sweep.csv"));
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_NE(csv[2].find(",\"{0-1},{2-3}\","), std::string::npos) << csv[2];  // quoted for its commas
    // and in the JSON as lists of CPU numbers.
    const nlohmann::json doc = nlohmann::json::parse(readFile(dir + "/results/sweep.json"));
    EXPECT_EQ(doc["format"], 3);
    EXPECT_EQ(doc["runs"][1]["places"], (nlohmann::json{{0, 1}, {2, 3}})) << doc["runs"][1];
    EXPECT_NE(sweep.out.find("draw-ten (" + std::string(testedRuntimeName) + ", team 2), 1 of 1 runs: affinity warning: the places differ"),
              std::string::npos)
        << sweep.out;
  }
  std::filesystem::remove_all(dir);
}

// The real runtimes, this build's and the clang build's when it is there:
// each thread's CPUs come out of the stream its runtime prints them on, the
// run passes, and one CPU for two bound threads is warned of.
TEST(RunnerRun, ThePlacesOfRealThreadsUnderBothRuntimes) {
  // On one CPU the unbound threads share it, and the runner rightly warns.
  if (machineTopology().available.size() < 2) GTEST_SKIP() << "this process may use one CPU: unbound threads share it";
  std::vector<std::string> runtimes = {std::string(testedRuntimeName)};
  if (testedRuntime == OpenMpRuntime::Gomp && access((clangBinDir() + "/draw-ten").c_str(), X_OK) == 0) runtimes.emplace_back("llvm");
  const CpuSet available = machineTopology().available;
  const nlohmann::json everywhere = available;
  const std::string one = "{" + std::to_string(available.at(0)) + "}";
  for (const std::string& runtime : runtimes) {
    const ProgramRun free = runProgram("suite-runner", {}, StdoutMode::Capture,
                                       {"run", "draw-ten", "tally-private-seed", "--threads", "2", "--show-affinity", "--json",
                                        "--runtime", runtime});
    ASSERT_EQ(free.exitStatus, 0) << runtime << "\n" << free.out << free.err;
    // tally-private-seed's team of 8, then draw-ten's of 2, all unbound.
    const nlohmann::json runs = nlohmann::json::parse(free.out)["runs"];
    const nlohmann::json eight(8, everywhere);
    EXPECT_EQ(runs[0]["places"], eight) << runtime;
    EXPECT_EQ(runs[1]["places"], nlohmann::json(2, everywhere)) << runtime;
    for (const nlohmann::json& r : runs) {
      EXPECT_EQ(r["affinity_warning"], "") << runtime;
      EXPECT_EQ(r["stderr"], "") << runtime;
      EXPECT_EQ(r["verdict"], "pass") << runtime << ": " << r["detail"];
    }
    const ProgramRun bound = runProgram("suite-runner", {}, StdoutMode::Capture,
                                        {"run", "draw-ten", "--threads", "2", "--bind", "true", "--places", one, "--json",
                                         "--runtime", runtime});
    ASSERT_EQ(bound.exitStatus, 0) << runtime << "\n" << bound.out << bound.err;
    const nlohmann::json r = nlohmann::json::parse(bound.out)["runs"][0];
    EXPECT_EQ(r["places"], nlohmann::json(2, nlohmann::json{available.at(0)})) << runtime;
    EXPECT_EQ(r["affinity_warning"], "threads 0 and 1 of the team of 2 share the one-CPU place " + one) << runtime;
    EXPECT_EQ(r["verdict"], "pass") << runtime << ": " << r["detail"];
  }
}

// ---- progress ---------------------------------------------------------------------------------

// On a terminal the progress line names the run, the time elapsed and,
// after the first run, an estimate of the time left; it is cleared before
// the table. Elsewhere there is none (the other tests see an empty
// standard error).
TEST(RunnerSweep, ProgressOnATerminalShowsTheTimeElapsedAndLeft) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const pid_t pid = startRunner(sweepArgs(bin, dir + "/results", {"--teams", "1,2", "--repeats", "2", "--quiet"}), dir,
                                environmentWith(toolsPath(dir)), terminal);
  ASSERT_GT(pid, 0);
  const int status = waitForRunner(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir + "/runner.out");
  std::string shown;
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, static_cast<std::size_t>(n));
  close(master);
  const std::string label = "draw-ten (" + std::string(testedRuntimeName) + ")";
  EXPECT_NE(shown.find("[1/4] " + label + ", team 1, run 1 of 2; 0:00 elapsed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[4/4] " + label + ", team 2, run 2 of 2; 0:00 elapsed, about 0:00 left"), std::string::npos) << shown;
  // Cleared before the next message.
  EXPECT_NE(shown.find("\r\033[Kinstall gnuplot"), std::string::npos) << shown;
  EXPECT_NE(readFile(dir + "/runner.out").find("draw-ten"), std::string::npos);
  std::filesystem::remove_all(dir);
}

// `run` stopped the same way reports the programs that ran.
TEST(RunnerSignals, AStoppedRunReportsTheProgramsThatRan) {
  const std::string dir = temporaryDirectory();
  writeScript(dir, "tally-private-seed", printing(pinned::privateSeedFaces));
  writeScript(dir, "draw-ten", "echo $$ > " + dir + "/hanging; exec sleep 300");
  const pid_t runner = startRunner({"run", "tally-private-seed", "draw-ten", "--quiet", "--bin-dir", dir}, dir,
                                   environmentWith(toolsPath(dir)));
  ASSERT_GT(runner, 0);
  const std::string hanging = waitForFile(dir + "/hanging", 30.0);
  ASSERT_NE(hanging, "");
  kill(runner, SIGINT);
  const int status = waitForRunner(runner);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_TRUE(waitUntilGone(std::stoi(hanging), 10.0));
  const std::string table = readFile(dir + "/runner.out");
  EXPECT_NE(tableLine(table, "tally-private-seed").find("pass (exact)"), std::string::npos) << table;
  EXPECT_EQ(tableLine(table, "draw-ten"), "") << table;
  EXPECT_NE(table.find("stopped after 1 of 2 programs; 0 of them failed"), std::string::npos) << table;
  std::filesystem::remove_all(dir);
}

// ---- model -------------------------------------------------------------------------

namespace {

// Stand-ins for suite-costs and suite-start: every cost a round figure (the
// rolls 2 ns, their packed rows 1 ns more), a start that opens nothing.
// With `log`, each process of suite-costs writes "costs" into it, and its
// rolls cost 50 ns in the second round of three teams (calls 4 to 6), as
// under other work.
void writeStandInCosts(const std::string& bin, const std::string& log = "") {
  std::string costs;
  for (const CostName& c : costNames) {
    if (c.cost == Cost::Start || c.cost == Cost::Roll) continue;
    costs += std::string(c.key) + "\t" + (c.cost == Cost::SharedLine ? "1" : "0.5") + "\n";
  }
  const std::string roll =
      log.empty() ? "roll=2"
                  : "echo costs >> '" + log + "'; n=$(grep -c costs '" + log + "'); roll=2; "
                    "if [ \"$n\" -ge 4 ] && [ \"$n\" -le 6 ]; then roll=50; fi";
  writeScript(bin, "suite-costs",
              "case \"$1\" in\n"
              "  --team) " + roll + "; printf 'granted\\t%s\\nroll_ns\\t%s\\n' \"$2\" \"$roll\"; " + printing(costs) + " ;;\n"
              "  *) exit 2 ;;\n"
              "esac");
  writeScript(bin, "suite-start", "printf 'granted\\t%s\\n' \"$1\"");
}

}  // namespace

// The model over stand-in programs and stand-in costs: the costs measured
// at every team a program runs with, in a round before the runs and rounds
// among them, each cost the median of its rounds; a program with a team of
// its own timed once; each cell's prediction from those costs alone beside
// its measured time, the files written whole; without suite-costs or
// suite-start, one line and status 2.
TEST(RunnerModel, PredictionsFromTheCostsBesideTheMeasuredTimes) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  const std::string log = dir + "/order.log";
  writeScript(bin, "tally-private-seed", "echo run >> '" + log + "'; " + printing(pinned::privateSeedFaces));
  writeStandInCosts(bin, log);
  const std::string out = dir + "/results-model";
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                   {"model", "draw-ten", "tally-private-seed", "--teams", "1,2", "--repeats", "3", "--warmup",
                                    "0", "--bin-dir", bin, "--out", out, "--seed", "5", "--wide"});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  const std::string tallyCell = "tally-private-seed (" + std::string(testedRuntimeName) + ", team 8): measured/predicted ";
  for (const std::string& part : {std::string("costs: measured by each build's suite-costs and suite-start, a process per "
                                              "team in each of 3 rounds spread through the runs (9 processes of suite-costs, "),
                                  std::string("predicted (s)"), std::string("measured (s)"),
                                  std::string("measured/predicted [95%]"), std::string("dominant term"), tallyCell,
                                  // the packed rows are a third of it, and their probe is the furthest from the program
                                  std::string("; suspected: shared-line count (")})
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
  EXPECT_NE(run.out.find("wrote model.csv, model-runs.csv, model.json to " + out), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("install gnuplot"), std::string::npos) << run.err;

  const auto csv = readCsv(readFile(out + "/model.csv"));
  ASSERT_EQ(csv.size(), 4u);  // the header, draw-ten at 1 and 2, the tally at its 8 once
  std::map<std::string, std::size_t> row;
  for (std::size_t i = 1; i < csv.size(); ++i) row[column(csv, i, "program") + "/" + column(csv, i, "team")] = i;
  ASSERT_EQ(row.count("tally-private-seed/8"), 1u);
  ASSERT_EQ(row.count("draw-ten/1"), 1u);
  ASSERT_EQ(row.count("draw-ten/2"), 1u);
  // 7,500,000 rolls of thread 0 at 2 + 1 ns (the median of 2, 50 and 2),
  // and the start.
  const std::size_t tally = row["tally-private-seed/8"];
  const double predicted = std::stod(column(csv, tally, "predicted_seconds"));
  EXPECT_GT(predicted, 0.0225);
  EXPECT_LT(predicted, 0.0225 + 0.5);
  EXPECT_EQ(column(csv, tally, "dominant_term"), "roll");
  EXPECT_EQ(column(csv, tally, "timed_runs"), "3");
  EXPECT_EQ(column(csv, tally, "formula"), formulaText("tally-private-seed"));
  EXPECT_NE(column(csv, tally, "terms").find("roll 0.015000 s; shared-line count 0.007500 s; process and team start "),
            std::string::npos)
      << column(csv, tally, "terms");
  // draw-ten is its start and ten calls of rand: the start dominates.
  EXPECT_EQ(column(csv, row["draw-ten/2"], "dominant_term"), "process and team start");
  // A ratio is measured over predicted, its interval around it.
  const double ratio = std::stod(column(csv, tally, "measured_over_predicted"));
  EXPECT_LE(std::stod(column(csv, tally, "measured_over_predicted_low")), ratio);
  EXPECT_GE(std::stod(column(csv, tally, "measured_over_predicted_high")), ratio);
  EXPECT_EQ(column(csv, tally, "misses"), ratio < 0.8 || ratio > 1.25 ? "true" : "false");

  const nlohmann::json doc = nlohmann::json::parse(readFile(out + "/model.json"));
  ASSERT_EQ(doc["costs"].size(), 3u);
  std::set<int> teams;
  for (const nlohmann::json& c : doc["costs"]) {
    teams.insert(c["team"].get<int>());
    EXPECT_EQ(c["roll_ns"], 2.0);
    EXPECT_EQ(c["rounds"], 3);
    EXPECT_GT(c["start_seconds"].get<double>(), 0.0);
  }
  EXPECT_EQ(teams, (std::set<int>{1, 2, 8}));
  // Each round as measured: the second under other work.
  ASSERT_EQ(doc["cost_rounds"].size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(doc["cost_rounds"][i]["roll_ns"], i >= 3 && i < 6 ? 50.0 : 2.0) << i;
  // The first round before every run, the others among the runs: the
  // tally's three runs go in between.
  const std::vector<std::string> order = linesOf(readFile(log));
  ASSERT_EQ(order.size(), 9u + 3u) << readFile(log);
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3), std::vector<std::string>(3, "costs"));
  const auto lastCosts = std::find(order.rbegin(), order.rend(), "costs").base();
  EXPECT_NE(std::find(order.begin() + 3, lastCosts, "run"), lastCosts) << readFile(log);
  ASSERT_EQ(doc["model"].size(), 3u);
  EXPECT_EQ(doc["model"][0]["terms"].size(), 3u);
  EXPECT_EQ(doc["runs"].size(), 9u);  // three cells of three counted runs

  // Without suite-start or suite-costs there is nothing to predict from.
  std::filesystem::remove(bin + "/suite-start");
  const Launch noStart = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                       {"model", "draw-ten", "--teams", "1", "--bin-dir", bin, "--out", out});
  EXPECT_EQ(noStart.exitStatus, 2) << noStart.out << noStart.err;
  EXPECT_EQ(noStart.err, "suite-runner: the model needs the machine's costs: no suite-start in " + bin +
                             " (./suite build makes it)\n");
  std::filesystem::remove(bin + "/suite-costs");
  const Launch none = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                    {"model", "draw-ten", "--teams", "1", "--bin-dir", bin, "--out", out});
  EXPECT_EQ(none.exitStatus, 2) << none.out << none.err;
  EXPECT_EQ(none.err, "suite-runner: the model needs the machine's costs: no suite-costs in " + bin +
                          " (./suite build makes it)\n");
  std::filesystem::remove_all(dir);
}

TEST(RunnerModel, BadOptionsGiveOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> bad = {
      {"model", "--threads", "4"},  {"model", "--teams", "0"},     {"model", "--teams", "1,x"},
      {"model", "--runtime", "icc"}, {"model", "no-such-program"}, {"model", "--repeats", "0"},
      {"model", "--pairs"},          {"model", "--teams"}};
  for (const auto& args : bad) {
    const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture, args);
    EXPECT_EQ(run.exitStatus, 2) << args[1];
    EXPECT_EQ(run.out, "") << args[1];
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("suite-runner: ", 0), 0u) << run.err;
  }
}

// explain sets the model's B/A beside the measured one when the build has
// suite-costs: packed rows 2 + 1 ns a roll, padded 2.
TEST(RunnerModel, ExplainGivesThePredictedRatio) {
  const std::string dir = temporaryDirectory();
  const std::string bin = standInBinDir(dir, printing(drawTenLines()));
  writeScript(bin, "tally-private-seed", printing(pinned::privateSeedFaces));
  writeScript(bin, "tally-private-seed-padded", printing(pinned::privateSeedFaces));
  writeStandInCosts(bin);
  const std::string out = dir + "/results-explain";
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                   {"explain", "padded-rows", "--repeats", "3", "--warmup", "0", "--bin-dir", bin, "--out", out});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("predicted: B/A of the time model"), std::string::npos) << run.out;
  const auto csv = readCsv(readFile(out + "/explain-pairs.csv"));
  ASSERT_EQ(csv.size(), 2u);
  const double predicted = std::stod(column(csv, 1, "predicted_ratio"));
  // (7.5e6 x 2 ns + start) / (7.5e6 x 3 ns + start): a little above 2/3.
  EXPECT_GT(predicted, 2.0 / 3.0);
  EXPECT_LT(predicted, 1.0);
  std::filesystem::remove_all(dir);
}

// Under --precision, --min-time and --max-runs each cell runs again, round
// by round, until its median is known well enough or a limit is met, and the
// table, the cells' file and the JSON say which ended it: stand-ins whose
// pause is steady, swings from run to run, or never ends.
TEST(RunnerSweep, RunsUntilThePrecisionOrALimitAndSaysWhich) {
  const std::string dir = temporaryDirectory();
  const struct {
    const char* what;
    std::string script;
    std::vector<std::string> options;
    const char* stop;
    const char* line;  // the table's line for the limit that ended the cell
    int status;
  } cases[] = {
      {"steady: the precision", "sleep 0.05", {"--precision", "50", "--max-runs", "30"}, "precision",
       "  precision reached: 1 cell, ", 0},
      {"steady: the minimum time", "sleep 0.05", {"--min-time", "0.5", "--max-runs", "40"}, "min-time",
       "  min-time reached: 1 cell, ", 0},
      {"swinging: the most runs", alternatingPause(dir, "swing"), {"--precision", "1", "--max-runs", "6"}, "max-runs",
       "  max-runs reached first: 1 cell, 6 runs: draw-ten ", 0},
      {"hanging: the time limit", "sleep 30", {"--precision", "1", "--timeout", "0.3"}, "time-limit",
       "  a run killed at the time limit: 1 cell, 3 runs: draw-ten ", 1},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string here = dir + "/" + std::to_string(++k);
    const std::string bin = standInBinDir(here, c.script + "; " + printing(drawTenLines()));
    std::vector<std::string> more = {"--teams", "1", "--quiet"};
    more.insert(more.end(), c.options.begin(), c.options.end());
    const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                     sweepArgs(bin, here + "/out", more));
    EXPECT_EQ(run.exitStatus, c.status) << c.what << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("runs of each cell: 3, then one more a round"), std::string::npos) << c.what << "\n" << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.what << "\n" << run.out;
    const nlohmann::json doc = nlohmann::json::parse(readFile(here + "/out/sweep.json"));
    ASSERT_EQ(doc["summary"].size(), 1u) << c.what;
    const nlohmann::json& cell = doc["summary"][0];
    EXPECT_EQ(cell["stopped_by"], c.stop) << c.what;
    EXPECT_EQ(column(readCsv(readFile(here + "/out/sweep-cells.csv")), 1, "stopped_by"), c.stop) << c.what;
    std::vector<double> seconds;
    for (const nlohmann::json& r : doc["runs"]) seconds.push_back(r["seconds"].get<double>());
    EXPECT_EQ(cell["runs"], seconds.size()) << c.what;
    const double total = std::accumulate(seconds.begin(), seconds.end(), 0.0);
    const double median = cell["median_seconds"].get<double>();
    if (c.stop == std::string("precision")) {
      // Held to: the median's interval within 50% of it.
      EXPECT_GE(seconds.size(), 3u);
      EXPECT_LE(median - cell["median_low"].get<double>(), 0.5 * median) << c.what;
      EXPECT_LE(cell["median_high"].get<double>() - median, 0.5 * median) << c.what;
    } else if (c.stop == std::string("min-time")) {
      // The cell ran until its runs took 0.5 s, and not one run longer.
      EXPECT_GE(total, 0.5) << c.what;
      EXPECT_LT(total - seconds.back(), 0.5) << c.what;
      EXPECT_GE(seconds.size(), 3u);
    } else if (c.stop == std::string("max-runs")) {
      EXPECT_EQ(seconds.size(), 6u) << c.what;
    } else {
      EXPECT_EQ(seconds.size(), 3u) << c.what;  // the first runs, and no more
    }
  }
  std::filesystem::remove_all(dir);
}

// ---- the tables a person reads ---------------------------------------------------

namespace {

// The widths of the tables in `out`: each table's rule under its header is
// a line of dashes exactly as wide as the table.
std::vector<std::size_t> tableWidths(const std::string& out) {
  std::vector<std::size_t> widths;
  for (const std::string& line : linesOf(out))
    if (line.size() > 10 && line.find_first_not_of('-') == std::string::npos) widths.push_back(line.size());
  return widths;
}

// `text` with every run of blanks made one space.
std::string collapsed(const std::string& text) {
  std::istringstream words(text);
  std::string joined;
  for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
  return joined;
}

// A stand-in folder of both runtimes for a sweep of tally-atomic and
// draw-ten; the gomp folder, the llvm folder.
std::pair<std::string, std::string> bothRuntimes(const std::string& dir) {
  const std::string gomp = standInBinDir(dir, printing(drawTenLines()));
  writeScript(gomp, "tally-atomic", printing(pinned::sharedSeedFaces + pinned::atomicSumLine));
  const std::string llvm = dir + "/clang-bin";
  std::filesystem::create_directories(llvm);
  writeScript(llvm, "draw-ten", printing(drawTenLines()));
  writeScript(llvm, "tally-atomic", printing(pinned::sharedSeedFaces + pinned::atomicSumLine));
  std::ofstream(llvm + "/suite-build.txt") << "compiler=Clang 14.0.6\nbuild_type=Release\nopenmp=llvm\n";
  return {gomp, llvm};
}

std::vector<std::string> bothRuntimesSweep(const std::string& dir, const std::string& out) {
  const auto [gomp, llvm] = bothRuntimes(dir);
  return {"sweep", "tally-atomic", "draw-ten", "--out", out, "--teams", "1,2", "--repeats", "3", "--warmup", "0",
          "--runtime", "gomp,llvm", "--gomp-bin-dir", gomp, "--llvm-bin-dir", llvm, "--seed", "3"};
}

}  // namespace

// Every table of run, sweep, explain, compare and model fits a terminal of
// 100 columns; --wide adds the columns left out, which the files always
// hold.
TEST(RunnerTables, EachTableFitsA100ColumnTerminalUnlessWide) {
  const std::string dir = temporaryDirectory();
  const std::string pairs = pairBinDir(dir + "/pairs", "sleep 0.01", "sleep 0.02");
  const std::string model = dir + "/model-bin";
  std::filesystem::create_directories(model);
  writeScript(model, "draw-ten", printing(drawTenLines()));
  writeScript(model, "tally-private-seed", printing(pinned::privateSeedFaces));
  writeStandInCosts(model);
  const std::vector<std::string> sweep = bothRuntimesSweep(dir, dir + "/sweep-a");
  const std::vector<std::string> again = bothRuntimesSweep(dir, dir + "/sweep-b");
  const std::string gomp = bothRuntimes(dir).first;
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* wideOnly;  // a header shown only with --wide
  } cases[] = {
      {"run", {"run", "draw-ten", "tally-atomic", "--bin-dir", gomp, "--threads", "2", "--quiet"}, "demonstrates"},
      {"sweep", sweep, "Karp-Flatt"},
      {"explain", {"explain", "padded-rows", "--bin-dir", pairs, "--out", dir + "/explain", "--repeats", "3", "--warmup", "0"},
       "the one change"},
      {"model", {"model", "draw-ten", "tally-private-seed", "--teams", "1,2", "--repeats", "3", "--warmup", "0", "--bin-dir",
                 model, "--out", dir + "/model"},
       "dominant term"},
  };
  for (const auto& c : cases)
    for (bool wide : {false, true}) {
      std::vector<std::string> args = c.args;
      if (wide) args.push_back("--wide");
      const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0, args);
      ASSERT_EQ(run.exitStatus, 0) << c.what << "\n" << run.out << run.err;
      const std::vector<std::size_t> widths = tableWidths(run.out);
      ASSERT_FALSE(widths.empty()) << c.what << "\n" << run.out;
      for (std::size_t w : widths) {
        if (!wide) {
          EXPECT_LE(w, 100u) << c.what << "\n" << run.out;
        }
      }
      EXPECT_EQ(run.out.find(c.wideOnly) != std::string::npos, wide) << c.what << (wide ? " --wide" : "") << "\n" << run.out;
    }
  // compare, of the sweep above and one more.
  ASSERT_EQ(launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0, again).exitStatus, 0);
  for (bool wide : {false, true}) {
    std::vector<std::string> args = {"compare", dir + "/sweep-a/sweep.json", dir + "/sweep-b/sweep.json", "--seed", "1"};
    if (wide) args.push_back("--wide");
    const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0, args);
    ASSERT_LE(run.exitStatus, 1) << run.out << run.err;
    const std::vector<std::size_t> widths = tableWidths(run.out);
    ASSERT_EQ(widths.size(), 1u) << run.out;
    if (!wide) {
      EXPECT_LE(widths[0], 100u) << run.out;
    }
    EXPECT_EQ(run.out.find("OLD runs") != std::string::npos, wide) << run.out;
  }
  std::filesystem::remove_all(dir);
}

// Two runtimes: without --wide, llvm against gomp is a table of its own, a
// row per program and team; with it, two columns of the llvm rows.
TEST(RunnerTables, LlvmAgainstGompStandsApartUnlessWide) {
  const std::string dir = temporaryDirectory();
  const Launch narrow = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                      bothRuntimesSweep(dir, dir + "/narrow"));
  ASSERT_EQ(narrow.exitStatus, 0) << narrow.out << narrow.err;
  EXPECT_EQ(tableWidths(narrow.out).size(), 2u) << narrow.out;
  const std::vector<std::string> lines = linesOf(narrow.out);
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return collapsed(l) == "program team llvm/gomp [95%] p llvm vs gomp";
  });
  ASSERT_NE(header, lines.end()) << narrow.out;
  // A row per program and team: tally-atomic and draw-ten at 1 and 2.
  for (int row = 2; row <= 5; ++row) {
    const std::string& l = *(header + row);
    EXPECT_TRUE(l.rfind("tally-atomic", 0) == 0 || l.rfind("draw-ten", 0) == 0) << l;
    EXPECT_NE(l.find(" ["), std::string::npos) << l;
    EXPECT_NE(l.find("llvm "), std::string::npos) << l;
  }
  std::vector<std::string> args = bothRuntimesSweep(dir, dir + "/wide");
  args.push_back("--wide");
  const Launch wide = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0, args);
  ASSERT_EQ(wide.exitStatus, 0) << wide.out << wide.err;
  EXPECT_EQ(tableWidths(wide.out).size(), 1u) << wide.out;
  EXPECT_NE(wide.out.find("llvm/gomp [95%]"), std::string::npos) << wide.out;
  std::filesystem::remove_all(dir);
}

// --markdown FILE holds the tables as printed: a pipe table for each, with
// the same rows cell by cell, the machine named above them; --wide widens
// both alike. A file that cannot be written is said, after the table, and
// ends the runner with status 3.
TEST(RunnerTables, MarkdownHoldsTheTablesAsPrinted) {
  const std::string dir = temporaryDirectory();
  for (bool wide : {false, true}) {
    const std::string file = dir + (wide ? "/wide.md" : "/narrow.md");
    std::vector<std::string> args = bothRuntimesSweep(dir, dir + (wide ? "/wide" : "/narrow"));
    args.insert(args.end(), {"--markdown", file});
    if (wide) args.push_back("--wide");
    const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0, args);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    const std::string markdown = readFile(file);
    EXPECT_EQ(markdown.rfind("# suite-runner sweep\n\nmachine: ", 0), 0u) << markdown;
    // Every row of every pipe table is a line of the printed tables.
    std::vector<std::string> printed;
    for (const std::string& l : linesOf(run.out)) printed.push_back(collapsed(l));
    std::size_t tables = 0;
    std::size_t rows = 0;
    for (const std::string& line : linesOf(markdown)) {
      if (line.rfind("| --- |", 0) == 0) ++tables;
      if (line.rfind("| ", 0) != 0 || line.find("---") != std::string::npos) continue;
      ++rows;
      std::string cells;
      for (std::size_t at = 2; at < line.size();) {
        const std::size_t end = line.find(" |", at);
        cells += (cells.empty() ? "" : " ") + line.substr(at, end - at);
        at = end + 3;
      }
      EXPECT_NE(std::find(printed.begin(), printed.end(), collapsed(cells)), printed.end()) << line << "\n" << run.out;
    }
    EXPECT_EQ(tables, wide ? 1u : 2u) << markdown;
    // Headers, and the 8 cells, and in the narrow form the 4 llvm/gomp rows.
    EXPECT_EQ(rows, wide ? 9u : 14u) << markdown;
    EXPECT_EQ(markdown.find("Karp-Flatt") != std::string::npos, wide) << markdown;
    // Numbers are right-aligned: program, runtime, then the team.
    EXPECT_NE(markdown.find("\n| --- | --- | ---: |"), std::string::npos) << markdown;
  }
  std::vector<std::string> args = bothRuntimesSweep(dir, dir + "/unwritable");
  args.insert(args.end(), {"--markdown", dir + "/no/such/folder/t.md"});
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0, args);
  EXPECT_EQ(run.exitStatus, 3) << run.out << run.err;
  EXPECT_NE(run.out.find("checks passed"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("suite-runner: cannot write " + dir + "/no/such/folder/t.md: No such file or directory\n"),
            std::string::npos)
      << run.err;
  std::filesystem::remove_all(dir);
}

// run, explain and compare write their tables as Markdown too: the heading
// names the command, and the pipe table's header is the printed one.
TEST(RunnerTables, EveryCommandWritesItsTablesAsMarkdown) {
  const std::string dir = temporaryDirectory();
  const std::string gomp = bothRuntimes(dir).first;
  const std::string pairs = pairBinDir(dir + "/pairs", "sleep 0.01", "sleep 0.02");
  ASSERT_EQ(launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                          bothRuntimesSweep(dir, dir + "/sweep-a"))
                .exitStatus,
            0);
  ASSERT_EQ(launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                          bothRuntimesSweep(dir, dir + "/sweep-b"))
                .exitStatus,
            0);
  const struct {
    const char* command;
    std::vector<std::string> args;
    const char* header;  // the printed header, blanks collapsed
  } cases[] = {
      {"run", {"run", "draw-ten", "--bin-dir", gomp, "--threads", "2", "--quiet"}, "program runtime team time (s) verdict"},
      {"explain",
       {"explain", "padded-rows", "--bin-dir", pairs, "--out", dir + "/explain", "--repeats", "3", "--warmup", "0"},
       "pair runtime team time A time B ratio [95% interval] p verdict"},
      {"compare", {"compare", dir + "/sweep-a/sweep.json", dir + "/sweep-b/sweep.json", "--seed", "1"},
       "program runtime team OLD median NEW median NEW/OLD [95%] p verdict"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    const std::string file = dir + "/" + c.command + ".md";
    args.insert(args.end(), {"--markdown", file});
    const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0, args);
    ASSERT_LE(run.exitStatus, 1) << c.command << "\n" << run.out << run.err;
    std::vector<std::string> printed;
    for (const std::string& l : linesOf(run.out)) printed.push_back(collapsed(l));
    EXPECT_NE(std::find(printed.begin(), printed.end(), c.header), printed.end()) << c.command << "\n" << run.out;
    const std::string markdown = readFile(file);
    EXPECT_EQ(markdown.rfind(std::string("# suite-runner ") + c.command + "\n\n", 0), 0u) << markdown;
    const std::vector<std::string> lines = linesOf(markdown);
    const auto rule = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("| --- |", 0) == 0; });
    ASSERT_NE(rule, lines.end()) << markdown;
    std::string cells;
    for (char ch : *(rule - 1))
      if (ch != '|') cells += ch;
    EXPECT_EQ(collapsed(cells), c.header) << markdown;
  }
  std::filesystem::remove_all(dir);
}

// explain --teams times every pair at each team: a pair whose programs
// follow OMP_NUM_THREADS gives a row per team, a pair of programs with a
// team of their own one row, at that team; --threads and --teams together
// are refused.
TEST(RunnerExplain, EveryPairAtEachTeam) {
  const std::string dir = temporaryDirectory();
  const std::string bin = pairBinDir(dir, "true", "true");
  for (const char* name : {"tally-atomic", "tally-atomic-local-counts"})
    writeScript(bin, name, printing(pinned::sharedSeedFaces + pinned::atomicSumLine));
  const std::string out = dir + "/teams";
  const Launch run = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 120.0,
                                   {"explain", "local-counts", "padded-rows", "--teams", "1,2", "--repeats", "3", "--warmup",
                                    "0", "--bin-dir", bin, "--out", out});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("; teams 1, 2\n"), std::string::npos) << run.out;
  const nlohmann::json doc = nlohmann::json::parse(readFile(out + "/explain.json"));
  std::vector<std::pair<std::string, int>> rows;
  for (const nlohmann::json& pair : doc["pairs"]) {
    rows.emplace_back(pair["pair"].get<std::string>(), pair["team"].get<int>());
    EXPECT_EQ(pair["runs_a"], 3) << pair;
    EXPECT_EQ(pair["runs_b"], 3) << pair;
  }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int>>{{"padded-rows", 8}, {"local-counts", 1}, {"local-counts", 2}}));
  // Each of the tally-atomic pair's programs at each team, the padded rows' once.
  EXPECT_EQ(doc["runs"].size(), 4u * 3u + 2u * 3u);
  EXPECT_EQ(readCsv(readFile(out + "/explain-pairs.csv")).size(), 4u);

  const Launch both = launchProgram(programPath("suite-runner"), environmentWith(toolsPath(dir)), 60.0,
                                    {"explain", "local-counts", "--teams", "1,2", "--threads", "2", "--bin-dir", bin, "--out",
                                     dir + "/refused"});
  EXPECT_EQ(both.exitStatus, 2) << both.out << both.err;
  EXPECT_EQ(both.err, "suite-runner: explain takes --threads N or --teams LIST, not both\n");
  std::filesystem::remove_all(dir);
}
