#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue.hpp"
#include "check.hpp"
#include "expectations.hpp"
#include "files.hpp"
#include "formats.hpp"
#include "launch.hpp"
#include "machine.hpp"
#include "options.hpp"
#include "pinned_reports.hpp"
#include "program_runner.hpp"
#include "progress.hpp"
#include "reachable_sums.hpp"
#include "statistics.hpp"
#include "tested_runtime.hpp"
#include "verdict.hpp"

namespace {

const ProgramInfo& program(const char* name) {
  const ProgramInfo* p = findProgram(name);
  if (p == nullptr) throw std::invalid_argument(name);
  return *p;
}

Expectation expectationOf(const char* name, int team) {
  const ExpectationRequest request{&program(name), team};
  return expectationsFor({&request, 1}, 4).front();
}

struct JudgeCase {
  const char* what;
  std::string output;
  bool pass;
  const char* detail;  // part of the verdict's detail
};

void judgeAll(const Expectation& e, const std::vector<JudgeCase>& cases) {
  for (const JudgeCase& c : cases) {
    const Verdict v = judgeOutput(e, c.output);
    EXPECT_EQ(v.passed(), c.pass) << c.what << ": " << v.detail;
    EXPECT_NE(v.detail.find(c.detail), std::string::npos) << c.what << ": " << v.detail;
  }
}

// A minimal RFC 4180 reader, to check what the writer produced.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  bool fieldStarted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"' && !fieldStarted) {
      quoted = fieldStarted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
      fieldStarted = false;
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      fieldStarted = false;
      rows.emplace_back();
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The column of a CSV table by its header name.
std::string column(const std::vector<std::vector<std::string>>& table, std::size_t row, const std::string& name) {
  const auto& header = table.at(0);
  const auto at = std::find(header.begin(), header.end(), name);
  if (at == header.end()) return "<no column " + name + ">";
  return table.at(row).at(static_cast<std::size_t>(at - header.begin()));
}

// Options and results of a made-up sweep over two runtimes.
struct MadeUpSweep {
  Options options;
  Results results;
  MadeUpSweep() {
    options.command = Command::Sweep;
    options.repeats = 3;
    options.threadLimitSetting = "4294967296";
    options.bind = "close";
    options.places = "{0,1},{2,3}";
    options.commandLine = "suite-runner sweep --out 'my results'";
    options.builds = {ProgramBuild{Runtime::Gomp, "/b/release/bin", {"GNU 12.2.0", "Release", Runtime::Gomp}},
                      ProgramBuild{Runtime::Llvm, "/b/clang/bin", {"Clang 14.0.6", "Release", Runtime::Llvm}}};
    results.options = &options;
    results.machine = Machine{"Model, \"X\"", 15};
    results.startedAt = "2026-12-31T08:45:00Z";
  }
  void add(const char* name, Runtime runtime, int team, int run, double seconds, Outcome outcome, std::string detail = "") {
    RunRecord r;
    r.program = &program(name);
    r.build = &options.builds[runtime == Runtime::Gomp ? 0 : 1];
    r.threadsSetting = std::to_string(team);
    r.team = team;
    r.run = run;
    r.launch.seconds = seconds;
    r.launch.exitStatus = 0;
    r.verdict = Verdict{outcome, std::move(detail)};
    results.runs.push_back(r);
    results.planned = results.runs.size();
  }
};

}  // namespace

// ---- the catalogue ----------------------------------------------------------------

// The catalogue names exactly the programs CMake builds, and marks relaxed
// exactly those linked with the relaxed floating-point start-up.
TEST(Catalogue, MatchesTheProgramsCMakeBuilds) {
  std::map<std::string, std::string> built;
  std::istringstream lines(readFile(SUITE_BUILT_PROGRAMS));
  for (std::string name, fp; lines >> name >> fp;) built[name] = fp;
  ASSERT_FALSE(built.empty()) << SUITE_BUILT_PROGRAMS;
  std::map<std::string, std::string> listed;
  for (const ProgramInfo& p : suitePrograms()) listed[p.name] = floatingPointName(p.floatingPoint);
  EXPECT_EQ(listed, built);
}

TEST(Catalogue, NamesAndFamiliesSelectTheirRows) {
  std::set<std::string> names;
  for (const ProgramInfo& p : suitePrograms()) {
    EXPECT_EQ(findProgram(p.name), &p);
    EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
    Family f{};
    ASSERT_TRUE(familyFromName(familyName(p.family), f));
    EXPECT_EQ(f, p.family);
  }
  Family f{};
  EXPECT_FALSE(familyFromName("tallies", f));
  EXPECT_EQ(findProgram("tally"), nullptr);
  EXPECT_EQ(findProgram(""), nullptr);
}

TEST(Catalogue, TeamSizeFollowsTheRuntimeRule) {
  const struct {
    const char* program;
    long threads, limit;
    int team;
  } cases[] = {
      {"tally-private-seed", 15, 0, 8}, {"tally-private-seed", 2, 0, 8},  {"tally-private-seed", 15, 3, 3},
      {"tally-atomic", 15, 0, 15},      {"tally-atomic", 16, 4, 4},       {"quad-blocks", 1, 0, 1},
      {"sample-serial", 15, 0, 1},      {"sample-serial", 15, 1, 1},      {"draw-ten", 12, 12, 12},
      {"draw-ten", 5, INT_MAX, 5},      {"draw-ten", LONG_MAX, 0, INT_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(teamSizeOf(program(c.program), c.threads, c.limit), c.team) << c.program << " " << c.threads << " " << c.limit;
  for (const ProgramInfo& p : suitePrograms())
    EXPECT_EQ(followsTeamSetting(p), teamSizeOf(p, 5, 0) == 5 && teamSizeOf(p, 6, 0) == 6) << p.name;
}

// ---- expectations ---------------------------------------------------------------

// The computed tallies reproduce the published reports, for every program
// and for the teams where the published figures apply.
TEST(Expectations, TalliesMatchThePublishedReports) {
  const std::vector<std::pair<ExpectationRequest, std::string>> cases = {
      {{&program("tally-private-seed"), 8}, pinned::privateSeedFaces},
      {{&program("tally-stack-table"), 8}, pinned::privateSeedFaces},
      {{&program("tally-private-chunked"), 8}, pinned::privateChunkedFaces},
      {{&program("tally-local-seed"), 8}, pinned::privateChunkedFaces},
      {{&program("tally-shared-seed"), 8}, pinned::sharedSeedFaces},
      {{&program("tally-shared-seed"), 3}, pinned::sharedSeedFaces},
      {{&program("tally-atomic"), 1}, pinned::sharedSeedFaces + pinned::atomicSumLine},
      {{&program("tally-atomic"), 15}, pinned::sharedSeedFaces + pinned::atomicSumLine}};
  std::vector<ExpectationRequest> requests;
  for (const auto& c : cases) requests.push_back(c.first);
  const std::vector<Expectation> e = expectationsFor(requests, 4);
  ASSERT_EQ(e.size(), requests.size());
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].check, Check::Exact) << requests[i].program->name;
    EXPECT_EQ(e[i].text, cases[i].second) << requests[i].program->name << " team " << requests[i].team;
  }
  // Smaller teams than asked change the per-row tallies.
  EXPECT_NE(expectationOf("tally-private-seed", 7).text, pinned::privateSeedFaces);
  EXPECT_NE(expectationOf("tally-private-chunked", 3).text, pinned::privateChunkedFaces);
}

