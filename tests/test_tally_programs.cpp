#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pinned_reports.hpp"
#include "program_runner.hpp"
#include "tally_reference.hpp"
#include "tested_runtime.hpp"

namespace {

struct TallyCase {
  std::string program;
  TallyPlan plan;
  std::vector<std::string> settings;
  int team;  // the team the program gets under these settings
};

std::string expectedOutput(const TallyCase& c) {
  std::string text = expectedTally(c.plan, c.team);
  if (c.program == "tally-atomic") text += pinned::atomicSumLine;
  return text;
}

std::string describe(const TallyCase& c) {
  std::string d = c.program;
  for (const auto& s : c.settings) d += " " + s;
  return d;
}

}  // namespace

// The reference computation reproduces the published figures for full teams.
TEST(TallyReference, MatchesThePublishedReportsForATeamOfEight) {
  EXPECT_EQ(expectedTally(TallyPlan::Blocks, 8), pinned::privateSeedFaces);
  EXPECT_EQ(expectedTally(TallyPlan::Chunks, 8), pinned::privateChunkedFaces);
  EXPECT_EQ(expectedTally(TallyPlan::Shared, 8), pinned::sharedSeedFaces);
}

TEST(TallyPrograms, PrintThePublishedReports) {
  const std::pair<std::string, std::string> cases[] = {
      {"tally-private-seed", pinned::privateSeedFaces},
      {"tally-stack-table", pinned::privateSeedFaces},
      {"tally-private-chunked", pinned::privateChunkedFaces},
      {"tally-local-seed", pinned::privateChunkedFaces},  // every thread's state starts at the family's seed
      {"tally-shared-seed", pinned::sharedSeedFaces},
      {"tally-atomic", pinned::sharedSeedFaces + pinned::atomicSumLine},
  };
  for (const auto& [program, lines] : cases) {
    const ProgramRun run = runProgram(program);
    EXPECT_EQ(run.out, lines) << program;
    EXPECT_EQ(run.err, "") << program;
    EXPECT_EQ(run.exitStatus, 0) << program;
  }
}

// Teams the runtime grants smaller than asked, and default teams of several
// sizes: every report is computed from the generator and the schedule of the
// team the program really runs.
TEST(TallyPrograms, ReportsForTheTeamTheRuntimeGrants) {
  const TallyCase cases[] = {
      {"tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=3"}, 3},
      {"tally-private-seed", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=7"}, 7},
      {"tally-private-seed", TallyPlan::Blocks, {"OMP_NUM_THREADS=3"}, 8},  // the program asks for 8
      {"tally-stack-table", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=1"}, 1},
      {"tally-stack-table", TallyPlan::Blocks, {"OMP_THREAD_LIMIT=7"}, 7},
      {"tally-private-chunked", TallyPlan::Chunks, {"OMP_THREAD_LIMIT=3"}, 3},
      {"tally-private-chunked", TallyPlan::Chunks, {"OMP_THREAD_LIMIT=7"}, 7},
      {"tally-local-seed", TallyPlan::Chunks, {"OMP_THREAD_LIMIT=7"}, 7},
      {"tally-local-seed", TallyPlan::Chunks, {"OMP_THREAD_LIMIT=2"}, 2},
      {"tally-shared-seed", TallyPlan::Shared, {"OMP_THREAD_LIMIT=3"}, 3},
      {"tally-shared-seed", TallyPlan::Shared, {"OMP_THREAD_LIMIT=1"}, 1},
      {"tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=1"}, 1},
      {"tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=2"}, 2},
      {"tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=7"}, 7},
      {"tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=16"}, 16},
      {"tally-atomic", TallyPlan::Shared, {"OMP_NUM_THREADS=8", "OMP_THREAD_LIMIT=3"}, 3},
  };
  for (const TallyCase& c : cases) {
    const ProgramRun run = runProgram(c.program, c.settings);
    EXPECT_EQ(run.out, expectedOutput(c)) << describe(c);
    EXPECT_EQ(run.exitStatus, 0) << describe(c);
    // Every case with a thread limit asks for 8 threads; libomp warns when
    // the limit cuts the team, libgomp does not.
    const bool warns = testedRuntime == OpenMpRuntime::Llvm && c.team < tallyThreads &&
                       c.settings.back().rfind("OMP_THREAD_LIMIT=", 0) == 0;
    EXPECT_EQ(run.err, warns ? libompSmallerTeamWarning(tallyThreads, c.team) : "") << describe(c);
  }
}

// With a thread limit below 8 the reports differ from the full team's, so the
// cases above would catch a program that ignored the team it got.
TEST(TallyReference, SmallerTeamsGiveOtherReports) {
  EXPECT_NE(expectedTally(TallyPlan::Blocks, 3), pinned::privateSeedFaces);
  EXPECT_NE(expectedTally(TallyPlan::Chunks, 7), pinned::privateChunkedFaces);
}

