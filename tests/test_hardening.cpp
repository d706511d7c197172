// Every program of the suite in environments that people get wrong: odd team
// sizes, dynamic teams, arguments, standard output that cannot be written,
// and more threads than cores. Each run must either print the correct result
// for the team it really got or fail with a non-zero status and a message;
// it never prints a wrong result as if it were right.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "pinned_reports.hpp"
#include "plan/catalogue.hpp"
#include "program_runner.hpp"
#include "tally_reference.hpp"
#include "tested_runtime.hpp"

namespace {

// How much a run costs, which decides how many team sizes it is run with.
enum class Cost {
  Light,  // well under a second of processor time
  Heavy,  // 10^9 iterations, or one generator state fought over by the team
  Serial  // 10^9 iterations on one thread whatever the settings
};

// A row of the catalogue with what these tests decide from it.
struct Program {
  const char* name;
  Printed printed;
  TallyPlan plan;      // tallies only
  Cost cost;
  const char* atOne;   // the exact report of a team of one thread, when it is known
  const char* steady;  // an OMP_NUM_THREADS value for which every run prints the same
};

// Test names show the program, not the bytes of its table entry.
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

Program programOf(const ProgramInfo& info) {
  Program p{info.name, info.printed, TallyPlan::Blocks, Cost::Heavy, nullptr, "2"};
  switch (info.arrangement) {
    case Arrangement::TallyBlocks: p.cost = Cost::Light; break;
    case Arrangement::TallyChunks:
      p.plan = TallyPlan::Chunks;
      p.cost = Cost::Light;
      break;
    case Arrangement::TallyShared: p.plan = TallyPlan::Shared; break;
    case Arrangement::QuadStrictBlocks:
    case Arrangement::QuadStrictChunks: p.atOne = pinned::strictOneThread.c_str(); break;
    case Arrangement::QuadPairs: p.atOne = pinned::pairsOneThread.c_str(); break;
    case Arrangement::QuadLanes: p.atOne = pinned::lanesOneThread.c_str(); break;
    // 8 divides 10^9: all partial sums are equal, so their order cannot matter.
    case Arrangement::LcgCopies: p.steady = "8"; break;
    case Arrangement::SerialRand: p.cost = Cost::Serial; break;
    case Arrangement::SharedRand:
      p.cost = Cost::Light;
      p.steady = "1";
      break;
  }
  return p;
}

const std::vector<Program> programs = [] {
  std::vector<Program> list;
  for (const ProgramInfo& info : suitePrograms()) list.push_back(programOf(info));
  return list;
}();

bool fixedTeam(const Program& p) { return findProgram(p.name)->team == TeamRule::Fixed; }

// What libgomp makes of each OMP_NUM_THREADS value, as observed with GCC 12:
// a positive number is the team size; a list sets the first level's size from
// its first entry; anything else (0, negative, not a number, empty) is
// rejected with a warning on standard error, and the default is used: one
// thread per processor the program may run on.
struct TeamSetting {
  const char* value;
  int team;          // the team a program of the default size gets; 0: the default
  bool warns;        // libgomp prints its warning
  bool heavyToo;     // also run for the heavy programs
};

const TeamSetting teamSettings[] = {
    {"1", 1, false, true},   {"2", 2, false, false},   {"3", 3, false, true},  {"7", 7, false, false},
    {"8", 8, false, false},  {"15", 15, false, false}, {"64", 64, false, false}, {"128", 128, false, true},
    {"0", 0, true, false},   {"-3", 0, true, false},   {"abc", 0, true, true}, {"", 0, true, false},
    {"4,2", 4, false, true},
};

const char* const runtimeWarning = "\nlibgomp: Invalid value for environment variable OMP_NUM_THREADS\n";

// What the runtime under test makes of a setting. LLVM's libomp (14) agrees
// with libgomp on every value accepted above; it raises "0" to one thread
// with a warning of its own. Other symbols ("-3", "abc") or an empty value
// leave its team size undefined, so the team guard refuses them under libomp
// (TeamGuard tests); they are not run here.
struct RuntimeReading {
  bool defined;
  int team;             // as TeamSetting::team
  std::string warning;  // what the runtime prints on standard error
};

RuntimeReading readingOf(const TeamSetting& s) {
  if (testedRuntime == OpenMpRuntime::Gomp) return {true, s.team, s.warns ? runtimeWarning : ""};
  if (!s.warns) return {true, s.team, ""};
  if (std::string(s.value) == "0") return {true, 1, libompTooSmallWarning("0")};
  return {false, 0, ""};
}

// This test is built after every program of the catalogue (CMake makes it
// depend on them all), so a program that is not there is a fault of the
// build, never a case to pass over: the test fails and names it, and the
// caller leaves out the runs of that program.
bool built(const std::string& name) {
  const bool there = access(programPath(name).c_str(), X_OK) == 0;
  EXPECT_TRUE(there) << name << " is not built: no program " << programPath(name);
  return there;
}

// The team a run gets: exactly `size`, or at most `size` when the runtime may
// hand out fewer threads (dynamic teams).
struct Team {
  int size;
  bool exact;
};

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Pi reports: one line "pi=" and the value right-aligned in 20 characters,
// here one digit, the point and 17 decimals.
double piValue(const std::string& out, const std::string& context) {
  const bool shaped = out.size() == 24 && out.rfind("pi= ", 0) == 0 && allDigits(out.substr(4, 1)) && out[5] == '.' &&
                      allDigits(out.substr(6, 17)) && out[23] == '\n';
  EXPECT_TRUE(shaped) << context << ": " << out;
  return out.size() > 3 ? std::atof(out.c_str() + 3) : 0.0;
}

// Four standard deviations of sqrt(1 - x^2) for x uniform on [0, 1]:
// 4 * sqrt(2/3 - (pi/4)^2).
const double termSpread = 4.0 * std::sqrt(2.0 / 3.0 - (M_PI / 4.0) * (M_PI / 4.0));

// Checks that `out` is what `program` prints for a team as described.
void expectReport(const Program& p, const std::string& out, Team team, const std::string& context) {
  switch (p.printed) {
    case Printed::Faces: {
      // The program asks for 8; a dynamic team may be smaller, and then the
      // rows of the absent threads stay zero.
      const int asked = std::min(team.size, tallyThreads);
      if (team.exact) {
        EXPECT_EQ(out, expectedTally(p.plan, tallyThreads)) << context;
      } else {
        bool matches = false;
        for (int t = 1; t <= asked && !matches; ++t) matches = out == expectedTally(p.plan, t);
        EXPECT_TRUE(matches) << context << ": no team of 1 to " << asked << " prints\n" << out;
      }
      break;
    }
    case Printed::FacesAndSum:
      EXPECT_EQ(out, expectedTally(TallyPlan::Shared, 1) + pinned::atomicSumLine) << context;
      break;
    case Printed::StrictPi:
    case Printed::RelaxedPi: {
      if (team.exact && team.size == 1 && p.atOne != nullptr) {
        EXPECT_EQ(out, p.atOne) << context;
      } else {
        // The rectangle rule overestimates pi by about 2e-9 for every team.
        piValue(out, context);
        EXPECT_EQ(out.rfind("pi= 3.14159265", 0), 0u) << context << ": " << out;
      }
      break;
    }
    case Printed::LcgPi: {
      // The estimate rests on the first ceil(10^9 / T) generator values; a
      // smaller team only makes it closer.
      const double distinct = std::ceil(1e9 / team.size);
      const double v = piValue(out, context);
      EXPECT_NEAR(v, M_PI, 5.0 * termSpread / std::sqrt(distinct)) << context;
      break;
    }
    case Printed::SerialPi: {
      const double v = piValue(out, context);
      EXPECT_NEAR(v, M_PI, 5.0 * termSpread / std::sqrt(1e9)) << context;
      break;
    }
    case Printed::TenRandValues: expectDrawTenReport(out, team.exact ? team.size : 0, context); break;
  }
}

bool runsThreads(const Program& p) { return p.cost != Cost::Serial; }

std::string programName(const testing::TestParamInfo<Program>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

class EveryProgram : public testing::TestWithParam<Program> {};

}  // namespace

// Heavy programs (10^9 iterations, or a generator state fought over by the
// whole team) run only with 1, 3, 128, "abc" and "4,2": one thread, an uneven
// split, a team far above the cores, a rejected value and a list. The serial
// program takes no team, so it runs once, with a rejected value and dynamic
// teams together.
TEST_P(EveryProgram, TeamSizesFromTheEnvironment) {
  const Program& p = GetParam();
  if (!built(p.name)) return;
  for (const TeamSetting& s : teamSettings) {
    if (p.cost == Cost::Heavy && !s.heavyToo) continue;
    if (p.cost == Cost::Serial && std::string(s.value) != "abc") continue;
    const RuntimeReading reading = readingOf(s);
    if (runsThreads(p) && !reading.defined) continue;
    const std::string context = std::string(p.name) + " OMP_NUM_THREADS=\"" + s.value + "\"";
    std::vector<std::string> settings = {std::string("OMP_NUM_THREADS=") + s.value};
    if (p.cost == Cost::Serial) settings.emplace_back("OMP_DYNAMIC=true");
    const ProgramRun run = runProgram(p.name, settings);
    EXPECT_EQ(run.exitStatus, 0) << context << "\n" << run.err;
    EXPECT_EQ(run.err, runsThreads(p) ? reading.warning : "") << context;
    const int team = fixedTeam(p) ? tallyThreads : reading.team != 0 ? reading.team : availableCores();
    expectReport(p, run.out, Team{team, true}, context);
  }
}

// Dynamic teams: the runtime may give fewer threads than planned, depending
// on the load; the report must be right for whatever team ran.
TEST_P(EveryProgram, DynamicTeams) {
  const Program& p = GetParam();
  if (!built(p.name)) return;
  if (p.cost == Cost::Serial) GTEST_SKIP() << p.name << " has no team; TeamSizesFromTheEnvironment sets OMP_DYNAMIC for it";
  const ProgramRun run = runProgram(p.name, {"OMP_DYNAMIC=true"});
  EXPECT_EQ(run.exitStatus, 0) << p.name << "\n" << run.err;
  EXPECT_EQ(run.err, "") << p.name;
  const int planned = fixedTeam(p) ? tallyThreads : availableCores();
  expectReport(p, run.out, Team{planned, false}, std::string(p.name) + " OMP_DYNAMIC=true");
}

TEST_P(EveryProgram, IgnoresItsArguments) {
  const Program& p = GetParam();
  if (!built(p.name)) return;
  const std::vector<std::string> settings = {std::string("OMP_NUM_THREADS=") + p.steady};
  const ProgramRun plain = runProgram(p.name, settings);
  ASSERT_EQ(plain.exitStatus, 0) << p.name << "\n" << plain.err;
  expectReport(p, plain.out, Team{std::atoi(p.steady), true}, p.name);
  // One run of 10^9 serial iterations with all the arguments is enough.
  const std::vector<std::vector<std::string>> argumentLists =
      p.cost == Cost::Serial ? std::vector<std::vector<std::string>>{{"--help", "x", "y"}}
                             : std::vector<std::vector<std::string>>{{"--help"}, {"x", "y"}};
  for (const std::vector<std::string>& args : argumentLists) {
    const ProgramRun run = runProgram(p.name, settings, StdoutMode::Capture, args);
    EXPECT_EQ(run.out, plain.out) << p.name << " " << args[0];
    EXPECT_EQ(run.err, "") << p.name << " " << args[0];
    EXPECT_EQ(run.exitStatus, 0) << p.name << " " << args[0];
  }
}

// A write that fails ends with status 1 and one line on standard error. A
// pipe whose reader has gone either kills the program with SIGPIPE, the
// platform's default, or, when SIGPIPE is ignored, is a write error too.
TEST_P(EveryProgram, ReportsAFailedWrite) {
  const Program& p = GetParam();
  if (!built(p.name)) return;
  const std::string prefix = std::string(p.name) + ": write error: ";
  // More threads make the 10^9-iteration programs quicker; the shared-state
  // tallies are quickest with few.
  const std::vector<std::string> settings = {p.cost == Cost::Heavy && p.plan != TallyPlan::Shared ? "OMP_NUM_THREADS=4"
                                                                                                 : "OMP_NUM_THREADS=2"};
  const ProgramRun full = runProgram(p.name, settings, StdoutMode::DevFull);
  EXPECT_EQ(full.exitStatus, 1) << p.name << " on /dev/full";
  EXPECT_EQ(full.err, prefix + "No space left on device\n") << p.name;

  const ProgramRun closed = runProgram(p.name, settings, StdoutMode::Closed);
  EXPECT_EQ(closed.exitStatus, 1) << p.name << " with standard output closed";
  EXPECT_EQ(closed.err, prefix + "Bad file descriptor\n") << p.name;

  const ProgramRun pipe = runProgram(p.name, settings, StdoutMode::PipeClosed);
  EXPECT_EQ(pipe.signal, SIGPIPE) << p.name << " exit " << pipe.exitStatus << ": " << pipe.err;
  EXPECT_EQ(pipe.err, "") << p.name;

  // The ignored SIGPIPE takes the path of /dev/full above; the serial
  // program's ten seconds are spared it.
  if (p.cost == Cost::Serial) return;
  const ProgramRun ignored = runLaunched(p.name, settings, {"--ignore-sigpipe"}, StdoutMode::PipeClosed);
  EXPECT_EQ(ignored.exitStatus, 1) << p.name << " with SIGPIPE ignored";
  EXPECT_EQ(ignored.err, prefix + "Broken pipe\n") << p.name;
}

INSTANTIATE_TEST_SUITE_P(Hardening, EveryProgram, testing::ValuesIn(programs), programName);

namespace {

// A run asked for `team` threads either worked or was refused by the guard,
// with one line and status 2; it never crashed nor ended in the runtime.
bool workedOrWasRefused(const Program& p, const ProgramRun& run, int team, const std::string& context) {
  if (run.exitStatus == 0) {
    EXPECT_EQ(run.err, "") << context;
    expectReport(p, run.out, Team{team, true}, context);
    return true;
  }
  EXPECT_EQ(run.exitStatus, 2) << context << " signal " << run.signal << ": " << run.err;
  const std::string start = std::string(p.name) + ": cannot start a team of " + std::to_string(team) + " threads: ";
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << context << ": " << run.err;
  EXPECT_GT(run.err.size(), start.size() + 1) << context << ": no reason";
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << context << ": not one line: " << run.err;
  EXPECT_EQ(run.out, "") << context;
  return false;
}

const Program& program(const std::string& name) {
  for (const Program& p : programs)
    if (name == p.name) return p;
  throw std::invalid_argument(name);
}

}  // namespace

// Teams far beyond what the system can start are refused before the region
// opens, with one line and status 2: libgomp would set up their start data
// on the main thread's stack and crash, LLVM's runtime would abort. Every
// program with a default team is tried where the cause is the team size,
// since each must make the check itself; the refusal comes before any work.
//
// libgomp keeps OMP_NUM_THREADS as an unsigned long and starts teams with
// its low 32 bits, while omp_get_max_threads() returns it cut to int.
// Without the guard, 4294967296 (low bits 0) crashes the runtime even under
// a thread limit of 4, 4294967295 ends with "Out of memory allocating ..."
// and 2147483648 with "Thread creation failed". Such settings are refused
// as a team larger than an int.
//
// Under libgomp the guard counts 256 bytes of the main thread's stack per
// thread started (twice what libgomp takes), so a 64 KiB stack refuses a
// team of 258, with a reason that names the limit; LLVM's runtime does not
// take them from that stack (TeamsThatFitWork).
TEST(BigTeams, AreRefusedWithOneLine) {
  const std::vector<const char*> everyDefaultTeam = {"draw-ten",         "tally-atomic", "quad-blocks", "quad-chunked",
                                                     "quad-blocks-fast", "quad-lanes",   "sample-lcg"};
  const struct {
    std::vector<const char*> programs;
    std::vector<std::string> settings;
    std::vector<std::string> launcher;  // hostile_launch options, or none
    int team;                           // the team the message names
    const char* reason;                 // the whole reason, or nullptr for any
    bool gompOnly = false;              // how libgomp alone reads the setting
  } cases[] = {
      {everyDefaultTeam, {"OMP_NUM_THREADS=60000"}, {}, 60000, nullptr},
      {everyDefaultTeam, {"OMP_NUM_THREADS=100000"}, {}, 100000, nullptr},
      {{"draw-ten", "sample-lcg"}, {"OMP_NUM_THREADS=" + std::to_string(unstartableTeam)}, {}, unstartableTeam, nullptr},
      // Beyond an int: libgomp's readings (libomp's are in SettingsBeyondAnIntUnderLibomp).
      {{"draw-ten"}, {"OMP_NUM_THREADS=2147483648"}, {}, 2147483647, nullptr, true},
      {{"draw-ten"}, {"OMP_NUM_THREADS=4294967295"}, {}, 2147483647, nullptr, true},
      {{"draw-ten"}, {"OMP_NUM_THREADS=4294967296"}, {}, 2147483647, nullptr, true},
      {{"draw-ten"}, {"OMP_NUM_THREADS=4294967296", "OMP_THREAD_LIMIT=4"}, {}, 2147483647, nullptr, true},
      {{"draw-ten", "tally-atomic"},
       {"OMP_NUM_THREADS=258"},
       {"--stack-kib", "64"},
       258,
       "the main thread's stack is too small to start them (ulimit -s)",
       true},
  };
  for (const auto& c : cases)
    for (const char* name : c.programs) {
      if (!built(name) || (c.gompOnly && testedRuntime != OpenMpRuntime::Gomp)) continue;
      std::string context = name;
      for (const std::string& s : c.settings) context += " " + s;
      for (const std::string& a : c.launcher) context += " " + a;
      const ProgramRun run = runLaunched(name, c.settings, c.launcher);
      EXPECT_FALSE(workedOrWasRefused(program(name), run, c.team, context)) << context << ": not refused";
      if (c.reason != nullptr) {
        EXPECT_EQ(run.err, std::string(name) + ": cannot start a team of " + std::to_string(c.team) + " threads: " + c.reason + "\n");
      }
    }
}

// Teams at the edge of what fits start and print the right report.
// 30,000 threads fit this system's limits (32,768 thread ids, 65,530
// mappings at two per thread); AddressSanitizer gives every thread further
// mappings of its own, so its build tries half as many. A 64 KiB stack
// takes 257 threads (and, under LLVM's runtime, which does not set up the
// threads' start data there, 258 and more); the fixed-team tallies ask for 8
// whatever OMP_NUM_THREADS says, so the guard checks 8. 4294967297 is a team
// of one to the runtime, and 4294967295 under a thread limit of 4 a team of 4.
TEST(BigTeams, TeamsThatFitWork) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr int most = 15000;
#else
  constexpr int most = 30000;
#endif
  const struct {
    const char* program;
    std::vector<std::string> settings;
    std::vector<std::string> launcher;
    int team;
    bool gompOnly = false;  // how libgomp alone reads the setting
    bool llvmOnly = false;  // what LLVM's runtime alone starts
  } cases[] = {
      {"draw-ten", {"OMP_NUM_THREADS=" + std::to_string(most)}, {}, most},
      {"draw-ten", {"OMP_NUM_THREADS=257"}, {"--stack-kib", "64"}, 257},
      {"draw-ten", {"OMP_NUM_THREADS=258"}, {"--stack-kib", "64"}, 258, false, true},
      {"tally-atomic", {"OMP_NUM_THREADS=257"}, {"--stack-kib", "64"}, 257},
      {"tally-private-seed", {"OMP_NUM_THREADS=300"}, {"--stack-kib", "64"}, tallyThreads},
      {"draw-ten", {"OMP_NUM_THREADS=4294967295", "OMP_THREAD_LIMIT=4"}, {}, 4, true},
      {"draw-ten", {"OMP_NUM_THREADS=4294967297"}, {}, 1, true},
  };
  for (const auto& c : cases) {
    if (!built(c.program) || (c.gompOnly && testedRuntime != OpenMpRuntime::Gomp) ||
        (c.llvmOnly && testedRuntime != OpenMpRuntime::Llvm))
      continue;
    std::string context = c.program;
    for (const std::string& s : c.settings) context += " " + s;
    for (const std::string& a : c.launcher) context += " " + a;
    const ProgramRun run = runLaunched(c.program, c.settings, c.launcher);
    EXPECT_TRUE(workedOrWasRefused(program(c.program), run, c.team, context)) << context << ": refused";
  }
}

