// suite-bench's rows for the cost of the runner's accounting: two rows per
// program (without and with the threads' places), the ratio of an accounted launch to a plain one, both medians and
// the program's own ratio in the label, in every report format. A tiny
// minimum time keeps each row to an iteration or two; no figure is held to
// a speed, only to what a time and a ratio must be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

ProgramRun runBench(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--benchmark_min_time=0.01"};
  all.insert(all.end(), args.begin(), args.end());
  return runProgram("suite-bench", {}, StdoutMode::Capture, all);
}

}  // namespace

TEST(BenchAccounting, ARowPerProgramWithTheRatioOfAccountedToPlain) {
  const ProgramRun run = runBench({"--benchmark_filter=^accounting/(draw-ten|quad-lanes)/", "--benchmark_format=json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out.find("\"error_occurred\""), std::string::npos) << run.out;
  for (const char* name : {"accounting/draw-ten/affinity:0/manual_time", "accounting/draw-ten/affinity:1/manual_time",
                           "accounting/quad-lanes/affinity:0/manual_time", "accounting/quad-lanes/affinity:1/manual_time"}) {
    const std::string row = name;
    const std::size_t at = run.out.find("\"name\": \"" + row + "\"");
    ASSERT_NE(at, std::string::npos) << row << "\n" << run.out;
    const std::string entry = run.out.substr(at, run.out.find('}', at) - at);
    std::smatch label;
    ASSERT_TRUE(std::regex_search(
        entry, label,
        std::regex("\"label\": \"accounted ([0-9.]+) ms - plain ([0-9.]+) ms; program alone ([0-9.]+); runner side [-+][0-9.]+ us\"")))
        << entry;
    for (int i = 1; i <= 3; ++i) EXPECT_GT(std::stod(label[i]), 0.0) << row;
    std::smatch ratio;
    ASSERT_TRUE(std::regex_search(entry, ratio, std::regex("\"ratio\": ([0-9.e+-]+)"))) << entry;
    EXPECT_TRUE(std::isfinite(std::stod(ratio[1])) && std::stod(ratio[1]) > 0.0) << row;
  }
}

// The CSV reporter needs every row's counters among the columns of the
// others: the accounting rows report only "ratio", which the others have.
TEST(BenchAccounting, CsvRowsShareTheColumnsOfTheOtherRows) {
  const ProgramRun run =
      runBench({"--benchmark_filter=^(probe/add_chain|accounting/draw-ten/affinity:1)/", "--benchmark_format=csv"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 3U) << run.out;
  const auto commas = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
  const std::string row = "\"accounting/draw-ten/affinity:1/manual_time\",";
  EXPECT_TRUE(lines[1].rfind(row, 0) == 0 || lines[2].rfind(row, 0) == 0) << run.out;
  EXPECT_EQ(commas(lines[1]), commas(lines[0]));
  EXPECT_EQ(commas(lines[2]), commas(lines[0]));
}
