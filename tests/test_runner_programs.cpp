#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launch.hpp"
#include "program_runner.hpp"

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

}  // namespace

TEST(RunnerRun, ChecksTheRealProgramsAndPrintsTheTable) {
  const ProgramRun run = runProgram("suite-runner", {"OMP_NUM_THREADS=2"}, StdoutMode::Capture,
                                    {"run", "tally-private-seed", "draw-ten", "--bin-dir", binDir});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  // The programs' own output is shown.
  EXPECT_NE(run.out.find("== tally-private-seed (team 8, "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000760\n5 10007288\n"), std::string::npos);
  EXPECT_NE(run.out.find("program  "), std::string::npos);
  const std::string tally = tableLine(run.out, "tally-private-seed");
  EXPECT_NE(tally.find("own generator per thread, one block each"), std::string::npos) << tally;
  EXPECT_NE(tally.find(" 8 "), std::string::npos) << tally;
  EXPECT_NE(tally.find("pass (exact)"), std::string::npos) << tally;
  const std::string draw = tableLine(run.out, "draw-ten");
  EXPECT_NE(draw.find(" 2 "), std::string::npos) << draw;  // OMP_NUM_THREADS of the runner passes on
  EXPECT_NE(draw.find("pass (invariants)"), std::string::npos) << draw;
  EXPECT_NE(run.out.find("all 2 programs print what they should"), std::string::npos);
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
  EXPECT_EQ(json.out.front(), '{');
  EXPECT_NE(json.out.find("\"program\": \"draw-ten\", \"family\": \"draw\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"team\": 3,"), std::string::npos);
  EXPECT_NE(json.out.find("\"verdict\": \"pass\", \"check\": \"exact\""), std::string::npos);       // tally-local-seed
  EXPECT_NE(json.out.find("\"verdict\": \"pass\", \"check\": \"invariants\""), std::string::npos);  // draw-ten, 3 threads
  EXPECT_NE(json.out.find("\"passed\": 2,\n  \"failed\": 0"), std::string::npos);
  EXPECT_NE(json.out.find("\"omp_proc_bind\": \"close\""), std::string::npos);
}

// Stand-ins that print something wrong, fail or hang: each is reported, the
// rest still run, and the exit status is 1.
TEST(RunnerRun, WrongOutputFailuresAndTimeoutsAreReported) {
  const std::string dir = temporaryDirectory();
  ASSERT_FALSE(dir.empty());
  const struct {
    const char* program;
    const char* script;
    const char* verdict;
    const char* detail;
  } cases[] = {
      {"tally-private-seed", "printf '0 10002264\\n1 9998416\\n2 9996976\\n3 9994296\\n4 10000760\\n5 10007288\\n'", "pass (exact)", ""},
      {"tally-stack-table", "printf '0 10002264\\n1 9998416\\n2 9996976\\n3 9994296\\n4 10000760\\n5 10007289\\n'", "FAIL",
       "line 6: expected '5 10007288', got '5 10007289'"},
      {"tally-private-chunked", "printf '0 10003060\\n'", "FAIL", "missing line 2"},
      {"quad-blocks", "printf 'pi= 3.14159265559012147\\n'", "FAIL",
       "line 1: expected 'pi= 3.14159265559012146', got 'pi= 3.14159265559012147'"},
      {"quad-lanes", "printf 'pi= 3.14159265558985457\\n'", "pass (exact)", ""},
      {"draw-ten", "printf '1804289383,846930886\\n'", "FAIL", "line 1: expected '1804289383', got '1804289383,846930886'"},
      {"sample-lcg", "echo warning >&2; exit 0", "FAIL", "wrote to standard error: warning"},
      {"tally-local-seed", "echo broken >&2; exit 3", "FAIL", "exit status 3: broken"},
      {"tally-shared-seed", "kill -SEGV $$", "FAIL", "ended by signal 11"},
      {"tally-atomic", "sleep 30", "TIMEOUT", "killed at the time limit"},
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
  EXPECT_NE(run.out.find("the check failed for 8 of 10 programs"), std::string::npos) << run.out;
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
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    std::string message;
  } cases[] = {
      {{"run", "tally-nonesuch"}, {}, "unknown program or family 'tally-nonesuch'"},
      {{"run", "draw-ten", "--bin-dir", dir}, {}, "program draw-ten not found in " + dir},
      {{"run", "--timeout", "0"}, {}, "--timeout wants seconds above 0"},
      {{"run", "--timeout", "soon"}, {}, "--timeout wants seconds above 0"},
      {{"run", "--threads", "0"}, {}, "--threads wants a team size"},
      {{"run", "--frobnicate"}, {}, "unknown option '--frobnicate'"},
      {{"run", "--teams", "1,2"}, {}, "unknown option '--teams' for run"},
      {{"run", "--bind", "sideways"}, {}, "is not an OMP_PROC_BIND value"},
      {{"run", "--places", "cores(x)"}, {}, "is not an OMP_PLACES value"},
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
      {{"sweep", "draw-ten", "--out", "/dev/null/results"}, {}, "cannot create the output directory /dev/null/results"},
      {{"sweep", "draw-ten", "--out", dir + "/missing/results"}, {}, "cannot create the output directory"},
  };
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
  // Nothing was created for the rejected sweeps.
  EXPECT_FALSE(exists(dir + "/missing"));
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
  ASSERT_EQ(csv.size(), 7u);  // header and 3 teams x 2 runs
  EXPECT_EQ(csv[0], "program,family,team,run,seconds,verdict,detail,cpu_model,cores,compiler,build_type,omp_proc_bind,omp_places");
  for (std::size_t i = 1; i < csv.size(); ++i) {
    EXPECT_EQ(csv[i].rfind("draw-ten,draw,", 0), 0u) << csv[i];
    EXPECT_NE(csv[i].find(",pass,"), std::string::npos) << csv[i];
    EXPECT_NE(csv[i].find(",true,"), std::string::npos) << csv[i];
  }
  const std::string json = readFile(out + "/sweep.json");
  EXPECT_NE(json.find("\"summary\": ["), std::string::npos);
  EXPECT_NE(json.find("\"program\": \"draw-ten\", \"team\": 3,"), std::string::npos) << json;
  EXPECT_FALSE(exists(out + "/sweep-speedup.svg"));
  // No temporary file is left behind.
  const ProgramRun listing = runProgram("suite-runner", {}, StdoutMode::Capture, {"--help"});
  EXPECT_EQ(listing.exitStatus, 0);
  EXPECT_NE(listing.out.find("usage: suite-runner run"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sweep.csv", "sweep.json"}));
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

TEST(RunnerRun, AFailedWriteOfTheReportIsAnError) {
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::DevFull, {"run", "draw-ten", "--quiet"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "suite-runner: write error: No space left on device\n");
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