// libomp reads the low 32 bits of a setting beyond an int as an int, and
// takes a value of zero or less as too small: one thread, with its warning.
TEST(BigTeams, SettingsBeyondAnIntUnderLibomp) {
  if (testedRuntime != OpenMpRuntime::Llvm) GTEST_SKIP() << "libgomp's readings are in AreRefusedWithOneLine";
  if (!built("draw-ten")) return;
  const struct {
    std::vector<std::string> settings;
    bool warns;  // read as zero or less
  } cases[] = {
      {{"OMP_NUM_THREADS=2147483648"}, true},
      {{"OMP_NUM_THREADS=4294967295"}, true},
      {{"OMP_NUM_THREADS=4294967296"}, true},
      {{"OMP_NUM_THREADS=4294967296", "OMP_THREAD_LIMIT=4"}, true},
      {{"OMP_NUM_THREADS=4294967295", "OMP_THREAD_LIMIT=4"}, true},
      {{"OMP_NUM_THREADS=4294967297"}, false},
  };
  for (const auto& c : cases) {
    std::string context = "draw-ten";
    for (const std::string& s : c.settings) context += " " + s;
    const ProgramRun run = runProgram("draw-ten", c.settings);
    EXPECT_EQ(run.exitStatus, 0) << context << ": " << run.err;
    EXPECT_EQ(run.err, c.warns ? libompTooSmallWarning(c.settings[0].substr(16)) : "") << context;
    expectReport(program("draw-ten"), run.out, Team{1, true}, context);
  }
}


