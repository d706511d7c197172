// Every twin prints exactly what its program prints, for the teams the
// runtime grants: the full team, teams cut by the thread limit and default
// teams of several sizes. Both outputs are held against the report computed
// from the generator and the schedule, and against the pinned figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinned_reports.hpp"
#include "program_runner.hpp"
#include "tally_reference.hpp"
#include "tested_runtime.hpp"

namespace {

struct TwinCase {
  const char* twin;
  const char* program;
  TallyPlan plan;
  std::vector<std::string> settings;
  int team;  // the team both get under these settings
};

std::string describe(const TwinCase& c) {
  std::string d = std::string(c.twin) + " against " + c.program;
  for (const auto& s : c.settings) d += " " + s;
  return d;
}

bool isAtomicTally(const std::string& name) { return name.rfind("tally-atomic", 0) == 0; }

std::string expectedOutput(const TwinCase& c) {
  std::string text = expectedTally(c.plan, c.team);
  if (isAtomicTally(c.program)) text += pinned::atomicSumLine;
  return text;
}

// What the runtime says on standard error when the thread limit cuts a
// region that asks for `asked` threads: libomp warns, libgomp says nothing.
std::string expectedError(const TwinCase& c, int asked) {
  const bool warns = testedRuntime == OpenMpRuntime::Llvm && c.team < asked && !c.settings.empty() &&
                     c.settings.back().rfind("OMP_THREAD_LIMIT=", 0) == 0;
  return warns ? libompSmallerTeamWarning(asked, c.team) : "";
}

}  // namespace

// The computed reports agree with the pinned figures of the full teams, so
// the cases below hold the twins to the published reports too.
TEST(TwinReference, FullTeamsGiveThePinnedReports) {
  EXPECT_EQ(expectedTally(TallyPlan::Blocks, 8), pinned::privateSeedFaces);
  EXPECT_EQ(expectedTally(TallyPlan::Shared, 8), pinned::sharedSeedFaces);
  EXPECT_EQ(expectedTally(TallyPlan::Shared, 3), pinned::sharedSeedFaces);
}

TEST(Twins, PrintWhatTheirProgramsPrint) {
  const TwinCase cases[] = {
      {"tally-private-seed-padded", "tally-private-seed", TallyPlan::Blocks, {}, 8},
      {"tally-private-seed-padded", "tally-private-seed", TallyPlan::Blocks, {"OMP_NUM_THREADS=3"}, 8},
      {"tally-private-seed-padded", "tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=3"}, 3},
      {"tally-private-seed-padded", "tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=1"}, 1},
      {"tally-private-seed-padded", "tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=7"}, 7},
      {"tally-private-seed-hoisted", "tally-private-seed", TallyPlan::Blocks, {}, 8},
      {"tally-private-seed-hoisted", "tally-private-seed", TallyPlan::Blocks, {"OMP_NUM_THREADS=3"}, 8},
      {"tally-private-seed-hoisted", "tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=3"}, 3},
      {"tally-private-seed-hoisted", "tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=1"}, 1},
      {"tally-private-seed-hoisted", "tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=7"}, 7},
      {"tally-shared-seed-plain-cas", "tally-shared-seed", TallyPlan::Shared, {}, 8},
      {"tally-shared-seed-plain-cas", "tally-shared-seed", TallyPlan::Shared, {"OMP_THREAD_LIMIT=3"}, 3},
      {"tally-shared-seed-plain-cas", "tally-shared-seed", TallyPlan::Shared, {"OMP_THREAD_LIMIT=1"}, 1},
      {"tally-atomic-local-counts", "tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=1"}, 1},
      {"tally-atomic-local-counts", "tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=2"}, 2},
      {"tally-atomic-local-counts", "tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=7"}, 7},
      {"tally-atomic-local-counts", "tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=16"}, 16},
      {"tally-atomic-local-counts", "tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=8", "OMP_THREAD_LIMIT=3"}, 3},
  };
  for (const TwinCase& c : cases) {
    const ProgramRun program = runProgram(c.program, c.settings);
    const ProgramRun twin = runProgram(c.twin, c.settings);
    // The private-row tallies ask for 8 threads; tally-atomic asks for the
    // default team, which the thread limit cuts from 8 in the one case here.
    const int asked = 8;
    EXPECT_EQ(twin.out, expectedOutput(c)) << describe(c);
    EXPECT_EQ(twin.out, program.out) << describe(c);
    EXPECT_EQ(twin.err, expectedError(c, asked)) << describe(c);
    EXPECT_EQ(twin.err, program.err) << describe(c);
    EXPECT_EQ(twin.exitStatus, 0) << describe(c);
    EXPECT_EQ(program.exitStatus, 0) << describe(c);
  }
}

// A team the system cannot start is refused by the twin as by its program,
// before the region, in the same words but for the program's name.
TEST(Twins, RefuseATeamTheSystemCannotStartLikeTheirPrograms) {
  const std::string setting = "OMP_NUM_THREADS=" + std::to_string(unstartableTeam);
  const ProgramRun program = runProgram("tally-atomic", {setting});
  const ProgramRun twin = runProgram("tally-atomic-local-counts", {setting});
  EXPECT_EQ(twin.exitStatus, 2) << twin.err;
  EXPECT_EQ(program.exitStatus, 2) << program.err;
  ASSERT_EQ(program.err.rfind("tally-atomic: ", 0), 0U) << program.err;
  EXPECT_EQ(twin.err, "tally-atomic-local-counts: " + program.err.substr(std::string("tally-atomic: ").size()));
  EXPECT_EQ(twin.out, "");
}
