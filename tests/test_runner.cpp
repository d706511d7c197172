#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "expectations.hpp"
#include "program_runner.hpp"
#include "launch.hpp"
#include "reports.hpp"

namespace {

const std::string privateSeedLines = "0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000760\n5 10007288\n";
const std::string privateChunkedLines = "0 10003060\n1 9999032\n2 9998360\n3 9992532\n4 9998580\n5 10008436\n";
const std::string sharedSeedLines = "0 10005435\n1 9998646\n2 9997106\n3 10000491\n4 9997459\n5 10000863\n";

Expectation expectationOf(const std::string& program, int team) {
  const ExpectationRequest request{program, team};
  return expectationsFor({&request, 1}, 2).front();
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
    EXPECT_EQ(v.pass, c.pass) << c.what << ": " << v.detail;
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

}  // namespace

// ---- expectations ---------------------------------------------------------------

TEST(Catalogue, ThirteenProgramsInFourFamiliesWithTheirTeamRules) {
  ASSERT_EQ(suitePrograms().size(), 13u);
  int defaults = 0;
  for (const ProgramInfo& p : suitePrograms()) {
    EXPECT_EQ(findProgram(p.name), &p);
    Family f{};
    EXPECT_TRUE(familyFromName(familyName(p.family), f));
    if (p.team == TeamRule::Default) ++defaults;
  }
  EXPECT_EQ(defaults, 7);  // tally-atomic, four quadratures, sample-lcg, draw-ten
  EXPECT_EQ(findProgram("sample-serial")->team, TeamRule::Serial);
  EXPECT_EQ(findProgram("tally-shared-seed")->team, TeamRule::Fixed);
  EXPECT_EQ(findProgram("tally"), nullptr);
}

TEST(Catalogue, TeamSizeFollowsTheRuntimeRule) {
  const struct {
    const char* program;
    int threads, limit, team;
  } cases[] = {
      {"tally-private-seed", 15, 0, 8}, {"tally-private-seed", 2, 0, 8}, {"tally-private-seed", 15, 3, 3},
      {"tally-atomic", 15, 0, 15},      {"tally-atomic", 16, 4, 4},      {"quad-blocks", 1, 0, 1},
      {"sample-serial", 15, 0, 1},      {"draw-ten", 12, 12, 12},
  };
  for (const auto& c : cases)
    EXPECT_EQ(teamSizeOf(*findProgram(c.program), c.threads, c.limit), c.team) << c.program << " " << c.threads << " " << c.limit;
}

// The computed tallies reproduce the published reports, for every program
// and for the teams where the published figures apply.
TEST(Expectations, TalliesMatchThePublishedReports) {
  const std::vector<ExpectationRequest> requests = {
      {"tally-private-seed", 8}, {"tally-stack-table", 8}, {"tally-private-chunked", 8}, {"tally-local-seed", 8},
      {"tally-shared-seed", 8},  {"tally-shared-seed", 3}, {"tally-atomic", 1},          {"tally-atomic", 15}};
  const std::vector<std::string> published = {privateSeedLines, privateSeedLines, privateChunkedLines, privateChunkedLines,
                                              sharedSeedLines,  sharedSeedLines,  sharedSeedLines + "Sum=60000000\n",
                                              sharedSeedLines + "Sum=60000000\n"};
  const std::vector<Expectation> e = expectationsFor(requests, 4);
  ASSERT_EQ(e.size(), requests.size());
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].check, Check::Exact) << requests[i].program;
    EXPECT_EQ(e[i].text, published[i]) << requests[i].program << " team " << requests[i].team;
  }
  // Smaller teams than asked change the per-row tallies.
  EXPECT_NE(expectationOf("tally-private-seed", 7).text, privateSeedLines);
  EXPECT_NE(expectationOf("tally-private-chunked", 3).text, privateChunkedLines);
}

