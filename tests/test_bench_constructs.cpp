// suite-bench's rows for the cost of the OpenMP constructs: one row per
// construct and team size, each with its net time per construct and the two
// medians it comes from, in every report format. A tiny minimum time keeps
// each row to an iteration or a few; no figure is held to a speed, only to
// what a time must be (a number, the loop's time below the construct's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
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

// ---- the construct rows in the summary, in a file, and side by side ----------------------------

namespace {

// The summary's construct lines: "  <construct> <team> <construct> <loop> <net>".
struct SummaryRow {
  std::string construct;
  int team = 0;
  double constructNs = 0.0;
  double loopNs = 0.0;
  double net = 0.0;
};

std::vector<SummaryRow> summaryRows(const std::string& text) {
  std::vector<SummaryRow> rows;
  const std::size_t start = text.find("\nConstructs, ns per construct");
  if (start == std::string::npos) return rows;
  const std::regex row(R"(^  ([a-z_]+) +([0-9]+) +(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+)$)");
  for (const std::string& line : linesOf(text.substr(start))) {
    std::smatch m;
    if (std::regex_match(line, m, row)) rows.push_back({m[1], std::stoi(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])});
  }
  return rows;
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace

// The summary holds a line per construct row that ran, with the figures
// the row reported: the net time is the row's counter, the other two its
// label's medians.
TEST(BenchConstructs, TheSummaryGivesEveryRowThatRan) {
  const ProgramRun run =
      runBench({"--benchmark_filter=^constructs/(barrier|shared_step)/team:1/", "--benchmark_format=json"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  // With JSON on standard output the summary is on standard error.
  const std::vector<SummaryRow> rows = summaryRows(run.err);
  ASSERT_EQ(rows.size(), 2U) << run.err;
  EXPECT_EQ(rows[0].construct, "barrier");
  EXPECT_EQ(rows[1].construct, "shared_step");
  for (const SummaryRow& row : rows) {
    EXPECT_EQ(row.team, 1);
    const std::string name = "constructs/" + row.construct + "/team:1/manual_time";
    const std::size_t at = run.out.find("\"name\": \"" + name + "\"");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::string entry = run.out.substr(at, run.out.find('}', at) - at);
    std::smatch counter;
    ASSERT_TRUE(std::regex_search(entry, counter, std::regex("\"ns\": (-?[0-9.e+-]+)"))) << entry;
    EXPECT_NEAR(row.net, std::stod(counter[1]), 0.05 + 1e-9) << name;
    std::smatch label;
    ASSERT_TRUE(std::regex_search(entry, label, std::regex("construct (-?[0-9.]+) ns - loop (-?[0-9.]+) ns"))) << entry;
    EXPECT_EQ(row.constructNs, std::stod(label[1])) << name;
    EXPECT_EQ(row.loopNs, std::stod(label[2])) << name;
  }
  // No construct row ran: no construct lines.
  const ProgramRun none = runBench({"--benchmark_filter=^probe/add_chain"});
  ASSERT_EQ(none.exitStatus, 0) << none.err;
  EXPECT_EQ(none.out.find("Constructs, ns per construct"), std::string::npos) << none.out;
}

// Each build writes its rows to a file; one program reads several such
// files and puts them side by side.
TEST(BenchConstructs, RowsOfTwoBuildsSideBySide) {
  const std::string dir = temporaryDirectory();
  const ProgramRun run = runBench({"--benchmark_filter=^constructs/barrier/team:1/", "--construct_rows_out=" + dir + "/ran"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<SummaryRow> shown = summaryRows(run.out);
  ASSERT_EQ(shown.size(), 1U) << run.out;
  const std::vector<std::string> written = linesOf(readFile(dir + "/ran"));
  ASSERT_EQ(written.size(), 3U) << readFile(dir + "/ran");
  EXPECT_EQ(written[0], "suite-bench construct rows");
  EXPECT_EQ(written[1].rfind("cpu\t", 0), 0U) << written[1];
  std::smatch m;
  ASSERT_TRUE(std::regex_match(written[2], m, std::regex(R"(barrier\t1\t(-?[0-9.]+)\t(-?[0-9.]+)\t(-?[0-9.]+))")))
      << written[2];
  EXPECT_NEAR(std::stod(m[1]), shown[0].net, 0.05 + 1e-9);

  // Two builds' rows, made up: a row of both, a row of one, a net time
  // that is not above zero.
  writeText(dir + "/gomp", "suite-bench construct rows\ncpu\tTest CPU\nbarrier\t1\t200.000\t210.000\t10.000\n"
                           "parallel_region\t2\t600.000\t601.000\t1.000\natomic_add_double\t1\t-0.500\t6.000\t6.500\n");
  writeText(dir + "/llvm", "suite-bench construct rows\ncpu\tTest CPU\nbarrier\t1\t50.000\t60.000\t10.000\n"
                           "atomic_add_double\t1\t3.000\t9.000\t6.000\nshared_step\t8\t62.500\t63.000\t0.500\n");
  const ProgramRun both =
      runProgram("suite-bench", {}, StdoutMode::Capture,
                 {"--compare_construct_rows", "gomp=" + dir + "/gomp", "llvm=" + dir + "/llvm", "--benchmark_filter=x"});
  EXPECT_EQ(both.exitStatus, 0) << both.err;
  EXPECT_EQ(both.err, "");
  EXPECT_EQ(both.out,
            "\nConstructs under gomp and llvm, net ns per construct (per thread inside a region): the\n"
            "construct's time minus the same loop's without it, on Test CPU:\n"
            "  construct             team         gomp         llvm  llvm/gomp [95%]\n"
            "  parallel_region          2        600.0            -  -\n"
            "  barrier                  1        200.0         50.0  0.250 (single run)\n"
            "  atomic_add_double        1         -0.5          3.0  -\n"
            "  shared_step              8            -         62.5  -\n"
            "llvm/gomp [95%]: the ratio of the median net times over each build's repetitions, with a 95% bootstrap\n"
            "interval (seed 1); a row run once gives none: --benchmark_repetitions=5 repeats every row\n");
  // Beside a JSON report the table goes to standard error.
  const ProgramRun json = runProgram("suite-bench", {}, StdoutMode::Capture,
                                     {"--benchmark_format=json", "--compare_construct_rows", "gomp=" + dir + "/gomp",
                                      "llvm=" + dir + "/llvm"});
  EXPECT_EQ(json.exitStatus, 0) << json.err;
  EXPECT_EQ(json.out, "");
  EXPECT_EQ(json.err, both.out);
  std::filesystem::remove_all(dir);
}

// With repetitions each build's file keeps every repetition's net time, and
// the ratio of two builds comes with a bootstrap interval of them.
TEST(BenchConstructs, RepetitionsGiveTheRatioAnInterval) {
  const std::string dir = temporaryDirectory();
  const ProgramRun run = runBench({"--benchmark_filter=^constructs/barrier/team:1/", "--benchmark_repetitions=3",
                                   "--construct_rows_out=" + dir + "/ran"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::vector<std::string> written = linesOf(readFile(dir + "/ran"));
  ASSERT_EQ(written.size(), 3U) << readFile(dir + "/ran");
  std::smatch m;
  const std::string number = R"(\t(-?[0-9.]+))";
  ASSERT_TRUE(std::regex_match(written[2], m, std::regex("barrier\\t1" + number + number + number + number + number + number)))
      << written[2];
  // The row's net time is the median of its three repetitions.
  std::vector<double> nets = {std::stod(m[4]), std::stod(m[5]), std::stod(m[6])};
  std::sort(nets.begin(), nets.end());
  EXPECT_NEAR(std::stod(m[1]), nets[1], 0.0015);

  // Five repetitions each, made up: llvm's barrier a quarter of gomp's.
  writeText(dir + "/gomp", "suite-bench construct rows\nbarrier\t1\t200.000\t210.000\t10.000"
                           "\t190.000\t200.000\t210.000\t205.000\t195.000\n");
  writeText(dir + "/llvm", "suite-bench construct rows\nbarrier\t1\t50.000\t60.000\t10.000"
                           "\t48.000\t50.000\t52.000\t51.000\t49.000\n");
  const ProgramRun both =
      runProgram("suite-bench", {}, StdoutMode::Capture, {"--compare_construct_rows", "gomp=" + dir + "/gomp", "llvm=" + dir + "/llvm"});
  EXPECT_EQ(both.exitStatus, 0) << both.err;
  ASSERT_TRUE(std::regex_search(both.out, m, std::regex(R"(  barrier +1 +200\.0 +50\.0  0\.250 \[([0-9.]+), ([0-9.]+)\]\n)")))
      << both.out;
  // Within what the repetitions allow: the fewest llvm over the most gomp,
  // and the other way round.
  EXPECT_LE(std::stod(m[1]), 0.25);
  EXPECT_GE(std::stod(m[2]), 0.25);
  EXPECT_GE(std::stod(m[1]), 48.0 / 210.0 - 0.0005);
  EXPECT_LE(std::stod(m[2]), 52.0 / 190.0 + 0.0005);
  EXPECT_EQ(both.out.find("a row run once"), std::string::npos) << both.out;
  std::filesystem::remove_all(dir);
}

TEST(BenchConstructs, BadRowsOrArgumentsGiveOneLineAndStatus2) {
  const std::string dir = temporaryDirectory();
  writeText(dir + "/good", "suite-bench construct rows\nbarrier\t1\t200.000\t210.000\t10.000\n");
  writeText(dir + "/trailing", "suite-bench construct rows\nbarrier\t1\t200.000\t210.000\t10.000\t190.0\tx\n");
  writeText(dir + "/json", "{\"benchmarks\": []}\n");
  writeText(dir + "/bad", "suite-bench construct rows\nbarrier\tone\t200\t210\t10\n");
  writeText(dir + "/unknown", "suite-bench construct rows\nfork\t1\t200\t210\t10\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"good=" + dir + "/good"}, "suite-bench: --compare_construct_rows needs the rows of two builds or more, as NAME=FILE"},
      {{"good=" + dir + "/good", dir + "/good"},
       "suite-bench: --compare_construct_rows takes NAME=FILE arguments, not '" + dir + "/good'"},
      {{"good=" + dir + "/good", "=" + dir + "/good"}, "suite-bench: --compare_construct_rows takes NAME=FILE arguments"},
      {{"good=" + dir + "/good", "none=" + dir + "/none"},
       "suite-bench: cannot read " + dir + "/none: No such file or directory"},
      {{"good=" + dir + "/good", "json=" + dir + "/json"}, "suite-bench: " + dir + "/json holds no construct rows of suite-bench"},
      {{"good=" + dir + "/good", "bad=" + dir + "/bad"},
       "suite-bench: " + dir + "/bad holds a line that is not a construct row: 'barrier\tone\t200\t210\t10'"},
      {{"good=" + dir + "/good", "unknown=" + dir + "/unknown"}, "holds a line that is not a construct row: 'fork"},
      {{"good=" + dir + "/good", "trailing=" + dir + "/trailing"}, "holds a line that is not a construct row: 'barrier"},
  };
  for (const auto& [args, line] : cases) {
    std::vector<std::string> all = {"--compare_construct_rows"};
    all.insert(all.end(), args.begin(), args.end());
    const ProgramRun run = runProgram("suite-bench", {}, StdoutMode::Capture, all);
    EXPECT_EQ(run.exitStatus, 2) << args.back() << "\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(linesOf(run.err).size(), 1U) << run.err;
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
  }
  // A rows file that cannot be written ends the run with status 1.
  const ProgramRun unwritable =
      runBench({"--benchmark_filter=^constructs/barrier/team:1/", "--construct_rows_out=" + dir + "/no/such/folder"});
  EXPECT_EQ(unwritable.exitStatus, 1);
  EXPECT_EQ(linesOf(unwritable.err).back(),
            "suite-bench: write error on " + dir + "/no/such/folder: No such file or directory");
  std::filesystem::remove_all(dir);
}
