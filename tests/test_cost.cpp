// What a run cost, from wait4's resource use, and the note for threads that
// burned CPU while they waited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "execute/cost.hpp"
#include "execute/launch.hpp"
#include "plan/catalogue.hpp"
#include "program_runner.hpp"
#include "tested_runtime.hpp"

namespace {

rusage usageOf(double user, double system) {
  rusage u{};
  u.ru_utime.tv_sec = static_cast<time_t>(user);
  u.ru_utime.tv_usec = static_cast<suseconds_t>(std::lround((user - static_cast<double>(u.ru_utime.tv_sec)) * 1e6));
  u.ru_stime.tv_sec = static_cast<time_t>(system);
  u.ru_stime.tv_usec = static_cast<suseconds_t>(std::lround((system - static_cast<double>(u.ru_stime.tv_sec)) * 1e6));
  return u;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A shell loop that keeps one CPU busy for a moment.
Launch busyChild(double timeoutSeconds) {
  LaunchRequest r;
  r.argv = {"/bin/sh", "-c", "i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done"};
  r.timeoutSeconds = timeoutSeconds;
  return launch(r);
}

}  // namespace

TEST(RunCost, FromTheResourceUse) {
  rusage u = usageOf(1.5, 0.25);
  u.ru_nvcsw = 12;
  u.ru_nivcsw = 34;
  u.ru_minflt = 567;
  u.ru_maxrss = 8910;
  const RunCost c = runCostOf(u, 0.5, 4);
  EXPECT_DOUBLE_EQ(c.userSeconds, 1.5);
  EXPECT_DOUBLE_EQ(c.systemSeconds, 0.25);
  EXPECT_DOUBLE_EQ(c.cpuSeconds, 1.75);
  EXPECT_DOUBLE_EQ(c.utilisation, 1.75 / 2.0);
  EXPECT_EQ(c.voluntarySwitches, 12);
  EXPECT_EQ(c.involuntarySwitches, 34);
  EXPECT_EQ(c.minorFaults, 567);
  EXPECT_EQ(c.maxRssKiB, 8910);
  // No wall time or no team: no utilisation, and no division by zero.
  EXPECT_EQ(runCostOf(u, 0.0, 4).utilisation, 0.0);
  EXPECT_EQ(runCostOf(u, 0.5, 0).utilisation, 0.0);
  EXPECT_DOUBLE_EQ(runCostOf(usageOf(0.0, 0.0), 0.5, 4).utilisation, 0.0);
}

TEST(RunCost, SerialWorkIsTheSharedGeneratorAndRand) {
  const std::set<std::string> serial = {"tally-shared-seed", "tally-atomic", "sample-serial", "draw-ten"};
  for (const ProgramInfo& p : suitePrograms()) EXPECT_EQ(workIsSerial(p), serial.count(p.name) == 1) << p.name;
}

TEST(RunCost, NoteForThreadsThatBurnedCpuWhileTheyWaited) {
  const struct {
    const char* what;
    double cpu, wall;
    int team;
    BurnFacts facts;
    bool noted;
  } cases[] = {
      // One thread works at a time, all eight spin: 3.9 s of CPU, at most
      // 0.5 s of it work, so 85% of the team's CPU went to waiting.
      {"serial work, every thread busy", 3.9, 0.5, 8, {true, 0.0, Runtime::Gomp}, true},
      // The same work whose waiting threads sleep.
      {"serial work, waiting threads asleep", 0.6, 0.5, 8, {true, 0.0, Runtime::Gomp}, false},
      // Parallel work: 1.1 s of CPU for work of 1.0 s.
      {"parallel work, no waiting", 1.1, 0.15, 8, {false, 1.0, Runtime::Gomp}, false},
      // Parallel work that finished unevenly while the idle threads spun:
      // 0.6 s more than the work, 37.5% of the team's 1.6 s.
      {"parallel work, spinning at the join", 1.6, 0.2, 8, {false, 1.0, Runtime::Llvm}, true},
      // Just under a quarter of the team's CPU: 0.39 s of 1.6 s.
      {"below a quarter", 1.39, 0.2, 8, {false, 1.0, Runtime::Gomp}, false},
      // Nothing known of the work: nothing to say.
      {"unknown work", 3.9, 0.5, 8, {false, 0.0, Runtime::Gomp}, false},
      {"team of one", 0.5, 0.5, 1, {true, 0.0, Runtime::Gomp}, false},
      // A start-up's few milliseconds are too little to note.
      {"too little CPU", 0.006, 0.002, 4, {true, 0.0, Runtime::Gomp}, false},
      // The one-thread CPU below the wall time sets the work for serial
      // work too: 1.2 s against 0.1 s of work.
      {"serial work with its one-thread CPU", 1.2, 0.4, 4, {true, 0.1, Runtime::Gomp}, true},
      {"no wall time", 1.0, 0.0, 4, {true, 0.0, Runtime::Gomp}, false},
      // A team of 8 on 2 cores could have 1 s of CPU in 0.5 s, and burned
      // 0.45 s of it; counted against 8 CPUs that would look like 11%.
      {"more threads than cores", 0.95, 0.5, 8, {true, 0.0, Runtime::Gomp, 2}, true},
      {"more threads than cores, cores unknown", 0.95, 0.5, 8, {true, 0.0, Runtime::Gomp, 0}, false},
  };
  for (const auto& c : cases) {
    const RunCost cost = runCostOf(usageOf(c.cpu, 0.0), c.wall, c.team);
    const std::string note = cpuBurnNote(cost, c.wall, c.team, c.facts);
    EXPECT_EQ(!note.empty(), c.noted) << c.what << ": " << note;
    if (!c.noted) continue;
    EXPECT_EQ(note.rfind("threads burned CPU while they waited: ", 0), 0U) << note;
    EXPECT_TRUE(contains(note, "with a team of " + std::to_string(c.team))) << note;
    EXPECT_TRUE(contains(note, "--wait-policy passive")) << note;
    EXPECT_EQ(contains(note, "LLVM's runtime"), c.facts.runtime == Runtime::Llvm) << note;
    EXPECT_TRUE(contains(note, "the program's own")) << note;
  }
  const std::string serial = cpuBurnNote(runCostOf(usageOf(3.6, 0.0), 0.5, 8), 0.5, 8, {true, 0.0, Runtime::Gomp});
  EXPECT_TRUE(contains(serial, "3.600 s of CPU in 0.500 s with a team of 8 (utilisation 0.90), where the work needs at most 0.500 s"))
      << serial;
}

// Whose CPU it is, as far as the catalogue and the settings tell.
TEST(RunCost, TheNoteSaysWhoseCpuItIs) {
  const std::string sharedGenerator = "the program steps one shared state, so this is its own contention";
  const std::string passiveInForce = "--wait-policy passive is in force, so the runtime's idle threads sleep: this is not the runtime's waiting";
  const std::string advice = "under --wait-policy passive the runtime's idle threads sleep";
  const std::string llvm = "LLVM's runtime keeps idle threads spinning for 200 ms";
  const std::string beyondLlvm = "more than LLVM's runtime can spin in 200 ms per idle thread";
  const struct {
    const char* what;
    double cpu, wall;
    int team;
    BurnFacts facts;
    std::vector<std::string> parts;
    std::vector<std::string> absent;
  } cases[] = {
      // tally-atomic, 15 threads: 12 s of CPU in 0.9 s.
      {"a shared-state program", 12.0, 0.9, 15, {.serialWork = true, .runtime = Runtime::Gomp, .sharedState = true},
       {sharedGenerator}, {advice, llvm, passiveInForce}},
      // The same under the passive policy: never advised to try it again.
      {"a shared-state program, passive in force", 11.5, 0.9, 15,
       {.serialWork = true, .runtime = Runtime::Gomp, .sharedState = true, .passiveWait = true},
       {sharedGenerator, passiveInForce}, {advice, llvm}},
      // The plain compare-and-swap twin under libomp: 14.3 s in 3.66 s, far
      // beyond what 7 idle threads spin in 200 ms each.
      {"shared state under libomp, beyond its spinning", 14.3, 3.66, 8,
       {.serialWork = true, .runtime = Runtime::Llvm, .sharedState = true}, {sharedGenerator}, {llvm, advice, beyondLlvm}},
      // A short shared-state run under libomp whose excess the runtime's
      // spinning could account for: both are said, and the way to tell.
      {"shared state under libomp, within its spinning", 0.9, 0.15, 8,
       {.serialWork = true, .runtime = Runtime::Llvm, .sharedState = true}, {sharedGenerator, llvm, advice}, {}},
      // Packed rows under libomp: 0.69 s of CPU for 0.08 s of work in
      // 0.27 s; 7 idle threads could spin 1.4 s.
      {"libomp's spinning can be the cause", 0.69, 0.27, 8, {.workCpuSeconds = 0.08, .runtime = Runtime::Llvm},
       {llvm, advice}, {sharedGenerator}},
      // 30 s of CPU in 4 s on 8 threads: no 200 ms of spinning explains it.
      {"beyond libomp's spinning", 30.0, 4.0, 8, {.workCpuSeconds = 4.0, .runtime = Runtime::Llvm},
       {beyondLlvm}, {llvm + ";", advice, sharedGenerator}},
      {"passive in force, not shared state", 0.69, 0.27, 8,
       {.workCpuSeconds = 0.08, .runtime = Runtime::Llvm, .passiveWait = true}, {passiveInForce}, {llvm, advice}},
      {"libgomp, not shared state", 0.95, 0.1, 8, {.workCpuSeconds = 0.1, .runtime = Runtime::Gomp}, {advice},
       {llvm, sharedGenerator}},
  };
  for (const auto& c : cases) {
    const std::string note = cpuBurnNote(runCostOf(usageOf(c.cpu, 0.0), c.wall, c.team), c.wall, c.team, c.facts);
    ASSERT_FALSE(note.empty()) << c.what;
    for (const std::string& part : c.parts) EXPECT_TRUE(contains(note, part)) << c.what << ": " << note;
    for (const std::string& part : c.absent) EXPECT_FALSE(contains(note, part)) << c.what << ": " << note;
  }
  // Which programs step a shared state, from the catalogue; the twins of a
  // shared-generator tally do too.
  for (const ProgramInfo& p : suitePrograms())
    EXPECT_EQ(stepsSharedState(p), std::string(p.name) == "tally-shared-seed" || std::string(p.name) == "tally-atomic")
        << p.name;
  EXPECT_TRUE(stepsSharedState(*findTwin("tally-shared-seed-plain-cas")));
  EXPECT_TRUE(stepsSharedState(*findTwin("tally-atomic-local-counts")));
  EXPECT_FALSE(stepsSharedState(*findTwin("tally-private-seed-padded")));
}

TEST(RunCost, ThePassivePolicyAsTheRuntimesReadIt) {
  for (const char* passive : {"passive", "PASSIVE", " Passive ", "passive\t"}) EXPECT_TRUE(waitPolicyIsPassive(passive)) << passive;
  for (const char* other : {"", "active", "passive,", "passivee", "pass ive"}) EXPECT_FALSE(waitPolicyIsPassive(other)) << other;
}

// A real run. Every roll of tally-shared-seed steps the one shared
// generator, so one thread works at a time while the others spin in its
// backoff: its team keeps every CPU it has busy, and gets the note. A
// machine busy with other work may leave the team less than most of the
// CPUs it could have, and then there is nothing to observe.
TEST(RunCost, TheNoteOnARealSerialRun) {
  // On one CPU a team's CPU time cannot exceed its wall time.
  if (availableCores() < 2) GTEST_SKIP() << "this process may use one CPU";
  const Launch run = launchProgram(programPath("tally-shared-seed"), childEnvironment({}), 120.0);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const RunCost cost = runCostOf(run.usage, run.seconds, 8);
  const int cpus = std::min(8, availableCores());
  if (cost.cpuSeconds < 0.8 * run.seconds * cpus)
    GTEST_SKIP() << "the team had " << cost.cpuSeconds / run.seconds << " of " << cpus
                 << " CPUs on average: the machine is busy with other work";
  const Runtime runtime = testedRuntime == OpenMpRuntime::Llvm ? Runtime::Llvm : Runtime::Gomp;
  const std::string note = cpuBurnNote(cost, run.seconds, 8, {true, 0.0, runtime, availableCores()});
  EXPECT_EQ(note.rfind("threads burned CPU while they waited: ", 0), 0U)
      << cost.cpuSeconds << " s of CPU in " << run.seconds << " s on " << availableCores() << " cores";
}

// ---- the launcher keeps what wait4 reports -------------------------------------

TEST(RunCost, ABusyChildShowsItsCpuTime) {
  const Launch l = busyChild(60.0);
  ASSERT_TRUE(l.started) << l.failure;
  ASSERT_EQ(l.exitStatus, 0) << l.err;
  const RunCost c = runCostOf(l.usage, l.seconds, 1);
  EXPECT_GT(c.userSeconds, 0.05);
  // One thread cannot use more CPU than the wall time it had (the clocks
  // tick in different steps, hence a little room).
  EXPECT_LE(c.cpuSeconds, l.seconds * 1.05 + 0.01);
  EXPECT_GT(c.utilisation, 0.0);
  EXPECT_GT(c.maxRssKiB, 0);
  EXPECT_GT(c.minorFaults, 0);
}

TEST(RunCost, ASleepingChildUsesLittleCpuAndWaitsVoluntarily) {
  LaunchRequest r;
  r.argv = {"sleep", "0.2"};
  const Launch l = launch(r);
  ASSERT_EQ(l.exitStatus, 0) << l.err;
  const RunCost c = runCostOf(l.usage, l.seconds, 1);
  EXPECT_GE(l.seconds, 0.2);
  EXPECT_LT(c.cpuSeconds, 0.05);
  EXPECT_LT(c.utilisation, 0.25);
  EXPECT_GE(c.voluntarySwitches, 1);
}

// A child killed at its time limit is still waited for, and its use kept.
TEST(RunCost, AChildKilledAtTheTimeLimitKeepsItsUse) {
  LaunchRequest r;
  r.argv = {"/bin/sh", "-c", "while :; do :; done"};
  r.timeoutSeconds = 0.3;
  const Launch l = launch(r);
  EXPECT_TRUE(l.timedOut);
  const RunCost c = runCostOf(l.usage, l.seconds, 1);
  EXPECT_GT(c.cpuSeconds, 0.0);
  EXPECT_LE(c.cpuSeconds, l.seconds * 1.05 + 0.01);
}

// A program that could not be started: what is kept is the forked child's
// little use before its exec failed.
TEST(RunCost, AProgramNeverStartedCostsLittle) {
  const Launch l = launchProgram("/nonexistent/program", {}, 10.0);
  EXPECT_FALSE(l.started);
  const RunCost c = runCostOf(l.usage, l.seconds, 1);
  EXPECT_GE(c.cpuSeconds, 0.0);
  EXPECT_LT(c.cpuSeconds, 0.05);
}
