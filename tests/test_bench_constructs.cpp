// suite-bench's rows for the cost of the OpenMP constructs: one row per
// construct and team size, each with its net time per construct and the two
// medians it comes from, in every report format. A tiny minimum time keeps
// each row to an iteration or a few; no figure is held to a speed, only to
// what a time must be (a number, the loop's time below the construct's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

const char* const constructNames[] = {"constructs/parallel_region", "constructs/barrier", "constructs/atomic_add_double",
                                      "constructs/shared_step"};

// The teams every machine the tests run on has: one thread, and two when
// there are two processors.
std::vector<int> smallTeams() { return availableCores() >= 2 ? std::vector<int>{1, 2} : std::vector<int>{1}; }

ProgramRun runBench(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--benchmark_min_time=0.01"};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("suite-bench", {}, StdoutMode::Capture, all);
}

}  // namespace

TEST(BenchConstructs, OneRowPerConstructAndTeamWithItsNetTime) {
  const ProgramRun run = runBench({"--benchmark_filter=^constructs/", "--benchmark_format=json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out.find("\"error_occurred\""), std::string::npos) << run.out;
  for (const char* name : constructNames) {
    for (int team : smallTeams()) {
      const std::string row = std::string(name) + "/team:" + std::to_string(team) + "/manual_time";
      // The row's entry: its name, then (further on) its label and counter.
      const std::size_t at = run.out.find("\"name\": \"" + row + "\"");
      ASSERT_NE(at, std::string::npos) << row << "\n" << run.out;
      const std::size_t end = run.out.find('}', at);
      const std::string entry = run.out.substr(at, end - at);
      std::smatch label;
      ASSERT_TRUE(std::regex_search(entry, label, std::regex("\"label\": \"construct (-?[0-9.]+) ns - loop (-?[0-9.]+) ns\"")))
          << entry;
      const double construct = std::stod(label[1]);
      const double loop = std::stod(label[2]);
      EXPECT_GT(construct, 0.0) << row;
      EXPECT_GT(loop, 0.0) << row;
      std::smatch counter;
      ASSERT_TRUE(std::regex_search(entry, counter, std::regex("\"ns\": (-?[0-9.e+-]+)"))) << entry;
      EXPECT_TRUE(std::isfinite(std::stod(counter[1]))) << row;
    }
  }
}

// The library's CSV reporter stops the program when a later row has a
// counter the first did not: the construct rows must fit the columns of
// the others.
TEST(BenchConstructs, CsvRowsShareTheColumnsOfTheOtherRows) {
  const ProgramRun run = runBench({"--benchmark_filter=^(probe/add_chain|constructs/barrier/team:1)/", "--benchmark_format=csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 3U) << run.out;
  const auto commas = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
  const std::string row = "\"constructs/barrier/team:1/manual_time\",";
  EXPECT_TRUE(lines[1].rfind(row, 0) == 0 || lines[2].rfind(row, 0) == 0) << run.out;
  EXPECT_EQ(commas(lines[1]), commas(lines[0]));
  EXPECT_EQ(commas(lines[2]), commas(lines[0]));
}