// One thread: the published pi lines of the three arrangements; two threads
// of the chunked program: the published line of its two chunk sums.
TEST(Expectations, QuadratureMatchesThePublishedLines) {
  const std::vector<ExpectationRequest> requests = {{&program("quad-blocks"), 1},      {&program("quad-chunked"), 1},
                                                    {&program("quad-blocks-fast"), 1}, {&program("quad-lanes"), 1},
                                                    {&program("quad-chunked"), 2},     {&program("quad-blocks"), 2}};
  const std::vector<Expectation> e = expectationsFor(requests, 8);
  const std::string want[] = {pinned::strictOneThread, pinned::strictOneThread,   pinned::pairsOneThread,
                              pinned::lanesOneThread,  pinned::chunkedTwoThreads, pinned::strictOneThread};
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].check, Check::Exact) << requests[i].program->name;
    EXPECT_EQ(e[i].text, want[i]) << requests[i].program->name << " team " << requests[i].team;
  }
}

// sample-lcg with 8 threads: every thread sums the first 125,000,000 values
// of the generator, so all partial sums are one value. Computed here with
// the test's own transcription of the term, not the runner's kernel.
TEST(Expectations, SampleLcgWithEightThreadsMatchesAnIndependentSum) {
  std::uint32_t state = 666999666u;
  double partial = 0.0;
  for (int i = 0; i < 125'000'000; ++i) {
    state = state * 1103515245u + 12345u;
    const double x = static_cast<double>(state) * 2.3283064370807974e-10;
    const double y = x * x;
    const double d = 1.0 - y;
    partial = partial + std::sqrt(d);
  }
  double sum = 0.0;
  for (int t = 0; t < 8; ++t) sum = sum + partial;
  const Expectation e = expectationOf("sample-lcg", 8);
  EXPECT_EQ(e.check, Check::Exact);
  EXPECT_EQ(e.text, piReportLine(sum * 4e-9));
}

TEST(Expectations, DrawTenIsExactForOneThreadAndAPermutationOtherwise) {
  const std::vector<int> first = firstTenRandValues();
  std::string lines;
  for (int v : first) lines += std::to_string(v) + "\n";
  const Expectation one = expectationOf("draw-ten", 1);
  EXPECT_EQ(one.check, Check::Exact);
  EXPECT_EQ(one.text, lines);
  const Expectation three = expectationOf("draw-ten", 3);
  EXPECT_EQ(three.check, Check::DrawTen);
  EXPECT_EQ(three.values, first);
}

// The private generator state gives the sequence of an unseeded rand().
TEST(Expectations, FirstRandValuesAreThoseOfTheSystemGenerator) {
  const std::vector<int> mine = firstRandValues(1000);
  std::srand(1);  // the state of a rand() never seeded
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(mine[i], std::rand()) << "value " << i + 1;
  std::vector<int> sorted(mine.begin(), mine.begin() + 10);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "the first ten values must differ";
}

// ---- order of the atomic adds -----------------------------------------------------

TEST(ReachableSums, FollowEveryOrderOfTheAdditions) {
  const double tiny = std::ldexp(1.0, -53);
  // 1 + tiny rounds back to 1 (a tie, to even), tiny + tiny does not.
  const std::vector<double> three = {1.0, tiny, tiny};
  EXPECT_EQ(reachableSums(three), (std::vector<double>{1.0, 1.0 + 2 * tiny}));
  // Two partial sums: addition is commutative, so one value.
  const std::vector<double> two = {0.1, 0.7};
  EXPECT_EQ(reachableSums(two), (std::vector<double>{0.1 + 0.7}));
  // Equal partial sums: every order is the same.
  const std::vector<double> equal(200, 0.3);
  ASSERT_EQ(reachableSums(equal).size(), 1u);
  double s = 0.0;
  for (double v : equal) s += v;
  EXPECT_EQ(reachableSums(equal).front(), s);
}

// Every order of five partial sums, added one by one: each result is among
// the reachable sums, and each reachable sum is the result of some order.
TEST(ReachableSums, AreExactlyTheResultsOfAllOrders) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> value(1e8, 3e8);
  std::vector<double> partials(5);
  for (double& p : partials) p = value(random) + 1.0 / 3.0;
  std::sort(partials.begin(), partials.end());
  std::set<double> orders;
  do {
    double sum = 0.0;
    for (double p : partials) sum += p;
    orders.insert(sum);
  } while (std::next_permutation(partials.begin(), partials.end()));
  const std::vector<double> reached = reachableSums(partials);
  EXPECT_EQ(std::set<double>(reached.begin(), reached.end()), orders);
}

