// suite-bench passes the benchmark library's reporter options through,
// reports a failed write and refuses options that run nothing; its summary
// lines up its columns. Each run selects a few short benchmarks (a probe and
// one or two kernel rows) and a tiny minimum time, so that it takes a few
// milliseconds; no figure is checked, only what is written where. The
// reference program quad-vectorised-loop prints a pi line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>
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
const char* summaryHeading = "One thread, per term";

// The label of the Baseline two-accumulator row names the units that bind
// its own and its ideal bound: each one of the probes of that path's work
// (which of them binds is measured, and moves with the machine's load).
void expectBaselineBindingUnits(const std::string& json) {
  if (!isJson(json)) return;
  const std::regex unit("(sqrtpd xmm|fma xmm|add chain)");
  bool seen = false;
  const nlohmann::json report = nlohmann::json::parse(json);
  for (const auto& run : report.at("benchmarks")) {
    if (run.value("name", "") != "quad/pair/baseline/manual_time") continue;
    seen = true;
    const std::string label = run.value("label", "");
    const std::size_t slash = label.find(" / ");
    ASSERT_NE(slash, std::string::npos) << label;
    EXPECT_TRUE(std::regex_match(label.substr(0, slash), unit)) << label;
    EXPECT_TRUE(std::regex_match(label.substr(slash + 3), unit)) << label;
  }
  EXPECT_TRUE(seen) << json;
}

// What a run in JSON must hold: the context with the CPU named, both
// benchmarks, the units that bind the kernel's own and ideal bounds as its
// label (the probe has none), its cycles and its ratio to the bound.
void expectBenchJson(const std::string& json) {
  EXPECT_TRUE(isJson(json)) << json;
  EXPECT_EQ(json.rfind("{\n  \"context\": {", 0), 0U) << json;
  EXPECT_TRUE(contains(json, "\"cpu\": \"")) << json;
  EXPECT_TRUE(contains(json, "\"benchmarks\": [")) << json;
  EXPECT_TRUE(contains(json, "\"name\": \"probe/add_chain/manual_time\"")) << json;
  EXPECT_TRUE(contains(json, "\"name\": \"quad/pair/baseline/manual_time\"")) << json;
  expectBaselineBindingUnits(json);
  EXPECT_TRUE(contains(json, "\"x_bound\": ")) << json;
  EXPECT_TRUE(contains(json, "\"cyc\": ")) << json;
  EXPECT_TRUE(contains(json, "\"ideal_ns\": ")) << json;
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

// Options under which the library would run nothing and end with status 0:
// one line on standard error, status 2, nothing on standard output.
TEST(Bench, OptionsThatRunNothingAreRefusedInOneLine) {
  const struct {
    std::vector<std::string> settings;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, {"--benchmark_filter=no_such_benchmark"}, "suite-bench: no benchmark matches --benchmark_filter=no_such_benchmark\n"},
      {{}, {"--benchmark_filter=^probe/add_chain/", "--benchmark_repetitions=0"},
       "suite-bench: --benchmark_repetitions=0 runs no benchmark\n"},
      {{"BENCHMARK_REPETITIONS=0"}, {"--benchmark_filter=^probe/add_chain/"},
       "suite-bench: --benchmark_repetitions=0 runs no benchmark\n"},
      {{}, {"--benchmark_filter=^probe/add_chain/", "--benchmark_repetitions=-3"},
       "suite-bench: --benchmark_repetitions=-3 runs no benchmark\n"},
  };
  for (const auto& c : cases) {
    const ProgramRun run = runProgram("suite-bench", c.settings, StdoutMode::Capture, c.args);
    EXPECT_EQ(run.exitStatus, 2) << c.message << run.err;
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "") << c.message;
  }
}

namespace {

// The lines of the summary's one-thread table: its column heading and the
// rows after it, up to the first line that is not a row. The rule under the
// heading is left out.
std::vector<std::string> kernelTable(const std::string& summary) {
  std::vector<std::string> table;
  bool inTable = false;
  for (const std::string& line : linesOf(summary)) {
    if (!inTable) {
      inTable = line.rfind("  kernel ", 0) == 0;
      if (inTable) table.push_back(line);
      continue;
    }
    if (line.rfind("  ---", 0) == 0) continue;
    if (line.rfind("  ", 0) != 0 || line.rfind("  (", 0) == 0 || line.rfind("  !", 0) == 0) break;
    table.push_back(line);
  }
  return table;
}

// Where a column heading ends in the heading line (the numbers are aligned
// to the right under it).
std::size_t columnEnd(const std::string& heading, const std::string& column, std::size_t from = 0) {
  const std::size_t at = heading.find(" " + column, from);
  return at == std::string::npos ? std::string::npos : at + 1 + column.size();
}

}  // namespace

// Rows whose units have names of different lengths (rand against sqrtpd
// xmm) and a row without the loop's ratio: every number still ends under its
// column's heading, and every row has the same length.
TEST(Bench, TheSummaryColumnsLineUpWhateverTheLabels) {
  const ProgramRun run = runProgram(
      "suite-bench", {}, StdoutMode::Capture,
      {"--benchmark_filter=^(probe/clock_chain|quad/pair/baseline|sample_serial/baseline)/", "--benchmark_min_time=0.001"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> table = kernelTable(run.out);
  ASSERT_EQ(table.size(), 3U) << run.out;
  const std::string& heading = table[0];
  const std::size_t nsEnd = columnEnd(heading, "ns");
  const std::size_t boundEnd = columnEnd(heading, "x bound");
  const std::size_t vecEnd = columnEnd(heading, "x vec");
  ASSERT_NE(nsEnd, std::string::npos) << heading;
  ASSERT_NE(boundEnd, std::string::npos) << heading;
  ASSERT_NE(vecEnd, std::string::npos) << heading;
  // quad/pair/baseline has the loop's ratio.
  EXPECT_NE(std::isdigit(static_cast<unsigned char>(table[1][vecEnd - 1])), 0) << table[1];
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::string& row = table[r];
    EXPECT_EQ(row.size(), table[1].size()) << row;
    ASSERT_GT(row.size(), boundEnd) << row;
    for (const std::size_t end : {nsEnd, boundEnd}) {
      EXPECT_NE(std::isdigit(static_cast<unsigned char>(row[end - 1])), 0) << "column ending at " << end << ": " << row;
      EXPECT_TRUE(row[end] == ' ' || row[end] == '!') << "column ending at " << end << ": " << row;
    }
  }
  EXPECT_TRUE(contains(run.out, "Clock: ")) << run.out;
  EXPECT_TRUE(contains(run.out, " GHz from the integer add chain")) << run.out;
}

// The reference program: the grid's sum by the vectorised loop, one pi line
// that agrees with the quadrature to its tenth decimal, for any team.
TEST(QuadVectorisedLoop, PrintsOnePiLine) {
  for (const int team : {1, 2, 3}) {
    const ProgramRun run = runProgram("quad-vectorised-loop", {"OMP_NUM_THREADS=" + std::to_string(team)});
    if (run.exitStatus == 1 && contains(run.err, "no AVX2")) GTEST_SKIP() << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("pi= 3.1415926555", 0), 0U) << run.out;
    EXPECT_EQ(run.out.size(), std::string("pi= 3.14159265558989897\n").size()) << run.out;
  }
}
