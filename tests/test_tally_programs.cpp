#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.hpp"
#include "tally_reference.hpp"
#include "tested_runtime.hpp"

namespace {

const std::string privateSeedLines =
    "0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000760\n5 10007288\n";
const std::string privateChunkedLines =
    "0 10003060\n1 9999032\n2 9998360\n3 9992532\n4 9998580\n5 10008436\n";
const std::string sharedSeedLines =
    "0 10005435\n1 9998646\n2 9997106\n3 10000491\n4 9997459\n5 10000863\n";

struct TallyCase {
  std::string program;
  TallyPlan plan;
  std::vector<std::string> settings;
  int team;  // the team the program gets under these settings
};

std::string expectedOutput(const TallyCase& c) {
  std::string text = expectedTally(c.plan, c.team);
  if (c.program == "tally-atomic") text += "Sum=60000000\n";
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
  EXPECT_EQ(expectedTally(TallyPlan::Blocks, 8), privateSeedLines);
  EXPECT_EQ(expectedTally(TallyPlan::Chunks, 8), privateChunkedLines);
  EXPECT_EQ(expectedTally(TallyPlan::Shared, 8), sharedSeedLines);
}

TEST(TallyPrograms, PrintThePublishedReports) {
  const std::pair<std::string, std::string> cases[] = {
      {"tally-private-seed", privateSeedLines},
      {"tally-stack-table", privateSeedLines},
      {"tally-private-chunked", privateChunkedLines},
      {"tally-local-seed", privateChunkedLines},  // every thread's state starts at the family's seed
      {"tally-shared-seed", sharedSeedLines},
      {"tally-atomic", sharedSeedLines + "Sum=60000000\n"},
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
  EXPECT_NE(expectedTally(TallyPlan::Blocks, 3), privateSeedLines);
  EXPECT_NE(expectedTally(TallyPlan::Chunks, 7), privateChunkedLines);
}