TEST(ReachableSums, TooManyOrdersFallBackToBoundsThatHoldForAnyOrder) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(4e7, 6e7);
  std::vector<double> partials(20);
  for (double& p : partials) p = value(random);
  EXPECT_TRUE(reachableSums(partials).empty());
  double low = 0.0;
  double high = 0.0;
  sumBounds(partials, low, high);
  EXPECT_LT(high - low, 1e-5);  // a few ulps of a sum near 1e9
  for (int trial = 0; trial < 2000; ++trial) {
    std::shuffle(partials.begin(), partials.end(), random);
    double sum = 0.0;
    for (double p : partials) sum += p;
    ASSERT_GE(sum, low);
    ASSERT_LE(sum, high);
  }
}

// ---- verdicts on crafted outputs ----------------------------------------------------

TEST(Verdicts, ExactOutput) {
  const Expectation e = expectationOf("tally-private-seed", 8);
  const std::string& right = pinned::privateSeedFaces;
  judgeAll(e, {
                  {"right", right, true, "exact"},
                  {"wrong digit", "0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000761\n5 10007288\n", false,
                   "line 5: expected '4 10000760', got '4 10000761'"},
                  {"missing line", "0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000760\n", false,
                   "missing line 6: expected '5 10007288'"},
                  {"extra line", right + "Sum=60000000\n", false, "extra line 7: 'Sum=60000000'"},
                  {"wrong format", "1 10002264\n2 9998416\n3 9996976\n4 9994296\n5 10000760\n6 10007288\n", false,
                   "line 1: expected '0 10002264', got '1 10002264'"},
                  {"no final newline", right.substr(0, right.size() - 1), false, "newline"},
                  {"nothing", "", false, "missing line 1"},
                  {"control character", "0 10002264\r\n", false, "got '0 10002264\\x0d'"},
              });
  EXPECT_EQ(judgeOutput(e, right).outcome, Outcome::PassExact);
}

TEST(Verdicts, PiLineAmongTheValuesTheTeamCanPrint) {
  Expectation e;
  e.check = Check::PiChoices;
  e.team = 3;
  e.lines = {"pi= 3.14159265558975465\n", "pi= 3.14159265558975510\n"};
  judgeAll(e, {
                  {"right", "pi= 3.14159265558975465\n", true, "one of the 2 values"},
                  {"the other order", "pi= 3.14159265558975510\n", true, "one of the 2 values"},
                  {"wrong digit", "pi= 3.14159265558975466\n", false, "is none of the values a team of 3 can print"},
                  {"missing line", "", false, "missing line 1"},
                  {"extra line", "pi= 3.14159265558975465\npi= 3.14159265558975465\n", false, "extra line 2"},
                  {"no blank", "pi=3.14159265558975465\n", false, "not a pi report"},
                  {"too few decimals", "pi= 3.1415926555897546\n", false, "not a pi report"},
                  {"other label", "PI= 3.14159265558975465\n", false, "not a pi report"},
                  {"no final newline", "pi= 3.14159265558975465", false, "newline"},
              });
  EXPECT_EQ(judgeOutput(e, e.lines[1]).outcome, Outcome::PassInvariants);
}

TEST(Verdicts, PiLineWithinTheRoundingBounds) {
  Expectation e;
  e.check = Check::PiRange;
  e.team = 20;
  e.low = 3.14159265558968137;
  e.high = 3.14159265558969647;
  judgeAll(e, {
                  {"inside", "pi= 3.14159265558968500\n", true, "within the rounding bounds"},
                  {"low end", "pi= 3.14159265558968137\n", true, "within"},
                  {"below", "pi= 3.14159265558968000\n", false, "outside the rounding bounds"},
                  {"wrong digit far off", "pi= 3.14159265559968500\n", false, "outside"},
                  {"wrong format", "pi= 3.14159265558968500 \n", false, "not a pi report"},
              });
}

