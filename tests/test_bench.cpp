// suite-bench passes the benchmark library's reporter options through and
// reports a failed write. Each run selects two short benchmarks (a probe and
// one kernel row) and a tiny minimum time, so that it takes a few
// milliseconds; no figure is checked, only what is written where.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

const std::vector<std::string> quick = {"--benchmark_filter=^(probe/add_chain|quad/pair/baseline)/",
                                        "--benchmark_min_time=0.01"};

std::vector<std::string> quickWith(const std::vector<std::string>& more) {
  std::vector<std::string> args = quick;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// True when `text` is exactly one JSON value (RFC 8259) with white space
// around it, as nlohmann-json's strict parser reads it.
bool isJson(const std::string& text) { return nlohmann::json::accept(text); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The heading of the summary's kernel table.
const char* summaryHeading = "One thread, ns per term";

// What a run in JSON must hold: the context with the CPU named, both
// benchmarks, the kernel's bound as its label (the probe has none) and its
// ratio to the bound.
void expectBenchJson(const std::string& json) {
  EXPECT_TRUE(isJson(json)) << json;
  EXPECT_EQ(json.rfind("{\n  \"context\": {", 0), 0U) << json;
  EXPECT_TRUE(contains(json, "\"cpu\": \"")) << json;
  EXPECT_TRUE(contains(json, "\"benchmarks\": [")) << json;
  EXPECT_TRUE(contains(json, "\"name\": \"probe/add_chain/manual_time\"")) << json;
  EXPECT_TRUE(contains(json, "\"name\": \"quad/pair/baseline/manual_time\"")) << json;
  EXPECT_TRUE(contains(json, "\"label\": \"")) << json;
  EXPECT_TRUE(contains(json, "\"x_bound\": ")) << json;
}

}  // namespace

// The reader itself: it must refuse what a corrupted report looks like.
TEST(BenchJsonReader, AcceptsJsonAndRefusesTextAroundIt) {
  EXPECT_TRUE(isJson("{\"a\": [1, -2.5e3, \"x\\n\", true, null, {}], \"b\": {\"c\": false}}\n"));
  EXPECT_FALSE(isJson("{\"a\": 1}\n\nOne thread, ns per term\n"));
  EXPECT_FALSE(isJson("{\"a\": 1,}"));
  EXPECT_FALSE(isJson("{\"a\": [1, 2}"));
  EXPECT_FALSE(isJson("{\"a\": 01}"));
  EXPECT_FALSE(isJson(""));
}

TEST(Bench, JsonOnStandardOutputIsOneDocumentAndTheSummaryGoesToStandardError) {
  const ProgramRun run = runProgram("suite-bench", {}, StdoutMode::Capture, quickWith({"--benchmark_format=json"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  expectBenchJson(run.out);
  EXPECT_TRUE(contains(run.err, summaryHeading)) << run.err;
  EXPECT_TRUE(contains(run.err, "quad/pair/baseline")) << run.err;
}

TEST(Bench, CsvOnStandardOutputHasOneColumnPerCounterInEveryRow) {
  const ProgramRun run = runProgram("suite-bench", {}, StdoutMode::Capture, quickWith({"--benchmark_format=csv"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  ASSERT_EQ(lines.size(), 3U) << run.out;
  EXPECT_EQ(lines[0].rfind("name,iterations,real_time,", 0), 0U) << lines[0];
  EXPECT_TRUE(contains(lines[0], "\"x_bound\"")) << lines[0];
  EXPECT_EQ(lines[1].rfind("\"probe/add_chain/manual_time\",", 0), 0U) << lines[1];
  EXPECT_EQ(lines[2].rfind("\"quad/pair/baseline/manual_time\",", 0), 0U) << lines[2];
  const auto commas = [](const std::string& line) { return std::count(line.begin(), line.end(), ','); };
  EXPECT_EQ(commas(lines[1]), commas(lines[0]));
  EXPECT_EQ(commas(lines[2]), commas(lines[0]));
  EXPECT_TRUE(contains(run.err, summaryHeading)) << run.err;
}

TEST(Bench, ConsoleOnStandardOutputAndJsonIntoTheOutputFile) {
  const std::string file = temporaryDirectory() + "/bench.json";
  const ProgramRun run =
      runProgram("suite-bench", {}, StdoutMode::Capture, quickWith({"--benchmark_out=" + file, "--benchmark_out_format=json"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  expectBenchJson(readFile(file));
  EXPECT_TRUE(contains(run.out, "quad/pair/baseline/manual_time")) << run.out;
  EXPECT_TRUE(contains(run.out, summaryHeading)) << run.out;
}

TEST(Bench, AFailedWriteEndsWithStatus1AndOneLine) {
  const struct {
    StdoutMode mode;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {StdoutMode::DevFull, {}, "suite-bench: write error: No space left on device\n"},
      {StdoutMode::DevFull, {"--benchmark_format=json"}, "suite-bench: write error: No space left on device\n"},
      {StdoutMode::Closed, {}, "suite-bench: write error: Bad file descriptor\n"},
      {StdoutMode::Capture, {"--benchmark_out=/dev/full"}, "suite-bench: write error on /dev/full: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runProgram("suite-bench", {}, c.mode, quickWith(c.args));
    const std::string what = c.message;
    EXPECT_EQ(run.exitStatus, 1) << what << run.err;
    // The library's context lines may come first; the message is the last line.
    ASSERT_GE(run.err.size(), what.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - what.size()), what) << run.err;
    EXPECT_FALSE(contains(run.err.substr(0, run.err.size() - what.size()), "write error")) << run.err;
  }
}

// The library itself would print its usage and end with status 0.
TEST(Bench, AnUnknownReportFormatIsRefused) {
  for (const char* option : {"--benchmark_format=xml", "--benchmark_out_format=xml"}) {
    const ProgramRun run = runProgram("suite-bench", {}, StdoutMode::Capture, quickWith({option}));
    EXPECT_EQ(run.exitStatus, 1) << option;
    EXPECT_EQ(run.err, "suite-bench: unknown report format 'xml' (console, json or csv)\n") << option;
    EXPECT_EQ(run.out, "") << option;
  }
}