// One thread: the published pi lines of the three arrangements, and the
// chunked program equal to the block program.
TEST(Expectations, QuadratureWithOneThreadMatchesThePublishedLines) {
  const std::vector<ExpectationRequest> requests = {
      {"quad-blocks", 1}, {"quad-chunked", 1}, {"quad-blocks-fast", 1}, {"quad-lanes", 1}};
  const std::vector<Expectation> e = expectationsFor(requests, 4);
  EXPECT_EQ(e[0].text, "pi= 3.14159265559012146\n");
  EXPECT_EQ(e[1].text, "pi= 3.14159265559012146\n");
  EXPECT_EQ(e[2].text, "pi= 3.14159265558903256\n");
  EXPECT_EQ(e[3].text, "pi= 3.14159265558985457\n");
  for (const Expectation& x : e) EXPECT_EQ(x.check, Check::Exact);
}

TEST(Expectations, DrawTenIsExactForOneThreadAndAPermutationOtherwise) {
  const std::vector<int> first = firstRandValues(10);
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
  judgeAll(e, {
                  {"right", privateSeedLines, true, "exact"},
                  {"wrong digit", "0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000761\n5 10007288\n", false,
                   "line 5: expected '4 10000760', got '4 10000761'"},
                  {"missing line", "0 10002264\n1 9998416\n2 9996976\n3 9994296\n4 10000760\n", false,
                   "missing line 6: expected '5 10007288'"},
                  {"extra line", privateSeedLines + "Sum=60000000\n", false, "extra line 7: 'Sum=60000000'"},
                  {"wrong format", "1 10002264\n2 9998416\n3 9996976\n4 9994296\n5 10000760\n6 10007288\n", false,
                   "line 1: expected '0 10002264', got '1 10002264'"},
                  {"no final newline", privateSeedLines.substr(0, privateSeedLines.size() - 1), false, "newline"},
                  {"nothing", "", false, "missing line 1"},
                  {"control character", "0 10002264\r\n", false, "got '0 10002264\\x0d'"},
              });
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
  EXPECT_TRUE(judgeOutput(e, lines(blockReversed)).pass);
}

TEST(Verdicts, PiLineFormat) {
  EXPECT_EQ(piLine(3.14159265559012146), "pi= 3.14159265559012146\n");
  EXPECT_EQ(piLine(3.134949640677353), "pi= 3.13494964067735316\n");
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

TEST(Csv, OneRowPerRunWithTheMachineInEveryRow) {
  Machine m;
  m.cpuModel = "Model, \"X\"";
  m.cores = 15;
  m.compiler = "GNU 12.2.0";
  m.buildType = "Release";
  m.procBind = "close";
  m.places = "{0,1},{2,3}";
  const std::vector<SweepRow> rows = {{"quad-blocks", "quadrature", 1, 1, 1.25, "pass", "exact output"},
                                      {"quad-blocks", "quadrature", 2, 1, 0.5, "fail", "line 1: expected 'a', got \"b\""}};
  const auto table = readCsv(sweepCsv(rows, m));
  ASSERT_EQ(table.size(), 3u);
  const std::vector<std::string> header = {"program", "family", "team",     "run",        "seconds",       "verdict",   "detail",
                                           "cpu_model", "cores", "compiler", "build_type", "omp_proc_bind", "omp_places"};
  EXPECT_EQ(table[0], header);
  const std::vector<std::string> second = {"quad-blocks", "quadrature", "2",       "1",     "0.500000",   "fail",
                                           "line 1: expected 'a', got \"b\"", "Model, \"X\"", "15", "GNU 12.2.0",
                                           "Release",     "close",      "{0,1},{2,3}"};
  EXPECT_EQ(table[2], second);
  EXPECT_EQ(table[1][4], "1.250000");
}

TEST(Json, StringsAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},        {"a\"b", "\"a\\\"b\""},      {"back\\slash", "\"back\\\\slash\""},
      {"line\n", "\"line\\n\""},     {"tab\t", "\"tab\\t\""},      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""}, {"caf\xc3\xa9", "\"caf\xc3\xa9\""}, {"cr\r", "\"cr\\r\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(jsonString(in), want);
}