TEST(Verdicts, DrawTenAsAPermutationInDrawOrderPerThread) {
  Expectation e = expectationOf("draw-ten", 3);
  const std::vector<int>& v = e.values;
  // Team of 3: blocks are slots 0-3, 4-6, 7-9.
  auto lines = [](const std::vector<int>& values) {
    std::string text;
    for (int x : values) text += std::to_string(x) + "\n";
    return text;
  };
  const std::vector<int> interleaved = {v[0], v[3], v[6], v[9], v[1], v[4], v[7], v[2], v[5], v[8]};
  const std::vector<int> blockReversed = {v[1], v[0], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
  std::vector<int> repeated = v;
  repeated[9] = v[0];
  judgeAll(e, {
                  {"in order", lines(v), true, "first ten values"},
                  {"threads interleaved", lines(interleaved), true, "first ten values"},
                  {"out of order inside a block", lines(blockReversed), false, "thread 0 drew slot 2 before slot 1"},
                  {"a value twice", lines(repeated), false, "line 10"},
                  {"missing line", lines({v.begin(), v.end() - 1}), false, "missing line 10"},
                  {"extra line", lines(v) + "5\n", false, "extra line 11"},
                  {"not a number", "x\n" + lines({v.begin() + 1, v.end()}), false, "not a non-negative decimal integer"},
                  {"negative", "-" + lines(v), false, "not a non-negative decimal integer"},
                  {"leading zero", "0" + lines(v), false, "not a non-negative decimal integer"},
              });
  // With ten threads or more any permutation is possible.
  e.team = 10;
  EXPECT_TRUE(judgeOutput(e, lines(blockReversed)).passed());
}

TEST(Verdicts, PiLineIsTheProgramsReportLine) {
  // The lines as written out by hand: 17 decimals in a field of 20, wider
  // when the value needs it.
  const std::pair<double, const char*> cases[] = {{3.134949640677353, "pi= 3.13494964067735316\n"},
                                                  {0.0, "pi= 0.00000000000000000\n"},
                                                  {9.999999999999999, "pi= 9.99999999999999822\n"},
                                                  {10.0, "pi=10.00000000000000000\n"},
                                                  {123.0, "pi=123.00000000000000000\n"}};
  for (const auto& [value, line] : cases) {
    EXPECT_EQ(piLine(value), line) << value;
    EXPECT_EQ(piReportLine(value), line) << value;
  }
  EXPECT_EQ(piLine(3.14159265559012146), pinned::strictOneThread);
}

// How a run ended decides the verdict before its output does; the reason
// is the first line of standard error that says something.
TEST(Verdicts, HowARunEnded) {
  const auto ended = [](int status, int sig, std::string err) {
    Launch l;
    l.started = true;
    l.exitStatus = status;
    l.signal = sig;
    l.err = std::move(err);
    return l;
  };
  Launch timedOut = ended(-1, 9, "");
  timedOut.timedOut = true;
  timedOut.seconds = 1.5;
  Launch capped = ended(-1, 9, "");
  capped.outputCapped = true;
  Launch notStarted;
  notStarted.failure = "No such file or directory";
  const struct {
    Launch launch;
    Outcome outcome;
    const char* detail;
  } cases[] = {
      {ended(1, 0, "\nlibgomp: Thread creation failed: Resource temporarily unavailable\n"), Outcome::Fail,
       "exit status 1: libgomp: Thread creation failed: Resource temporarily unavailable"},
      {ended(0, 0, "\n  \nlibgomp: Invalid value for environment variable OMP_NUM_THREADS\n"), Outcome::Fail,
       "wrote to standard error: libgomp: Invalid value for environment variable OMP_NUM_THREADS"},
      {ended(3, 0, ""), Outcome::Fail, "exit status 3"},
      {ended(-1, 11, ""), Outcome::Fail, "ended by signal 11 (Segmentation fault)"},
      {timedOut, Outcome::Timeout, "killed at the time limit after 1.50 s"},
      {capped, Outcome::Fail, "printed more than 1048576 bytes on one stream, so it was stopped"},
      {notStarted, Outcome::Fail, "could not be started: No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(endedNormally(c.launch)) << c.detail;
    const Verdict v = judgeEnding(c.launch);
    EXPECT_EQ(v, (Verdict{c.outcome, c.detail}));
  }
  EXPECT_TRUE(endedNormally(ended(0, 0, "")));
  EXPECT_EQ(firstNonEmptyLine("\n\t\nfirst\nsecond\n"), "first");
  EXPECT_EQ(firstNonEmptyLine("\n\n"), "");
}

// LLVM's runtime warns on standard error when the thread limit cuts the team
// a region asks for. A run that prints exactly that warning, for the team it
// is judged for, is judged by its output and its verdict names the warning;
// anything else on standard error still fails it.
TEST(Verdicts, LlvmsWarningAboutTheTeamItGrantedIsNotAFailure) {
  MadeUpSweep s;
  const std::string drawTen = drawTenLines();
  const std::string cut = libompSmallerTeamWarning(8, 3);
  const std::string firstLine = cut.substr(0, cut.find('\n') + 1);
  const struct {
    const char* what;
    Runtime runtime;
    int asked;
    std::string output;
    std::string err;
    int status;
    Outcome outcome;
    std::string detail;
  } cases[] = {
      {"the warning for the team granted", Runtime::Llvm, 8, drawTen, cut, 0, Outcome::PassInvariants,
       "the first ten values of rand(), each thread's in order; runtime warning: Cannot form a team with 8 threads, using 3 instead"},
      {"a wrong output beside it", Runtime::Llvm, 8, "1\n", cut, 0, Outcome::Fail,
       "line 1: '1' is not one of the first ten values of rand() still unused"},
      {"a failure status beside it", Runtime::Llvm, 8, drawTen, cut, 1, Outcome::Fail,
       "exit status 1: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"another team granted", Runtime::Llvm, 8, drawTen, libompSmallerTeamWarning(8, 2), 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 2 instead."},
      {"another team asked for", Runtime::Llvm, 15, drawTen, cut, 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"a team that was not cut", Runtime::Llvm, 3, drawTen, cut, 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"the first line alone", Runtime::Llvm, 8, drawTen, firstLine, 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"the hint alone", Runtime::Llvm, 8, drawTen, cut.substr(firstLine.size()), 0, Outcome::Fail,
       "wrote to standard error: OMP: Hint Consider unsetting KMP_DEVICE_THREAD_LIMIT (KMP_ALL_THREADS), "
       "KMP_TEAMS_THREAD_LIMIT, and OMP_THREAD_LIMIT (if any are set)."},
      {"twice", Runtime::Llvm, 8, drawTen, cut + cut, 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"another message after it", Runtime::Llvm, 8, drawTen, cut + "OMP: Warning #42: ignored.\n", 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"another message before it", Runtime::Llvm, 8, drawTen, "OMP: Info #1: x\n" + cut, 0, Outcome::Fail,
       "wrote to standard error: OMP: Info #1: x"},
      {"without its last newline", Runtime::Llvm, 8, drawTen, cut.substr(0, cut.size() - 1), 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"printed by a libgomp build", Runtime::Gomp, 8, drawTen, cut, 0, Outcome::Fail,
       "wrote to standard error: OMP: Warning #96: Cannot form a team with 8 threads, using 3 instead."},
      {"nothing on standard error", Runtime::Llvm, 8, drawTen, "", 0, Outcome::PassInvariants,
       "the first ten values of rand(), each thread's in order"},
  };
  for (const auto& c : cases) {
    s.add("draw-ten", c.runtime, 3, 1, 0.1, Outcome::Fail);
    RunRecord& r = s.results.runs.back();
    r.asked = c.asked;
    r.launch.started = true;
    r.launch.out = c.output;
    r.launch.err = c.err;
    r.launch.exitStatus = c.status;
  }
  judgeRuns(s.results.runs);
  const std::string table = runTable(s.results);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(s.results.runs[i].verdict, (Verdict{c.outcome, c.detail})) << c.what;
  }
  // The table's verdict names the warning; the failures keep their reasons.
  EXPECT_NE(table.find("pass (invariants; runtime warning: Cannot form a team with 8 threads, using 3 instead)\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("the check failed for 12 of 14 programs"), std::string::npos) << table;
  const std::vector<std::vector<std::string>> csv = readCsv(resultsCsv(s.results));
  EXPECT_EQ(column(csv, 1, "verdict"), "pass");
  EXPECT_EQ(column(csv, 1, "detail"), cases[0].detail);
  EXPECT_NE(resultsJson(s.results, {}).find("\"detail\": \"" + cases[0].detail + "\""), std::string::npos);
  // The runner's text of the warning is the one the tests hold for libomp.
  EXPECT_EQ(llvmSmallerTeamWarning(8, 3), cut);
}

// ---- the runtime's reading of the settings ---------------------------------------------

// The runner reads OMP_NUM_THREADS and OMP_THREAD_LIMIT as libgomp does:
// each value is tried on a real program, and a value the runner accepts is
// exactly one the runtime takes without its warning.
TEST(Settings, ReadAsTheRuntimeReadsThem) {
  if (access(programPath("draw-ten").c_str(), X_OK) != 0) GTEST_SKIP() << "draw-ten is not built";
  if (testedRuntime != OpenMpRuntime::Gomp) GTEST_SKIP() << "the programs of this build use LLVM's runtime, which reads these settings otherwise";
  const char* values[] = {"3",  " 3 ",  "+5", "\t7\n", "4,2", " 4 , 2", "4,", ",4", "", " ", "0", "+0", "-3", "-0",
                          "0x10", "5abc", "1e3", "3.0", "9223372036854775807", "9223372036854775808",
                          "18446744073709551615", "4294967296", "++5", "+ 5"};
  for (const char* value : values) {
    // The guard refuses teams beyond the system, so the team is capped.
    const ProgramRun teams = runProgram("draw-ten", {std::string("OMP_NUM_THREADS=") + value, "OMP_THREAD_LIMIT=2"});
    const bool runtimeTakesTeam = teams.err.find("Invalid value") == std::string::npos;
    long first = 0;
    EXPECT_EQ(readTeamSetting(value, first), runtimeTakesTeam) << "OMP_NUM_THREADS='" << value << "': " << teams.err;
    const ProgramRun limit = runProgram("draw-ten", {"OMP_NUM_THREADS=2", std::string("OMP_THREAD_LIMIT=") + value});
    const bool runtimeTakesLimit = limit.err.find("Invalid value") == std::string::npos;
    long cap = 0;
    EXPECT_EQ(readThreadLimit(value, cap), runtimeTakesLimit) << "OMP_THREAD_LIMIT='" << value << "': " << limit.err;
  }
  long first = 0;
  ASSERT_TRUE(readTeamSetting(" +5 , 2", first));
  EXPECT_EQ(first, 5);
  long cap = 0;
  ASSERT_TRUE(readThreadLimit("4294967296", cap));
  EXPECT_EQ(cap, INT_MAX);
  ASSERT_TRUE(readThreadLimit(" 3 ", cap));
  EXPECT_EQ(cap, 3);
}

// draw-ten built with LLVM's runtime: this build's, or the clang preset's
// beside it; "" when there is none.
std::string llvmDrawTen() {
  const std::string path =
      testedRuntime == OpenMpRuntime::Llvm ? programPath("draw-ten") : clangBinDir() + "/draw-ten";
  return access(path.c_str(), X_OK) == 0 ? path : "";
}

// For LLVM's runtime the runner takes exactly the thread limits that runtime
// reads without a warning, as the same limit: each value is tried on a real
// program of that runtime whose region asks for 8 threads.
TEST(Settings, ThreadLimitAsLlvmsRuntimeReadsIt) {
  const std::string drawTen = llvmDrawTen();
  if (drawTen.empty()) GTEST_SKIP() << "the clang preset is not built";
  const char* values[] = {"3", " 3 ", "\t3\t", "007", "8", "2147483647", "1", "+3", "3\n", "\n3", "", " ", "0", "00",
                          "-3", "3 4", "3x", "0x10", "3.0", "2147483648", "4294967296", "9223372036854775807"};
  for (const char* value : values) {
    const Launch l = launchProgram(drawTen, childEnvironment({"OMP_NUM_THREADS=8", std::string("OMP_THREAD_LIMIT=") + value}), 60.0);
    EXPECT_EQ(l.exitStatus, 0) << "OMP_THREAD_LIMIT='" << value << "': " << l.err;
    // Its warning about the setting quotes it: OMP_THREAD_LIMIT="<value>": ...
    const bool runtimeTakes = l.err.find("OMP_THREAD_LIMIT=\"") == std::string::npos;
    long limit = 0;
    const bool runnerTakes = readLlvmThreadLimit(value, limit);
    EXPECT_EQ(runnerTakes, runtimeTakes) << "OMP_THREAD_LIMIT='" << value << "': " << l.err;
    if (runnerTakes && runtimeTakes) {
      EXPECT_EQ(l.err, limit < 8 ? libompSmallerTeamWarning(8, static_cast<int>(limit)) : "") << "OMP_THREAD_LIMIT='" << value << "'";
    }
  }
}

TEST(Settings, TheProgramsGetOnlyTheSettingsTheRunnerPassesOn) {
  setenv("OMP_DYNAMIC", "true", 1);
  setenv("GOMP_SPINCOUNT", "1", 1);
  setenv("KMP_BLOCKTIME", "0", 1);
  setenv("SUITE_TEST_KEPT", "yes", 1);
  Options o;
  o.threadLimitSetting = " 7";
  o.bind = "spread";
  o.waitPolicy = "passive";
  const std::vector<std::string> env = programEnvironment(o, " 3 ");
  unsetenv("OMP_DYNAMIC");
  unsetenv("GOMP_SPINCOUNT");
  unsetenv("KMP_BLOCKTIME");
  unsetenv("SUITE_TEST_KEPT");
  std::vector<std::string> openmp;
  bool kept = false;
  for (const std::string& e : env) {
    if (e.rfind("OMP_", 0) == 0 || e.rfind("GOMP_", 0) == 0 || e.rfind("KMP_", 0) == 0) openmp.push_back(e);
    kept = kept || e == "SUITE_TEST_KEPT=yes";
  }
  std::sort(openmp.begin(), openmp.end());
  EXPECT_EQ(openmp, (std::vector<std::string>{"OMP_NUM_THREADS= 3 ", "OMP_PROC_BIND=spread", "OMP_THREAD_LIMIT= 7",
                                              "OMP_WAIT_POLICY=passive"}));
  EXPECT_TRUE(kept);
}

TEST(Settings, ShellCommandLineQuotesWhatAShellWouldSplit) {
  std::vector<std::string> args = {"suite-runner", "sweep", "--out", "my results", "it's", "--places={0}:4", ""};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  EXPECT_EQ(shellCommandLine(static_cast<int>(argv.size()), argv.data()),
            "suite-runner sweep --out 'my results' 'it'\\''s' '--places={0}:4' ''");
}

TEST(TeamList, AcceptsSortedDistinctSizes) {
  std::vector<int> teams;
  std::string error;
  ASSERT_TRUE(parseTeamList("1,2,4,8,15", teams, error)) << error;
  EXPECT_EQ(teams, (std::vector<int>{1, 2, 4, 8, 15}));
  ASSERT_TRUE(parseTeamList("8,3", teams, error)) << error;
  EXPECT_EQ(teams, (std::vector<int>{3, 8}));
  ASSERT_TRUE(parseTeamList("1024", teams, error)) << error;
}

TEST(TeamList, RejectsMalformedLists) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},        {",", "an empty entry"},      {"1,,2", "an empty entry"}, {"1,", "an empty entry"},
      {"0", "out of range"}, {"-1", "'-1'"},              {"a", "'a'"},               {" 1", "' 1'"},
      {"2.5", "'2.5'"},      {"1025", "out of range (1 to 1024)"}, {"99999999999999999999", "out of range"},
      {"1,2,2", "listed twice"},
  };
  for (const auto& [text, message] : cases) {
    std::vector<int> teams;
    std::string error;
    EXPECT_FALSE(parseTeamList(text, teams, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(TeamList, DefaultDoublesUpToTheCoreCountAndAddsIt) {
  EXPECT_EQ(defaultTeams(15), (std::vector<int>{1, 2, 4, 8, 15}));
  EXPECT_EQ(defaultTeams(16), (std::vector<int>{1, 2, 4, 8, 16}));
  EXPECT_EQ(defaultTeams(2), (std::vector<int>{1, 2}));
  EXPECT_EQ(defaultTeams(1), (std::vector<int>{1}));
  EXPECT_EQ(defaultTeams(3), (std::vector<int>{1, 2, 3}));
}

// ---- builds ----------------------------------------------------------------------------

TEST(Builds, ReadFromTheBuildFolderOrFallBack) {
  const BuildInfo fallback{"GNU 12.2.0", "Release", Runtime::Gomp};
  const BuildInfo clang = parseBuildInfo("compiler=Clang 14.0.6\nbuild_type=RelWithDebInfo\nopenmp=llvm\n", fallback);
  EXPECT_EQ(clang.compiler, "Clang 14.0.6");
  EXPECT_EQ(clang.buildType, "RelWithDebInfo");
  EXPECT_EQ(clang.runtime, Runtime::Llvm);
  const BuildInfo partial = parseBuildInfo("openmp=llvm\r\nnoise\nbuild_type=\n", fallback);
  EXPECT_EQ(partial.compiler, "GNU 12.2.0");
  EXPECT_EQ(partial.buildType, "Release");
  EXPECT_EQ(partial.runtime, Runtime::Llvm);
  const std::string dir = temporaryDirectory();
  EXPECT_EQ(buildInfoOf(dir, fallback).compiler, "GNU 12.2.0");
  std::ofstream(dir + "/suite-build.txt") << "compiler=Clang 14.0.6\nopenmp=llvm\n";
  EXPECT_EQ(buildInfoOf(dir, fallback).compiler, "Clang 14.0.6");
  EXPECT_EQ(buildInfoOf(dir, fallback).runtime, Runtime::Llvm);
  std::filesystem::remove_all(dir);
  Runtime r{};
  EXPECT_TRUE(runtimeFromName("llvm", r));
  EXPECT_EQ(r, Runtime::Llvm);
  EXPECT_FALSE(runtimeFromName("iomp", r));
}

// ---- records and files -----------------------------------------------------------------

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},         {"", ""},
      {"a,b", "\"a,b\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""},
      {"AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7B13 64-Core Processor"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(csvField(in), want) << in;
}

TEST(Csv, OneRowPerRunWithBuildMachineAndSettings) {
  MadeUpSweep s;
  s.add("quad-blocks", Runtime::Gomp, 1, 1, 1.25, Outcome::PassExact, "exact output");
  s.add("quad-blocks", Runtime::Llvm, 2, 1, 0.5, Outcome::Fail, "line 1: expected 'a', got \"b\"");
  s.results.complete = false;
  const auto table = readCsv(resultsCsv(s.results));
  ASSERT_EQ(table.size(), 3u);
  for (const auto& row : table) EXPECT_EQ(row.size(), table[0].size());
  const std::map<std::string, std::string> second = {
      {"program", "quad-blocks"},     {"family", "quadrature"},
      {"runtime", "llvm"},            {"compiler", "Clang 14.0.6"},
      {"build_type", "Release"},      {"team", "2"},
      {"omp_num_threads", "2"},       {"run", "1"},
      {"seconds", "0.500000"},        {"verdict", "fail"},
      {"check", ""},                  {"detail", "line 1: expected 'a', got \"b\""},
      {"cpu_model", "Model, \"X\""},  {"cores", "15"},
      {"omp_thread_limit", "4294967296"}, {"omp_proc_bind", "close"},
      {"omp_places", "{0,1},{2,3}"},  {"repeats", "3"},
      {"started", "2026-12-31T08:45:00Z"}, {"complete", "false"},
      {"command_line", "suite-runner sweep --out 'my results'"},
  };
  for (const auto& [name, value] : second) EXPECT_EQ(column(table, 2, name), value) << name;
  EXPECT_EQ(column(table, 1, "compiler"), "GNU 12.2.0");
  EXPECT_EQ(column(table, 1, "check"), "exact");
}

TEST(Json, StringsAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},        {"a\"b", "\"a\\\"b\""},      {"back\\slash", "\"back\\\\slash\""},
      {"line\n", "\"line\\n\""},     {"tab\t", "\"tab\\t\""},      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""}, {"caf\xc3\xa9", "\"caf\xc3\xa9\""}, {"cr\r", "\"cr\\r\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(jsonString(in), want);
}

TEST(Json, DocumentHoldsRunsSummaryBuildsAndSettings) {
  MadeUpSweep s;
  s.add("quad-lanes", Runtime::Gomp, 1, 1, 2.0, Outcome::PassExact, "exact output");
  s.add("quad-lanes", Runtime::Gomp, 2, 1, 1.0, Outcome::PassInvariants, "one of");
  const std::string doc = resultsJson(s.results, summarize(s.results.runs));
  for (const char* part :
       {"\"program\": \"quad-lanes\", \"family\": \"quadrature\", \"demonstrates\": \"relaxed sums, four SIMD lanes\", "
        "\"floating_point\": \"relaxed\", \"runtime\": \"gomp\", \"compiler\": \"GNU 12.2.0\", \"build_type\": \"Release\", "
        "\"team\": 2, \"omp_num_threads\": \"2\", \"run\": 1, \"seconds\": 1.000000, \"verdict\": \"pass\", "
        "\"check\": \"invariants\"",
        "{\"program\": \"quad-lanes\", \"runtime\": \"gomp\", \"team\": 2, \"median_seconds\": 1.000000, \"speedup\": 2.0000, "
        "\"efficiency\": 1.0000, \"runs\": 1, \"passed\": 1}",
        "\"passed\": 2,\n  \"failed\": 0,\n  \"complete\": true", "\"cpu_model\": \"Model, \\\"X\\\"\", \"cores\": 15",
        "{\"runtime\": \"llvm\", \"compiler\": \"Clang 14.0.6\"",
        "\"command_line\": \"suite-runner sweep --out 'my results'\", \"started\": \"2026-12-31T08:45:00Z\", \"repeats\": 3",
        "\"omp_thread_limit\": \"4294967296\""})
    EXPECT_NE(doc.find(part), std::string::npos) << part << "\n" << doc;
  // Balanced brackets and braces outside strings.
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    if (inString && doc[i] == '\\') ++i;
    else if (doc[i] == '"') inString = !inString;
    else if (!inString && (doc[i] == '{' || doc[i] == '[')) ++depth;
    else if (!inString && (doc[i] == '}' || doc[i] == ']')) --depth;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(inString);
}

TEST(Summary, MedianSpeedupAndEfficiencyAgainstOneThreadOfTheSameRuntime) {
  MadeUpSweep s;
  const struct {
    Runtime runtime;
    int team;
    double seconds;
    Outcome outcome;
  } runs[] = {
      {Runtime::Gomp, 1, 4.0, Outcome::PassExact}, {Runtime::Gomp, 4, 1.0, Outcome::PassExact},
      {Runtime::Llvm, 1, 8.0, Outcome::PassExact}, {Runtime::Llvm, 4, 1.0, Outcome::PassExact},
      {Runtime::Gomp, 1, 3.0, Outcome::PassExact}, {Runtime::Gomp, 4, 2.0, Outcome::Fail},
      {Runtime::Gomp, 1, 5.0, Outcome::PassExact}, {Runtime::Gomp, 4, 9.0, Outcome::Timeout},
  };
  for (const auto& r : runs) s.add("quad-blocks", r.runtime, r.team, 1, r.seconds, r.outcome);
  s.add("draw-ten", Runtime::Gomp, 2, 1, 1.0, Outcome::PassExact);
  const std::vector<Summary> sum = summarize(s.results.runs);
  ASSERT_EQ(sum.size(), 5u);
  EXPECT_EQ(sum[0].runtime, Runtime::Gomp);
  EXPECT_EQ(sum[0].team, 1);
  EXPECT_DOUBLE_EQ(sum[0].median, 4.0);
  EXPECT_DOUBLE_EQ(sum[0].speedup, 1.0);
  EXPECT_EQ(sum[1].team, 4);
  EXPECT_DOUBLE_EQ(sum[1].median, 1.5);  // the timed-out run has no time; median of 1 and 2
  EXPECT_DOUBLE_EQ(sum[1].speedup, 4.0 / 1.5);
  EXPECT_DOUBLE_EQ(sum[1].efficiency, 4.0 / 1.5 / 4);
  EXPECT_EQ(sum[1].runs, 3);
  EXPECT_EQ(sum[1].passed, 1);
  EXPECT_EQ(sum[3].runtime, Runtime::Llvm);
  EXPECT_DOUBLE_EQ(sum[3].speedup, 8.0);  // against llvm's own one thread
  EXPECT_EQ(sum[4].speedup, 0.0);         // no one-thread run of draw-ten
  EXPECT_DOUBLE_EQ(median({3.0, 1.0, 2.0}), 2.0);
  EXPECT_DOUBLE_EQ(median({}), 0.0);
}

TEST(Table, ColumnsAreAligned) {
  const std::string t = formatTable({"program", "team"}, {{"quad-blocks", "15"}, {"x", "1"}}, {false, true});
  EXPECT_EQ(t, "program      team\n-----------------\nquad-blocks    15\nx               1\n");
}

TEST(Table, SweepTableNamesRuntimesBuildsAndAnIncompleteSweep) {
  MadeUpSweep s;
  s.add("quad-lanes", Runtime::Gomp, 1, 1, 2.0, Outcome::PassExact);
  s.add("quad-lanes", Runtime::Llvm, 1, 1, 2.5, Outcome::Fail, "exit status 1: libgomp: boom");
  s.results.planned = 6;
  s.results.complete = false;
  const std::string t = sweepTable(s.results, summarize(s.results.runs));
  for (const char* part : {"llvm: Clang 14.0.6, Release (/b/clang/bin)", "OMP_THREAD_LIMIT=4294967296",
                           "quad-lanes (llvm, team 1, run 1): exit status 1: libgomp: boom",
                           "incomplete: stopped after 2 of 6 runs"})
    EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
}

TEST(Progress, ElapsedTimeAndAnEstimate) {
  EXPECT_EQ(progressLine(0, 10, 0.4, "quad-blocks"), "[1/10] quad-blocks; 0:00 elapsed");
  EXPECT_EQ(progressLine(4, 10, 80.0, "quad-blocks"), "[5/10] quad-blocks; 1:20 elapsed, about 2:00 left");
  EXPECT_EQ(clockTime(3723.0), "1:02:03");
}

TEST(Files, WrittenWholeOrNotAtAll) {
  const std::string dir = temporaryDirectory();
  ASSERT_FALSE(dir.empty());
  std::string error;
  ASSERT_TRUE(writeFileAtomically(dir, "a.csv", "1,2\n", error)) << error;
  EXPECT_EQ(readFile(dir + "/a.csv"), "1,2\n");
  ASSERT_TRUE(writeFileAtomically(dir, "a.csv", "3,4\n", error)) << error;
  EXPECT_EQ(readFile(dir + "/a.csv"), "3,4\n");
  // A file that cannot be written does not stop the others, and leaves no
  // temporary file behind.
  std::filesystem::create_directory(dir + "/b.json");
  const std::vector<std::string> errors = writeFiles(dir, {{"b.json", "{}\n"}, {"c.svg", "<svg/>"}});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(dir + "/b.json"), std::string::npos) << errors[0];
  EXPECT_EQ(readFile(dir + "/c.svg"), "<svg/>");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "b.json", "c.svg"}));
  EXPECT_TRUE(removeFiles(dir, {"c.svg", "never-there.svg"}).empty());
  EXPECT_NE(access((dir + "/c.svg").c_str(), F_OK), 0);
  std::filesystem::remove_all(dir);
}

