// The schedule in use as suite-bench names it, the bench's root-window
// summary, and suite-tune: its usage, its output and its JSON on a search
// of one round (no figure is judged, only what is written).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel_schedule.hpp"
#include "program_runner.hpp"

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(BenchSchedule, TheSummaryAndTheContextNameTheScheduleInUse) {
  const std::string description = scheduleDescription(scheduleInUse());
  const ProgramRun console = runProgram("suite-bench", {}, StdoutMode::Capture,
                                        {"--benchmark_filter=^probe/add_chain/", "--benchmark_min_time=0.01"});
  EXPECT_EQ(console.exitStatus, 0) << console.err;
  EXPECT_TRUE(contains(console.out, "\nschedule: " + description + "\n")) << console.out;
  const ProgramRun json = runProgram("suite-bench", {}, StdoutMode::Capture,
                                     {"--benchmark_filter=^probe/add_chain/", "--benchmark_min_time=0.01",
                                      "--benchmark_format=json"});
  ASSERT_EQ(json.exitStatus, 0) << json.err;
  ASSERT_TRUE(nlohmann::json::accept(json.out)) << json.out;
  EXPECT_EQ(nlohmann::json::parse(json.out).at("context").value("schedule", ""), description);
}

TEST(BenchSchedule, TheRootWindowRowsGiveEachGapAndTheWindow) {
  const ProgramRun run = runProgram("suite-bench", {}, StdoutMode::Capture,
                                    {"--benchmark_filter=^probe/root_window/ymm/", "--benchmark_min_time=0.002"});
  if (run.exitStatus == 2 && contains(run.err, "no benchmark matches")) GTEST_SKIP() << "no Avx2 path on this CPU";
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(contains(run.out, "\nRoot window, ymm: steps of 16 vsqrtpd")) << run.out;
  for (const char* gap : {"\n       0 ", "\n     128 ", "\n     448 "}) EXPECT_TRUE(contains(run.out, gap)) << gap;
  EXPECT_TRUE(contains(run.out, "\n  window: ")) << run.out;
}

TEST(SuiteTune, RefusesWhatItDoesNotKnow) {
  for (const auto& args : {std::vector<std::string>{"--fast"}, std::vector<std::string>{"--rounds", "0"},
                           std::vector<std::string>{"--out"}}) {
    const ProgramRun run = runProgram("suite-tune", {}, StdoutMode::Capture, args);
    EXPECT_EQ(run.exitStatus, 2) << args[0];
    EXPECT_TRUE(contains(run.err, "usage: suite-tune")) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// One round of the quick search: the root comparison on every vector path
// (a few seconds per path), every candidate checked against Baseline, the
// table of in use and best, and the entry to paste, in the output and the
// JSON alike.
TEST(SuiteTune, OneRoundGivesTheEntryToPasteAndItsJson) {
  const std::string dir = temporaryDirectory();
  const std::string file = dir + "/tune.json";
  const ProgramRun run =
      runProgram("suite-tune", {"OMP_NUM_THREADS=2"}, StdoutMode::Capture, {"--quick", "--rounds", "1", "--out", file});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  if (contains(run.out, "no vector path on this CPU")) GTEST_SKIP() << "only the Baseline path on this CPU";
  EXPECT_TRUE(contains(run.out, "schedule in use: " + scheduleDescription(scheduleInUse()) + "\n")) << run.out;
  EXPECT_TRUE(contains(run.out, "root comparison on avx2: passed")) << run.out;
  EXPECT_TRUE(contains(run.out, "The entry to paste into common/schedule_table.hpp")) << run.out;
  EXPECT_FALSE(contains(run.out, "differs from Baseline here")) << run.out;
  EXPECT_FALSE(contains(run.out, "no candidate matched Baseline")) << run.out;
  EXPECT_TRUE(contains(run.err, "round    1 of 1")) << run.err;
  const std::string text = readFile(file);
  ASSERT_TRUE(nlohmann::json::accept(text)) << text;
  const nlohmann::json json = nlohmann::json::parse(text);
  EXPECT_EQ(json.at("schedule_in_use"), scheduleDescription(scheduleInUse()));
  EXPECT_TRUE(contains(run.out, json.at("entry").get<std::string>()));
  int kernels = 0;
  for (const auto& k : json.at("kernels")) {
    ++kernels;
    EXPECT_TRUE(k.at("in_use").at("matches_baseline").get<bool>()) << k.dump();
    for (const auto& c : k.at("candidates")) EXPECT_TRUE(c.at("matches_baseline").get<bool>()) << c.dump();
    EXPECT_GT(k.at("in_use").at("cycles").get<double>(), 0.0);
    // The best is the fastest of all that were timed, the schedule in use
    // included: a pasted entry never loses to the one it replaces.
    double fastest = k.at("in_use").at("cycles").get<double>();
    for (const auto& c : k.at("candidates")) fastest = std::min(fastest, c.at("cycles").get<double>());
    EXPECT_EQ(k.at("best_cycles").get<double>(), fastest) << k.dump();
  }
  const int paths = simdPathAvailable(SimdPath::Avx512) ? 2 : 1;
  EXPECT_EQ(kernels, 4 * paths);
}

// ./suite run's header: the build, then the schedule entry in use.
TEST(RunnerSchedule, TheRunHeaderNamesTheScheduleInUse) {
  const ProgramRun run = runProgram("suite-runner", {}, StdoutMode::Capture, {"run", "draw-ten", "--quiet"});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_GE(lines.size(), 3U) << run.out;
  EXPECT_EQ(lines[0].rfind("gomp: ", 0) == 0 || lines[0].rfind("llvm: ", 0) == 0, true) << lines[0];
  EXPECT_EQ(lines[1], "schedule: " + scheduleDescription(scheduleInUse())) << run.out;
  EXPECT_EQ(lines[2].rfind("program", 0), 0U) << run.out;
}
