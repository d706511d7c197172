// suite-costs and suite-start, the probe programs of the time model: what
// they print for a team, and what they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cost_names.hpp"
#include "analyze/time_model.hpp"
#include "program_runner.hpp"

TEST(SuiteCosts, PrintsEveryCostTheProcessCanMeasure) {
  const ProgramRun run = runProgram("suite-costs", {}, StdoutMode::Capture, {"--team", "2"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "granted\t2");
  MachineCosts costs;
  std::string error;
  ASSERT_TRUE(readCosts(run.out, costs, error)) << error;
  for (const CostName& c : costNames) {
    // The start is a whole process, which the runner times.
    if (c.cost == Cost::Start) {
      EXPECT_FALSE(costs.has(c.cost));
      continue;
    }
    ASSERT_TRUE(costs.has(c.cost)) << c.key;
    // A difference of two timings may come out below zero; nothing else can.
    if (c.cost != Cost::SharedLine) {
      EXPECT_GT(costs[c.cost], 0.0) << c.key;
    }
  }
  // One line per cost and the team's: no key twice.
  EXPECT_EQ(lines.size(), costCount);
  // A cycle of a current x86-64 core lasts between 0.1 and 2 ns.
  EXPECT_GT(costs[Cost::Clock], 0.1);
  EXPECT_LT(costs[Cost::Clock], 2.0);
}

TEST(SuiteStart, OpensTheTeamAndEnds) {
  const ProgramRun run = runProgram("suite-start", {}, StdoutMode::Capture, {"3"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "granted\t3\n");
  EXPECT_EQ(run.err, "");
}

TEST(SuiteStart, RefusesWhatItCannotRead) {
  const std::vector<std::vector<std::string>> bad = {{}, {"0"}, {"x"}, {"257"}, {"2", "3"}, {"--team", "2"}};
  for (const auto& args : bad) {
    const ProgramRun run = runProgram("suite-start", {}, StdoutMode::Capture, args);
    EXPECT_EQ(run.exitStatus, 2) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
  }
}

TEST(SuiteCosts, RefusesWhatItCannotRead) {
  const std::vector<std::vector<std::string>> bad = {{}, {"--team"}, {"--team", "0"}, {"--team", "x"},
                                                     {"--team", "257"}, {"--teams", "2"}, {"--team", "2", "3"},
                                                     {"--start", "2"}};
  for (const auto& args : bad) {
    const ProgramRun run = runProgram("suite-costs", {}, StdoutMode::Capture, args);
    EXPECT_EQ(run.exitStatus, 2) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(linesOf(run.err).size(), 1u) << run.err;
  }
}

TEST(SuiteCosts, ATeamTheRuntimeDoesNotGrantIsRefused) {
  const ProgramRun run = runProgram("suite-costs", {"OMP_THREAD_LIMIT=2"}, StdoutMode::Capture, {"--team", "4"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "granted\t2\n");
  EXPECT_NE(run.err.find("granted a team of 2, not 4"), std::string::npos) << run.err;
}