TEST(Files, OutputDirectoryIsCreatedWithItsParents) {
  const std::string dir = temporaryDirectory();
  std::string error;
  EXPECT_TRUE(prepareDirectory(dir + "/new", error)) << error;
  EXPECT_TRUE(prepareDirectory(dir + "/missing/parent/results", error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/missing/parent/results"));
  std::ofstream(dir + "/file") << "x";
  EXPECT_FALSE(prepareDirectory(dir + "/file", error));
  EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
  EXPECT_FALSE(prepareDirectory(dir + "/file/below", error));
  EXPECT_NE(error.find("cannot create the output directory"), std::string::npos) << error;
  EXPECT_FALSE(prepareDirectory("", error));
  std::filesystem::remove_all(dir);
}

TEST(Files, AFolderLockIsHeldByOneAtATime) {
  const std::string dir = temporaryDirectory();
  std::string error;
  {
    FolderLock first;
    ASSERT_TRUE(first.acquire(dir, error)) << error;
    FolderLock second;
    EXPECT_FALSE(second.acquire(dir, error));
    EXPECT_NE(error.find("another sweep is writing into " + dir), std::string::npos) << error;
  }
  FolderLock again;
  EXPECT_TRUE(again.acquire(dir, error)) << error;
  std::filesystem::remove_all(dir);
}

// ---- starting programs ---------------------------------------------------------------------

TEST(Launch, CollectsOutputFeedsInputAndKillsAtTheTimeLimit) {
  const Launch cat = launchTool({"cat"}, "some input\n", 10.0);
  EXPECT_TRUE(cat.started);
  EXPECT_EQ(cat.out, "some input\n");
  EXPECT_EQ(cat.exitStatus, 0);

  const Launch sleeper = launchTool({"sleep", "30"}, "", 0.2);
  EXPECT_TRUE(sleeper.timedOut);
  EXPECT_EQ(sleeper.signal, 9);
  EXPECT_LT(sleeper.seconds, 5.0);

  const Launch status = launchTool({"sh", "-c", "echo oops >&2; exit 3"}, "", 10.0);
  EXPECT_EQ(status.exitStatus, 3);
  EXPECT_EQ(status.err, "oops\n");
  EXPECT_FALSE(status.timedOut);

  // Output closed early, process still running: the limit still holds.
  const Launch detached = launchTool({"sh", "-c", "exec >&- 2>&-; sleep 30"}, "", 0.2);
  EXPECT_TRUE(detached.timedOut);
  EXPECT_LT(detached.seconds, 5.0);

  const Launch missing = launchProgram("/no/such/program", {}, 10.0);
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.failure.find("No such file"), std::string::npos) << missing.failure;

  const Launch environment = launchProgram("/usr/bin/env", {"ONLY=this"}, 10.0);
  EXPECT_EQ(environment.out, "ONLY=this\n");
}

// A child that prints without end is stopped at the capture limit, with
// only the limit kept.
TEST(Launch, CapturesAtMostTheLimit) {
  LaunchRequest r;
  r.argv = {"yes"};
  r.captureLimit = 100000;
  r.timeoutSeconds = 60.0;
  const Launch flood = launch(r);
  EXPECT_TRUE(flood.outputCapped);
  EXPECT_FALSE(flood.timedOut);
  EXPECT_EQ(flood.out.size(), 100000u);
  EXPECT_EQ(flood.signal, 9);
  r.argv = {"sh", "-c", "head -c 100000 /dev/zero"};
  const Launch exact = launch(r);
  EXPECT_FALSE(exact.outputCapped);
  EXPECT_EQ(exact.exitStatus, 0);
  EXPECT_EQ(exact.out.size(), 100000u);
}

// Standard output where the tests need it: a full device, closed, or a
// pipe without a reader.
TEST(Launch, StandardOutputTargets) {
  LaunchRequest r;
  r.argv = {"sh", "-c", "trap '' PIPE; echo x || echo failed >&2"};
  r.stdoutTarget = StdoutTarget::DevFull;
  EXPECT_NE(launch(r).err.find("failed"), std::string::npos);
  r.stdoutTarget = StdoutTarget::Closed;
  EXPECT_NE(launch(r).err.find("failed"), std::string::npos);
  r.stdoutTarget = StdoutTarget::PipeClosed;
  EXPECT_NE(launch(r).err.find("failed"), std::string::npos);
  r.argv = {"sh", "-c", "echo x"};
  EXPECT_EQ(launch(r).signal, SIGPIPE);
}
