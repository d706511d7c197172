// suite-bench's rows of the machine's costs: one per cost and team, the
// cost in its counter and its unit in the label, the one-thread costs on
// team 1 alone, the start of a process (which the runner times) absent.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>

#include "cost_names.hpp"
#include "program_runner.hpp"

TEST(BenchCosts, OneRowPerCostAndTeam) {
  const ProgramRun run = runProgram("suite-bench", {}, StdoutMode::Capture,
                                    {"--benchmark_filter=^costs/[a-z_]+/team:[12]/", "--benchmark_format=json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out.find("\"error_occurred\""), std::string::npos) << run.out;
  for (const CostName& c : costNames) {
    for (int team : {1, 2}) {
      const std::string row = std::string("costs/") + c.key + "/team:" + std::to_string(team);
      const std::size_t at = run.out.find("\"name\": \"" + row + "/iterations:3/manual_time\"");
      const bool expected = c.cost != Cost::Start && (team == 1 || !(c.cost == Cost::Clock || c.cost == Cost::Step ||
                                                                     c.cost == Cost::Rand));
      if (team == 2 && availableCores() < 2) continue;
      ASSERT_EQ(at != std::string::npos, expected) << row;
      if (!expected) continue;
      const std::string entry = run.out.substr(at, run.out.find('}', at) - at);
      std::smatch value;
      ASSERT_TRUE(std::regex_search(entry, value, std::regex("\"value\": (-?[0-9.e+-]+)"))) << entry;
      EXPECT_TRUE(std::isfinite(std::stod(value[1]))) << row;
      if (c.cost != Cost::SharedLine) {
        EXPECT_GT(std::stod(value[1]), 0.0) << row;
      }
      EXPECT_NE(entry.find("\"label\": \"" + std::string(c.words) + ", "), std::string::npos) << entry;
    }
  }
}