TEST(Json, SweepDocumentHoldsRunsSummaryAndMachine) {
  Machine m;
  m.cpuModel = "CPU \"quoted\"";
  m.cores = 2;
  m.compiler = "GNU 12.2.0";
  m.buildType = "Release";
  const std::vector<SweepRow> rows = {{"quad-lanes", "quadrature", 1, 1, 2.0, "pass", "exact output"},
                                      {"quad-lanes", "quadrature", 2, 1, 1.0, "pass", "exact output"}};
  const std::string doc = sweepJson(rows, summarize(rows), m);
  EXPECT_NE(doc.find("{\"program\": \"quad-lanes\", \"family\": \"quadrature\", \"team\": 2, \"run\": 1, \"seconds\": 1.000000, "
                     "\"verdict\": \"pass\", \"detail\": \"exact output\", \"cpu_model\": \"CPU \\\"quoted\\\"\", \"cores\": 2, "
                     "\"compiler\": \"GNU 12.2.0\", \"build_type\": \"Release\", \"omp_proc_bind\": \"\", \"omp_places\": \"\"}"),
            std::string::npos)
      << doc;
  EXPECT_NE(doc.find("{\"program\": \"quad-lanes\", \"team\": 2, \"median_seconds\": 1.000000, \"speedup\": 2.0000, "
                     "\"efficiency\": 1.0000, \"runs\": 1, \"passed\": 1}"),
            std::string::npos)
      << doc;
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

TEST(Summary, MedianSpeedupAndEfficiencyAgainstOneThread) {
  const std::vector<SweepRow> rows = {
      {"p", "f", 1, 1, 4.0, "pass", ""}, {"p", "f", 4, 1, 1.0, "pass", ""},    {"p", "f", 1, 2, 3.0, "pass", ""},
      {"p", "f", 4, 2, 2.0, "fail", ""}, {"p", "f", 1, 3, 5.0, "pass", ""},    {"p", "f", 4, 3, 9.0, "timeout", ""},
      {"q", "f", 2, 1, 1.0, "pass", ""},
  };
  const std::vector<SweepSummary> s = summarize(rows);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].program, "p");
  EXPECT_EQ(s[0].team, 1);
  EXPECT_DOUBLE_EQ(s[0].median, 4.0);
  EXPECT_DOUBLE_EQ(s[0].speedup, 1.0);
  EXPECT_EQ(s[1].team, 4);
  EXPECT_DOUBLE_EQ(s[1].median, 1.5);  // the timed-out run has no time; median of 1 and 2
  EXPECT_DOUBLE_EQ(s[1].speedup, 4.0 / 1.5);
  EXPECT_DOUBLE_EQ(s[1].efficiency, 4.0 / 1.5 / 4);
  EXPECT_EQ(s[1].runs, 3);
  EXPECT_EQ(s[1].passed, 1);
  EXPECT_EQ(s[2].speedup, 0.0);  // no one-thread run of q
  EXPECT_DOUBLE_EQ(median({3.0, 1.0, 2.0}), 2.0);
  EXPECT_DOUBLE_EQ(median({}), 0.0);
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
      {"2.5", "'2.5'"},      {"1025", "out of range"},    {"99999999999999999999", "out of range"},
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

TEST(Gnuplot, QuotingAndScript) {
  EXPECT_EQ(gnuplotQuote("plain"), "'plain'");
  EXPECT_EQ(gnuplotQuote("it's"), "'it''s'");
  EXPECT_EQ(gnuplotQuote("a\nb"), "'a b'");
  const std::vector<SweepRow> rows = {{"quad-lanes", "quadrature", 1, 1, 2.0, "pass", ""},
                                      {"quad-lanes", "quadrature", 4, 1, 0.5, "pass", ""}};
  const std::string speedup = gnuplotScript(summarize(rows), Plot::Speedup, 15, 3);
  EXPECT_NE(speedup.find("$data0 << EOD\n1 1.000000\n4 4.000000\nEOD\n"), std::string::npos) << speedup;
  EXPECT_NE(speedup.find("title 'quad-lanes'"), std::string::npos);
  EXPECT_NE(speedup.find("title 'ideal'"), std::string::npos);
  EXPECT_NE(speedup.find("set title 'Speed-up against one thread (median of 3 runs, 15 cores)'"), std::string::npos);
  EXPECT_EQ(speedup.find("set output"), std::string::npos);  // the SVG goes to standard output
  const std::string time = gnuplotScript(summarize(rows), Plot::Time, 1, 1);
  EXPECT_NE(time.find("(median of 1 run, 1 core)"), std::string::npos);
  EXPECT_NE(time.find("1 2.000000\n4 0.500000\n"), std::string::npos) << time;
}