// An unprivileged user's process limit counts every task of the user. The
// user ids here are fresh ones: with a limit of 20 and five other processes
// of the user, the program may start 14 more threads. One more is refused
// under LLVM's runtime, which would abort; libgomp says itself that it
// cannot create the thread.
TEST(BigTeams, ATeamBeyondTheUsersProcessLimit) {
  if (!built("draw-ten")) return;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
  const std::string user = std::to_string(3000000 + getpid() % 100000);
  const auto launch = [&](int team) {
    return runLaunched("draw-ten", {"OMP_NUM_THREADS=" + std::to_string(team)},
                       {"--nproc", "20", "--user", user, "--hold", "5"});
  };
  const ProgramRun fits = launch(15);
  EXPECT_EQ(fits.exitStatus, 0) << fits.err;
  expectReport(program("draw-ten"), fits.out, Team{15, true}, "draw-ten 15 threads, limit 20, 5 held");
  const ProgramRun beyond = launch(16);
  if (testedRuntime == OpenMpRuntime::Gomp) {
    EXPECT_EQ(beyond.exitStatus, 1);
    EXPECT_EQ(beyond.err, "\nlibgomp: Thread creation failed: Resource temporarily unavailable\n");
  } else {
    EXPECT_EQ(beyond.exitStatus, 2);
    EXPECT_EQ(beyond.err, "draw-ten: cannot start a team of 16 threads: the process limit (ulimit -u) is reached\n");
  }
  EXPECT_EQ(beyond.out, "");
}

// A team of 64 on two cores: the programs whose threads fight over one
// shared state (a generator, the library's rand()) still finish with the
// right report. Spinning without yielding would take minutes here; the
// test's time limit is the guard against it.
TEST(Oversubscription, SixtyFourThreadsOnTwoCores) {
  for (const char* name : {"tally-atomic", "tally-shared-seed", "draw-ten", "sample-lcg"}) {
    if (!built(name)) continue;
    const ProgramRun run = runLaunched(name, {"OMP_NUM_THREADS=64"}, {"--cpus", "2"});
    EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    const Program& p = program(name);
    expectReport(p, run.out, Team{fixedTeam(p) ? tallyThreads : 64, true}, std::string(name) + " on 2 cores");
  }
}