TEST(Table, ColumnsAreAligned) {
  const std::string t = formatTable({"program", "team"}, {{"quad-blocks", "15"}, {"x", "1"}}, {false, true});
  EXPECT_EQ(t, "program      team\n-----------------\nquad-blocks    15\nx               1\n");
}

TEST(Files, WrittenTogetherOrNotAtAll) {
  const std::string dir = temporaryDirectory();
  ASSERT_FALSE(dir.empty());
  std::string error;
  ASSERT_TRUE(writeFilesTogether(dir, {{"a.csv", "1,2\n"}, {"b.json", "{}\n"}}, error)) << error;
  EXPECT_EQ(readFile(dir + "/a.csv"), "1,2\n");
  EXPECT_EQ(readFile(dir + "/b.json"), "{}\n");
  // A name that cannot be created: nothing of the set is left behind.
  EXPECT_FALSE(writeFilesTogether(dir, {{"c.csv", "x"}, {"no/such/d.json", "y"}}, error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  EXPECT_NE(access((dir + "/c.csv").c_str(), F_OK), 0);
  const std::string listing = [&] {
    std::string names;
    for (const char* n : {"/a.csv", "/b.json"}) names += access((dir + n).c_str(), F_OK) == 0 ? "y" : "n";
    return names;
  }();
  EXPECT_EQ(listing, "yy");
  std::filesystem::remove_all(dir);
}

TEST(Files, OutputDirectoryMustBeUsable) {
  const std::string dir = temporaryDirectory();
  std::string error;
  EXPECT_TRUE(prepareDirectory(dir + "/new", error)) << error;
  EXPECT_FALSE(prepareDirectory(dir + "/missing/parent", error));
  EXPECT_NE(error.find("cannot create the output directory"), std::string::npos) << error;
  std::ofstream(dir + "/file") << "x";
  EXPECT_FALSE(prepareDirectory(dir + "/file", error));
  EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
  EXPECT_FALSE(prepareDirectory("", error));
  std::filesystem::remove_all(dir);
}

// ---- starting programs ---------------------------------------------------------------------

TEST(Launch, CollectsOutputFeedsInputAndKillsAtTheTimeLimit) {
  const Launch cat = launchTool({"cat"}, "", "some input\n", 10.0);
  EXPECT_TRUE(cat.started);
  EXPECT_EQ(cat.out, "some input\n");
  EXPECT_EQ(cat.exitStatus, 0);

  const Launch sleeper = launchTool({"sleep", "30"}, "", "", 0.2);
  EXPECT_TRUE(sleeper.timedOut);
  EXPECT_EQ(sleeper.signal, 9);
  EXPECT_LT(sleeper.seconds, 5.0);

  const Launch status = launchTool({"sh", "-c", "echo oops >&2; exit 3"}, "", "", 10.0);
  EXPECT_EQ(status.exitStatus, 3);
  EXPECT_EQ(status.err, "oops\n");
  EXPECT_FALSE(status.timedOut);

  // Output closed early, process still running: the limit still holds.
  const Launch detached = launchTool({"sh", "-c", "exec >&- 2>&-; sleep 30"}, "", "", 0.2);
  EXPECT_TRUE(detached.timedOut);
  EXPECT_LT(detached.seconds, 5.0);

  const Launch missing = launchProgram("/no/such/program", {}, 10.0);
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.failure.find("No such file"), std::string::npos) << missing.failure;

  const Launch environment = launchProgram("/usr/bin/env", {"ONLY=this"}, 10.0);
  EXPECT_EQ(environment.out, "ONLY=this\n");
}
