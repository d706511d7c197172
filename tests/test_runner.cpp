/*
 * Exercises the suite runner from its command line to the files it writes. The catalogue, the
 * expected outputs and the verdicts come first, then the request and the settings derived from it,
 * then records, summaries, tables and folders, and last the README, the build and the launching of
 * child processes. Many tests fill a MadeUpSweep, whose add() appends a run and recomputes the
 * summary; they then change that run in place and summarize again where a figure has to follow the
 * change. Expected values come from pinned text, hand arithmetic, brute force or a real program's
 * behaviour.
 */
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
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "analyze/cells.hpp"
#include "analyze/rank_test.hpp"
#include "analyze/spread.hpp"
#include "analyze/statistics.hpp"
#include "cli/command_line.hpp"
#include "cpu_info.hpp"
#include "execute/launch.hpp"
#include "execute/machine.hpp"
#include "execute/progress.hpp"
#include "judge/expectations.hpp"
#include "judge/reachable_sums.hpp"
#include "judge/runs.hpp"
#include "judge/verdict.hpp"
#include "median.hpp"
#include "model/results.hpp"
#include "model/settings.hpp"
#include "openmp/affinity.hpp"
#include "openmp/grammar.hpp"
#include "pinned_reports.hpp"
#include "plan/builds.hpp"
#include "plan/catalogue.hpp"
#include "plan/pairs.hpp"
#include "plan/settings.hpp"
#include "csv_table.hpp"
#include "program_runner.hpp"
#include "report/compare.hpp"
#include "report/formats.hpp"
#include "store/columns.hpp"
#include "store/files.hpp"
#include "tested_runtime.hpp"

namespace {

// Throws on an unknown name, so a misspelt program stops the test with that name as the message
// instead of handing out a null reference. Callers keep the address of the result in requests and
// run records, which works because the lookups return the catalogue's own rows.
const ProgramInfo& program(const char* name) {
  const ProgramInfo* p = findProgramOrTwin(name);
  if (p == nullptr) throw std::invalid_argument(name);
  return *p;
}

// Passes one request as a range of length one over the local variable, which lives until the call
// has returned its expectations; front() then takes the only answer.
Expectation expectationOf(const char* name, int team) {
  const ExpectationRequest request{&program(name), team};
  return expectationsFor({&request, 1}, 4).front();
}

// One output to judge and what the verdict must say. The detail is matched as a part of the
// verdict's text for passing cases too, so a pass for another reason than the one meant is caught.
struct JudgeCase {
  const char* what;
  std::string output;
  bool pass;
  const char* detail;  // part of the verdict's detail
};

// Judges each output against the same expectation and compares both the pass flag and the wording.
// passed() is true for an exact match as well as for a match of the invariants, so the tests that
// care which of the two it was compare the outcome themselves after calling this.
void judgeAll(const Expectation& e, const std::vector<JudgeCase>& cases) {
  for (const JudgeCase& c : cases) {
    const Verdict v = judgeOutput(e, c.output);
    EXPECT_EQ(v.passed(), c.pass) << c.what << ": " << v.detail;
    EXPECT_NE(v.detail.find(c.detail), std::string::npos) << c.what << ": " << v.detail;
  }
}

// Settings and results of a made-up sweep over two runtimes.
struct MadeUpSweep {
  // Public, so that a test can edit runs, settings or builds directly after add() has filled them.
  Results results;
  // Fills in what the writers and tables show besides the runs: two builds, a machine, an
  // environment, a start time and a command line. The odd values are there to be carried through
  // unchanged: a blank inside the quoted folder name, commas inside the places, and a thread limit
  // that does not fit an int.
  MadeUpSweep() {
    Settings& settings = results.settings;
    settings.request.command = Command::Sweep;
    settings.runtimes = {Runtime::Gomp, Runtime::Llvm};
    settings.repeats = 3;
    settings.threadLimitSetting = "4294967296";
    settings.combinations = {OpenMpCombination{"close", "{0,1},{2,3}", "", 0, ""}};
    settings.request.commandLine = "suite-runner sweep --out 'my results'";
    // The order matters: add() gives a gomp run the build index 0 and any other run the index 1,
    // so a build put in between would attach runs to the wrong compiler.
    results.builds = {
        ProgramBuild{.runtime = Runtime::Gomp,
                     .binDir = "/b/release/bin",
                     .info = {.compiler = "GNU 12.2.0", .buildType = "Release", .runtime = Runtime::Gomp}},
        ProgramBuild{.runtime = Runtime::Llvm,
                     .binDir = "/b/clang/bin",
                     .info = {.compiler = "Clang 14.0.6", .buildType = "Release", .runtime = Runtime::Llvm}}};
    // The comma and the quotes in the model name force the CSV writer to quote the field and
    // double its quotes, which the CSV test then reads back.
    results.machine = Machine{.cpuModel = "Model, \"X\"", .cores = 15};
    results.environment.hostName = "lab-3";
    results.environment.kernelRelease = "6.1.0-18-amd64";
    results.environment.vectorFlags = {"sse", "sse2", "avx2", "fma"};
    // A reference into the vector, good only while no build is added; the lines below just set
    // fields through it.
    ProgramBuild& clang = results.builds[1];
    clang.info.openmpLibrary = "/usr/lib/llvm-14/lib/libomp.so.5";
    clang.info.openmpVersion = "libomp5-14 1:14.0.6-12";
    clang.info.openmpSpec = "201811";
    clang.info.compileFlags = "-O3 -ffp-contract=off -fopenmp=libomp";
    results.startedAt = "2026-12-31T08:45:00Z";
  }
  // Appends one run that looks finished and already judged, then brings the planned count and the
  // summary up to date. Anything a test changes on the run afterwards, such as the warm-up flag or
  // the CPU seconds, is not in that summary until the test summarizes again. The verdict is the
  // one passed in; nothing is judged here.
  void add(const char* name, Runtime runtime, int team, int run, double seconds, Outcome outcome, std::string detail = "") {
    RunRecord r;
    r.program = &program(name);
    r.build = runtime == Runtime::Gomp ? 0 : 1;
    r.runtime = runtime;
    r.threadsSetting = std::to_string(team);
    // Copies the sweep's first combination, so the settings must hold at least one before a run is
    // added.
    r.openmp = results.settings.combinations.front();
    r.team = team;
    r.asked = team;
    r.run = run;
    r.launch.seconds = seconds;
    // The exit status is 0 even for a run added as failed, and `started` is left at its default; a
    // test that has the run judged from its ending sets these fields itself.
    r.launch.exitStatus = 0;
    r.verdict = Verdict{outcome, std::move(detail)};
    results.runs.push_back(r);
    // Keeps the sweep complete by count. A test of a stopped sweep must set the planned number
    // after its last add(), or this line overwrites it.
    results.planned = results.runs.size();
    results.summary = summarize(results.runs);
  }
};

}  // namespace

// ---- the catalogue ----------------------------------------------------------------

// The catalogue names exactly the programs CMake builds, and marks relaxed
// exactly those linked with the relaxed floating-point start-up.
TEST(Catalogue, MatchesTheProgramsCMakeBuilds) {
  // The build writes pairs of a program name and its floating-point setting, separated by white
  // space. Reading both with one >> chain means that a name left without its setting at the end is
  // dropped rather than stored half filled.
  std::map<std::string, std::string> built;
  std::istringstream lines(readFile(SUITE_BUILT_PROGRAMS));
  for (std::string name, fp; lines >> name >> fp;) built[name] = fp;
  // Guards against an unreadable or empty list, where the comparison below would only report every
  // program as different without saying why.
  ASSERT_FALSE(built.empty()) << SUITE_BUILT_PROGRAMS;
  std::map<std::string, std::string> listed;
  for (const ProgramInfo& p : suitePrograms()) listed[p.name] = floatingPointName(p.floatingPoint);
  // Comparing whole maps catches all three differences at once: a program built but not listed,
  // one listed but not built, and one whose floating-point setting disagrees.
  EXPECT_EQ(listed, built);
}

// The twins are exactly the experiments CMake builds, relaxed where they are
// linked so; each twin's row is its program's but for its name and phrase,
// and a twin is no program of the suite.
TEST(Catalogue, TwinsAreTheExperimentsCMakeBuildsEachBesideItsProgram) {
  // Read the same way as the list of programs, from the build's separate list of experiments.
  std::map<std::string, std::string> built;
  std::istringstream lines(readFile(SUITE_BUILT_TWINS));
  for (std::string name, fp; lines >> name >> fp;) built[name] = fp;
  ASSERT_FALSE(built.empty()) << SUITE_BUILT_TWINS;
  std::map<std::string, std::string> listed;
  for (const ProgramInfo& t : twinPrograms()) {
    listed[t.name] = floatingPointName(t.floatingPoint);
    // Addresses are compared, not names, so the lookups have to return the catalogue's own row. A
    // twin is found as a twin and by the combined lookup, but not by findProgram, which knows the
    // suite's programs alone.
    EXPECT_EQ(findTwin(t.name), &t);
    EXPECT_EQ(findProgramOrTwin(t.name), &t);
    EXPECT_EQ(findProgram(t.name), nullptr) << t.name;
    // The asserts inside this loop stop the test at the first twin without a program, because the
    // next lines dereference the pointer.
    const ProgramInfo* p = programOfTwin(t);
    ASSERT_NE(p, nullptr) << t.name;
    // rfind with position 0 can match only at the start, so this asks for a prefix: a twin of
    // tally-private-seed must be called tally-private-seed- and something more.
    EXPECT_EQ(std::string(t.name).rfind(std::string(p->name) + "-", 0), 0u) << t.name;
    // These five fields decide which team a program gets, how it is judged and how it is grouped,
    // so a twin that differed in one of them would be compared with its program on other terms.
    EXPECT_EQ(std::tuple(t.family, t.team, t.arrangement, t.printed, t.floatingPoint),
              std::tuple(p->family, p->team, p->arrangement, p->printed, p->floatingPoint))
        << t.name;
    EXPECT_EQ(std::string(t.demonstrates).rfind("twin: ", 0), 0u) << t.demonstrates;
    // Twins come after their programs and after the last program of the suite, which is what puts
    // them last when runs or requests are sorted by catalogue order.
    EXPECT_GT(catalogueIndex(t), catalogueIndex(*p));
    EXPECT_GE(catalogueIndex(t), suitePrograms().size());
  }
  EXPECT_EQ(listed, built);
  // The other direction: no program of the suite may be taken for a twin, though the combined
  // lookup finds both kinds.
  for (const ProgramInfo& p : suitePrograms()) {
    EXPECT_EQ(programOfTwin(p), nullptr) << p.name;
    EXPECT_EQ(findTwin(p.name), nullptr) << p.name;
    EXPECT_EQ(findProgramOrTwin(p.name), &p);
  }
  // A fixed count, so adding or removing a program has to be done here as well as in the catalogue
  // and the build.
  EXPECT_EQ(suitePrograms().size(), 13u);
  EXPECT_EQ(findProgramOrTwin("tally-private-seed-nonesuch"), nullptr);
}

// A twin is judged against what its program must print.
TEST(Expectations, ATwinIsJudgedAgainstItsProgramsOutput) {
  // Two runs of the same twin with a team of 8: the first prints what its program prints, the
  // second the table of the shared seed. Only the first may pass.
  std::vector<RunRecord> runs;
  for (const std::string& output : {pinned::privateSeedFaces, pinned::sharedSeedFaces}) {
    RunRecord r;
    r.program = findTwin("tally-private-seed-padded");
    r.team = 8;
    r.asked = 8;
    // A run that did not start or that ended badly is judged by its ending, so both fields have to
    // look normal for the output to be examined.
    r.launch.started = true;
    r.launch.exitStatus = 0;
    r.launch.out = output;
    runs.push_back(r);
  }
  // Judges the records in place, and works out the expectation from each record's program and
  // team; the twin has no expected text of its own here.
  judgeRuns(runs);
  EXPECT_EQ(runs[0].verdict.outcome, Outcome::PassExact) << runs[0].verdict.detail;
  EXPECT_EQ(runs[1].verdict.outcome, Outcome::Fail);
}

// Checks that names are unique, that a lookup by name gives back the same row, and that each
// family's name reads back as the same family.
TEST(Catalogue, NamesAndFamiliesSelectTheirRows) {
  std::set<std::string> names;
  for (const ProgramInfo& p : suitePrograms()) {
    EXPECT_EQ(findProgram(p.name), &p);
    // insert() reports false in `second` when the name is already in the set, which makes a
    // repeated name visible without a second loop.
    EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
    Family f{};
    ASSERT_TRUE(familyFromName(familyName(p.family), f));
    EXPECT_EQ(f, p.family);
  }
  Family f{};
  // Family names match whole: `tallies` is no family, and further down `tally` is a family but no
  // program, and an empty name selects no program.
  EXPECT_FALSE(familyFromName("tallies", f));
  EXPECT_EQ(findProgram("tally"), nullptr);
  EXPECT_EQ(findProgram(""), nullptr);
}

// The team is the program's own rule applied to the threads asked for, then cut by the thread
// limit.
TEST(Catalogue, TeamSizeFollowsTheRuntimeRule) {
  // A limit of 0 means that none is set. tally-private-seed asks for 8 whatever the threads are,
  // so 2 threads still give 8 and a limit of 3 gives 3. tally-atomic follows the setting, so 16
  // threads under a limit of 4 give 4. sample-serial stays at 1. A count above the range of int is
  // held at INT_MAX instead of wrapping.
  const struct {
    const char* program;
    long threads, limit;
    int team;
  } cases[] = {
      {.program = "tally-private-seed", .threads = 15, .limit = 0, .team = 8},
      {.program = "tally-private-seed", .threads = 2, .limit = 0, .team = 8},
      {.program = "tally-private-seed", .threads = 15, .limit = 3, .team = 3},
      {.program = "tally-atomic", .threads = 15, .limit = 0, .team = 15},
      {.program = "tally-atomic", .threads = 16, .limit = 4, .team = 4},
      {.program = "quad-blocks", .threads = 1, .limit = 0, .team = 1},
      {.program = "sample-serial", .threads = 15, .limit = 0, .team = 1},
      {.program = "sample-serial", .threads = 15, .limit = 1, .team = 1},
      {.program = "draw-ten", .threads = 12, .limit = 12, .team = 12},
      {.program = "draw-ten", .threads = 5, .limit = INT_MAX, .team = 5},
      {.program = "draw-ten", .threads = LONG_MAX, .limit = 0, .team = INT_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(teamSizeOf(program(c.program), c.threads, c.limit), c.team) << c.program << " " << c.threads << " " << c.limit;
  // Two sizes are tried because one could agree by accident: a program with a fixed team of 5
  // would pass the first half, but not give 6 for 6 threads.
  for (const ProgramInfo& p : suitePrograms())
    EXPECT_EQ(followsTeamSetting(p), teamSizeOf(p, 5, 0) == 5 && teamSizeOf(p, 6, 0) == 6) << p.name;
}

// ---- expectations ---------------------------------------------------------------

// The computed tallies reproduce the published reports, for every program
// and for the teams where the published figures apply.
TEST(Expectations, TalliesMatchThePublishedReports) {
  // Each entry pairs a request with the text a program must print. The shared-seed program appears
  // with teams of 8 and 3 and the atomic one with 1 and 15, because their tallies do not depend on
  // the team.
  const std::vector<std::pair<ExpectationRequest, std::string>> cases = {
      {{&program("tally-private-seed"), 8}, pinned::privateSeedFaces},
      {{&program("tally-stack-table"), 8}, pinned::privateSeedFaces},
      {{&program("tally-private-chunked"), 8}, pinned::privateChunkedFaces},
      {{&program("tally-local-seed"), 8}, pinned::privateChunkedFaces},
      {{&program("tally-shared-seed"), 8}, pinned::sharedSeedFaces},
      {{&program("tally-shared-seed"), 3}, pinned::sharedSeedFaces},
      {{&program("tally-atomic"), 1}, pinned::sharedSeedFaces + pinned::atomicSumLine},
      {{&program("tally-atomic"), 15}, pinned::sharedSeedFaces + pinned::atomicSumLine}};
  // The requests go in as one batch and the answers are read back by index, so expectationsFor has
  // to return one expectation per request in the order given.
  std::vector<ExpectationRequest> requests;
  for (const auto& c : cases) requests.push_back(c.first);
  const std::vector<Expectation> e = expectationsFor(requests, 4);
  // Must hold before the loop, which uses the index of an expectation to read the request and the
  // expected text.
  ASSERT_EQ(e.size(), requests.size());
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].form, ExpectedForm::Exact) << requests[i].program->name;
    EXPECT_EQ(e[i].text, cases[i].second) << requests[i].program->name << " team " << requests[i].team;
  }
  // Smaller teams than asked change the per-row tallies.
  EXPECT_NE(expectationOf("tally-private-seed", 7).text, pinned::privateSeedFaces);
  // With 3 threads the rows are divided otherwise than with 8, so the computed text has to differ
  // from the pinned one; a result that ignored the team would pass the batch above but fail here.
  EXPECT_NE(expectationOf("tally-private-chunked", 3).text, pinned::privateChunkedFaces);
}

// One thread: the published pi lines of the three arrangements; two threads
// of the chunked program: the published line of its two chunk sums.
TEST(Expectations, QuadratureMatchesThePublishedLines) {
  // Six requests over four programs. quad-chunked and quad-blocks come twice, with one and with
  // two threads, to show where the size of the team changes the sum.
  const std::vector<ExpectationRequest> requests = {{&program("quad-blocks"), 1},      {&program("quad-chunked"), 1},
                                                    {&program("quad-blocks-fast"), 1}, {&program("quad-lanes"), 1},
                                                    {&program("quad-chunked"), 2},     {&program("quad-blocks"), 2}};
  const std::vector<Expectation> e = expectationsFor(requests, 8);
  // Listed in the order of the requests. quad-blocks prints the same line with one and two
  // threads, while quad-chunked with two threads has its own line, since adding two chunk sums
  // rounds differently from one long sum.
  const std::string want[] = {pinned::strictOneThread, pinned::strictOneThread,   pinned::pairsOneThread,
                              pinned::lanesOneThread,  pinned::chunkedTwoThreads, pinned::strictOneThread};
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].form, ExpectedForm::Exact) << requests[i].program->name;
    EXPECT_EQ(e[i].text, want[i]) << requests[i].program->name << " team " << requests[i].team;
  }
}

// sample-lcg with 8 threads: every thread sums the first 125,000,000 values
// of the generator, so all partial sums are one value. Computed here with
// the test's own transcription of the term, not the runner's kernel.
TEST(Expectations, SampleLcgWithEightThreadsMatchesAnIndependentSum) {
  // The state is a 32-bit unsigned value, so the product and the sum wrap modulo 2 to the 32nd by
  // the language's rules; a wider type would give another sequence.
  std::uint32_t state = 666999666u;
  double partial = 0.0;
  // Each of 8 threads takes an eighth of 1,000,000,000 points, which is 125,000,000.
  for (int i = 0; i < 125'000'000; ++i) {
    state = state * 1103515245u + 12345u;
    const double x = static_cast<double>(state) * 2.3283064370807974e-10;
    const double y = x * x;
    const double d = 1.0 - y;
    // One term at a time in the order drawn. Floating-point addition is not associative, so
    // summing in lanes or blocks could change the last digits and with them the printed line.
    partial = partial + std::sqrt(d);
  }
  double sum = 0.0;
  // Adds the same partial sum eight times, one after another, as the threads' sums are added up.
  // Since all eight are equal, the order in which threads finish cannot matter, which is why the
  // expectation can be exact.
  for (int t = 0; t < 8; ++t) sum = sum + partial;
  const Expectation e = expectationOf("sample-lcg", 8);
  EXPECT_EQ(e.form, ExpectedForm::Exact);
  // The factor is 4 divided by the 1,000,000,000 points, so the mean of the terms times 4 is
  // printed.
  EXPECT_EQ(e.text, piReportLine(sum * 4e-9));
}

// One thread draws the values in the order of the generator, so its ten lines are known. Three
// threads can take draws in different orders, so the expectation then keeps the ten values and
// leaves the order to the judge.
TEST(Expectations, DrawTenIsExactForOneThreadAndAPermutationOtherwise) {
  const std::vector<int> first = firstTenRandValues();
  // One value per line with a newline after the last one too, which is how the exact text ends.
  std::string lines;
  for (int v : first) lines += std::to_string(v) + "\n";
  const Expectation one = expectationOf("draw-ten", 1);
  EXPECT_EQ(one.form, ExpectedForm::Exact);
  EXPECT_EQ(one.text, lines);
  const Expectation three = expectationOf("draw-ten", 3);
  EXPECT_EQ(three.form, ExpectedForm::DrawTen);
  // The values stay in the order drawn, not sorted, because the judge needs each value's place in
  // the sequence to check the order inside a thread's block.
  EXPECT_EQ(three.values, first);
}

// The private generator state gives the sequence of an unseeded rand().
TEST(Expectations, FirstRandValuesAreThoseOfTheSystemGenerator) {
  // Must not disturb the C library's own generator or depend on it: the loop below calls
  // std::rand() and compares value by value.
  const std::vector<int> mine = firstRandValues(1000);
  std::srand(1);  // the state of a rand() never seeded
  // std::rand() advances state shared by the whole process, so no other call to it may come
  // between srand and the end of this loop.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(mine[i], std::rand()) << "value " << i + 1;
  // Only the first ten are looked at, the ones draw-ten prints. Were two of them equal, a printed
  // line could not be traced to one draw.
  std::vector<int> sorted(mine.begin(), mine.begin() + 10);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "the first ten values must differ";
}

// ---- order of the atomic adds -----------------------------------------------------

TEST(ReachableSums, FollowEveryOrderOfTheAdditions) {
  // 2 to the -53 is half the distance from 1 to the next double. Starting from 1, each tiny is
  // lost to rounding and the sum stays 1. Adding the two tinies first gives 2 to the -52, a whole
  // step, so the sum becomes 1 + 2 * tiny. Three numbers thus have exactly two reachable sums.
  const double tiny = std::ldexp(1.0, -53);
  // 1 + tiny rounds back to 1 (a tie, to even), tiny + tiny does not.
  const std::vector<double> three = {1.0, tiny, tiny};
  // The result is compared as a vector, so the sums come back in ascending order and without
  // repeats.
  EXPECT_EQ(reachableSums(three), (std::vector<double>{1.0, 1.0 + 2 * tiny}));
  // Two partial sums: addition is commutative, so one value.
  const std::vector<double> two = {0.1, 0.7};
  EXPECT_EQ(reachableSums(two), (std::vector<double>{0.1 + 0.7}));
  // Equal partial sums: every order is the same.
  const std::vector<double> equal(200, 0.3);
  // Two hundred values would have far too many orders if they were distinct. Equal ones leave a
  // single sum, so the search must treat equal partials as interchangeable instead of giving up on
  // their number.
  ASSERT_EQ(reachableSums(equal).size(), 1u);
  // The reference is the plain loop from zero, the same way the programs add one partial sum after
  // another.
  double s = 0.0;
  for (double v : equal) s += v;
  EXPECT_EQ(reachableSums(equal).front(), s);
}

// Every order of five partial sums, added one by one: each result is among
// the reachable sums, and each reachable sum is the result of some order.
TEST(ReachableSums, AreExactlyTheResultsOfAllOrders) {
  // A fixed seed makes the same five numbers come up in each run of the test with the same
  // library.
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> value(1e8, 3e8);
  std::vector<double> partials(5);
  // Adding a third fills the low bits of the mantissa, so that sums near 1e9 have to round and
  // different orders have a chance to end on different doubles.
  for (double& p : partials) p = value(random) + 1.0 / 3.0;
  // next_permutation stops at the last order in sorting sequence, so it visits all 120 orders only
  // when it starts from the sorted one.
  std::sort(partials.begin(), partials.end());
  std::set<double> orders;
  do {
    double sum = 0.0;
    for (double p : partials) sum += p;
    // The set drops orders that lead to the same double, which leaves the distinct sums alone.
    orders.insert(sum);
  } while (std::next_permutation(partials.begin(), partials.end()));
  const std::vector<double> reached = reachableSums(partials);
  // Equality of the two sets covers both directions: a sum that no order gives is as wrong as one
  // that was left out.
  EXPECT_EQ(std::set<double>(reached.begin(), reached.end()), orders);
}

// When the partial sums are too many and too different to follow, the reachable sums come back
// empty and the caller uses a lower and an upper bound instead.
TEST(ReachableSums, TooManyOrdersFallBackToBoundsThatHoldForAnyOrder) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> value(4e7, 6e7);
  std::vector<double> partials(20);
  for (double& p : partials) p = value(random);
  // Empty means that the sums were not enumerated, not that none exists.
  EXPECT_TRUE(reachableSums(partials).empty());
  double low = 0.0;
  double high = 0.0;
  sumBounds(partials, low, high);
  // Twenty values near 5e7 add up to about 1e9, where neighbouring doubles are 2 to the -23 apart,
  // about 1.2e-7 (twice that from 2 to the 30th on). Bounds much wider than this would let wrong
  // digits pass.
  EXPECT_LT(high - low, 1e-5);  // a few ulps of a sum near 1e9
  // Trying all orders of twenty values is out of reach, so 2000 shuffles stand in for them. The
  // generator is seeded, so a failure here can be repeated.
  for (int trial = 0; trial < 2000; ++trial) {
    std::shuffle(partials.begin(), partials.end(), random);
    double sum = 0.0;
    for (double p : partials) sum += p;
    // Stops at the first sum outside the bounds; with 2000 trials a plain expectation could print
    // the same failure many times.
    ASSERT_GE(sum, low);
    ASSERT_LE(sum, high);
  }
}

// ---- verdicts on crafted outputs ----------------------------------------------------

TEST(Verdicts, ExactOutput) {
  // The exact form is compared line by line and the first difference is the one reported, which is
  // why each broken output below names a line number.
  const Expectation e = expectationOf("tally-private-seed", 8);
  // A reference to the pinned text, from which two of the broken outputs are cut or extended.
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
  // judgeAll accepts either kind of pass; this pins that a full match is reported as exact.
  EXPECT_EQ(judgeOutput(e, right).outcome, Outcome::PassExact);
}

TEST(Verdicts, PiLineAmongTheValuesTheTeamCanPrint) {
  // Filled in by hand instead of computed, so the two permitted lines are known and the case does
  // not depend on how a team's sums are enumerated.
  Expectation e;
  e.form = ExpectedForm::PiChoices;
  e.team = 3;
  // The two values are 4.4e-16 apart, which is the distance between neighbouring doubles near
  // 3.14. The printed 17 decimals are finer than that, so most digit strings of this length belong
  // to no double, and the judge can tell a line that printf could not have produced.
  e.lines = {"pi= 3.14159265558975465\n", "pi= 3.14159265558975509\n"};
  // The cases go from a right line, through numbers that are printable but not permitted and
  // numbers that are not printable, to lines of the wrong shape. The double just below the first
  // value is a well-formed report and still fails, since it is none of the two choices.
  judgeAll(e, {
                  {"right", "pi= 3.14159265558975465\n", true, "one of the 2 values"},
                  {"the other order", "pi= 3.14159265558975509\n", true, "one of the 2 values"},
                  {"the double below", piReportLine(std::nextafter(3.14159265558975465, 0.0)), false,
                   "is none of the values a team of 3 can print"},
                  {"a digit no double prints", "pi= 3.14159265558975466\n", false,
                   "is not what \"pi=%20.17lf\" prints for any value (the nearest double prints 'pi= 3.14159265558975465')"},
                  {"an extra digit", "pi= 3.141592655589754650\n", false, "not a pi report"},
                  {"missing line", "", false, "missing line 1"},
                  {"extra line", "pi= 3.14159265558975465\npi= 3.14159265558975465\n", false, "extra line 2"},
                  {"no blank", "pi=3.14159265558975465\n", false, "not a pi report"},
                  {"too few decimals", "pi= 3.1415926555897546\n", false, "not a pi report"},
                  {"other label", "PI= 3.14159265558975465\n", false, "not a pi report"},
                  {"no final newline", "pi= 3.14159265558975465", false, "newline"},
              });
  // A match with one of several permitted lines counts as meeting the invariants, not as exact,
  // even though the text is equal to one of them.
  EXPECT_EQ(judgeOutput(e, e.lines[1]).outcome, Outcome::PassInvariants);
}

TEST(Verdicts, PiLineWithinTheRoundingBounds) {
  // The form used when the sums of a team cannot be enumerated: the line must be a well-formed
  // report and its value must lie between the two bounds.
  Expectation e;
  e.form = ExpectedForm::PiRange;
  e.team = 20;
  // The bounds are about 1.5e-14 apart, and both belong to the range, as the case at the low end
  // shows. A value 1.3e-15 below it is outside.
  e.low = 3.14159265558968137;
  e.high = 3.14159265558969647;
  // The shape of the line and whether a double prints it are checked as well as the range;
  // otherwise 3.14159265558968500 would pass as a number although its nearest double prints
  // 3.14159265558968492.
  judgeAll(e, {
                  {"inside", "pi= 3.14159265558968492\n", true, "within the rounding bounds"},
                  {"low end", "pi= 3.14159265558968137\n", true, "within"},
                  {"below", "pi= 3.14159265558968004\n", false, "outside the rounding bounds"},
                  {"wrong digit far off", "pi= 3.14159265559968492\n", false, "outside"},
                  {"wrong format", "pi= 3.14159265558968492 \n", false, "not a pi report"},
                  // Inside the bounds as numbers, but no program prints them.
                  {"an extra digit", "pi= 3.141592655589685001\n", false, "not a pi report"},
                  {"a digit no double prints", "pi= 3.14159265558968500\n", false,
                   "is not what \"pi=%20.17lf\" prints for any value (the nearest double prints 'pi= 3.14159265558968492')"},
                  {"a blank for the digit", "pi=  .14159265558968492\n", false, "not a pi report"},
              });
}

TEST(Verdicts, DrawTenAsAPermutationInDrawOrderPerThread) {
  // Taken from the program's real expectation so that the values are the generator's, then changed
  // at the end of the test to another team.
  Expectation e = expectationOf("draw-ten", 3);
  // A reference into e, so it still reads the same values after the team is changed below; only
  // e.team is assigned.
  const std::vector<int>& v = e.values;
  // Team of 3: blocks are slots 0-3, 4-6, 7-9.
  auto lines = [](const std::vector<int>& values) {
    std::string text;
    for (int x : values) text += std::to_string(x) + "\n";
    return text;
  };
  // The printed lines are slots, and each slot holds the draw it got. Slots 0 to 3 hold draws 0,
  // 3, 6, 9, slots 4 to 6 draws 1, 4, 7 and slots 7 to 9 draws 2, 5, 8. Inside each block the
  // draws rise, so three threads taking turns could have produced it.
  const std::vector<int> interleaved = {v[0], v[3], v[6], v[9], v[1], v[4], v[7], v[2], v[5], v[8]};
  // Slots 0 and 1 of the first block hold draws 1 and 0, so one thread would have drawn its second
  // slot before its first. That cannot happen when a thread fills its block from the front; the
  // message counts the slots from 1.
  const std::vector<int> blockReversed = {v[1], v[0], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
  std::vector<int> repeated = v;
  repeated[9] = v[0];
  // The last three texts are numbers to a lenient parser or close to it. Only plain decimal digits
  // without sign or leading zero are what the program prints, so a sign or a leading 0 fails even
  // before the value is looked up.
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
  // With ten threads each block is a single slot, so there is no order inside a block to break.
  // The same lines that failed for a team of 3 now pass.
  EXPECT_TRUE(judgeOutput(e, lines(blockReversed)).passed());
}

// Compares the two functions that format a report line with text written out by hand, for values
// that are shorter than the field, fill it or exceed it.
TEST(Verdicts, PiLineIsTheProgramsReportLine) {
  // The lines as written out by hand: 17 decimals in a field of 20, wider
  // when the value needs it.
  const std::pair<double, const char*> cases[] = {{3.134949640677353, "pi= 3.13494964067735316\n"},
                                                  {0.0, "pi= 0.00000000000000000\n"},
                                                  {9.999999999999999, "pi= 9.99999999999999822\n"},
                                                  {10.0, "pi=10.00000000000000000\n"},
                                                  {123.0, "pi=123.00000000000000000\n"}};
  // The expected texts are the reference for both functions, which matters because other tests
  // here use piReportLine to build outputs and expected lines.
  for (const auto& [value, line] : cases) {
    EXPECT_EQ(piLine(value), line) << value;
    EXPECT_EQ(piReportLine(value), line) << value;
  }
  // Ties the format to the pinned line of the one-thread sum: this value must print as exactly
  // that line.
  EXPECT_EQ(piLine(3.14159265559012146), pinned::strictOneThread);
}

// How a run ended decides the verdict before its output does; the reason
// is the first line of standard error that says something.
TEST(Verdicts, HowARunEnded) {
  // Builds a launch that did start. An exit status of -1 stands for a run that was ended by a
  // signal, and a signal of 0 for one that exited by itself.
  const auto ended = [](int status, int sig, std::string err) {
    Launch l;
    l.started = true;
    l.exitStatus = status;
    l.signal = sig;
    l.err = std::move(err);
    return l;
  };
  // Both this launch and the next carry signal 9, because the runner killed them. The verdict has
  // to look at the time limit and the output limit before the signal, or both would read as a
  // plain crash.
  Launch timedOut = ended(-1, 9, "");
  timedOut.timedOut = true;
  timedOut.seconds = 1.5;
  Launch capped = ended(-1, 9, "");
  capped.outputCapped = true;
  // Left at its defaults except for the reason, so `started` is not set; the verdict then gives
  // the reason the start failed.
  Launch notStarted;
  notStarted.failure = "No such file or directory";
  // Text on standard error turns exit status 0 into a failure, and with another status it is added
  // after the number. Blank lines and lines of blanks before the message are passed over.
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
    // The whole verdict is compared, outcome and text, not just a part of the detail as in
    // judgeAll.
    EXPECT_EQ(v, (Verdict{c.outcome, c.detail}));
  }
  // The one launch that is normal: started, status 0, no signal and nothing on standard error.
  // Only such a run is judged by what it printed.
  EXPECT_TRUE(endedNormally(ended(0, 0, "")));
  // A line that holds only a tab counts as empty. The line comes back without its newline, and
  // text with nothing but empty lines gives an empty string.
  EXPECT_EQ(firstNonEmptyLine("\n\t\nfirst\nsecond\n"), "first");
  EXPECT_EQ(firstNonEmptyLine("\n\n"), "");
}

// LLVM's runtime warns on standard error when the thread limit cuts the team
// a region asks for. A run that prints exactly that warning, for the team it
// is judged for, is judged by its output and its verdict names the warning;
// anything else on standard error still fails it.
TEST(Verdicts, LlvmsWarningAboutTheTeamItGrantedIsNotAFailure) {
  // All cases are added as runs of one sweep, so the same records can also be checked in the
  // table, the CSV and the JSON.
  MadeUpSweep s;
  const std::string drawTen = drawTenLines();
  // The text LLVM's runtime prints when 8 threads are asked for and 3 are granted. It has a
  // warning line and a hint, and the cases below use the two together, apart, doubled, and with
  // other text around them.
  const std::string cut = libompSmallerTeamWarning(8, 3);
  // Up to and including the first newline, so that cut.substr(firstLine.size()) is the hint
  // without the warning.
  const std::string firstLine = cut.substr(0, cut.find('\n') + 1);
  // The warning is forgiven only if the whole of standard error equals it for this run's own
  // numbers: 8 asked, 3 granted, and a build with LLVM's runtime. Each failing case changes one of
  // these or the output or the exit status. Even one newline fewer at the end makes it a failure.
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
  // The team of each run is 3 and the outcome passed to add() is only a placeholder, which
  // judgeRuns replaces below.
  for (const auto& c : cases) {
    s.add("draw-ten", c.runtime, 3, 1, 0.1, Outcome::Fail);
    // Good until the next add(), which may move the vector's elements; it is taken anew in each
    // round.
    RunRecord& r = s.results.runs.back();
    r.asked = c.asked;
    r.launch.started = true;
    r.launch.out = c.output;
    r.launch.err = c.err;
    r.launch.exitStatus = c.status;
  }
  // Judged together after all runs are in place, so the draw-ten expectation for a team of 3
  // serves all fourteen.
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
  // Fourteen cases, of which the first and the last pass, leaves 12 that failed.
  EXPECT_NE(table.find("the check failed for 12 of 14 programs"), std::string::npos) << table;
  // Row 0 of the CSV is the header, so row 1 is the first case, the run that passed with the
  // warning. Its verdict is a plain pass and the warning is kept in the detail.
  const std::vector<std::vector<std::string>> csv = readCsv(resultsCsv(s.results));
  EXPECT_EQ(column(csv, 1, "verdict"), "pass");
  EXPECT_EQ(column(csv, 1, "detail"), cases[0].detail);
  EXPECT_EQ(nlohmann::json::parse(resultsJson(s.results))["runs"][0]["detail"], cases[0].detail);
  // The runner's text of the warning is the one the tests hold for libomp.
  EXPECT_EQ(llvmSmallerTeamWarning(8, 3), cut);
}

// ---- the command line as a request, and the settings -------------------------------------

ParsedCommandLine parse(std::vector<std::string> args) {
  // parseCommandLine expects the program's own name first, as in argv, and the recorded command
  // line starts with it.
  args.insert(args.begin(), "suite-runner");
  return parseCommandLine(args);
}

// Keeps the order of the programs, so the tests that use it check the order as well as the
// selection.
std::vector<std::string> namesOf(const std::vector<const ProgramInfo*>& programs) {
  std::vector<std::string> names;
  for (const ProgramInfo* p : programs) names.push_back(p->name);
  return names;
}

// Goes through the options of run, sweep, explain and compare, in both spellings: the value after
// a blank or after an equals sign.
TEST(Request, EveryOptionBecomesAField) {
  EXPECT_TRUE(parse({"run", "--show-affinity"}).request.showAffinity);
  EXPECT_TRUE(parse({"sweep", "--show-affinity"}).request.showAffinity);
  EXPECT_FALSE(parse({"sweep"}).request.showAffinity);
  const ParsedCommandLine run =
      parse({"run", "quadrature", "tally-atomic", "--quiet", "--json", "--timeout=2.5", "--threads", "3", "--bind", "close",
             "--places={0}:4", "--wait-policy", "passive", "--runtime", "llvm", "--bin-dir", "/b", "--gomp-bin-dir=/g",
             "--llvm-bin-dir", "/l"});
  // Asserted before the fields are read, since a line that was not accepted leaves a request
  // without meaning; the parser's message is shown instead.
  ASSERT_EQ(run.kind, ParsedCommandLine::Kind::Request) << run.error;
  const Request& r = run.request;
  EXPECT_EQ(r.command, Command::Run);
  // The family is named before tally-atomic, yet tally-atomic comes first: the programs are put in
  // the order of the catalogue, not of the command line.
  EXPECT_EQ(namesOf(r.programs),
            (std::vector<std::string>{"tally-atomic", "quad-blocks", "quad-chunked", "quad-blocks-fast", "quad-lanes"}));
  EXPECT_TRUE(r.quiet);
  EXPECT_TRUE(r.json);
  EXPECT_EQ(r.timeoutSeconds, 2.5);
  // An optional text, not a number: the value goes on to OMP_NUM_THREADS as written, and an absent
  // option can be told from a given one.
  EXPECT_EQ(r.threads, std::optional<std::string>("3"));
  EXPECT_EQ(r.bind, std::vector<std::string>{"close"});
  EXPECT_EQ(r.places, std::vector<std::string>{"{0}:4"});
  EXPECT_EQ(r.waitPolicy, std::vector<std::string>{"passive"});
  EXPECT_EQ(r.runtimes, std::vector<Runtime>{Runtime::Llvm});
  EXPECT_EQ(r.binDir, "/b");
  EXPECT_EQ(r.gompBinDir, "/g");
  EXPECT_EQ(r.llvmBinDir, "/l");
  // The recorded command line can be pasted back into a shell. Only the argument with braces needs
  // quotes, and the spelling with or without an equals sign is kept.
  EXPECT_EQ(r.commandLine, "suite-runner run quadrature tally-atomic --quiet --json --timeout=2.5 --threads 3 --bind close "
                           "'--places={0}:4' --wait-policy passive --runtime llvm --bin-dir /b --gomp-bin-dir=/g --llvm-bin-dir /l");

  const ParsedCommandLine sweep = parse({"sweep", "--teams", "8,2", "--repeats", "5", "--out", "my results", "--runtime=gomp,llvm"});
  ASSERT_EQ(sweep.kind, ParsedCommandLine::Kind::Request) << sweep.error;
  EXPECT_EQ(sweep.request.command, Command::Sweep);
  // Given as 8,2 and stored in ascending order.
  EXPECT_EQ(sweep.request.teams, (std::vector<int>{2, 8}));
  EXPECT_EQ(sweep.request.repeats, 5);
  EXPECT_EQ(sweep.request.outDir, "my results");
  EXPECT_EQ(sweep.request.runtimes, (std::vector<Runtime>{Runtime::Gomp, Runtime::Llvm}));
  // Without names a sweep takes the programs whose team follows
  // OMP_NUM_THREADS, and run takes all of them.
  std::vector<std::string> following;
  // Builds the expected default from the catalogue itself, so a new program that follows the
  // setting needs no change here.
  for (const ProgramInfo& p : suitePrograms())
    if (followsTeamSetting(p)) following.push_back(p.name);
  EXPECT_EQ(namesOf(sweep.request.programs), following);
  EXPECT_EQ(parse({"run"}).request.programs.size(), suitePrograms().size());
  // Options that were not given stay empty, which lets the settings fall back on the environment
  // and then on the number of cores.
  const Request defaults = parse({"run"}).request;
  EXPECT_FALSE(defaults.threads);
  EXPECT_TRUE(defaults.bind.empty() && defaults.places.empty() && defaults.waitPolicy.empty());
  EXPECT_TRUE(defaults.runtimes.empty());
  EXPECT_EQ(defaults.timeoutSeconds, 600.0);
  EXPECT_EQ(parse({"sweep"}).request.outDir, "results");
  EXPECT_EQ(parse({"sweep"}).request.repeats, 3);
  // The goal of a cell's runs and its limits, and the smallest effect.
  const Request limited =
      parse({"explain", "--precision", "1.5", "--min-time=2", "--max-runs", "40", "--min-effect", "0.5"}).request;
  EXPECT_EQ(limited.limits.precisionPercent, 1.5);
  EXPECT_EQ(limited.limits.minTimeSeconds, 2.0);
  EXPECT_EQ(limited.limits.maxRuns, 40);
  // Any of the three limits would do to make the runs adaptive as far as this request goes; a
  // plain sweep, checked below, has none and uses its repeats alone.
  EXPECT_TRUE(limited.limits.adaptive());
  EXPECT_EQ(limited.minEffectPercent, 0.5);
  EXPECT_FALSE(parse({"sweep"}).request.limits.adaptive());
  EXPECT_EQ(parse({"sweep"}).request.minEffectPercent, 2.0);
  // Zero is a permitted effect and differs from the default of 2.0: it switches the band off.
  EXPECT_EQ(parse({"compare", "a", "b", "--min-effect", "0"}).request.minEffectPercent, 0.0);
  // compare takes two files, in order, and its own options.
  const ParsedCommandLine compare = parse({"compare", "old one.json", "--seed", "18446744073709551615", "new.json", "--json"});
  ASSERT_EQ(compare.kind, ParsedCommandLine::Kind::Request) << compare.error;
  EXPECT_EQ(compare.request.command, Command::Compare);
  // The files keep the order given, old before new, although an option and its value stand between
  // them.
  EXPECT_EQ(compare.request.files, (std::vector<std::string>{"old one.json", "new.json"}));
  // The largest 64-bit unsigned value, 2 to the 64th minus 1, must be read without loss, which a
  // signed or floating-point reading would not do.
  EXPECT_EQ(compare.request.seed, std::optional<std::uint64_t>(18446744073709551615ULL));
  EXPECT_TRUE(compare.request.json);
  EXPECT_FALSE(parse({"compare", "a", "b"}).request.seed);
  // A seed of 0 is a seed. The optional keeps it apart from no seed at all, for which the line
  // above expects an empty value.
  EXPECT_EQ(parse({"compare", "a", "b", "--seed=0"}).request.seed, std::optional<std::uint64_t>(0));
  // The order of the runs, its seed and the warm-ups.
  const Request ordered = parse({"sweep", "--seed", "18446744073709551615", "--order", "fixed", "--warmup=0"}).request;
  EXPECT_EQ(ordered.seed, std::optional<std::uint64_t>(18446744073709551615ULL));
  EXPECT_EQ(ordered.order, RunOrder::Fixed);
  // No warm-up may be asked for with 0, and 100 below is the most that is accepted.
  EXPECT_EQ(ordered.warmups, 0);
  const Request shuffled = parse({"sweep", "--order=shuffled", "--warmup", "100", "--seed", "0"}).request;
  EXPECT_EQ(shuffled.order, RunOrder::Shuffled);
  EXPECT_EQ(shuffled.warmups, 100);
  EXPECT_EQ(shuffled.seed, std::optional<std::uint64_t>(0));
  // The defaults of a sweep: shuffled order, one warm-up for each cell and no seed given.
  EXPECT_EQ(parse({"sweep"}).request.order, RunOrder::Shuffled);
  EXPECT_EQ(parse({"sweep"}).request.warmups, 1);
  EXPECT_FALSE(parse({"sweep"}).request.seed);
  // A name given twice, or inside a family given too, is run once.
  EXPECT_EQ(namesOf(parse({"run", "draw-ten", "draw", "draw-ten"}).request.programs), std::vector<std::string>{"draw-ten"});
}

// Twins run only when named, after the suite's programs; no family selects
// them. A sweep takes a twin whose team follows OMP_NUM_THREADS.
TEST(Request, TwinsRunOnlyWhenNamed) {
  // The twin is named first but runs last, after the programs in catalogue order.
  EXPECT_EQ(namesOf(parse({"run", "tally-private-seed-padded", "draw-ten", "tally-private-seed"}).request.programs),
            (std::vector<std::string>{"tally-private-seed", "draw-ten", "tally-private-seed-padded"}));
  // Neither the default, `all`, a family nor a sweep without names may bring in a twin.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"run"}, {"run", "all"}, {"run", "tally"}, {"sweep"}})
    for (const ProgramInfo* p : parse(args).request.programs) EXPECT_EQ(programOfTwin(*p), nullptr) << p->name;
  EXPECT_EQ(namesOf(parse({"sweep", "tally-atomic-local-counts"}).request.programs),
            std::vector<std::string>{"tally-atomic-local-counts"});
  // A twin is refused on the same ground as a program: its team is fixed, so timing it at several
  // sizes would time the same thing again.
  EXPECT_NE(parse({"sweep", "tally-private-seed-hoisted"}).error.find("does not take its team from OMP_NUM_THREADS"),
            std::string::npos);
}

// explain takes pairs, programs or families; it times the programs of the
// pairs, each once, and repeats 5 times by default into its own folder.
TEST(Request, ExplainTakesPairsAndTheirPrograms) {
  // Collects the names of the selected pairs in the order the request holds them.
  const auto pairNames = [](const Request& r) {
    std::vector<std::string> names;
    for (const ProgramPair* p : r.pairs) names.emplace_back(p->name);
    return names;
  };
  // Without names explain takes all pairs, repeats 5 times instead of a sweep's 3, and writes to a
  // folder of its own so that it does not replace a sweep's results.
  const Request all = parse({"explain"}).request;
  EXPECT_EQ(all.command, Command::Explain);
  EXPECT_EQ(all.pairs.size(), programPairs().size());
  EXPECT_EQ(all.repeats, 5);
  EXPECT_EQ(all.warmups, 1);
  EXPECT_EQ(all.order, RunOrder::Shuffled);
  EXPECT_EQ(all.outDir, "results-explain");
  const Request tally = parse({"explain", "padded-rows", "hoisted-thread-number", "--repeats", "7", "--threads", "4", "--seed",
                               "3", "--out", "e", "--runtime", "gomp,llvm", "--warmup", "0", "--order", "fixed"})
                            .request;
  // Pairs stay in the order given, unlike programs.
  EXPECT_EQ(pairNames(tally), (std::vector<std::string>{"padded-rows", "hoisted-thread-number"}));
  // Both pairs have tally-private-seed as a side, and it is listed once, so its runs serve both
  // comparisons.
  EXPECT_EQ(namesOf(tally.programs),
            (std::vector<std::string>{"tally-private-seed", "tally-private-seed-padded", "tally-private-seed-hoisted"}));
  EXPECT_EQ(tally.repeats, 7);
  EXPECT_EQ(tally.threads, std::optional<std::string>("4"));
  EXPECT_EQ(tally.seed, std::optional<std::uint64_t>(3));
  EXPECT_EQ(tally.outDir, "e");
  EXPECT_EQ(tally.runtimes, (std::vector<Runtime>{Runtime::Gomp, Runtime::Llvm}));
  EXPECT_EQ(tally.warmups, 0);
  EXPECT_EQ(tally.order, RunOrder::Fixed);
  // A family, a program of either side, a pair given twice.
  std::vector<std::string> family;
  // Uses the selection function to get the expected names, so this checks that the command line
  // selects a family the same way.
  for (const ProgramPair* p : pairsSelected("quadrature")) family.emplace_back(p->name);
  EXPECT_EQ(pairNames(parse({"explain", "quadrature"}).request), family);
  // Naming a program selects the pairs it is a side of. Here that is the pair that is named as
  // well, so the result still holds it once.
  EXPECT_EQ(pairNames(parse({"explain", "tally-atomic-local-counts", "local-counts"}).request),
            std::vector<std::string>{"local-counts"});
  EXPECT_EQ(namesOf(parse({"explain", "lanes"}).request.programs), (std::vector<std::string>{"quad-blocks-fast", "quad-lanes"}));
}

// model: every program of the suite by default, the twins when named, the
// sweep's options and its own folder.
TEST(Request, ModelTakesEveryProgramAndTheSweepsOptions) {
  // By default the model runs all of the suite's programs, also those with a fixed team, which a
  // sweep would refuse.
  const Request all = parse({"model"}).request;
  EXPECT_EQ(all.command, Command::Model);
  EXPECT_EQ(all.programs.size(), suitePrograms().size());
  EXPECT_EQ(all.outDir, "results-model");
  EXPECT_EQ(all.repeats, 3);
  const Request some = parse({"model", "tally", "tally-private-seed-padded", "--teams", "1,8", "--runtime", "gomp,llvm",
                              "--repeats", "5", "--seed", "9", "--out", "m"})
                           .request;
  // The family in catalogue order, with the twin that was named after it.
  EXPECT_EQ(namesOf(some.programs),
            (std::vector<std::string>{"tally-private-seed", "tally-private-chunked", "tally-stack-table", "tally-shared-seed",
                                      "tally-local-seed", "tally-atomic", "tally-private-seed-padded"}));
  EXPECT_EQ(some.teams, (std::vector<int>{1, 8}));
  EXPECT_EQ(some.runtimes, (std::vector<Runtime>{Runtime::Gomp, Runtime::Llvm}));
  EXPECT_EQ(some.repeats, 5);
  EXPECT_EQ(some.outDir, "m");
  EXPECT_EQ(commandName(Command::Model), std::string("model"));
}

TEST(Request, HelpAnywhere) {
  // A request for help wins over errors on the same line: it is honoured after an option that
  // takes a value, before an unknown option, and in a compare that has only one file.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"sweep", "--teams", "1", "-h"},
                                               {"run", "--help", "--frobnicate"}, {"compare", "a", "--help"}})
    EXPECT_EQ(parse(args).kind, ParsedCommandLine::Kind::Help) << args.back();
  // The text is searched for the exit statuses and for the names of the pairs and twins, so a pair
  // or twin added to the catalogue has to appear in the help too.
  const std::string text = usageText();
  for (const char* status : {"  0  every run passed", "  1  a check failed", "  2  a usage error", "  3  a result could not be written"})
    EXPECT_NE(text.find(status), std::string::npos) << status;
  // The pairs explain knows and the twins run knows are all named.
  for (const ProgramPair& p : programPairs()) EXPECT_NE(text.find(p.name), std::string::npos) << p.name;
  for (const ProgramInfo& t : twinPrograms()) EXPECT_NE(text.find(t.name), std::string::npos) << t.name;
}

TEST(Request, UsageErrorsAreOneLine) {
  // Each entry is a command line and a part of the message it must give. The limits are tried just
  // outside their ranges: 1025 threads, 1001 repeats, 101 warm-ups, and a seed of 2 to the 64th,
  // one more than fits. Other entries give forms a lenient number parser would take, such as 1e1,
  // +3, 0x10, 00 or nan.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "name a command: run, sweep, explain, compare or model"},
      {{"explain", "nosuch"}, "unknown pair, program or family 'nosuch'"},
      {{"explain", "sampling"}, "no pair holds sampling"},
      {{"explain", "draw-ten"}, "no pair holds draw-ten"},
      {{"explain", "--repeats", "0"}, "--repeats wants a count from 1 to 1000, not '0'"},
      {{"explain", "--warmup", "-1"}, "--warmup wants a count from 0 to 100, not '-1'"},
      {{"explain", "--order", "sideways"}, "--order wants shuffled or fixed, not 'sideways'"},
      {{"run", "tally-private-seed-nonesuch"}, "unknown program or family 'tally-private-seed-nonesuch'"},
      {{"compare", "old.json"}, "compare takes two sweep files, OLD.json NEW.json; 1 given"},
      {{"compare", "a", "b", "c"}, "compare takes two sweep files, OLD.json NEW.json; 3 given"},
      {{"compare", "a", "b", "--seed"}, "--seed needs a value"},
      {{"compare", "a", "b", "--seed", "0x10"}, "--seed wants a whole number from 0 to 18446744073709551615, not '0x10'"},
      {{"compare", "a", "b", "--seed", "18446744073709551616"}, "--seed wants a whole number"},
      {{"compare", "a", "b", "--quiet"}, "unknown option '--quiet' for compare"},
      {{"compare", "a", "-"}, "unknown option '-' for compare"},
      {{"walk"}, "unknown command 'walk'"},
      {{"run", "tally-nonesuch"}, "unknown program or family 'tally-nonesuch'"},
      {{"run", "--frobnicate"}, "unknown option '--frobnicate' for run"},
      {{"run", "-x"}, "unknown option '-x' for run"},
      {{"run", "-"}, "unknown option '-' for run"},
      {{"run", "--teams", "1,2"}, "unknown option '--teams' for run"},
      {{"run", "--out", "x"}, "unknown option '--out' for run"},
      {{"sweep", "--threads", "2"}, "unknown option '--threads' for sweep"},
      {{"run", "--quiet=yes"}, "--quiet takes no value"},
      {{"sweep", "--show-affinity=yes"}, "--show-affinity takes no value"},
      {{"run", "--bin-dir"}, "--bin-dir needs a value"},
      {{"run", "--bind", ""}, "--bind needs a value"},
      {{"run", "--places="}, "--places needs a value"},
      {{"sweep", "--out", ""}, "--out needs a value"},
      {{"run", "--timeout", "0"}, "--timeout wants seconds above 0 and at most 1000000, not '0'"},
      {{"run", "--timeout", "soon"}, "--timeout wants seconds above 0"},
      {{"run", "--timeout", "nan"}, "--timeout wants seconds above 0"},
      {{"run", "--timeout", "1e7"}, "--timeout wants seconds above 0 and at most 1000000"},
      {{"run", "--threads", "0"}, "--threads wants a team size from 1 to 1024, not '0'"},
      {{"run", "--threads", "1025"}, "--threads wants a team size from 1 to 1024"},
      {{"run", "--threads", "+3"}, "--threads wants a team size"},
      {{"sweep", "--repeats", "0"}, "--repeats wants a count from 1 to 1000, not '0'"},
      {{"sweep", "--repeats", "1001"}, "--repeats wants a count"},
      {{"sweep", "--precision", "0"}, "--precision wants a percentage above 0 and at most 100, not '0'"},
      {{"sweep", "--precision", "-1"}, "--precision wants a percentage"},
      {{"sweep", "--precision", "1e1"}, "--precision wants a percentage"},
      {{"sweep", "--min-time", "0"}, "--min-time wants seconds above 0"},
      {{"sweep", "--max-runs", "0"}, "--max-runs wants a count from 1 to 1000, not '0'"},
      {{"run", "--precision", "1"}, "unknown option '--precision' for run"},
      {{"compare", "a", "b", "--min-effect", "101"}, "--min-effect wants a percentage from 0 to 100, not '101'"},
      {{"sweep", "--teams", ""}, "the team list is empty"},
      {{"sweep", "--teams", "2,2"}, "team size 2 is listed twice"},
      {{"sweep", "tally-private-seed"}, "tally-private-seed does not take its team from OMP_NUM_THREADS, so sweep cannot time it"},
      {{"sweep", "sample-serial"}, "does not take its team from OMP_NUM_THREADS"},
      {{"run", "--runtime", "iomp"}, "--runtime 'iomp': 'iomp' is not a runtime (gomp or llvm)"},
      {{"run", "--runtime", "gomp,llvm"}, "run takes one runtime (gomp or llvm); sweep and explain compare several"},
      {{"sweep", "--runtime", "gomp,gomp"}, "--runtime lists gomp twice"},
      {{"sweep", "--runtime", "gomp,"}, "'' is not a runtime"},
      {{"sweep", "--warmup", "-1"}, "--warmup wants a count from 0 to 100, not '-1'"},
      {{"sweep", "--warmup", "101"}, "--warmup wants a count from 0 to 100, not '101'"},
      {{"sweep", "--warmup", "00"}, "--warmup wants a count"},
      {{"sweep", "--warmup", ""}, "--warmup wants a count"},
      {{"sweep", "--order", "sideways"}, "--order wants shuffled or fixed, not 'sideways'"},
      {{"sweep", "--order", "Fixed"}, "--order wants shuffled or fixed"},
      {{"sweep", "--seed", "-3"}, "--seed wants a whole number from 0 to 18446744073709551615, not '-3'"},
      {{"sweep", "--seed", "18446744073709551616"}, "--seed wants a whole number"},
      {{"sweep", "--seed", "0x10"}, "--seed wants a whole number"},
      {{"sweep", "--seed", "99999999999999999999"}, "--seed wants a whole number"},
      {{"run", "--seed", "1"}, "unknown option '--seed' for run"},
      {{"run", "--warmup", "1"}, "unknown option '--warmup' for run"},
      {{"run", "--order", "fixed"}, "unknown option '--order' for run"},
  };
  // The message is searched for as a part, so an entry may give only the beginning of a long one.
  for (const auto& [args, message] : cases) {
    const ParsedCommandLine parsed = parse(args);
    // Joins the arguments only to name the failing case in the test's output.
    std::string shown;
    for (const auto& a : args) shown += " " + a;
    EXPECT_EQ(parsed.kind, ParsedCommandLine::Kind::UsageError) << shown;
    EXPECT_NE(parsed.error.find(message), std::string::npos) << shown << ": " << parsed.error;
    // The message goes to a terminal as one line, so a newline inside it, for instance from a
    // listing, would break that rule.
    EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << shown;
  }
}

// The settings of a request in a given environment on a machine of a given
// size, with no build and no program started.
struct SettingsCase {
  // Not explicit, so the tables below can write a case as nested braces. Left out, the environment
  // is empty and the machine has 15 cores, which is where the 15 at the end of the default team
  // lists comes from.
  SettingsCase(std::vector<std::string> a, std::map<std::string, std::string> e = {}, int c = 15)
      : args(std::move(a)), environment(std::move(e)), cores(c) {}
  // The command line without the program's name, which parse() puts in front.
  std::vector<std::string> args;
  std::map<std::string, std::string> environment;  // OMP_* variables that are set
  int cores;
};

// Runs the real chain, command line to request to settings, but with the environment and the
// number of cores taken from the case, so the results do not depend on the machine or shell that
// runs the test. A command line the parser refuses throws, because such a case belongs to the
// tests of the parser.
ResolvedSettings settingsOf(const SettingsCase& c) {
  const ParsedCommandLine parsed = parse(c.args);
  if (parsed.kind != ParsedCommandLine::Kind::Request) throw std::invalid_argument(parsed.error);
  // An absent variable gives nullopt and an empty one an empty string. The two must stay apart,
  // since a variable that is set but empty is refused while an absent one is simply not used.
  const auto variable = [&](const char* name) -> std::optional<std::string> {
    const auto at = c.environment.find(name);
    if (at == c.environment.end()) return std::nullopt;
    return at->second;
  };
  const OpenMpEnvironment environment{.numThreads = variable("OMP_NUM_THREADS"),
                                      .threadLimit = variable("OMP_THREAD_LIMIT"),
                                      .procBind = variable("OMP_PROC_BIND"),
                                      .places = variable("OMP_PLACES"),
                                      .waitPolicy = variable("OMP_WAIT_POLICY")};
  // A name without the OMP_ prefix throws, which catches a misspelt variable that would otherwise
  // have no effect on the case.
  for (const auto& [name, value] : c.environment)
    if (!variable(name.c_str()) || name.rfind("OMP_", 0) != 0) throw std::invalid_argument(name);
  // The last argument is the runtime used when the request names none, which is why a plain run
  // below gets gomp.
  return settingsFor(parsed.request, environment, c.cores, Runtime::Gomp);
}

// The order of precedence: --threads, then OMP_NUM_THREADS, then the number of cores.
TEST(Settings, TheTeamOfRunComesFromTheOptionTheEnvironmentOrTheCores) {
  // The setting is the text handed to the programs and the number is what the runner understands
  // by it. Blanks and a plus sign stay in the text, and of a list such as 4,2 the first entry, 4,
  // is the size of the outer team.
  const struct {
    SettingsCase input;
    const char* setting;
    long threads;
  } cases[] = {
      {{{"run"}, {}, 15}, "15", 15},
      {{{"run"}, {}, 1}, "1", 1},
      {{{"run"}, {{"OMP_NUM_THREADS", " 3 "}}}, " 3 ", 3},
      {{{"run"}, {{"OMP_NUM_THREADS", "4,2"}}}, "4,2", 4},
      {{{"run"}, {{"OMP_NUM_THREADS", "+5"}}}, "+5", 5},
      {{{"run", "--threads", "6"}, {{"OMP_NUM_THREADS", "lots"}}}, "6", 6},  // the option wins, and the variable is not read
  };
  for (const auto& c : cases) {
    const ResolvedSettings r = settingsOf(c.input);
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->threadsSetting, c.setting);
    EXPECT_EQ(r.settings->threads, c.threads) << c.setting;
    // A plain run makes one counted run for each program, whatever the default of a sweep is.
    EXPECT_EQ(r.settings->repeats, 1);
    EXPECT_EQ(r.settings->runtimes, std::vector<Runtime>{Runtime::Gomp});
  }
}

// First the environment alone supplies the three settings, then the options do.
TEST(Settings, OptionsWinOverTheEnvironment) {
  const ResolvedSettings fromEnvironment =
      settingsOf({{"run"}, {{"OMP_PROC_BIND", "spread"}, {"OMP_PLACES", "cores"}, {"OMP_WAIT_POLICY", "passive"}}});
  ASSERT_TRUE(fromEnvironment.settings) << fromEnvironment.error;
  // One value for each setting makes one combination, and since nothing varies its label is empty.
  ASSERT_EQ(fromEnvironment.settings->combinations.size(), 1U);
  const OpenMpCombination& environment = fromEnvironment.settings->combinations.front();
  EXPECT_EQ(environment.bind, "spread");
  EXPECT_EQ(environment.places, "cores");
  EXPECT_EQ(environment.waitPolicy, "passive");
  EXPECT_EQ(environment.label, "");
  // The variables are set but empty here, which would be an error if they were used. Accepting the
  // settings therefore shows that an option replaces its variable before the variable is checked.
  const ResolvedSettings fromOptions = settingsOf(
      {{"run", "--bind", "close", "--places", "threads", "--wait-policy", "active"}, {{"OMP_PROC_BIND", ""}, {"OMP_PLACES", ""}, {"OMP_WAIT_POLICY", ""}}});
  ASSERT_TRUE(fromOptions.settings) << fromOptions.error;
  ASSERT_EQ(fromOptions.settings->combinations.size(), 1U);
  const OpenMpCombination& options = fromOptions.settings->combinations.front();
  EXPECT_EQ(options.bind, "close");
  EXPECT_EQ(options.places, "threads");
  EXPECT_EQ(options.waitPolicy, "active");
}

// A sweep given a setting several times times every combination, the first
// setting varying slowest, each named by the values that vary; a value of
// the runtimes' grammar with a comma in it stays one value.
TEST(Settings, ASweepTimesEveryCombinationOfTheValuesGiven) {
  // Two values of --bind, one of --places and two of --wait-policy make 2 x 1 x 2 = 4
  // combinations. The bind given in the environment plays no part, since the option is there.
  const ResolvedSettings r =
      settingsOf({{"sweep", "--bind", "close", "--bind", "spread,close", "--places", "{0,1},{2,3}", "--wait-policy",
                   "active", "--wait-policy=passive"},
                  {{"OMP_PROC_BIND", "master"}}});
  ASSERT_TRUE(r.settings) << r.error;
  const std::vector<OpenMpCombination>& c = r.settings->combinations;
  ASSERT_EQ(c.size(), 4U);
  // The places are not in this table because they do not vary; each combination holds the same
  // ones.
  const std::pair<std::string, std::string> expected[] = {
      {"close", "active"}, {"close", "passive"}, {"spread,close", "active"}, {"spread,close", "passive"}};
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].bind, expected[i].first);
    EXPECT_EQ(c[i].places, "{0,1},{2,3}");
    EXPECT_EQ(c[i].waitPolicy, expected[i].second);
    // The index is the position in the list, and the label names only the settings that take
    // several values, so places does not occur in it.
    EXPECT_EQ(c[i].index, static_cast<int>(i));
    EXPECT_EQ(c[i].label, "bind=" + expected[i].first + " wait-policy=" + expected[i].second);
  }
  EXPECT_TRUE(r.settings->showAffinity);
  // Each combination's environment holds its own values.
  const std::vector<std::string> env = programEnvironment(*r.settings, c[2], "2");
  EXPECT_NE(std::find(env.begin(), env.end(), "OMP_PROC_BIND=spread,close"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "OMP_WAIT_POLICY=active"), env.end());
  EXPECT_NE(std::find(env.begin(), env.end(), "OMP_PLACES={0,1},{2,3}"), env.end());
}

// The same option twice is an error for run, explain and model. For a sweep it is a second value,
// unless the value is the same again or empty.
TEST(Request, OnlyASweepTakesASettingTwice) {
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"run", "--bind", "close", "--bind", "spread"}, "--bind is given twice: only sweep takes several values"},
      {{"explain", "--places", "cores", "--places", "threads"}, "--places is given twice: only sweep takes several values"},
      {{"model", "--wait-policy", "active", "--wait-policy", "passive"}, "--wait-policy is given twice"},
      {{"sweep", "--bind", "close", "--bind", "close"}, "--bind close is given twice"},
      {{"sweep", "--bind", "close", "--bind="}, "--bind needs a value"},
  };
  for (const auto& [args, error] : refused) {
    const ParsedCommandLine p = parse(args);
    EXPECT_EQ(p.kind, ParsedCommandLine::Kind::UsageError) << args.back();
    EXPECT_NE(p.error.find(error), std::string::npos) << p.error;
  }
  // The accepted counterpart: both values are kept in the order given.
  const Request sweep = parse({"sweep", "--bind", "close", "--bind", "spread"}).request;
  EXPECT_EQ(sweep.bind, (std::vector<std::string>{"close", "spread"}));
}

// Refusing these before a program starts keeps the runner's idea of the team from differing from
// the runtime's.
TEST(Settings, ValuesARuntimeRejectsOrReadsOtherwiseAreRefused) {
  // Which values are refused depends on the runtime chosen: gomp accepts a plus sign and limits
  // beyond 32 bits, llvm reads a thread limit of at most 2147483647 and decimal numbers without a
  // sign. When a sweep times both, a value has to mean the same to both, so 4294967296 is refused
  // there although gomp alone would take it.
  const std::pair<SettingsCase, std::string> cases[] = {
      {{{"run"}, {{"OMP_NUM_THREADS", "lots"}}}, "OMP_NUM_THREADS='lots' is not a team size the runtime accepts"},
      {{{"run"}, {{"OMP_NUM_THREADS", ""}}}, "OMP_NUM_THREADS='' is not a team size the runtime accepts"},
      {{{"run"}, {{"OMP_NUM_THREADS", "4,"}}}, "OMP_NUM_THREADS='4,'"},
      {{{"run"}, {{"OMP_NUM_THREADS", "5000"}}}, "OMP_NUM_THREADS='5000' asks for more than the 1024 threads"},
      {{{"run"}, {{"OMP_THREAD_LIMIT", "-2"}}}, "OMP_THREAD_LIMIT='-2' is not a thread limit the runtime accepts (a number from 1 to 9223372036854775807)"},
      {{{"run", "--runtime", "llvm"}, {{"OMP_THREAD_LIMIT", "0"}}}, "(a number from 1 to 2147483647)"},
      {{{"run", "--runtime", "llvm"}, {{"OMP_THREAD_LIMIT", "+5"}}}, "OMP_THREAD_LIMIT='+5' is read otherwise by the llvm runtime"},
      {{{"sweep", "--runtime", "gomp,llvm"}, {{"OMP_THREAD_LIMIT", "4294967296"}}}, "OMP_THREAD_LIMIT='4294967296' is read otherwise"},
      {{{"run"}, {{"OMP_PLACES", ""}}}, "OMP_PLACES is set but empty, which the runtime rejects; unset it or give a value"},
      {{{"sweep"}, {{"OMP_PROC_BIND", ""}}}, "OMP_PROC_BIND is set but empty"},
      {{{"run"}, {{"OMP_WAIT_POLICY", ""}}}, "OMP_WAIT_POLICY is set but empty"},
      // LLVM's runtime cannot read these team settings, which libgomp takes:
      // every program of its build would refuse to start.
      {{{"run", "--runtime", "llvm"}, {{"OMP_NUM_THREADS", "+5"}}},
       "OMP_NUM_THREADS='+5' cannot be read by the llvm runtime (it takes decimal numbers separated by commas, with blanks "
       "around them)"},
      {{{"run", "--runtime", "llvm"}, {{"OMP_NUM_THREADS", "3\n"}}}, "OMP_NUM_THREADS='3\n' cannot be read by the llvm runtime"},
      {{{"run", "--runtime", "llvm"}, {{"OMP_NUM_THREADS", "2,+1"}}}, "cannot be read by the llvm runtime"},
  };
  for (const auto& [input, message] : cases) {
    const ResolvedSettings r = settingsOf(input);
    // A refusal leaves the settings empty and puts the reason in `error`; the two are not filled
    // together.
    EXPECT_FALSE(r.settings) << message;
    EXPECT_NE(r.error.find(message), std::string::npos) << message << "\n" << r.error;
  }
  // The same values pass for libgomp's build, or where the runner sets the
  // team itself (sweep).
  EXPECT_TRUE(settingsOf({{"run", "--runtime", "gomp"}, {{"OMP_NUM_THREADS", "+5"}}}).settings);
  // A newline after the number is white space to libgomp, so the text that was refused for llvm
  // passes here.
  EXPECT_TRUE(settingsOf({{"run"}, {{"OMP_NUM_THREADS", "3\n"}}}).settings);
  EXPECT_TRUE(settingsOf({{"sweep", "--runtime", "llvm"}, {{"OMP_NUM_THREADS", "+5"}}}).settings);
  EXPECT_TRUE(settingsOf({{"run", "--runtime", "llvm", "--threads", "5"}, {{"OMP_NUM_THREADS", "+5"}}}).settings);
}

// One thread is always timed; a thread limit caps the larger teams, each
// size once, and the runner says which teams it cut.
TEST(Settings, TheTeamsOfASweepAndWhatTheThreadLimitCuts) {
  // The teams timed, the teams asked for before the limit, and the notes that explain the
  // difference. Without a limit the two lists are equal and there is no note.
  const struct {
    SettingsCase input;
    std::vector<int> teams;
    std::vector<int> asked;
    std::vector<std::string> notes;
  } cases[] = {
      {{{"sweep"}, {}, 15}, {1, 2, 4, 8, 15}, {1, 2, 4, 8, 15}, {}},
      {{{"sweep"}, {}, 1}, {1}, {1}, {}},
      {{{"sweep", "--teams", "4,2"}, {}, 15}, {1, 2, 4}, {1, 2, 4}, {}},
      {{{"sweep", "--teams", "1,4,8"}, {{"OMP_THREAD_LIMIT", "8"}}, 15}, {1, 4, 8}, {1, 4, 8}, {}},
      {{{"sweep", "--teams", "1,4,8"}, {{"OMP_THREAD_LIMIT", "3"}}, 15},
       {1, 3},
       {1, 4, 8},
       {"OMP_THREAD_LIMIT=3 caps teams 4,8 at 3: timing teams 1,3 of 1,4,8"}},
      {{{"sweep", "--teams", "2,4"}, {{"OMP_THREAD_LIMIT", " 2"}}, 15},
       {1, 2},
       {1, 2, 4},
       {"OMP_THREAD_LIMIT= 2 caps team 4 at 2: timing teams 1,2 of 1,2,4"}},
      {{{"sweep"}, {{"OMP_THREAD_LIMIT", "1"}}, 4}, {1}, {1, 2, 4}, {"OMP_THREAD_LIMIT=1 caps teams 2,4 at 1: timing team 1 of 1,2,4"}},
      // The model takes the teams as a sweep does, but needs no one thread.
      {{{"model"}, {}, 15}, {1, 2, 4, 8, 15}, {1, 2, 4, 8, 15}, {}},
      {{{"model", "--teams", "8,2"}, {}, 15}, {2, 8}, {2, 8}, {}},
  };
  for (const auto& c : cases) {
    const ResolvedSettings r = settingsOf(c.input);
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->teams, c.teams);
    EXPECT_EQ(r.settings->teamsAsked, c.asked);
    EXPECT_EQ(r.settings->notes, c.notes);
    // Holds for the sweep and the model cases alike, which share this default.
    EXPECT_EQ(r.settings->repeats, 3);
  }
}

// A sweep takes its order, warm-ups and seed from the request; run makes one
// counted run of each program in the catalogue's order, with no warm-up.
TEST(Settings, TheOrderWarmupsAndSeedOfTheRuns) {
  // seedGiven and seed are separate because a seed of 0 and no seed both leave the number at 0;
  // only the request's optional tells them apart.
  const struct {
    std::vector<std::string> args;
    RunOrder order;
    int warmups;
    bool seedGiven;
    std::uint64_t seed;
  } cases[] = {
      {{"sweep"}, RunOrder::Shuffled, 1, false, 0},
      {{"sweep", "--order", "fixed", "--warmup", "3", "--seed", "42"}, RunOrder::Fixed, 3, true, 42},
      {{"sweep", "--seed", "0"}, RunOrder::Shuffled, 1, true, 0},
      {{"run"}, RunOrder::Fixed, 0, false, 0},
  };
  for (const auto& c : cases) {
    // Only the arguments are given, so the environment is empty.
    const ResolvedSettings r = settingsOf({c.args});
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->order, c.order) << c.args.back();
    EXPECT_EQ(r.settings->warmups, c.warmups) << c.args.back();
    EXPECT_EQ(r.settings->request.seed.has_value(), c.seedGiven) << c.args.back();
    EXPECT_EQ(r.settings->seed, c.seed) << c.args.back();
  }
}

// explain: the team of run, the counts of a sweep.
TEST(Settings, ExplainTakesTheTeamOfRunAndTheCountsOfASweep) {
  // The team comes from --threads, and repeats, warm-ups and order have explain's own defaults. No
  // list of teams is made, as explain times each pair at one setting.
  const ResolvedSettings s = settingsOf({{"explain", "lanes", "--threads", "6"}});
  ASSERT_TRUE(s.settings) << s.error;
  EXPECT_EQ(s.settings->threads, 6);
  EXPECT_EQ(s.settings->threadsSetting, "6");
  EXPECT_EQ(s.settings->repeats, 5);
  EXPECT_EQ(s.settings->warmups, 1);
  EXPECT_EQ(s.settings->order, RunOrder::Shuffled);
  EXPECT_EQ(s.settings->request.pairs.size(), 1u);
  EXPECT_TRUE(s.settings->teams.empty());
  const ResolvedSettings fromEnvironment = settingsOf({{"explain"}, {{"OMP_NUM_THREADS", "3"}}});
  ASSERT_TRUE(fromEnvironment.settings) << fromEnvironment.error;
  EXPECT_EQ(fromEnvironment.settings->threads, 3);
  // With neither option nor variable the team is the number of cores, here 2.
  EXPECT_EQ(settingsOf({{"explain"}, {}, 2}).settings->threads, 2);
}

// One is singular; zero is plural like the larger counts.
TEST(Settings, CountsAndTheirNouns) {
  EXPECT_EQ(countOf(1, "core"), "1 core");
  EXPECT_EQ(countOf(15, "core"), "15 cores");
  EXPECT_EQ(countOf(0, "run"), "0 runs");
}

// ---- the runtime's reading of the settings ---------------------------------------------

// The runner reads OMP_NUM_THREADS and OMP_THREAD_LIMIT as libgomp does:
// each value is tried on a real program, and a value the runner accepts is
// exactly one the runtime takes without its warning.
TEST(Settings, ReadAsTheRuntimeReadsThem) {
  // The test needs a real program that uses libgomp, so it is skipped when draw-ten is not built
  // or when this build uses the other runtime.
  if (access(programPath("draw-ten").c_str(), X_OK) != 0) GTEST_SKIP() << "draw-ten is not built";
  if (testedRuntime != OpenMpRuntime::Gomp) GTEST_SKIP() << "the programs of this build use LLVM's runtime, which reads these settings otherwise";
  // Signs, blanks, lists, hexadecimal, exponents, and the limits of signed and unsigned 64-bit
  // numbers. None of them has an expected answer here; the runtime itself gives it in the loop.
  const char* values[] = {"3",  " 3 ",  "+5", "\t7\n", "4,2", " 4 , 2", "4,", ",4", "", " ", "0", "+0", "-3", "-0",
                          "0x10", "5abc", "1e3", "3.0", "9223372036854775807", "9223372036854775808",
                          "18446744073709551615", "4294967296", "++5", "+ 5"};
  for (const char* value : values) {
    // The guard refuses teams beyond the system, so the team is capped.
    const ProgramRun teams = runProgram("draw-ten", {std::string("OMP_NUM_THREADS=") + value, "OMP_THREAD_LIMIT=2"});
    const bool runtimeTakesTeam = teams.err.find("Invalid value") == std::string::npos;
    long first = 0;
    // Compares only whether the value is taken. Which number was read is checked for a few values
    // after the loop.
    EXPECT_EQ(readTeamSetting(value, first), runtimeTakesTeam) << "OMP_NUM_THREADS='" << value << "': " << teams.err;
    const ProgramRun limit = runProgram("draw-ten", {"OMP_NUM_THREADS=2", std::string("OMP_THREAD_LIMIT=") + value});
    const bool runtimeTakesLimit = limit.err.find("Invalid value") == std::string::npos;
    long cap = 0;
    EXPECT_EQ(readThreadLimit(value, cap), runtimeTakesLimit) << "OMP_THREAD_LIMIT='" << value << "': " << limit.err;
  }
  long first = 0;
  // The first entry of the list is what counts, read past the blank and the plus sign.
  ASSERT_TRUE(readTeamSetting(" +5 , 2", first));
  EXPECT_EQ(first, 5);
  long cap = 0;
  ASSERT_TRUE(readThreadLimit("4294967296", cap));
  // A limit too large for an int is accepted and cut to INT_MAX, since no team can reach it
  // anyway.
  EXPECT_EQ(cap, INT_MAX);
  ASSERT_TRUE(readThreadLimit(" 3 ", cap));
  EXPECT_EQ(cap, 3);
}

// draw-ten built with LLVM's runtime: this build's, or the clang preset's
// beside it; "" when there is none.
std::string llvmDrawTen() {
  // With LLVM's runtime in this build its own program serves; otherwise the one beside it from the
  // other preset. X_OK also rejects a file that is there but cannot be executed.
  const std::string path =
      testedRuntime == OpenMpRuntime::Llvm ? programPath("draw-ten") : clangBinDir() + "/draw-ten";
  return access(path.c_str(), X_OK) == 0 ? path : "";
}

// For LLVM's runtime the runner takes exactly the thread limits that runtime
// reads without a warning, as the same limit: each value is tried on a real
// program of that runtime whose region asks for 8 threads.
TEST(Settings, ThreadLimitAsLlvmsRuntimeReadsIt) {
  // An empty path means that no such program exists, and the test is skipped instead of failing.
  const std::string drawTen = llvmDrawTen();
  if (drawTen.empty()) GTEST_SKIP() << "the clang preset is not built";
  // Accepted and refused forms mixed, with the largest accepted limit, 2147483647, and the value
  // after it.
  const char* values[] = {"3", " 3 ", "\t3\t", "007", "8", "2147483647", "1", "+3", "3\n", "\n3", "", " ", "0", "00",
                          "-3", "3 4", "3x", "0x10", "3.0", "2147483648", "4294967296", "9223372036854775807"};
  for (const char* value : values) {
    // Asking for 8 threads makes the limit visible: one below 8 cuts the team and the runtime says
    // to how many, while 8 or more leaves standard error empty.
    const Launch l = launchProgram(drawTen, childEnvironment({"OMP_NUM_THREADS=8", std::string("OMP_THREAD_LIMIT=") + value}), 60.0);
    EXPECT_EQ(l.exitStatus, 0) << "OMP_THREAD_LIMIT='" << value << "': " << l.err;
    // Its warning about the setting quotes it: OMP_THREAD_LIMIT="<value>": ...
    const bool runtimeTakes = l.err.find("OMP_THREAD_LIMIT=\"") == std::string::npos;
    // Filled by the reader below and used only if the reader took the value.
    long limit = 0;
    const bool runnerTakes = readLlvmThreadLimit(value, limit);
    EXPECT_EQ(runnerTakes, runtimeTakes) << "OMP_THREAD_LIMIT='" << value << "': " << l.err;
    if (runnerTakes && runtimeTakes) {
      // Equal text means equal number: for the limit 3 the runtime has to report 3 threads
      // granted, so a value such as 007 that was read differently by the two sides would show
      // here. A limit of 8 or more must produce no message at all.
      EXPECT_EQ(l.err, limit < 8 ? libompSmallerTeamWarning(8, static_cast<int>(limit)) : "") << "OMP_THREAD_LIMIT='" << value << "'";
    }
  }
}

// The team settings the runner passes to LLVM's build are exactly those its
// programs start under: each value is tried on a real program of that
// runtime (a value it cannot read makes the program refuse to start, since
// the runtime would leave its team undefined).
TEST(Settings, TeamSettingAsLlvmsRuntimeReadsIt) {
  const std::string drawTen = llvmDrawTen();
  if (drawTen.empty()) GTEST_SKIP() << "the clang preset is not built";
  // The same approach for the team, where lists are permitted; 4, and 2,+1 are among the forms
  // that test how the entries of a list are read.
  const char* values[] = {"3", " 3 ", "\t3\t", "4,2", " 4 , 2 ", "4,", "+5", "3\n", "\n3", "3 4", "", " ", "-3",
                          "0x10", "1e3", "3.0", "5abc", "2,+1"};
  for (const char* value : values) {
    // The thread limit keeps every team within reach of a 2-core machine.
    const Launch l = launchProgram(drawTen, childEnvironment({std::string("OMP_NUM_THREADS=") + value, "OMP_THREAD_LIMIT=2"}), 60.0);
    // A value the runtime cannot read ends in a refusal by the program itself, seen in its message
    // or in an exit status other than 0; either counts as not started.
    const bool started = l.exitStatus == 0 && l.err.find("cannot read OMP_NUM_THREADS") == std::string::npos;
    // readableByLlvm has to agree for each value in both directions: accepting too much would
    // start programs that refuse to run, accepting too little would refuse settings that work.
    EXPECT_EQ(readableByLlvm(value), started) << "OMP_NUM_THREADS='" << value << "': " << l.err;
  }
}

TEST(Settings, TheProgramsGetOnlyTheSettingsTheRunnerPassesOn) {
  // Sets three variables that could change how the programs run and one that has nothing to do
  // with OpenMP. The first three must not reach the programs, the last must.
  setenv("OMP_DYNAMIC", "true", 1);
  setenv("GOMP_SPINCOUNT", "1", 1);
  setenv("KMP_BLOCKTIME", "0", 1);
  setenv("SUITE_TEST_KEPT", "yes", 1);
  // Default settings with only a thread limit. The combination below has empty places, and the
  // expected list has no OMP_PLACES: an empty setting is left out, not passed on as an empty
  // variable.
  Settings o;
  o.threadLimitSetting = " 7";
  const OpenMpCombination combination{"spread", "", "passive", 0, ""};
  const std::vector<std::string> env = programEnvironment(o, combination, " 3 ");
  // The test's own variables are removed before anything is checked, so neither a failure nor a
  // later test runs with them set.
  unsetenv("OMP_DYNAMIC");
  unsetenv("GOMP_SPINCOUNT");
  unsetenv("KMP_BLOCKTIME");
  unsetenv("SUITE_TEST_KEPT");
  std::vector<std::string> openmp;
  bool kept = false;
  for (const std::string& e : env) {
    // Collects whatever starts with one of the three prefixes, so a variable that slipped through
    // would show up in the list instead of being overlooked.
    if (e.rfind("OMP_", 0) == 0 || e.rfind("GOMP_", 0) == 0 || e.rfind("KMP_", 0) == 0) openmp.push_back(e);
    kept = kept || e == "SUITE_TEST_KEPT=yes";
  }
  // The order of the environment is not part of the rule, so both sides are compared sorted.
  // Blanks around the 3 and before the 7 are kept as set.
  std::sort(openmp.begin(), openmp.end());
  EXPECT_EQ(openmp, (std::vector<std::string>{"OMP_NUM_THREADS= 3 ", "OMP_PROC_BIND=spread", "OMP_THREAD_LIMIT= 7",
                                              "OMP_WAIT_POLICY=passive"}));
  EXPECT_TRUE(kept);
  // Showing the places adds the two settings that make the runtime print them.
  o.showAffinity = true;
  // The same settings with the affinity switched on must hold the extra variables, whatever
  // affinitySettings() lists.
  const std::vector<std::string> shown = programEnvironment(o, combination, "2");
  for (const std::string& setting : affinitySettings())
    EXPECT_NE(std::find(shown.begin(), shown.end(), setting), shown.end()) << setting;
}

// The places are shown when asked, and always when the threads are bound or
// placed, by option or by the environment.
TEST(Settings, ThePlacesAreShownWithBindOrPlaces) {
  // A wait policy alone does not turn the display on, since it does not decide where threads run.
  // A bind or places setting does, from the option or from the environment.
  const struct {
    SettingsCase input;
    bool shown;
  } cases[] = {
      {{{"run"}}, false},
      {{{"run", "--show-affinity"}}, true},
      {{{"sweep", "--show-affinity"}}, true},
      {{{"run", "--bind", "close"}}, true},
      {{{"sweep", "--places", "cores"}}, true},
      {{{"run"}, {{"OMP_PROC_BIND", "spread"}}}, true},
      {{{"run"}, {{"OMP_PLACES", "threads"}}}, true},
      {{{"run", "--wait-policy", "passive"}}, false},
  };
  for (const auto& c : cases) {
    const ResolvedSettings r = settingsOf(c.input);
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->showAffinity, c.shown) << c.input.args.back();
  }
}

// Arguments a shell would leave alone stay bare. A quote inside quotes is written by closing them,
// adding an escaped quote and opening them again, so it's becomes 'it'\''s'. An empty argument
// needs '' or it would vanish.
TEST(Settings, ShellCommandLineQuotesWhatAShellWouldSplit) {
  const std::vector<std::string> args = {"suite-runner", "sweep", "--out", "my results", "it's", "--places={0}:4", ""};
  EXPECT_EQ(shellCommandLine(args),
            "suite-runner sweep --out 'my results' 'it'\\''s' '--places={0}:4' ''");
}

// The list comes back in ascending order, and 1024 is the largest size accepted.
TEST(TeamList, AcceptsSortedDistinctSizes) {
  // Used for three lists in a row, so parseTeamList has to replace what the vector held before;
  // otherwise the second comparison would still find the first list.
  std::vector<int> teams;
  std::string error;
  ASSERT_TRUE(parseTeamList("1,2,4,8,15", teams, error)) << error;
  EXPECT_EQ(teams, (std::vector<int>{1, 2, 4, 8, 15}));
  ASSERT_TRUE(parseTeamList("8,3", teams, error)) << error;
  EXPECT_EQ(teams, (std::vector<int>{3, 8}));
  ASSERT_TRUE(parseTeamList("1024", teams, error)) << error;
}

TEST(TeamList, RejectsMalformedLists) {
  // An empty list and an empty entry have different messages. Entries are not trimmed, so a blank
  // before the 1 is an error, and a number too large for any integer type is reported as out of
  // range instead of wrapping into it.
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},        {",", "an empty entry"},      {"1,,2", "an empty entry"}, {"1,", "an empty entry"},
      {"0", "out of range"}, {"-1", "'-1'"},              {"a", "'a'"},               {" 1", "' 1'"},
      {"2.5", "'2.5'"},      {"1025", "out of range (1 to 1024)"}, {"99999999999999999999", "out of range"},
      {"1,2,2", "listed twice"},
  };
  for (const auto& [text, message] : cases) {
    // Fresh for each case, so neither a list nor a message can be left over from the one before.
    std::vector<int> teams;
    std::string error;
    EXPECT_FALSE(parseTeamList(text, teams, error)) << text;
    EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// Powers of two up to the number of cores, with that number added at the end if it is not one of
// them. For 15 cores this gives 1, 2, 4, 8, 15; for 16 the last doubling is the core count and is
// not repeated.
TEST(TeamList, DefaultDoublesUpToTheCoreCountAndAddsIt) {
  EXPECT_EQ(defaultTeams(15), (std::vector<int>{1, 2, 4, 8, 15}));
  EXPECT_EQ(defaultTeams(16), (std::vector<int>{1, 2, 4, 8, 16}));
  EXPECT_EQ(defaultTeams(2), (std::vector<int>{1, 2}));
  EXPECT_EQ(defaultTeams(1), (std::vector<int>{1}));
  EXPECT_EQ(defaultTeams(3), (std::vector<int>{1, 2, 3}));
}

// ---- the machine --------------------------------------------------------------------------

TEST(CpuInfo, TheFirstProcessorsFields) {
  // Two processors with different fields. Only the first block may be used, so Other, family 25
  // and the short list of flags in the second must not appear. The tabs vary in number, as they do
  // before the colons of the real file.
  const std::string text =
      "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 26\nmodel\t\t: 2\nmodel name\t: AMD EPYC 9B45\n"
      "flags\t\t: fpu sse2 avx2 fma avx512f avx512dq avx512vl\nbogomips\t: 4800.00\n\n"
      "processor\t: 1\ncpu family\t: 25\nmodel\t\t: 1\nmodel name\t: Other\nflags\t\t: fpu\n\n";
  const CpuInfo info = parseCpuInfo(text);
  EXPECT_EQ(info.modelName, "AMD EPYC 9B45");
  EXPECT_EQ(info.family, "26");
  EXPECT_EQ(info.model, "2");
  EXPECT_EQ(info.flags, "fpu sse2 avx2 fma avx512f avx512dq avx512vl");
  for (const char* flag : {"fpu", "avx2", "avx512vl"}) EXPECT_TRUE(hasCpuFlag(info, flag)) << flag;
  // Flags are matched as whole words: avx512 is the beginning of several flags in the list but no
  // flag itself, avx is only a part of avx2, and an empty name matches nothing.
  for (const char* flag : {"avx512", "avx", "sse", "avx512bw", ""}) EXPECT_FALSE(hasCpuFlag(info, flag)) << flag;
  // A file without those fields (another architecture), or none at all.
  const CpuInfo arm = parseCpuInfo("processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd\n\n");
  // Fields that are not there stay empty, and a lookup in an empty list of flags is false instead
  // of an error.
  EXPECT_EQ(arm.modelName, "");
  EXPECT_EQ(arm.family, "");
  EXPECT_FALSE(hasCpuFlag(parseCpuInfo(""), "fpu"));
  // This machine's, as the runner records it.
  EXPECT_EQ(describeMachine().cpuModel, readCpuInfo().modelName.empty() ? "unknown" : readCpuInfo().modelName);
}

// An even count takes the mean of the two middle values: 1, 2, 8, 9 gives 5. Sorted, the last case
// is 0.1, 0.2, 0.3, 0.4, 0.5, 100, so its median is 0.35 and the 100 has no pull on it. No values
// give 0.
TEST(Median, MiddleValueOrMeanOfTheTwoMiddleOnes) {
  const std::pair<std::vector<double>, double> cases[] = {
      {{}, 0.0},           {{5.0}, 5.0},           {{3.0, 1.0, 2.0}, 2.0},        {{4.0, 1.0}, 2.5},
      {{1.0, 9.0, 2.0, 8.0}, 5.0}, {{7.0, 7.0, 7.0, 1.0}, 7.0}, {{0.3, 0.1, 0.2, 0.4, 100.0, 0.5}, 0.35},
  };
  for (const auto& [values, want] : cases) {
    EXPECT_DOUBLE_EQ(median(values), want);
    // The order of the values does not matter.
    std::vector<double> reversed(values.rbegin(), values.rend());
    // Exact equality is fair here, since the same two middle values are averaged whatever order
    // the input had.
    EXPECT_EQ(median(reversed), median(values));
  }
}

// ---- builds ----------------------------------------------------------------------------

TEST(Builds, ReadFromTheBuildFolderOrFallBack) {
  // Supplies what a build folder does not say; its runtime is left at the default of the type.
  BuildInfo fallback;
  fallback.compiler = "GNU 12.2.0";
  fallback.buildType = "Release";
  // All the fields in one text. The value runs from the first equals sign to the end of the line,
  // so the flags keep their own equals signs and blanks.
  const BuildInfo clang = parseBuildInfo(
      "compiler=Clang 14.0.6\nbuild_type=RelWithDebInfo\nopenmp=llvm\nopenmp_library=/usr/lib/llvm-14/lib/libomp.so.5\n"
      "openmp_version=libomp5-14 1:14.0.6-12\nopenmp_spec=201811\ncxx_flags=-O2 -g -ffp-contract=off -fopenmp=libomp\n",
      fallback);
  EXPECT_EQ(clang.compiler, "Clang 14.0.6");
  EXPECT_EQ(clang.buildType, "RelWithDebInfo");
  EXPECT_EQ(clang.runtime, Runtime::Llvm);
  EXPECT_EQ(clang.openmpLibrary, "/usr/lib/llvm-14/lib/libomp.so.5");
  EXPECT_EQ(clang.openmpVersion, "libomp5-14 1:14.0.6-12");
  EXPECT_EQ(clang.openmpSpec, "201811");
  EXPECT_EQ(clang.compileFlags, "-O2 -g -ffp-contract=off -fopenmp=libomp");
  // A carriage return at the end of a line is dropped, a line without an equals sign is passed
  // over, and an empty value counts as not given, so the build type stays the fallback's Release.
  const BuildInfo partial = parseBuildInfo("openmp=llvm\r\nnoise\nbuild_type=\n", fallback);
  EXPECT_EQ(partial.compiler, "GNU 12.2.0");
  EXPECT_EQ(partial.buildType, "Release");
  EXPECT_EQ(partial.runtime, Runtime::Llvm);
  // First a folder without the file, where the whole fallback is used, then the same folder with a
  // file that gives the compiler and the runtime.
  const std::string dir = temporaryDirectory();
  EXPECT_EQ(buildInfoOf(dir, fallback).compiler, "GNU 12.2.0");
  std::ofstream(dir + "/suite-build.txt") << "compiler=Clang 14.0.6\nopenmp=llvm\n";
  EXPECT_EQ(buildInfoOf(dir, fallback).compiler, "Clang 14.0.6");
  EXPECT_EQ(buildInfoOf(dir, fallback).runtime, Runtime::Llvm);
  std::filesystem::remove_all(dir);
  Runtime r{};
  // The result goes into the second argument and the return value says whether the name was known;
  // iomp is not.
  EXPECT_TRUE(runtimeFromName("llvm", r));
  EXPECT_EQ(r, Runtime::Llvm);
  EXPECT_FALSE(runtimeFromName("iomp", r));
}

// ---- records and files -----------------------------------------------------------------

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
  // A comma, a quote, a newline or a carriage return makes quotes necessary, and quotes inside are
  // doubled. Blanks alone do not, so a processor's name stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},         {"", ""},
      {"a,b", "\"a,b\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {"cr\r", "\"cr\r\""},
      {"AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7B13 64-Core Processor"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(csvField(in), want) << in;
}

TEST(Csv, OneRowPerRunWithBuildMachineAndSettings) {
  // Two runs with different runtimes, builds and verdicts, of which the second has a comma, single
  // quotes and double quotes in its detail.
  MadeUpSweep s;
  s.add("quad-blocks", Runtime::Gomp, 1, 1, 1.25, Outcome::PassExact, "exact output");
  s.add("quad-blocks", Runtime::Llvm, 2, 1, 0.5, Outcome::Fail, "line 1: expected 'a', got \"b\"");
  // Set by hand, as if the sweep had been stopped; it must appear on the rows as false.
  s.results.complete = false;
  const auto table = readCsv(resultsCsv(s.results));
  ASSERT_EQ(table.size(), 3u);
  // Each row has as many fields as the header. An unquoted comma in the model name or the detail
  // would make a row longer.
  for (const auto& row : table) EXPECT_EQ(row.size(), table[0].size());
  // The values of the second run by column name, so the columns may change places without breaking
  // this. The check column is empty for a failed run, since it tells exact from invariant passes;
  // the gomp run below has exact there.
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
  // The compiler follows the run's own build: the first run was made by gomp's build and the
  // second by llvm's.
  EXPECT_EQ(column(table, 1, "compiler"), "GNU 12.2.0");
  EXPECT_EQ(column(table, 1, "check"), "exact");
}

// Any text a run carries (its output, its standard error, the detail, the
// command line) comes back from the document as it went in.
TEST(Json, TextComesBackAsItWentIn) {
  // Quotes, backslashes, control characters, a NUL, text that looks like JSON and characters of
  // two to four bytes. The length given for the NUL case keeps the string from ending at the NUL.
  const std::string cases[] = {
      "plain",       "a\"b",           "back\\slash", "line\n",     "tab\t", std::string("nul\0x", 5),
      "\x01\x1f\x7f", "caf\xc3\xa9",    "cr\r",        "{\"not\": [json", "",    "\xe2\x82\xac 4-byte \xf0\x9f\x98\x80",
  };
  for (const std::string& text : cases) {
    // A new sweep for each text, so runs[0] is the run just added.
    MadeUpSweep s;
    s.add("draw-ten", Runtime::Gomp, 1, 1, 0.5, Outcome::Fail, text);
    s.results.runs.back().launch.out = text;
    s.results.runs.back().launch.err = text;
    s.results.settings.request.commandLine = text;
    // The document is read by a JSON library, not by the runner, so both the escaping and the
    // validity of the whole are checked.
    const nlohmann::json doc = nlohmann::json::parse(resultsJson(s.results));
    EXPECT_EQ(doc["runs"][0]["output"], text);
    EXPECT_EQ(doc["runs"][0]["stderr"], text);
    EXPECT_EQ(doc["runs"][0]["detail"], text);
    EXPECT_EQ(doc["settings"]["command_line"], text);
  }
}

// A program may print any bytes; the document stays valid JSON, each byte
// that is not part of valid UTF-8 replaced by U+FFFD and the rest kept.
TEST(Json, OutputThatIsNotUtf8StillGivesValidJson) {
  // The three bytes of U+FFFD in UTF-8.
  const std::string replacement = "\xef\xbf\xbd";
  // How many replacements appear is part of the rule: the overlong form has two bytes and gives
  // two, the surrogate three bytes and gives three, while the sequence cut short is one byte and
  // gives one. Well-formed text in the last case is untouched.
  const std::pair<std::string, std::string> cases[] = {
      {"\xff ok", replacement + " ok"},
      {"caf\xe9\n", "caf" + replacement + "\n"},              // Latin-1
      {"cut \xc3", "cut " + replacement},                      // a sequence cut short at the end
      {"\xc0\xaf", replacement + replacement},                  // an overlong form
      {"\xed\xa0\x80!", replacement + replacement + replacement + "!"},  // a surrogate
      {"fine \xc3\xa9", "fine \xc3\xa9"},
  };
  for (const auto& [bytes, text] : cases) {
    MadeUpSweep s;
    s.add("draw-ten", Runtime::Gomp, 1, 1, 0.5, Outcome::Fail, "line 1: got '" + bytes + "'");
    s.results.runs.back().launch.out = bytes;
    s.results.runs.back().launch.err = bytes;
    nlohmann::json doc;
    // Parsing throws on invalid UTF-8, so an unreplaced byte fails here with the expected text as
    // the label.
    ASSERT_NO_THROW(doc = nlohmann::json::parse(resultsJson(s.results))) << text;
    EXPECT_EQ(doc["runs"][0]["output"], text);
    EXPECT_EQ(doc["runs"][0]["stderr"], text);
    EXPECT_EQ(doc["runs"][0]["detail"], "line 1: got '" + text + "'");
  }
}

TEST(Json, DocumentHoldsRunsSummaryBuildsAndSettings) {
  // Two runs of one program with teams of 1 and 2 under one runtime, which makes the speed-up and
  // the efficiency easy to work out: 2.0 s over 1.0 s is 2, and 2 over 2 threads is 1.
  MadeUpSweep s;
  s.add("quad-lanes", Runtime::Gomp, 1, 1, 2.0, Outcome::PassExact, "exact output");
  s.add("quad-lanes", Runtime::Gomp, 2, 1, 1.0, Outcome::PassInvariants, "one of");
  s.results.settings.teams = {1, 2};
  // One size more than was timed, so the document must keep the teams asked for apart from the
  // teams timed.
  s.results.settings.teamsAsked = {1, 2, 4};
  const nlohmann::json doc = nlohmann::json::parse(resultsJson(s.results));
  // The second run, the one with a team of 2 that passed by its invariants.
  const nlohmann::json& run = doc["runs"][1];
  const std::map<std::string, nlohmann::json> fields = {
      {"program", "quad-lanes"}, {"family", "quadrature"},  {"demonstrates", "relaxed sums, four SIMD lanes"},
      {"floating_point", "relaxed"}, {"runtime", "gomp"}, {"compiler", "GNU 12.2.0"},
      {"build_type", "Release"},  {"team", 2},             {"omp_num_threads", "2"},
      {"run", 1},                 {"seconds", 1.0},        {"verdict", "pass"},
      {"check", "invariants"},    {"detail", "one of"},    {"exit_status", 0},
      {"signal", 0},              {"team_asked", 2},       {"output", ""},
      {"stderr", ""},
  };
  for (const auto& [name, value] : fields) EXPECT_EQ(run[name], value) << name;
  // With a speed-up of 2 on 2 threads Karp-Flatt is (1/2 - 1/2) / (1 - 1/2) = 0. A figure that
  // cannot be given is null and a reason stands beside it; with one runtime the verdict on llvm
  // against gomp is an empty text.
  const std::map<std::string, nlohmann::json> cell = {
      {"program", "quad-lanes"}, {"runtime", "gomp"}, {"team", 2},   {"median_seconds", 1.0}, {"speedup", 2.0},
      {"efficiency", 1.0},       {"runs", 1},         {"passed", 1}, {"warmup_runs", 0},      {"timed_runs", 1},
      {"min_seconds", 1.0},      {"max_seconds", 1.0}, {"mad_seconds", 0.0}, {"iqr_seconds", 0.0}, {"outliers", 0},
      // One run per cell: no interval, and the reason.
      {"speedup_low", nullptr},  {"speedup_high", nullptr}, {"speedup_verdict", "no interval"},
      {"speedup_no_interval", "only 1 run in a cell; an interval needs 3"}, {"karp_flatt", 0.0},
      // One runtime timed: no ratio of runtimes.
      {"llvm_gomp_ratio", nullptr}, {"llvm_gomp_verdict", ""},
  };
  // summary[1] is the cell with 2 threads, since the cells of one program and runtime follow the
  // size of the team.
  for (const auto& [name, value] : cell) EXPECT_EQ(doc["summary"][1][name], value) << name;
  EXPECT_EQ(doc["passed"], 2);
  EXPECT_EQ(doc["failed"], 0);
  EXPECT_EQ(doc["complete"], true);
  EXPECT_EQ(doc["planned_runs"], 2);
  // Compared as a whole object, so a field added to the machine has to be added here as well. The
  // vector flags are joined with blanks, and an unknown clock governor is an empty text.
  EXPECT_EQ(doc["machine"], (nlohmann::json{{"cpu_model", "Model, \"X\""},
                                            {"cores", 15},
                                            {"host", "lab-3"},
                                            {"kernel_release", "6.1.0-18-amd64"},
                                            {"vector_flags", "sse sse2 avx2 fma"},
                                            {"clock_governor", ""}}));
  // Compared whole like the machine, for the second build, which has all its fields filled.
  EXPECT_EQ(doc["builds"][1], (nlohmann::json{{"runtime", "llvm"},
                                              {"compiler", "Clang 14.0.6"},
                                              {"build_type", "Release"},
                                              {"bin_dir", "/b/clang/bin"},
                                              {"openmp_library", "/usr/lib/llvm-14/lib/libomp.so.5"},
                                              {"openmp_version", "libomp5-14 1:14.0.6-12"},
                                              {"openmp_spec", "201811"},
                                              {"compile_flags", "-O3 -ffp-contract=off -fopenmp=libomp"}}));
  // What applies to the whole sweep is kept once in the settings instead of being repeated in each
  // run.
  const nlohmann::json& settings = doc["settings"];
  EXPECT_EQ(settings["command_line"], "suite-runner sweep --out 'my results'");
  EXPECT_EQ(settings["command"], "sweep");
  EXPECT_EQ(settings["started"], "2026-12-31T08:45:00Z");
  EXPECT_EQ(settings["repeats"], 3);
  EXPECT_EQ(settings["timeout_seconds"], 600.0);
  EXPECT_EQ(settings["omp_thread_limit"], "4294967296");
  // Each run holds the OpenMP settings it ran with: a sweep may time
  // several combinations of them.
  EXPECT_FALSE(settings.contains("omp_proc_bind"));
  EXPECT_EQ(doc["runs"][0]["omp_proc_bind"], "close");
  EXPECT_EQ(doc["runs"][0]["omp_places"], "{0,1},{2,3}");
  EXPECT_EQ(doc["runs"][0]["omp_wait_policy"], "");
  EXPECT_EQ(doc["runs"][0]["openmp_settings"], "");
  EXPECT_EQ(settings["teams"], (nlohmann::json{1, 2}));
  EXPECT_EQ(settings["teams_asked"], (nlohmann::json{1, 2, 4}));
}

// The CSV and the JSON come from one list of columns: every CSV column is a
// field of the JSON with the same value (once per run, or once for the
// whole document), and every field of a JSON run is a column.
TEST(Columns, CsvAndJsonAgreeOnEveryColumn) {
  // Three runs chosen to cover the kinds of values: a pass, a failure with commas and quotes, and
  // a timeout with a newline in its detail, a signal and a known load.
  MadeUpSweep s;
  s.add("quad-blocks", Runtime::Gomp, 1, 1, 1.25, Outcome::PassExact, "exact output");
  // Seven decimals, one more than the files keep. Both files must round it to the same 0.123457.
  s.add("quad-blocks", Runtime::Llvm, 2, 2, 0.1234567, Outcome::Fail, "line 1: expected 'a', got \"b\"");
  s.add("draw-ten", Runtime::Gomp, 3, 1, 9.0, Outcome::Timeout, "killed, at the limit\nof time");
  s.results.runs.back().launch.signal = 9;
  s.results.runs.back().launch.exitStatus = -1;
  s.results.runs.back().loadBefore.one = 3.25;  // the others' load is unknown
  s.results.runs.back().cost.cpuSeconds = 17.5;
  s.results.runs.back().note = "threads burned CPU while they waited: a note, with a comma";
  s.results.complete = false;
  // Both texts come from the same results, so any difference between them lies in how the columns
  // are written.
  const auto csv = readCsv(resultsCsv(s.results));
  const nlohmann::json doc = nlohmann::json::parse(resultsJson(s.results));
  // One header row and one row for each run; the index i + 1 below relies on it.
  ASSERT_EQ(csv.size(), 1 + s.results.runs.size());
  std::set<std::string> names;
  for (const Column<RunRecord>& c : runColumns()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name << " twice";
    // Where the JSON holds the column's value: the machine, the settings, the document itself, or,
    // handled below, the single run. The CSV repeats the shared values on each row.
    const nlohmann::json* scope = c.scope == Scope::Machine    ? &doc["machine"]
                                  : c.scope == Scope::Settings ? &doc["settings"]
                                                               : &doc;
    for (std::size_t i = 0; i < s.results.runs.size(); ++i) {
      const nlohmann::json& value = c.scope == Scope::Run ? doc["runs"][i][c.name] : (*scope)[c.name];
      ASSERT_TRUE(c.scope == Scope::Run ? doc["runs"][i].contains(c.name) : scope->contains(c.name)) << c.name;
      // Some columns are for the JSON alone, such as those too long for a table; for these the
      // test checks that the CSV header does not have them.
      if (!c.inCsv) {
        EXPECT_EQ(std::find(csv[0].begin(), csv[0].end(), c.name), csv[0].end()) << c.name;
        continue;
      }
      // The JSON type decides how the two are compared. Fractional numbers are parsed back from
      // the CSV and compared as doubles, because the same number may be written with more zeros
      // there, as in 17.500000.
      const std::string cell = column(csv, i + 1, c.name);
      // A figure that cannot be given is null in the JSON and empty in the CSV.
      if (value.is_null()) EXPECT_EQ(cell, "") << c.name;
      else if (value.is_string()) EXPECT_EQ(cell, value.get<std::string>()) << c.name;
      else if (value.is_boolean()) EXPECT_EQ(cell, value.get<bool>() ? "true" : "false") << c.name;
      else if (value.is_number_integer()) EXPECT_EQ(cell, std::to_string(value.get<long long>())) << c.name;
      else EXPECT_EQ(std::strtod(cell.c_str(), nullptr), value.get<double>()) << c.name << " " << cell;
    }
  }
  // The reverse direction: a field written into a run of the JSON without going through the list
  // of columns would be found here.
  for (const auto& [name, value] : doc["runs"][0].items()) EXPECT_TRUE(names.count(name)) << name << " is not a column";
  EXPECT_EQ(doc["runs"][1]["seconds"], 0.123457);
  EXPECT_EQ(column(csv, 2, "seconds"), "0.123457");
  EXPECT_EQ(column(csv, 3, "signal"), "9");
  // Only the last run was given a load. The others must be null in the JSON and empty in the CSV,
  // not 0, which would read as an idle machine.
  EXPECT_EQ(doc["runs"][2]["load_before"], 3.25);
  EXPECT_TRUE(doc["runs"][1]["load_before"].is_null());
  EXPECT_EQ(column(csv, 2, "load_before"), "");
  EXPECT_EQ(column(csv, 3, "cpu_seconds"), "17.500000");
  EXPECT_EQ(column(csv, 3, "cpu_burn_note"), "threads burned CPU while they waited: a note, with a comma");

  // The cells' CSV and the JSON's summary agree the same way.
  const auto cells = readCsv(cellsCsv(s.results));
  ASSERT_EQ(cells.size(), 1 + s.results.summary.size());
  std::set<std::string> cellNames;
  // No scopes here: each column of a cell is a field of that cell in the summary.
  for (const Column<Summary>& c : summaryColumns()) {
    EXPECT_TRUE(cellNames.insert(c.name).second) << c.name << " twice";
    for (std::size_t i = 0; i < s.results.summary.size(); ++i) {
      const nlohmann::json& value = doc["summary"][i][c.name];
      const std::string cell = column(cells, i + 1, c.name);
      if (value.is_null()) EXPECT_EQ(cell, "") << c.name;
      else if (value.is_string()) EXPECT_EQ(cell, value.get<std::string>()) << c.name;
      else if (value.is_number_integer()) EXPECT_EQ(cell, std::to_string(value.get<long long>())) << c.name;
      else EXPECT_EQ(std::strtod(cell.c_str(), nullptr), value.get<double>()) << c.name << " " << cell;
    }
  }
  for (const auto& [name, value] : doc["summary"][0].items()) EXPECT_TRUE(cellNames.count(name)) << name << " is not a column";
}

// A sweep's JSON read back through the columns that wrote it: compare gets
// each cell's passing counted runs with their CPU seconds, the runs that do
// not count apart, and the machine, the start and the builds' compilers.
TEST(Columns, ASweepIsReadBackThroughTheColumnsThatWroteIt) {
  // Six runs: a warm-up, two counted passes, a failure, a pass by invariants and a timeout, spread
  // over three cells.
  MadeUpSweep s;
  s.add("quad-blocks", Runtime::Gomp, 1, 1, 1.5, Outcome::PassExact);
  s.results.runs.back().warmup = true;
  s.add("quad-blocks", Runtime::Gomp, 1, 1, 1.25, Outcome::PassExact);
  s.add("quad-blocks", Runtime::Gomp, 1, 2, 1.0, Outcome::PassExact);
  s.add("quad-blocks", Runtime::Llvm, 2, 1, 0.75, Outcome::Fail);
  s.add("quad-blocks", Runtime::Llvm, 2, 2, 0.625, Outcome::PassInvariants);
  s.add("draw-ten", Runtime::Gomp, 2, 1, 0.5, Outcome::Timeout);
  // A different CPU time for each run, 0.25 s, 0.5 s and so on, so that a value read back into the
  // wrong run or cell would be noticed.
  for (std::size_t i = 0; i < s.results.runs.size(); ++i) s.results.runs[i].cost.cpuSeconds = 0.25 * static_cast<double>(i + 1);
  s.results.complete = false;
  const std::string json = resultsJson(s.results);
  EXPECT_EQ(nlohmann::json::parse(json)["format"], resultsFormat);

  // The name given is for messages; nothing is opened, as the text is passed directly.
  const ReadSweep read = readSweepText(json, "made-up.json");
  ASSERT_TRUE(read.file) << read.error;
  const SweepFile& f = *read.file;
  // Six entries were read, of which one is the warm-up and two did not pass, the failure and the
  // timeout. None was unreadable, so the sums below leave out nothing by accident.
  EXPECT_EQ(f.entries, 6);
  EXPECT_EQ(f.warmups, 1);
  EXPECT_EQ(f.notPassed, 2);
  EXPECT_EQ(f.unreadable, 0);
  EXPECT_EQ(f.cpuModel, s.results.machine.cpuModel);
  EXPECT_EQ(f.cores, s.results.machine.cores);
  EXPECT_EQ(f.started, s.results.startedAt);
  EXPECT_EQ(f.complete, std::optional<bool>(false));
  // These flags say that the file has the fields at all, which lets compare tell a value that is
  // false or zero from one that was not recorded.
  EXPECT_TRUE(f.recordsWarmup);
  EXPECT_TRUE(f.recordsVerdict);
  EXPECT_TRUE(f.recordsCpu);
  EXPECT_EQ(f.compilers, (std::map<std::string, std::string>{{"gomp", "GNU 12.2.0"}, {"llvm", "Clang 14.0.6"}}));
  // Rebuilt from the original runs by the rules compare uses: warm-ups are left out, runs that did
  // not pass are only counted, and the rest give their seconds and CPU seconds in the order made.
  std::map<CellKey, CellRuns> expected;
  for (const RunRecord& r : s.results.runs) {
    if (r.warmup) continue;
    // Looking the cell up creates it even if the run did not pass, so the draw-ten cell exists
    // with one failed run and no times.
    CellRuns& cell = expected[cellKeyOf(r)];
    if (!r.verdict.passed()) {
      ++cell.notPassed;
      continue;
    }
    cell.seconds.push_back(r.launch.seconds);
    cell.cpuSeconds.push_back(r.cost.cpuSeconds);
  }
  // The same number of cells and each expected key found together mean that the file has no cell
  // besides these.
  ASSERT_EQ(f.cells.size(), expected.size());
  for (const auto& [key, cell] : expected) {
    const auto found = f.cells.find(key);
    ASSERT_NE(found, f.cells.end()) << cellName(key);
    EXPECT_EQ(found->second.seconds, cell.seconds) << cellName(key);
    EXPECT_EQ(found->second.cpuSeconds, cell.cpuSeconds) << cellName(key);
    EXPECT_EQ(found->second.notPassed, cell.notPassed) << cellName(key);
  }
}

// The one grouping by cell: cells in the order of their first runs, each
// with its warm-ups apart from its counted runs, in the order made; the same
// runs read back from their JSON fall into the same cells, and a run read
// back without a program, runtime, team or positive seconds into none.
TEST(Cells, RunsMadeAndRunsReadBackAreGroupedAlike) {
  // The cells are interleaved on purpose: the runs with the indices 0, 2 and 5 belong to
  // quad-blocks under gomp, 1 and 4 to draw-ten, and 3 to quad-blocks under llvm.
  MadeUpSweep s;
  s.add("quad-blocks", Runtime::Gomp, 2, 1, 1.0, Outcome::PassExact);
  s.results.runs.back().warmup = true;
  s.add("draw-ten", Runtime::Gomp, 1, 1, 0.5, Outcome::PassExact);
  s.add("quad-blocks", Runtime::Gomp, 2, 1, 0.75, Outcome::Fail);
  s.add("quad-blocks", Runtime::Llvm, 2, 1, 0.625, Outcome::PassExact);
  s.add("draw-ten", Runtime::Gomp, 1, 2, 0.5, Outcome::Timeout);
  s.add("quad-blocks", Runtime::Gomp, 2, 2, 0.875, Outcome::PassExact);
  // The groups hold indices into the runs, not copies, so they are meaningful only with the vector
  // they were made from.
  const CellGroups made = groupByCell(s.results.runs);
  ASSERT_EQ(made.cells.size(), 3U);
  // A cell is a program, a runtime, a team and a label of the OpenMP settings, which is empty here
  // because only one combination is used.
  const CellKey quadGomp{"quad-blocks", "gomp", 2, ""};
  EXPECT_EQ(made.cells[0].key, quadGomp);
  // The index of the cell's first run of any kind, here the warm-up, decides the order of the
  // cells.
  EXPECT_EQ(made.cells[0].first, 0U);
  EXPECT_EQ(made.cells[0].warmups, (std::vector<std::size_t>{0}));
  // A failed run is counted too: run 2 did not pass and is still in the list. Which runs have a
  // usable time is decided later.
  EXPECT_EQ(made.cells[0].counted, (std::vector<std::size_t>{2, 5}));
  EXPECT_EQ(made.cells[1].key, (CellKey{"draw-ten", "gomp", 1, ""}));
  EXPECT_EQ(made.cells[1].counted, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(made.cells[2].key, (CellKey{"quad-blocks", "llvm", 2, ""}));
  // The lookups return a pointer to the cell in the groups, or null if no run fell into it;
  // findProgram matches the program and runtime whatever the team.
  EXPECT_EQ(made.find(quadGomp), &made.cells[0]);
  EXPECT_EQ(made.find(CellKey{"quad-blocks", "gomp", 1, ""}), nullptr);
  EXPECT_EQ(made.findProgram("quad-blocks", "llvm"), &made.cells[2]);
  // The timed runs leave out the run killed at the time limit.
  EXPECT_EQ(runsWithATime(s.results.runs, made.find(CellKey{"draw-ten", "gomp", 1, ""})), (std::vector<std::size_t>{1}));
  // A null cell gives no runs, so the result of find() can be passed on without a check.
  EXPECT_TRUE(runsWithATime(s.results.runs, nullptr).empty());

  // Writes the same runs and reads them back, to group runs of the other type, StoredRun, with the
  // same function.
  const ReadBack back = readResultsJson(resultsJson(s.results));
  ASSERT_TRUE(back.results) << back.why;
  std::vector<StoredRun> stored = back.results->runs;
  // Two damaged copies of a good run, one without a positive time and one without a runtime. They
  // are put at the end so that the indices of the six real runs stay as they were.
  stored.push_back(stored[1]);
  stored.back().seconds = 0.0;
  stored.push_back(stored[1]);
  stored.back().runtime.clear();
  // The damaged runs must fall into no cell, so the cells, their order and their indices have to
  // equal those of the original runs.
  const CellGroups read = groupByCell(stored);
  ASSERT_EQ(read.cells.size(), made.cells.size());
  for (std::size_t i = 0; i < made.cells.size(); ++i) {
    EXPECT_EQ(read.cells[i].key, made.cells[i].key) << i;
    EXPECT_EQ(read.cells[i].first, made.cells[i].first) << i;
    EXPECT_EQ(read.cells[i].warmups, made.cells[i].warmups) << i;
    EXPECT_EQ(read.cells[i].counted, made.cells[i].counted) << i;
  }
}

// The figures of each cell: the spread of its counted runs (warm-ups and
// timed-out runs left out), outliers flagged on their runs, the speed-up and
// the ratio llvm/gomp as the bootstrap of exactly those runs gives them, the
// Karp-Flatt fraction, and no interval for a cell of fewer than 3 runs.
TEST(Summary, SpreadIntervalsAndVerdictsOfEachCell) {
  // Five cells: quad-blocks under both runtimes with 1 and 4 threads, and draw-ten, which has two
  // runs and no one-thread cell.
  MadeUpSweep s;
  // Adds a warm-up of its own time first and then the counted runs, numbered from 1. All warm-ups
  // here take 9 s, so one that leaked into a median, a maximum or an interval would be easy to
  // see.
  const auto add = [&](Runtime runtime, int team, const std::vector<double>& times, double warmup) {
    s.add("quad-blocks", runtime, team, 1, warmup, Outcome::PassExact);
    s.results.runs.back().warmup = true;
    for (std::size_t k = 0; k < times.size(); ++k)
      s.add("quad-blocks", runtime, team, static_cast<int>(k) + 1, times[k], Outcome::PassExact);
  };
  // A cell of another program first: the summary keeps the catalogue's order.
  s.add("draw-ten", Runtime::Gomp, 2, 1, 0.01, Outcome::PassExact);
  s.add("draw-ten", Runtime::Gomp, 2, 2, 0.02, Outcome::PassExact);
  add(Runtime::Gomp, 1, {4.0, 4.1, 3.9, 4.0, 4.2}, 9.0);
  add(Runtime::Gomp, 4, {1.25, 1.3, 1.2, 1.25, 3.0}, 9.0);
  add(Runtime::Llvm, 1, {4.4, 4.5, 4.3, 4.4, 4.4}, 9.0);
  add(Runtime::Llvm, 4, {2.5, 2.6, 2.4, 2.5, 2.5}, 9.0);
  // A counted run killed at the time limit: counted, but no time.
  s.add("quad-blocks", Runtime::Llvm, 4, 6, 600.0, Outcome::Timeout);
  // add() has summarized without this seed, so the summary is made again here; the intervals below
  // are compared with a bootstrap that uses the same one.
  const std::uint64_t seed = 99;
  const std::vector<Summary> sum = summarize(s.results.runs, seed);
  ASSERT_EQ(sum.size(), 5u);
  // draw-ten was added first but comes last. Within quad-blocks the order is gomp 1, gomp 4, llvm
  // 1, llvm 4, which the indices below rely on.
  EXPECT_EQ(sum[0].program->name, std::string("quad-blocks"));
  EXPECT_EQ(sum[4].program->name, std::string("draw-ten"));
  const Summary& g4 = sum[1];
  ASSERT_EQ(g4.runtime, Runtime::Gomp);
  ASSERT_EQ(g4.team, 4);
  // Five counted runs; the warm-up is reported separately.
  EXPECT_EQ(g4.runs, 5);
  EXPECT_EQ(g4.warmups, 1);
  EXPECT_EQ(g4.spread.runs, 5);
  EXPECT_DOUBLE_EQ(g4.median, 1.25);
  EXPECT_DOUBLE_EQ(g4.spread.min, 1.2);
  EXPECT_DOUBLE_EQ(g4.spread.max, 3.0);  // the warm-up's 9 s is no part of it
  // The distances from the median 1.25 are 0, 0.05, 0.05, 0 and 1.75. Their median is 0.05, so the
  // one slow run barely moves it.
  EXPECT_NEAR(g4.spread.mad, 0.05, 1e-12);
  EXPECT_EQ(g4.spread.outliers, std::vector<int>{4});  // 3.0 s scores 0.6745 * 1.75 / 0.05 = 23.6
  // The median of one thread over the median of this team: 4.0 / 1.25 = 3.2.
  EXPECT_DOUBLE_EQ(g4.speedup, 4.0 / 1.25);
  // Karp-Flatt of 3.2 on 4 threads: (1/3.2 - 1/4) / (1 - 1/4) = 1/12.
  EXPECT_NEAR(g4.karpFlatt, 1.0 / 12.0, 1e-12);
  // The speed-up's interval is the bootstrap of the one-thread runs over
  // this cell's, with the sweep's seed.
  const RatioEstimate speedup = ratioOfMedians({4.0, 4.1, 3.9, 4.0, 4.2}, {1.25, 1.3, 1.2, 1.25, 3.0}, seed);
  ASSERT_TRUE(g4.speedupEstimate.hasInterval);
  // Equal to the last bit: the same runs in the same order with the same seed draw the same
  // resamples. Swapping the two lists or changing the order of the runs would change the interval.
  EXPECT_EQ(g4.speedupEstimate.low, speedup.low);
  EXPECT_EQ(g4.speedupEstimate.high, speedup.high);
  EXPECT_EQ(g4.speedupEstimate.seed, seed);
  // For a speed-up larger is better, so an interval wholly above 1 reads as faster.
  EXPECT_EQ(g4.speedupDifference, Difference::Faster);
  // The one-thread cell is the reference: no interval of its own.
  EXPECT_FALSE(sum[0].speedupEstimate.hasInterval);
  EXPECT_EQ(sum[0].speedupEstimate.noInterval, "the one-thread cell is the reference");
  // Karp-Flatt divides by 1 - 1/team, which is 0 for one thread, so the reference cell has no
  // number.
  EXPECT_TRUE(std::isnan(sum[0].karpFlatt));
  // llvm over gomp at the same team, on both rows.
  const RatioEstimate runtimes = ratioOfMedians({2.5, 2.6, 2.4, 2.5, 2.5}, {1.25, 1.3, 1.2, 1.25, 3.0}, seed);
  const Summary& l4 = sum[3];
  ASSERT_EQ(l4.runtime, Runtime::Llvm);
  ASSERT_EQ(l4.team, 4);
  // Runs and timed runs differ here: the run that was killed is the sixth run of the cell, but the
  // spread has only the five that finished.
  EXPECT_EQ(l4.runs, 6);
  EXPECT_EQ(l4.spread.runs, 5);  // the run killed at the time limit has no time
  // The ratio between the runtimes is stored on both rows, with the same median ratio 2.5 / 1.25 =
  // 2 and the same bounds.
  for (const Summary* line : {&g4, &l4}) {
    ASSERT_TRUE(line->hasRuntimeRatio);
    EXPECT_DOUBLE_EQ(line->llvmOverGomp.ratio, 2.0);
    EXPECT_EQ(line->llvmOverGomp.low, runtimes.low);
    EXPECT_EQ(line->llvmOverGomp.high, runtimes.high);
    // Twice as slow, yet within noise: gomp's 3 s outlier is drawn three
    // times or more in 5.8% of the resamples, which puts 2.5 / 3.0 in the
    // interval's lower tail.
    EXPECT_LT(runtimes.low, 1.0);
    EXPECT_EQ(line->llvmDifference, Difference::WithinNoise);
  }
  // Beside each interval, the rank test of the same runs.
  const RankTest speedupTest = mannWhitney({4.0, 4.1, 3.9, 4.0, 4.2}, {1.25, 1.3, 1.2, 1.25, 3.0});
  // The test gets the same two lists as the interval, with the one-thread runs first. The p-value
  // and whether it is exact must both agree.
  ASSERT_TRUE(g4.speedupTest.valid);
  EXPECT_EQ(g4.speedupTest.p, speedupTest.p);
  EXPECT_EQ(g4.speedupTest.exact, speedupTest.exact);
  EXPECT_LT(g4.speedupTest.p, 0.05);
  const RankTest runtimesTest = mannWhitney({2.5, 2.6, 2.4, 2.5, 2.5}, {1.25, 1.3, 1.2, 1.25, 3.0});
  EXPECT_EQ(l4.llvmTest.p, runtimesTest.p);
  EXPECT_EQ(l4.llvmTest.u, runtimesTest.u);
  EXPECT_FALSE(sum[0].speedupTest.valid);  // the reference cell tests nothing
  // Without the outlier the same ratio is a verdict.
  const RatioEstimate clean = ratioOfMedians({2.5, 2.6, 2.4, 2.5, 2.5}, {1.25, 1.3, 1.2, 1.25, 1.25}, seed);
  // With the 3.0 s run replaced by 1.25 s the ratio of 2 is beyond the noise. It is llvm over gomp
  // in seconds, where lower is better, so llvm is slower.
  EXPECT_EQ(differenceOf(clean, Better::Lower), Difference::Slower);
  // Two runs in a cell: no interval, and why.
  const Summary& draw = sum[4];
  // draw-ten was run with gomp alone and with a team of 2 alone, so it has neither a ratio of
  // runtimes nor a speed-up, and the reason names the lack of one-thread runs.
  EXPECT_FALSE(draw.hasRuntimeRatio);
  EXPECT_EQ(draw.speedupEstimate.noInterval, "no one-thread runs");
  MadeUpSweep few;
  for (int team : {1, 2})
    for (int run : {1, 2}) few.add("quad-lanes", Runtime::Gomp, team, run, 1.0 / team + 0.01 * run, Outcome::PassExact);
  // The second cell has the team of 2. Its medians are 1.015 s and 0.515 s, a speed-up of about
  // 1.97: the ratio is given even where two runs are too few for an interval.
  const Summary two = summarize(few.results.runs, seed).at(1);
  EXPECT_FALSE(two.speedupEstimate.hasInterval);
  EXPECT_EQ(two.speedupDifference, Difference::NoInterval);
  EXPECT_EQ(two.speedupEstimate.noInterval, "only 2 runs in a cell; an interval needs 3");
  EXPECT_GT(two.speedup, 1.9);

  // Outliers are flagged on their runs: the 3.0 s run of gomp's team 4, and
  // never a warm-up.
  flagOutliers(s.results.runs);
  // flagOutliers marks the records themselves. Only the slow run of gomp's team of 4 stands out in
  // its cell; the 9 s warm-ups are far from the medians but are not counted runs.
  std::vector<double> flagged;
  for (const RunRecord& r : s.results.runs)
    if (r.outlier) flagged.push_back(r.launch.seconds);
  EXPECT_EQ(flagged, std::vector<double>{3.0});
}

// A change of 1% with tight runs: beyond the noise, but within a smallest
// effect of 2% no practical difference, for the speed-up, llvm/gomp and a
// pair alike.
TEST(Summary, ASmallChangeIsNoPracticalDifferenceWithinTheSmallestEffect) {
  // Small, steady differences of about 1% seen through three sizes of the band.
  MadeUpSweep s;
  s.results.settings.request.command = Command::Explain;
  // Six runs for each cell, each 0.05% slower than the one before, so the whole cell spreads over
  // 0.25%. That is well below the 1% between the cells, and the intervals stay clear of 1.
  const auto add = [&](const char* name, Runtime runtime, int team, double seconds) {
    for (int k = 0; k < 6; ++k) s.add(name, runtime, team, k + 1, seconds * (1.0 + 0.0005 * k), Outcome::PassExact);
  };
  add("quad-blocks", Runtime::Gomp, 1, 1.00);
  add("quad-blocks", Runtime::Gomp, 2, 0.99);   // speed-up 1.01
  add("quad-blocks", Runtime::Llvm, 1, 1.01);   // llvm/gomp 1.01
  add("quad-blocks", Runtime::Llvm, 2, 0.999);
  add("tally-private-seed", Runtime::Gomp, 8, 0.150);
  add("tally-private-seed-padded", Runtime::Gomp, 8, 0.1485);  // B/A 0.99
  // With a band of 0 or 0.5% the intervals decide alone. At 2% the whole interval around 0.99 or
  // 1.01 lies inside the band, and the verdict changes for all three comparisons.
  const struct {
    double percent;
    Difference speedup, runtimes, pair;
  } cases[] = {
      {0.0, Difference::Faster, Difference::Slower, Difference::Faster},
      {0.5, Difference::Faster, Difference::Slower, Difference::Faster},
      {2.0, Difference::NoPracticalDifference, Difference::NoPracticalDifference, Difference::NoPracticalDifference},
  };
  for (const auto& c : cases) {
    // Only the percentage differs between the rounds; runs and seed stay the same, so the
    // intervals are the same and the verdicts change through the band alone.
    const std::vector<Summary> sum = summarize(s.results.runs, 5, c.percent);
    // Finds a quad-blocks cell by runtime and team and returns a copy, so the checks do not depend
    // on the order of the cells.
    const auto cell = [&](Runtime runtime, int team) {
      return *std::find_if(sum.begin(), sum.end(), [&](const Summary& x) {
        return x.program->name == std::string("quad-blocks") && x.runtime == runtime && x.team == team;
      });
    };
    EXPECT_EQ(cell(Runtime::Gomp, 2).speedupDifference, c.speedup) << c.percent;
    EXPECT_EQ(cell(Runtime::Llvm, 1).llvmDifference, c.runtimes) << c.percent;
    const std::vector<PairResult> rows = comparePairs(s.results.runs, {findPair("padded-rows")}, {Runtime::Gomp}, 5, 15, c.percent);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].difference, c.pair) << c.percent;
    // Six runs each, wholly apart: the rank test's smallest p, 2 / C(12, 6).
    EXPECT_TRUE(rows[0].test.exact);
    // There are C(12, 6) = 924 ways to split twelve values into two sixes, and two of them are
    // wholly apart, one in each direction. The smallest two-sided p is therefore 2 / 924, about
    // 0.002, the figure shown in the table below.
    EXPECT_NEAR(rows[0].test.p, 2.0 / 924.0, 1e-12);
  }
  // The table says what the band is, and the pair's verdict.
  s.results.settings.request.minEffectPercent = 2.0;
  s.results.summary = summarize(s.results.runs, 5, 2.0);
  s.results.pairs = comparePairs(s.results.runs, {findPair("padded-rows")}, {Runtime::Gomp}, 5, 15, 2.0);
  const std::string t = explainTable(s.results);
  EXPECT_NE(t.find("no practical difference: the whole interval within 2% of 1 (--min-effect)"), std::string::npos) << t;
  EXPECT_NE(t.find("0.002  no practical difference"), std::string::npos) << t;
  // Only the text about the band follows this change; the pairs are not compared again.
  s.results.settings.request.minEffectPercent = 0.0;
  EXPECT_NE(explainTable(s.results).find("no smallest effect (--min-effect 0): the intervals alone decide"), std::string::npos);
}

// The CPU-burn note on every run whose threads burned CPU while they
// waited: for parallel work against the CPU of the counted one-thread runs
// of the same program and runtime, for serial work against the wall time;
// never on a run killed at the time limit. The cells count their noted runs
// and give the median CPU and utilisation.
TEST(Summary, TheCpuBurnNoteAgainstTheOneThreadRuns) {
  // Seven runs in three cells of quad-blocks and one of tally-atomic, followed by index further
  // down.
  MadeUpSweep s;
  const auto add = [&](const char* name, Runtime runtime, int team, double seconds, double cpu,
                       Outcome outcome = Outcome::PassExact) {
    // The base add() sets only the time, so CPU and utilisation are filled in on the record it
    // appended. Utilisation is the CPU time over seconds times team: 1.6 s in 0.2 s with 8 threads
    // is 1.
    s.add(name, runtime, team, 1, seconds, outcome);
    RunRecord& r = s.results.runs.back();
    r.cost.cpuSeconds = cpu;
    r.cost.utilisation = cpu / (seconds * team);
  };
  // quad-blocks: 1.0 s of CPU on one thread (a warm-up of 5 s is no
  // reference); with 8 threads 1.1 s is the work, 1.6 s is 0.6 s more than
  // the work in 0.2 s x 8 CPUs: 37.5%.
  add("quad-blocks", Runtime::Gomp, 1, 1.0, 5.0);
  // Turns the run just added into a warm-up. Were its 5 s of CPU taken as the reference, the 1.6 s
  // of the large team would seem less than the work needs.
  s.results.runs.back().warmup = true;
  add("quad-blocks", Runtime::Gomp, 1, 1.0, 1.0);
  add("quad-blocks", Runtime::Gomp, 8, 0.15, 1.1);
  add("quad-blocks", Runtime::Gomp, 8, 0.2, 1.6);
  // The other runtime has no one-thread run: nothing known of its work.
  add("quad-blocks", Runtime::Llvm, 8, 0.2, 1.6);
  // Serial work needs at most the wall time: 3.9 s of CPU in 0.5 s.
  add("tally-atomic", Runtime::Gomp, 8, 0.5, 3.9);
  add("tally-atomic", Runtime::Gomp, 8, 0.5, 3.9, Outcome::Timeout);
  // The second argument is the number of cores: a team cannot use more CPUs than there are, so it
  // bounds the time that could be burned.
  noteCpuBurn(s.results.runs, 15);
  std::vector<bool> noted;
  for (const RunRecord& r : s.results.runs) noted.push_back(!r.note.empty());
  // The notes go to run 3 (0.6 s too much of 1.6 s) and run 5 (3.4 s too much of 4.0 s). Run 2 has
  // 0.1 s too much of 1.2 s, about 8%, and stays without one. Run 4 has no reference, and run 6
  // was killed.
  EXPECT_EQ(noted, (std::vector<bool>{false, false, false, true, false, true, false}));
  // The two wordings differ with the reference: about 1.000 s was measured on one thread, while at
  // most 0.500 s is the wall time, which serial work cannot exceed.
  EXPECT_NE(s.results.runs[3].note.find("where the work needs about 1.000 s"), std::string::npos) << s.results.runs[3].note;
  EXPECT_NE(s.results.runs[5].note.find("where the work needs at most 0.500 s"), std::string::npos) << s.results.runs[5].note;
  // On 2 cores the team of 8 could have had 0.2 s x 2 CPUs: the 0.1 s more
  // than the work of the first team-8 run is a quarter of it.
  noteCpuBurn(s.results.runs, 2);
  EXPECT_FALSE(s.results.runs[2].note.empty());

  // Run 2 was noted for 2 cores. Noting again for 15 has to clear that note, not only add new
  // ones, or the count of 1 for the cell below would be 2.
  noteCpuBurn(s.results.runs, 15);
  const std::vector<Summary> sum = summarize(s.results.runs);
  ASSERT_EQ(sum.size(), 4u);
  // The catalogue's order: tally-atomic, then quad-blocks' cells.
  EXPECT_EQ(sum[2].team, 8);
  EXPECT_EQ(sum[2].cpuBurnNotes, 1);
  // The median of 1.1 s and 1.6 s. The utilisation beside it is the mean of 1.1 / 1.2 and 1.6 /
  // 1.6, the two middle values again.
  EXPECT_DOUBLE_EQ(sum[2].cpuSeconds, 1.35);
  EXPECT_DOUBLE_EQ(sum[2].utilisation, (1.1 / 1.2 + 1.6 / 1.6) / 2);
  EXPECT_DOUBLE_EQ(sum[1].cpuSeconds, 1.0);  // not the warm-up's
  EXPECT_EQ(sum[0].cpuBurnNotes, 1);  // the run killed at the time limit is neither noted nor timed
  EXPECT_EQ(sum[3].cpuBurnNotes, 0);

  // The sweep's table gives the CPU and utilisation of each cell and a line
  // for each cell with notes.
  s.results.summary = sum;
  // One line stands for each cell with notes and says how many of its runs have one, 1 of 2 for
  // both cells here.
  const std::string t = sweepTable(s.results);
  EXPECT_NE(t.find("cpu (s)"), std::string::npos) << t;
  EXPECT_NE(t.find("util"), std::string::npos) << t;
  EXPECT_NE(t.find("quad-blocks (gomp, team 8), 1 of 2 runs: note: threads burned CPU while they waited: 1.600 s of CPU"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("tally-atomic (gomp, team 8), 1 of 2 runs: note: "), std::string::npos) << t;
  // No note for the runtime without one-thread runs (its evidence line
  // against gomp is no note).
  for (const std::string& line : linesOf(t))
    EXPECT_FALSE(line.rfind("quad-blocks (llvm, team 8), ", 0) == 0 && line.find(": note: ") != std::string::npos) << line;
}

// explain's table says how many counted runs each median time comes from
// as they were made, not as they were asked: a stopped explain has fewer.
TEST(Pairs, TheTableCountsTheRunsThatWereMade) {
  // The numbers of runs on each side and the phrase they lead to. Equal numbers give one count,
  // different ones a range. A side with no runs has no median, so 1 and 0 read as 1 run, and two
  // empty sides are said to have none.
  const struct {
    int runsA, runsB;
    const char* said;
  } cases[] = {
      {5, 5, "time A, time B: median seconds of 5 counted runs each; "},
      {2, 1, "time A, time B: median seconds of 1 to 2 counted runs each; "},
      {1, 1, "time A, time B: median seconds of 1 counted run each; "},
      {1, 0, "time A, time B: median seconds of 1 counted run each; "},
      {0, 0, "time A, time B: median seconds of no counted runs (none was made); "},
  };
  const ProgramPair* pair = findPair("padded-rows");
  // Stops here if the pair was renamed, since its program names are read through the pointer
  // below.
  ASSERT_NE(pair, nullptr);
  for (const auto& c : cases) {
    MadeUpSweep s;
    s.results.settings.request.command = Command::Explain;
    s.results.settings.repeats = 5;
    s.results.settings.runtimes = {Runtime::Gomp};
    // Goes over the two sides with their numbers of runs; with a count of 0 the inner loop adds
    // nothing and the side stays empty.
    for (const auto& [side, count] : {std::pair{pair->programA, c.runsA}, std::pair{pair->programB, c.runsB}})
      for (int k = 1; k <= count; ++k) {
        // Built by hand and not through add(), which would set the planned number and the summary
        // after each run.
        RunRecord r;
        r.program = findProgramOrTwin(side);
        r.runtime = Runtime::Gomp;
        r.team = r.asked = 8;
        r.run = k;
        r.launch.seconds = 0.1;
        r.verdict = Verdict{Outcome::PassExact, ""};
        s.results.runs.push_back(r);
      }
    // Two sides of 5 repeats were planned. With fewer made and the results marked incomplete, the
    // table must go by what is there and not by the repeats asked for.
    s.results.planned = 10;
    s.results.complete = false;
    s.results.pairs = comparePairs(s.results.runs, {pair}, {Runtime::Gomp}, 1, 15);
    const std::string t = explainTable(s.results);
    EXPECT_NE(t.find(c.said), std::string::npos) << c.runsA << " and " << c.runsB << " runs\n" << t;
  }
}

// explain's comparison of a pair: B over A from exactly the counted runs of
// each, under each runtime; the reasons when no difference is claimed; no
// runs, no ratio.
TEST(Pairs, BOverAWithItsIntervalAndWhyItIsWide) {
  MadeUpSweep s;
  s.results.settings.request.command = Command::Explain;
  // Takes six times, of which the last becomes the warm-up. ASSERT_NE can be used here because the
  // lambda returns nothing; a failure leaves the lambda only, not the test.
  const auto add = [&](const char* name, Runtime runtime, const std::vector<double>& times) {
    const ProgramInfo* p = findProgramOrTwin(name);
    ASSERT_NE(p, nullptr) << name;
    for (std::size_t k = 0; k < times.size(); ++k) {
      RunRecord r;
      r.program = p;
      // The same numbering of the builds as in add(): 0 is gomp's and 1 is llvm's.
      r.build = runtime == Runtime::Gomp ? 0 : 1;
      r.runtime = runtime;
      r.team = 8;
      r.asked = 8;
      r.run = static_cast<int>(k) + 1;
      r.launch.seconds = times[k];
      r.verdict = Verdict{Outcome::PassExact, ""};
      s.results.runs.push_back(r);
    }
    // A slow warm-up of each: never counted.
    s.results.runs.back().warmup = true;
    // Replaces the 9.0 at the end of the list, so five counted runs are left. A comparison that
    // included this run would shift the median and the count.
    s.results.runs.back().launch.seconds = 30.0;
  };
  const std::vector<double> packed = {0.150, 0.152, 0.149, 0.151, 0.150, 9.0};
  const std::vector<double> padded = {0.027, 0.026, 0.027, 0.028, 0.027, 9.0};
  add("tally-private-seed", Runtime::Gomp, packed);
  add("tally-private-seed-padded", Runtime::Gomp, padded);
  // Under llvm the twin is as fast as its program, give or take a lot.
  add("tally-private-seed", Runtime::Llvm, {0.10, 0.30, 0.10, 0.30, 0.20, 9.0});
  add("tally-private-seed-padded", Runtime::Llvm, {0.30, 0.10, 0.30, 0.10, 0.20, 9.0});
  // The second pair has a twin for which no run is added, to see what is said when one side is
  // empty.
  const std::vector<const ProgramPair*> pairs = {findPair("padded-rows"), findPair("hoisted-thread-number")};
  const std::uint64_t seed = 11;
  // One row for each pair and runtime, the runtimes varying fastest: rows 0 and 1 are padded-rows
  // under gomp and llvm, rows 2 and 3 the hoisted pair.
  const std::vector<PairResult> rows = comparePairs(s.results.runs, pairs, {Runtime::Gomp, Runtime::Llvm}, seed, 15);
  ASSERT_EQ(rows.size(), 4u);
  const PairResult& gomp = rows[0];
  EXPECT_EQ(gomp.pair, pairs[0]);
  EXPECT_EQ(gomp.runtime, Runtime::Gomp);
  EXPECT_EQ(gomp.team, 8);
  EXPECT_EQ(gomp.spreadA.runs, 5);
  EXPECT_DOUBLE_EQ(gomp.spreadA.median, 0.150);
  EXPECT_DOUBLE_EQ(gomp.spreadB.median, 0.027);
  // B comes first, as the ratio is the time of B over the time of A. A value of 0.18 below 1 then
  // means that B is faster.
  const RatioEstimate expected = ratioOfMedians({0.027, 0.026, 0.027, 0.028, 0.027}, {0.150, 0.152, 0.149, 0.151, 0.150}, seed);
  EXPECT_DOUBLE_EQ(gomp.ratio.ratio, 0.027 / 0.150);
  EXPECT_EQ(gomp.ratio.low, expected.low);
  EXPECT_EQ(gomp.ratio.high, expected.high);
  EXPECT_EQ(gomp.difference, Difference::Faster);
  // A reason for a wide interval is given only when no difference is claimed.
  EXPECT_EQ(gomp.whyWide, "");
  const PairResult& llvm = rows[1];
  EXPECT_EQ(llvm.difference, Difference::WithinNoise);
  // The runs of A under llvm are 0.1, 0.3, 0.1, 0.3 and 0.2. Their median is 0.2 and the median
  // distance from it is 0.1, which is 50%.
  EXPECT_NE(llvm.whyWide.find("tally-private-seed's runs vary by 50% (MAD over median)"), std::string::npos) << llvm.whyWide;
  // The hoisted twin never ran: nothing to compare, and that is said.
  EXPECT_EQ(rows[2].team, 8);  // A ran
  // Even with one side empty the row is there, with A's team and zero runs for B, so the table can
  // say what was not measured.
  EXPECT_EQ(rows[2].spreadB.runs, 0);
  EXPECT_EQ(rows[2].difference, Difference::NoInterval);
  EXPECT_EQ(rows[2].ratio.noInterval, "no runs to compare");
  EXPECT_NE(rows[2].whyWide.find("tally-private-seed-hoisted has 0 runs; an interval needs 3"), std::string::npos) << rows[2].whyWide;
  // On 2 cores the team of 8 takes turns: the first reason given.
  const std::vector<PairResult> crowded = comparePairs(s.results.runs, pairs, {Runtime::Llvm}, seed, 2);
  // The reason about the cores has to come first in the text, before the one about the spread of
  // the runs; rfind at position 0 checks the beginning.
  EXPECT_EQ(crowded[0].whyWide.rfind("the team of 8 shares 2 cores, so its threads take turns; ", 0), 0u) << crowded[0].whyWide;

  // The table, CSV and JSON of explain.
  s.results.pairs = rows;
  s.results.summary = summarize(s.results.runs, seed);
  s.results.settings.repeats = 5;
  s.results.settings.threadsSetting = "15";
  const std::string t = explainTable(s.results);
  for (const char* part : {"pair ", "the one change", "runtime", "time A", "time B", "ratio [95% interval]", "verdict",
                           "ratio: time B / time A; faster: B is faster than A beyond noise",
                           "padded-rows: A tally-private-seed, B tally-private-seed-padded (its twin)\n",
                           "padded-rows (llvm): no difference claimed: ", "hoisted-thread-number (gomp): no difference claimed: "})
    EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
  EXPECT_NE(t.find("0.150   0.027  0.180 ["), std::string::npos) << t;
  // On the made-up machine's 15 cores a team of 8 fits, so nothing is said about sharing; with 2
  // cores the sentence must appear.
  EXPECT_EQ(t.find("teams larger than"), std::string::npos) << t;
  s.results.machine.cores = 2;
  EXPECT_NE(explainTable(s.results).find("teams larger than the 2 cores the runs had take turns on them"), std::string::npos);
  const auto csv = readCsv(pairsCsv(s.results));
  // A header and four rows. Row 3 of the CSV is rows[2], the pair without a ratio, so its field is
  // empty.
  ASSERT_EQ(csv.size(), 5u);
  EXPECT_EQ(column(csv, 1, "pair"), "padded-rows");
  EXPECT_EQ(column(csv, 1, "program_b"), "tally-private-seed-padded");
  EXPECT_EQ(column(csv, 1, "verdict"), "faster");
  EXPECT_EQ(column(csv, 1, "ratio"), "0.1800");
  EXPECT_EQ(column(csv, 3, "ratio"), "");  // none
  const nlohmann::json doc = nlohmann::json::parse(resultsJson(s.results));
  ASSERT_EQ(doc["pairs"].size(), 4u);
  // The same agreement as for the runs and the cells: the column list is walked and each value
  // compared by its JSON type.
  for (std::size_t i = 0; i < 4; ++i)
    for (const Column<PairResult>& c : pairColumns()) {
      const nlohmann::json& value = doc["pairs"][i][c.name];
      const std::string cell = column(csv, i + 1, c.name);
      if (value.is_null()) EXPECT_EQ(cell, "") << c.name;
      else if (value.is_string()) EXPECT_EQ(cell, value.get<std::string>()) << c.name;
      else if (value.is_boolean()) EXPECT_EQ(cell, value.get<bool>() ? "true" : "false") << c.name;
      else if (value.is_number_integer()) EXPECT_EQ(cell, std::to_string(value.get<long long>())) << c.name;
      else EXPECT_EQ(std::strtod(cell.c_str(), nullptr), value.get<double>()) << c.name;
    }
  // Compares one bound as a number, since the CSV writes a fixed number of decimals and the JSON
  // need not.
  EXPECT_EQ(doc["pairs"][0]["ratio_low"], std::strtod(column(csv, 1, "ratio_low").c_str(), nullptr));
  // A sweep's document has no pairs.
  s.results.settings.request.command = Command::Sweep;
  // The pairs are still in the results; only the command decides whether they are written.
  EXPECT_FALSE(nlohmann::json::parse(resultsJson(s.results)).contains("pairs"));
}

// The evidence beside each finding: explain's pairs and the sweep's
// speed-up and llvm/gomp lines give both sides' resource medians with B/A
// and its interval, and the line of the wording rules, in the table and in
// the files.
TEST(Pairs, TheEvidenceBesideEachFinding) {
  // The first half fills s with a pair for explain; the second reuses the same helper for the runs
  // of a sweep.
  MadeUpSweep s;
  s.results.settings.request.command = Command::Explain;
  // Five runs of one cell with given medians. The helper appends to s, which is why the sweep
  // below has to borrow s for building its runs.
  const auto add = [&](const char* name, Runtime runtime, int team, double seconds, double cpu, long voluntary) {
    const ProgramInfo* p = findProgramOrTwin(name);
    ASSERT_NE(p, nullptr) << name;
    for (int k = 0; k < 5; ++k) {
      RunRecord r;
      r.program = p;
      r.build = runtime == Runtime::Gomp ? 0 : 1;
      r.runtime = runtime;
      r.team = team;
      r.asked = team;
      r.run = k + 1;
      // The factors run from 0.992 to 1.008 and the middle run has exactly 1, so each median
      // equals the number passed in while the intervals still have some width.
      const double jitter = 1.0 + 0.004 * (k - 2);
      r.launch.seconds = seconds * jitter;
      r.cost.cpuSeconds = cpu * jitter;
      r.cost.utilisation = cpu / (seconds * team);
      // The values alternate, so for 20 they are 20, 21, 20, 21, 20 with a median of 20. Faults
      // and memory rise by one each run and have the medians 302 and 4002.
      r.cost.voluntarySwitches = voluntary + k % 2;
      r.cost.involuntarySwitches = 40 + k;
      r.cost.minorFaults = 300 + k;
      r.cost.maxRssKiB = 4000 + k;
      r.verdict = Verdict{Outcome::PassExact, ""};
      s.results.runs.push_back(r);
    }
  };
  // Packed rows burn CPU on the processor; the padded twin does not.
  add("tally-private-seed", Runtime::Gomp, 8, 0.150, 0.69, 20);
  add("tally-private-seed-padded", Runtime::Gomp, 8, 0.027, 0.12, 20);
  // One pair under one runtime, with the seed 11 and 15 cores.
  const std::vector<PairResult> rows = comparePairs(s.results.runs, {findPair("padded-rows")}, {Runtime::Gomp}, 11, 15);
  ASSERT_EQ(rows.size(), 1u);
  const Evidence& e = rows[0].evidence;
  ASSERT_TRUE(e.given);
  // The first figure is the CPU time, which falls from 0.69 to 0.12. The counters were given the
  // same values for both programs, so the one checked below has to count as unchanged.
  EXPECT_DOUBLE_EQ(e.figures[0].medianA, 0.69);
  EXPECT_DOUBLE_EQ(e.figures[0].medianB, 0.12);
  EXPECT_EQ(e.figures[0].movement, Movement::Down);
  EXPECT_EQ(e.figures[2].movement, Movement::Same);
  // More CPU while the voluntary switches stay the same means that the threads were running and
  // did not sleep, and the sentence says so.
  EXPECT_NE(e.line.find("A spent CPU that B did not, running rather than asleep"), std::string::npos) << e.line;

  // The table takes the evidence from the pairs, so they have to be stored before it is printed.
  s.results.pairs = rows;
  const std::string t = explainTable(s.results);
  for (const char* part : {"resources of each pair, medians A \u2192 B, B/A [95%]:\n",
                           "padded-rows (gomp): CPU 0.690 \u2192 0.120 s \u00d70.174 [",
                           "; voluntary switches 20 \u2192 20 \u00d71.000 [", "; max RSS 4002 \u2192 4002 KiB",
                           "\n  evidence: CPU \u00d70.174 ["})
    EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
  // The two medians and their quotient, 0.12 / 0.69 = 0.1739. The sentence must be the same in the
  // CSV, in the JSON and in the record.
  const auto csv = readCsv(pairsCsv(s.results));
  EXPECT_EQ(column(csv, 1, "cpu_seconds_a"), "0.690000");
  EXPECT_EQ(column(csv, 1, "cpu_seconds_b"), "0.120000");
  EXPECT_EQ(column(csv, 1, "cpu_seconds_ratio"), "0.1739");
  EXPECT_FALSE(column(csv, 1, "cpu_seconds_low").empty());
  EXPECT_EQ(column(csv, 1, "evidence"), e.line);
  EXPECT_EQ(nlohmann::json::parse(resultsJson(s.results))["pairs"][0]["evidence"], e.line);

  // A sweep: the team of 8 against one thread, and llvm against gomp.
  MadeUpSweep sweep;
  sweep.results.runs.clear();
  // The helper writes into s, so its runs are emptied, filled with the sweep's and then copied
  // over. The helper does not summarize, so the summary is made afterwards.
  s.results.runs.clear();
  add("quad-blocks", Runtime::Gomp, 1, 0.80, 0.80, 2);
  add("quad-blocks", Runtime::Gomp, 8, 0.11, 0.86, 2);
  add("quad-blocks", Runtime::Llvm, 8, 0.11, 1.30, 2);
  sweep.results.runs = s.results.runs;
  // Three cells: gomp with 1 and 8 threads and llvm with 8. llvm has no one-thread cell, so its
  // row has only the comparison between the runtimes.
  sweep.results.summary = summarize(sweep.results.runs, 11);
  ASSERT_EQ(sweep.results.summary.size(), 3u);
  const Summary& team = sweep.results.summary[1];
  ASSERT_EQ(team.team, 8);
  // Each kind of evidence stands on one row: the speed-up's on the larger team, and the runtimes'
  // on the llvm row even though their ratio is on both.
  EXPECT_TRUE(team.speedupEvidence.given);
  EXPECT_FALSE(team.llvmEvidence.given);  // on the llvm row only
  EXPECT_FALSE(sweep.results.summary[0].speedupEvidence.given);  // one thread is the reference
  EXPECT_TRUE(sweep.results.summary[2].llvmEvidence.given);
  const std::string table = sweepTable(sweep.results);
  for (const char* part : {"resources of each cell against one thread and of llvm against gomp",
                           "quad-blocks (gomp, team 8), one thread \u2192 this team: CPU 0.800 \u2192 0.860 s",
                           "evidence: CPU \u00d71.07", "the team of 8 spent CPU that one thread did not for the same work",
                           "quad-blocks (llvm, team 8), gomp \u2192 llvm: CPU 0.860 \u2192 1.300 s",
                           "llvm spent CPU that gomp did not"})
    EXPECT_NE(table.find(part), std::string::npos) << part << "\n" << table;
  const auto cells = readCsv(cellsCsv(sweep.results));
  // Row 2 of the CSV is the second cell. In the speed-up's columns B is the larger team, and in
  // llvm_gomp A is gomp, so 0.86 s appears once as B and once as A.
  EXPECT_EQ(column(cells, 2, "speedup_cpu_seconds_b"), "0.860000");
  EXPECT_EQ(column(cells, 2, "speedup_evidence"), team.speedupEvidence.line);
  EXPECT_EQ(column(cells, 1, "speedup_evidence"), "");
  EXPECT_EQ(column(cells, 3, "llvm_gomp_cpu_seconds_a"), "0.860000");
}

// run and sweep say when a team is larger than the cores the runs had,
// as explain does: its threads take turns.
TEST(Summary, TeamsLargerThanTheCoresAreSaid) {
  // Singular and plural forms of the sentence, built here once because the ends of the two lines
  // differ between run and sweep.
  const std::string one = "the team of 8 is larger than the 2 cores the runs had: its threads take turns";
  const std::string two = "the teams of 4 and 8 are larger than the 2 cores the runs had: their threads take turns";
  MadeUpSweep s;
  s.results.settings.request.command = Command::Run;
  // With 2 cores the team of 8 is too large but the team of 2 is not, so only 8 is named.
  s.results.machine.cores = 2;
  s.add("tally-private-seed", Runtime::Gomp, 8, 1, 0.4, Outcome::PassExact);
  s.add("quad-blocks", Runtime::Gomp, 2, 1, 0.4, Outcome::PassInvariants);
  std::string table = runTable(s.results);
  EXPECT_NE(table.find(one + ", so its times measure the sharing, not the program\n"), std::string::npos) << table;
  s.results.machine.cores = 8;
  EXPECT_EQ(runTable(s.results).find("larger than the"), std::string::npos);

  MadeUpSweep sweep;
  sweep.results.machine.cores = 2;
  // Four sizes with three runs each. On 2 cores the teams of 1 and 2 fit, and only 4 and 8 may be
  // listed.
  for (int team : {1, 2, 4, 8})
    for (int run = 1; run <= 3; ++run) sweep.add("quad-lanes", Runtime::Gomp, team, run, 1.0 / team, Outcome::PassInvariants);
  sweep.results.summary = summarize(sweep.results.runs);
  table = sweepTable(sweep.results);
  EXPECT_NE(table.find(two + ", so their times, speed-ups and efficiencies measure the sharing"), std::string::npos) << table;
  sweep.results.machine.cores = 15;
  // No such sentence when the largest team fits the 15 cores.
  EXPECT_EQ(sweepTable(sweep.results).find("larger than the"), std::string::npos);
}

TEST(Summary, MedianSpeedupAndEfficiencyAgainstOneThreadOfTheSameRuntime) {
  MadeUpSweep s;
  // The runs of the cells are mixed in order, so the grouping must not depend on runs of one cell
  // standing together.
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
  // All runs carry the run number 1; the cells are formed without it.
  for (const auto& r : runs) s.add("quad-blocks", r.runtime, r.team, 1, r.seconds, r.outcome);
  s.add("draw-ten", Runtime::Gomp, 2, 1, 1.0, Outcome::PassExact);
  const std::vector<Summary> sum = summarize(s.results.runs);
  // Two runtimes with two teams each, and draw-ten.
  ASSERT_EQ(sum.size(), 5u);
  EXPECT_EQ(sum[0].runtime, Runtime::Gomp);
  EXPECT_EQ(sum[0].team, 1);
  // The median of 4, 3 and 5 s, and the reference for gomp's team of 4.
  EXPECT_DOUBLE_EQ(sum[0].median, 4.0);
  EXPECT_DOUBLE_EQ(sum[0].speedup, 1.0);
  EXPECT_EQ(sum[1].team, 4);
  EXPECT_DOUBLE_EQ(sum[1].median, 1.5);  // the timed-out run has no time; median of 1 and 2
  // 4.0 s over the median of 1.5 s is about 2.67, and that over 4 threads is an efficiency of
  // about 0.67.
  EXPECT_DOUBLE_EQ(sum[1].speedup, 4.0 / 1.5);
  EXPECT_DOUBLE_EQ(sum[1].efficiency, 4.0 / 1.5 / 4);
  // The timed-out run is counted among the three runs but has no time. The failed one does keep
  // its time of 2 s in the median and only lacks a pass.
  EXPECT_EQ(sum[1].runs, 3);
  EXPECT_EQ(sum[1].passed, 1);
  EXPECT_EQ(sum[3].runtime, Runtime::Llvm);
  EXPECT_DOUBLE_EQ(sum[3].speedup, 8.0);  // against llvm's own one thread
  // A speed-up of 0 stands for none, as no speed-up can be 0.
  EXPECT_EQ(sum[4].speedup, 0.0);         // no one-thread run of draw-ten
  EXPECT_DOUBLE_EQ(median({3.0, 1.0, 2.0}), 2.0);
  EXPECT_DOUBLE_EQ(median({}), 0.0);
}

TEST(Table, ColumnsAreAligned) {
  // The last argument says which columns are aligned to the right. Columns are as wide as their
  // widest entry with two blanks between, so the rule is 11 + 2 + 4 = 17 characters long.
  const std::string t = formatTable({"program", "team"}, {{"quad-blocks", "15"}, {"x", "1"}}, {false, true});
  EXPECT_EQ(t, "program      team\n-----------------\nquad-blocks    15\nx               1\n");
}

TEST(Table, SweepTableNamesRuntimesBuildsAndAnIncompleteSweep) {
  MadeUpSweep s;
  s.add("quad-lanes", Runtime::Gomp, 1, 1, 2.0, Outcome::PassExact);
  s.add("quad-lanes", Runtime::Llvm, 1, 1, 2.5, Outcome::Fail, "exit status 1: libgomp: boom");
  // Set after the runs were added, since add() sets the planned number to the runs it has.
  s.results.planned = 6;
  s.results.complete = false;
  // The parts looked for come from different places: the build, the settings, the environment, the
  // detail of the failed run and the count of an incomplete sweep. A governor and a load that are
  // not known are said to be so instead of being left out.
  const std::string t = sweepTable(s.results);
  for (const char* part : {"llvm: Clang 14.0.6, Release, libomp5-14 1:14.0.6-12 (/b/clang/bin)", "OMP_THREAD_LIMIT=4294967296",
                           "host lab-3, kernel 6.1.0-18-amd64, clock governor not shown; load unknown before the first run",
                           "quad-lanes (llvm, team 1, run 1): exit status 1: libgomp: boom",
                           "incomplete: stopped after 2 of 6 runs"})
    EXPECT_NE(t.find(part), std::string::npos) << part << "\n" << t;
  EXPECT_NE(t.find("machine: Model, \"X\", 15 cores; "), std::string::npos) << t;
  // One core has to read as singular.
  s.results.machine.cores = 1;
  EXPECT_NE(sweepTable(s.results).find("machine: Model, \"X\", 1 core; "), std::string::npos) << sweepTable(s.results);
}

// The sweep's table gives each cell's spread, its intervals and verdicts,
// the order and seed of the runs, and says where no interval is claimed.
TEST(Table, SweepTableGivesSpreadIntervalsAndTheSeed) {
  MadeUpSweep s;
  // Set by hand because the runs here are made up; the table only repeats the order, the seed and
  // the warm-ups from the settings.
  s.results.settings.order = RunOrder::Shuffled;
  s.results.settings.seed = 4242;
  s.results.settings.warmups = 1;
  // Three runs for each cell, the fewest that give an interval. Both runtimes have the same times,
  // so their ratio is 1.
  for (int run = 1; run <= 3; ++run) {
    s.add("quad-blocks", Runtime::Gomp, 1, run, 4.0, Outcome::PassExact);
    s.add("quad-blocks", Runtime::Gomp, 2, run, 2.0 + 0.001 * run, Outcome::PassExact);
    s.add("quad-blocks", Runtime::Llvm, 1, run, 4.0, Outcome::PassExact);
    s.add("quad-blocks", Runtime::Llvm, 2, run, 2.0 + 0.001 * run, Outcome::PassExact);
  }
  s.add("quad-blocks", Runtime::Gomp, 2, 1, 7.0, Outcome::PassExact);
  s.results.runs.back().warmup = true;
  // Summarized again, because the last add() saw the 7 s run as a counted one.
  s.results.summary = summarize(s.results.runs, 4242);
  const std::string t = sweepTable(s.results);
  EXPECT_NE(t.find("order: shuffled, seed 4242 (--seed 4242 gives the same order and intervals); 1 warm-up run per cell, not "
                   "counted; 95% bootstrap intervals of 10000 resamples\n"),
            std::string::npos)
      << t;
  for (const char* header : {"runs", "median (s)", "min (s)", "max (s)", "MAD (s)", "outliers", "speed-up [95%]", "Karp-Flatt",
                             "llvm/gomp [95%]", "checks passed"})
    EXPECT_NE(t.find(header), std::string::npos) << header << "\n" << t;
  // Team 2 of gomp: 3 counted runs (the warm-up's 7 s is left out), a
  // speed-up whose interval excludes 1, Karp-Flatt (1/2 - 1/2) / (1/2) = 0.
  const std::vector<std::string> lines = linesOf(t);
  // Finds the row of quad-blocks with the given runtime and team by its first three words. Without
  // a match it returns an empty string, and the searches below then fail and print the table.
  const auto row = [&](const std::string& runtime, const std::string& team) {
    for (const std::string& l : lines) {
      std::istringstream words(l);
      std::string program, r, n;
      if (words >> program >> r >> n && program == "quad-blocks" && r == runtime && n == team) return l;
    }
    return std::string();
  };
  const std::string gomp2 = row("gomp", "2");
  // Speed-up 4 / 2.002 = 1.998: Karp-Flatt (1/1.998 - 1/2) / (1/2) = 0.001.
  for (const char* part : {" 3 ", " 2.002 ", " 2.001 ", " 2.003 ", "2.00 [", "faster", "100%", "0.001"})
    EXPECT_NE(gomp2.find(part), std::string::npos) << part << "\n" << t;
  // Equal runtimes: llvm/gomp holds 1, on the llvm row.
  const std::string llvm2 = row("llvm", "2");
  // The medians are the same, so the ratio is 1.000 and the interval holds 1. The ratio and its
  // verdict stand on the llvm row only.
  EXPECT_NE(llvm2.find("1.000 ["), std::string::npos) << t;
  EXPECT_NE(llvm2.find("llvm within noise"), std::string::npos) << t;
  EXPECT_EQ(gomp2.find("llvm within noise"), std::string::npos) << t;
  EXPECT_EQ(t.find("no interval"), std::string::npos) << t;

  // A speed-up whose interval ends just below 1, and a runtime ratio just
  // below 1: the printed bounds say which side of 1 they are on.
  for (Summary& cell : s.results.summary) {
    if (cell.team != 2) continue;
    if (cell.runtime == Runtime::Gomp) {
      cell.speedupEstimate.low = 0.90;
      cell.speedupEstimate.high = 0.9976;
      cell.speedupEstimate.ratio = 0.98;
      cell.speedupDifference = differenceOf(cell.speedupEstimate, Better::Higher);
    } else {
      cell.llvmOverGomp.low = 0.99;
      cell.llvmOverGomp.high = 0.99996;
      cell.llvmOverGomp.ratio = 0.995;
      cell.llvmDifference = differenceOf(cell.llvmOverGomp, Better::Lower);
    }
  }
  const std::string near = sweepTable(s.results);
  // With two decimals the bound 0.9976 would print as 1.00 and contradict the verdict slower. It
  // gets as many digits as show that it is below 1, here 0.998, and 0.99996 needs five.
  EXPECT_NE(near.find("0.98 [0.90, 0.998]  ~0.064  slower"), std::string::npos) << near;  // p of the runs between
  EXPECT_NE(near.find("0.995 [0.990, 0.99996]  ~1.000  llvm faster"), std::string::npos) << near;

  // Two runs a cell: the table says no interval is claimed, and why.
  MadeUpSweep few;
  // The repeats are set to 2 as well, to match the two runs, and the advice in the table is to
  // give 3 or more.
  few.results.settings.repeats = 2;
  for (int run = 1; run <= 2; ++run) {
    few.add("quad-lanes", Runtime::Gomp, 1, run, 2.0, Outcome::PassExact);
    few.add("quad-lanes", Runtime::Gomp, 2, run, 1.0, Outcome::PassExact);
  }
  // The summary that add() left is enough here, since nothing was changed after the last run.
  const std::string t2 = sweepTable(few.results);
  EXPECT_NE(t2.find("2.00 (no interval)"), std::string::npos) << t2;
  EXPECT_NE(t2.find("no interval for some cells: only 2 runs in a cell; an interval needs 3 (give --repeats 3 or more)\n"),
            std::string::npos)
      << t2;
  // One runtime: no column of runtime ratios.
  EXPECT_EQ(t2.find("llvm/gomp"), std::string::npos) << t2;
}

// run's last line counts the twins apart from the suite's programs.
TEST(Table, RunTableCountsTwinsApart) {
  // Builds a sweep of passing runs, one for each name, and returns the last line of run's table,
  // where the sentence about the whole stands.
  const auto lastLine = [](const std::vector<const char*>& names) {
    MadeUpSweep s;
    s.results.settings.request.command = Command::Run;
    for (const char* name : names) {
      RunRecord r;
      r.program = findProgramOrTwin(name);
      r.launch.exitStatus = 0;
      r.verdict = Verdict{Outcome::PassExact, "exact output"};
      s.results.runs.push_back(r);
    }
    // The runs were appended without add(), so the planned number has to be set to match; a lower
    // count of runs than planned would read as an incomplete set.
    s.results.planned = s.results.runs.size();
    const std::vector<std::string> lines = linesOf(runTable(s.results));
    return lines.back();
  };
  // The wording changes with the numbers: one program, several, programs with twins, and twins
  // alone. Nouns, verbs and the word all each depend on the two counts.
  EXPECT_EQ(lastLine({"tally-private-seed", "draw-ten"}), "all 2 programs print what they should");
  EXPECT_EQ(lastLine({"tally-private-seed"}), "the program prints what it should");
  EXPECT_EQ(lastLine({"tally-private-seed", "tally-private-seed-padded", "tally-atomic-local-counts"}),
            "the program and 2 twins print what they should");
  EXPECT_EQ(lastLine({"draw-ten", "quad-lanes", "tally-private-seed-hoisted"}), "all 2 programs and 1 twin print what they should");
  EXPECT_EQ(lastLine({"tally-private-seed-padded"}), "the twin prints what it should");
  EXPECT_EQ(lastLine({"tally-private-seed-padded", "tally-private-seed-hoisted"}), "all 2 twins print what they should");
}

TEST(Progress, ElapsedTimeAndAnEstimate) {
  // Nothing is finished yet, so there is no average to estimate from and no time left is shown.
  // The line names the run that is about to start, hence 1 of 10.
  EXPECT_EQ(progressLine(0, 10, 0.4, "quad-blocks"), "[1/10] quad-blocks; 0:00 elapsed");
  // Four runs took 80 s, 20 s each, so the six that are left need about 120 s.
  EXPECT_EQ(progressLine(4, 10, 80.0, "quad-blocks"), "[5/10] quad-blocks; 1:20 elapsed, about 2:00 left");
  // 3723 s are 1 hour, 2 minutes and 3 seconds; below an hour the hours are left out, as above.
  EXPECT_EQ(clockTime(3723.0), "1:02:03");
}

// The names of everything in `dir`, hidden names too, sorted.
std::vector<std::string> namesIn(const std::string& dir) {
  // The directory iterator gives no particular order and leaves out . and .., so sorting makes the
  // result comparable with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The folder is replaced whole: the new set in place of the old, nothing of
// the old left (a plot not drawn this time is gone), the folder's mode kept,
// and nothing left beside it.
TEST(Files, AFolderIsReplacedWhole) {
  // A folder of the test's own around the output folder, so that anything left beside the output
  // can be found.
  const std::string dir = temporaryDirectory();
  ASSERT_FALSE(dir.empty());
  const std::string out = dir + "/results";
  std::string error;
  // The folder is made here; replaceFolder expects it to exist and refuses a folder that is gone,
  // as the test of failed writes shows.
  ASSERT_TRUE(prepareSweepFolder(out, error)) << error;
  ASSERT_TRUE(replaceFolder(out, {{"sweep.csv", "1,2\n"}, {"sweep.json", "{}\n"}, {"sweep-time.svg", "<svg/>"}}, error)) << error;
  // One file more than was given: the manifest, which records what the command wrote and later
  // decides what may be replaced.
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"sweep-manifest.txt", "sweep-time.svg", "sweep.csv", "sweep.json"}));
  // A mode that differs from the usual one, so that a new folder put in place of the old would
  // show if the mode were not carried over.
  chmod(out.c_str(), 0750);
  ASSERT_TRUE(replaceFolder(out, {{"sweep.csv", "3,4\n"}, {"sweep.json", "[]\n"}}, error)) << error;
  // The plot of the first set is gone, because the second set did not contain it.
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"sweep-manifest.txt", "sweep.csv", "sweep.json"}));
  EXPECT_EQ(readFile(out + "/sweep.csv"), "3,4\n");
  EXPECT_EQ(readFile(out + "/sweep.json"), "[]\n");
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  // The mask keeps the permission and special bits and drops the bits for the kind of file.
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  // The new set has to be prepared somewhere before it takes the old one's place; no such folder
  // may be left in the parent.
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"results"}));
  // Through a symbolic link, the folder it points to is replaced, and the
  // link stays a link.
  std::filesystem::create_directory_symlink(out, dir + "/link");
  // The replacement goes through the link to the real folder. Renaming over the link itself would
  // leave the old folder in place and turn the link into a folder.
  ASSERT_TRUE(replaceFolder(dir + "/link", {{"sweep.csv", "5,6\n"}}, error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link"));
  EXPECT_EQ(readFile(out + "/sweep.csv"), "5,6\n");
  std::filesystem::remove_all(dir);
}

// A write that fails leaves the folder as it was and nothing beside it.
TEST(Files, AFailedWriteLeavesTheOldFolder) {
  const std::string dir = temporaryDirectory();
  const std::string out = dir + "/results";
  std::string error;
  ASSERT_TRUE(prepareSweepFolder(out, error)) << error;
  // An old set with known content, which has to survive the failure.
  ASSERT_TRUE(replaceFolder(out, {{"sweep.csv", "old\n"}, {"sweep.json", "old\n"}}, error)) << error;
  // A name that cannot be a file's (a slash in it) fails the second write.
  EXPECT_FALSE(replaceFolder(out, {{"sweep.csv", "new\n"}, {"sweep/x.json", "new\n"}}, error));
  EXPECT_NE(error.find("cannot write " + out + "/sweep/x.json"), std::string::npos) << error;
  // The first file of the new set could be written, yet the old content is still there: the new
  // files do not touch the old folder until all of them are written.
  EXPECT_EQ(readFile(out + "/sweep.csv"), "old\n");
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"sweep-manifest.txt", "sweep.csv", "sweep.json"}));
  // The half-made new set is cleaned up as well.
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"results"}));
  // A folder that is gone is said, not made anew.
  std::filesystem::remove_all(out);
  // A folder that vanished during a long sweep is reported, so the caller can save the results
  // elsewhere instead of writing to a place the user removed.
  EXPECT_FALSE(replaceFolder(out, {{"sweep.csv", "new\n"}}, error));
  EXPECT_NE(error.find("cannot find the output directory " + out), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

TEST(Files, TheSweepFolderIsCreatedWithItsParentsAndHoldsNothingElse) {
  // Works in a temporary folder, with one path for each case.
  const std::string dir = temporaryDirectory();
  std::string error;
  EXPECT_TRUE(prepareSweepFolder(dir + "/new", error)) << error;
  // All parents that are not there are created too.
  EXPECT_TRUE(prepareSweepFolder(dir + "/missing/parent/results", error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/missing/parent/results"));
  // A plain file stands first where the folder should be and then where its parent should be; the
  // two have different messages.
  std::ofstream(dir + "/file") << "x";
  EXPECT_FALSE(prepareSweepFolder(dir + "/file", error));
  EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
  EXPECT_FALSE(prepareSweepFolder(dir + "/file/below", error));
  EXPECT_NE(error.find("cannot create the output directory"), std::string::npos) << error;
  // An empty path is refused instead of being taken as the current folder.
  EXPECT_FALSE(prepareSweepFolder("", error));
  // Anything a sweep did not write would be lost with the folder, so such
  // a folder is refused.
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* name;
  } foreign[] = {
      {"a file of the user's", [](const std::string& d) { std::ofstream(d + "/notes.txt") << "x"; }, "notes.txt"},
      {"a file named like a sweep's file", [](const std::string& d) { std::ofstream(d + "/sweep.csv") << "x"; }, "sweep.csv"},
      {"a folder named like a sweep's file", [](const std::string& d) { std::filesystem::create_directory(d + "/sweep.json"); },
       "sweep.json"},
      {"a link named like a sweep's file",
       [](const std::string& d) { std::filesystem::create_symlink("/etc/hostname", d + "/sweep-time.svg"); }, "sweep-time.svg"},
  };
  // Each case starts with a new folder that holds the one foreign entry. Three of them have a name
  // a sweep would use, which is not enough: without a manifest nothing counts as written by a
  // sweep.
  for (const auto& f : foreign) {
    const std::string folder = dir + "/foreign";
    std::filesystem::create_directories(folder);
    f.make(folder);
    EXPECT_FALSE(prepareSweepFolder(folder, error)) << f.what;
    // The entry in the way is named, so the user can see what would be lost.
    EXPECT_NE(error.find("holds '" + std::string(f.name) + "', which a sweep did not write"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    std::filesystem::remove_all(folder);
  }
  // The root of the file system is no folder to replace whole, whatever it holds.
  EXPECT_FALSE(prepareSweepFolder("/", error));
  std::filesystem::remove_all(dir);
}

// Only what the command wrote into the folder itself, as its manifest
// records, may be replaced; anything else, of any name or kind, and a file
// changed since, is refused, for each command that writes a folder.
TEST(Files, OnlyWhatTheCommandWroteMayBeReplaced) {
  const std::string dir = temporaryDirectory();
  std::string error;
  // The three commands follow the same rule with their own prefix for file names.
  for (const std::string command : {"sweep", "explain", "model"}) {
    const std::string out = dir + "/" + command;
    const std::string data = command + ".csv";
    const std::string json = command + ".json";
    ASSERT_TRUE(prepareSweepFolder(out, error, command)) << error;
    ASSERT_TRUE(replaceFolder(out, {{data, "1,2\n"}, {json, "{}\n"}}, error, command)) << error;
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{command + "-manifest.txt", data, json}));
    // Preparing the folder again right after the command wrote it must succeed, or a second run
    // into the same folder would be impossible.
    EXPECT_TRUE(prepareSweepFolder(out, error, command)) << command << ": " << error;
    // How the messages name the command: a sweep, but explain and model without an article.
    const std::string what = command == "sweep" ? "a sweep" : command;
    // Each entry damages a folder the command has just written and gives the message that must
    // follow. Both the kind of entry and its content count: a copy, a note or a hidden file is
    // foreign, a file with other content has changed, and a folder or a link in the place of a
    // file is no longer the file that was written, even if the link leads to the same bytes.
    const struct {
      const char* what;
      std::function<void(const std::string&)> make;
      std::string message;
    } refused[] = {
        {"a copy of a file it wrote, under a name like its own",
         [&](const std::string& d) { std::filesystem::copy_file(d + "/" + json, d + "/" + command + "-before-my-change.json"); },
         "holds '" + command + "-before-my-change.json', which " + what + " did not write"},
        {"a note of the user's named like its files",
         [&](const std::string& d) { std::ofstream(d + "/" + command + "-notes.md") << "x\n"; },
         "holds '" + command + "-notes.md', which " + what + " did not write"},
        {"a hidden file", [](const std::string& d) { std::ofstream(d + "/.keep") << ""; }, "holds '.keep', which " + what + " did not write"},
        {"a file it wrote, changed since", [&](const std::string& d) { std::ofstream(d + "/" + data) << "3,4\n"; },
         "holds '" + data + "', changed since " + what + " wrote it"},
        {"a file it wrote, replaced by a folder",
         [&](const std::string& d) {
           // A file and a folder cannot share a name, so the file is removed before the folder is
           // made.
           std::filesystem::remove(d + "/" + json);
           std::filesystem::create_directory(d + "/" + json);
         },
         "holds '" + json + "', which " + what + " did not write"},
        {"a file it wrote, replaced by a link to the same content",
         [&](const std::string& d) {
           // The real file is moved out of the folder and a link to it put in its place; the moved
           // file is removed at the end of the round.
           std::filesystem::rename(d + "/" + data, dir + "/moved-" + command);
           std::filesystem::create_symlink(dir + "/moved-" + command, d + "/" + data);
         },
         "holds '" + data + "', which " + what + " did not write"},
        {"a manifest that is not one", [&](const std::string& d) { std::ofstream(d + "/" + command + "-manifest.txt") << "x 1 " + data; },
         "holds '" + command + "-manifest.txt', which is not the list of files " + what + " writes"},
    };
    // The folder is removed after each case and written anew before the next, so that each case
    // has only its own damage.
    for (const auto& r : refused) {
      // replaceFolder does not make the folder itself, so it has to exist before the call.
      std::filesystem::create_directories(out);
      ASSERT_TRUE(replaceFolder(out, {{data, "1,2\n"}, {json, "{}\n"}}, error, command)) << error;
      r.make(out);
      EXPECT_FALSE(prepareSweepFolder(out, error, command)) << command << ": " << r.what;
      // The message is checked with the path before it and the reason after it, which fixes the
      // whole sentence up to its last part.
      EXPECT_NE(error.find("the output directory " + out + " " + r.message + "; " + what + " replaces its folder whole"),
                std::string::npos)
          << r.what << ": " << error;
      std::filesystem::remove_all(out);
      std::filesystem::remove(dir + "/moved-" + command);
    }
  }
  // One command's folder is not another's.
  const std::string sweepFolder = dir + "/sweep";
  // The loop removed this folder at its end, so it is made again. It then holds a sweep's files
  // and manifest, and explain must refuse it: a manifest speaks for its own command only.
  std::filesystem::create_directories(sweepFolder);
  ASSERT_TRUE(replaceFolder(sweepFolder, {{"sweep.csv", "1\n"}}, error)) << error;
  EXPECT_FALSE(prepareSweepFolder(sweepFolder, error, "explain"));
  EXPECT_NE(error.find("holds 'sweep"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

TEST(Files, ATemporaryFileInTmpdir) {
  // Points TMPDIR at a folder of the test's own, then at one that does not exist.
  const std::string dir = temporaryDirectory();
  const char* saved = std::getenv("TMPDIR");
  // Copied into a string because the pointer from getenv may stop being valid once setenv changes
  // the variable. The pointer itself is later only compared with null.
  const std::string before = saved != nullptr ? saved : "";
  setenv("TMPDIR", dir.c_str(), 1);
  std::string error;
  const std::string path = saveInTemporaryFile("suite-runner-sweep-", ".json", "{}\n", error);
  setenv("TMPDIR", (dir + "/gone").c_str(), 1);
  // Fails, because the folder is not there: the path comes back empty and the reason is in
  // `error`.
  const std::string none = saveInTemporaryFile("suite-runner-sweep-", ".json", "{}\n", error);
  // The variable is put back before the first assert, so a failing test does not leave later ones
  // with a TMPDIR that is gone. If it was not set before, it is removed instead of being set to an
  // empty text.
  if (saved != nullptr) setenv("TMPDIR", before.c_str(), 1);
  else unsetenv("TMPDIR");
  // The name is the prefix, a part chosen by the function, and the ending, so only its beginning
  // and its end can be compared.
  ASSERT_EQ(path.rfind(dir + "/suite-runner-sweep-", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 5), ".json");
  EXPECT_EQ(readFile(path), "{}\n");
  EXPECT_EQ(none, "");
  EXPECT_NE(error.find("cannot create " + dir + "/gone/suite-runner-sweep-"), std::string::npos) << error;
  std::filesystem::remove_all(dir);
}

// Two lock objects on the same folder exclude each other even inside one process, and the
// destructor gives the lock back.
TEST(Files, AFolderLockIsHeldByOneAtATime) {
  const std::string dir = temporaryDirectory();
  std::string error;
  {
    // The inner block ends the life of both locks; only after it can the third one succeed.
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

// ---- the README ----------------------------------------------------------------------------

namespace {

// Reads the file from the source folder, not from a copy in the build folder, so an edit of the
// README is tested without building again.
std::string readme() { return readFile(std::string(SUITE_SOURCE_DIR) + "/README.md"); }

// The columns of a table line: the fields between runs of two blanks or more.
std::vector<std::string> columnsOf(const std::string& line) {
  // Only two blanks or more separate columns, so a header such as `median (s)` stays in one piece.
  // A line `ab  c d   e` gives `ab`, `c d` and `e`.
  std::vector<std::string> columns;
  std::size_t at = line.find_first_not_of(' ');
  while (at != std::string::npos) {
    std::size_t end = line.find("  ", at);
    columns.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // Goes past the whole run of blanks to the next column; at the end of the line there is none
    // and the loop stops.
    at = end == std::string::npos ? end : line.find_first_not_of(' ', end);
  }
  return columns;
}

}  // namespace

// The README's example of `./suite run --quiet` has the columns run prints,
// in its header and in every row.
TEST(Readme, TheRunExampleHasTheColumnsOfTheTable) {
  const std::string text = readme();
  const std::string start = "./suite run --quiet\n";  // the command line of the example
  const std::size_t at = text.find(start);
  // The position is used without another check below, so a README without this example has to stop
  // here.
  ASSERT_NE(at, std::string::npos);
  const std::vector<std::string> example =
      linesOf(text.substr(at + start.size(), text.find("```", at) - at - start.size()));
  // A single run is enough, as only the header is taken from the table and the example is not
  // compared with its values.
  MadeUpSweep s;
  s.results.settings.request.command = Command::Run;
  s.add("draw-ten", Runtime::Gomp, 2, 1, 0.01, Outcome::PassInvariants);
  std::vector<std::string> header;
  // The columns the runner prints without --wide, as the example does.
  for (const std::string& line : linesOf(runTable(s.results, Columns::Essential)))
    if (line.rfind("program ", 0) == 0) header = columnsOf(line);
  // Without a header line in the printed table the comparisons below would have nothing to compare
  // with.
  ASSERT_FALSE(header.empty());
  std::size_t rows = 0;
  for (const std::string& line : example) {
    if (line.rfind("program ", 0) == 0) {
      // The header must agree in its words, while the rows further down only need the same number
      // of columns, since their times differ from machine to machine.
      EXPECT_EQ(columnsOf(line), header) << line;
    }
    // A row belongs to a program if it starts with its name and a blank. The blank keeps
    // quad-blocks from matching the row of quad-blocks-fast.
    bool program = false;
    for (const ProgramInfo& p : suitePrograms()) program = program || line.rfind(std::string(p.name) + " ", 0) == 0;
    if (!program) continue;
    ++rows;
    EXPECT_EQ(columnsOf(line).size(), header.size()) << line;
  }
  // Each program of the suite has to have its row in the example, and none may be there twice.
  EXPECT_EQ(rows, suitePrograms().size());
}

// What the README offers `run` for --runtime, run takes.
TEST(Readme, TheRuntimesOfferedForRunAreTaken) {
  // Searches the text for options in backquotes and collects the values offered to run, then gives
  // each one to the parser.
  const std::string text = readme();
  std::vector<std::string> offered;
  // "`--runtime gomp|llvm` (for `run`...", and every --runtime of run's own section.
  for (std::size_t at = text.find("`--runtime "); at != std::string::npos; at = text.find("`--runtime ", at + 1)) {
    const std::size_t end = text.find('`', at + 1);
    // The offset 11 is the length of the searched text, a backquote, --runtime and a blank; the
    // values go up to the closing backquote.
    const std::string values = text.substr(at + 11, end - at - 11);
    // The nearest heading of the second level above the option decides which command's section it
    // stands in; a mention elsewhere counts only if the words after it say that it is for run.
    const std::size_t section = text.rfind("\n## ", at);
    const std::string runHeading = "\n## `./suite run`";
    const bool inRunSection = section != std::string::npos && text.compare(section, runHeading.size(), runHeading) == 0;
    if (text.compare(end + 1, 11, " (for `run`") == 0 || inRunSection)
      offered.push_back(values);
  }
  // Without at least two mentions the test would pass by finding nothing, for example after the
  // README changed its wording.
  ASSERT_GE(offered.size(), 2u);
  for (const std::string& values : offered) {
    std::size_t from = 0;
    // Takes the values between the bars one by one; the last one has no bar after it and ends the
    // loop.
    for (;;) {
      const std::size_t bar = values.find('|', from);
      const std::string value = values.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      const ParsedCommandLine run = parse({"run", "--runtime", value});
      EXPECT_EQ(run.kind, ParsedCommandLine::Kind::Request) << "--runtime " << value << ": " << run.error;
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
  }
}

// ---- the build -----------------------------------------------------------------------------

// Every configure preset compiles with -Werror=switch, so a switch that
// misses a case stops the build: a preset that sets its own CMAKE_CXX_FLAGS
// replaces the flags it inherits, and must name it again.
TEST(Build, EveryPresetStopsOnASwitchThatMissesACase) {
  // Works on the presets file itself, so no preset has to be configured or built for this.
  const nlohmann::json presets = nlohmann::json::parse(readFile(std::string(SUITE_SOURCE_DIR) + "/CMakePresets.json"));
  std::map<std::string, nlohmann::json> byName;
  // Indexed by name because a preset refers to its parent by name.
  for (const nlohmann::json& p : presets["configurePresets"]) byName[p["name"].get<std::string>()] = p;
  ASSERT_FALSE(byName.empty());
  for (const auto& [name, preset] : byName) {
    // The flags of the preset itself, else of the nearest preset it inherits from.
    std::string flags;
    bool found = false;
    // Climbs from the preset to its parent until one sets the flags. The nearest setting wins, as
    // it replaces what would be inherited. Where several parents are listed the first one is
    // followed. A preset that finds no flags at all leaves the text empty and fails the check.
    for (const nlohmann::json* p = &preset; p != nullptr && !found;) {
      if (p->contains("cacheVariables") && (*p)["cacheVariables"].contains("CMAKE_CXX_FLAGS")) {
        flags = (*p)["cacheVariables"]["CMAKE_CXX_FLAGS"].get<std::string>();
        found = true;
      } else if (p->contains("inherits")) {
        const nlohmann::json& parent = (*p)["inherits"];
        // at() throws if the parent is not among the configure presets, instead of adding an empty
        // entry and going on with it.
        p = &byName.at(parent.is_array() ? parent[0].get<std::string>() : parent.get<std::string>());
      } else {
        p = nullptr;
      }
    }
    EXPECT_NE(flags.find("-Werror=switch"), std::string::npos) << name << ": " << flags;
  }
}

// Without nlohmann-json the configure stops with one line that names the
// package; without the runner and the tests it needs none.
TEST(Build, AMissingNlohmannJsonIsSaidInOneLine) {
  // Both build folders lie in a temporary one, so nothing is left in the source tree.
  const std::string dir = temporaryDirectory();
  // The option that disables the package search makes CMake act as if the package were not
  // installed, so the test works on a machine that has it.
  const std::vector<std::string> configure = {"cmake", "-S", SUITE_SOURCE_DIR, "-DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON",
                                              "-DSUITE_BENCH=OFF"};
  std::vector<std::string> withRunner = configure;
  withRunner.insert(withRunner.end(), {"-B", dir + "/with-runner", "-DSUITE_TESTS=OFF"});
  // Configuring runs the compiler checks, which can take a while; the limit of 300 s only stops a
  // hang.
  const Launch missing = launchTool(withRunner, "", 300.0);
  EXPECT_NE(missing.exitStatus, 0) << missing.out << missing.err;
  int lines = 0;
  // Counts the lines that mention the package. One line with this exact text is wanted, so a
  // second message from CMake's own search would be an error too.
  for (const std::string& line : linesOf(missing.err))
    if (line.find("nlohmann") != std::string::npos) {
      ++lines;
      EXPECT_EQ(line, "   suite-runner needs nlohmann-json: apt-get install nlohmann-json3-dev (or configure with -DSUITE_RUNNER=OFF)");
    }
  EXPECT_EQ(lines, 1) << missing.err;
  // The same configuration without the runner, which is the part that needs the package, has to
  // succeed.
  std::vector<std::string> without = configure;
  without.insert(without.end(), {"-B", dir + "/without", "-DSUITE_RUNNER=OFF", "-DSUITE_TESTS=OFF"});
  const Launch plain = launchTool(without, "", 300.0);
  EXPECT_EQ(plain.exitStatus, 0) << plain.out << plain.err;
  std::filesystem::remove_all(dir);
}

// ---- starting programs ---------------------------------------------------------------------

TEST(Launch, CollectsOutputFeedsInputAndKillsAtTheTimeLimit) {
  // Feeds the child through its standard input and expects the same bytes back; cat ends only when
  // its input is closed, so this also shows that the runner closes it.
  const Launch cat = launchTool({"cat"}, "some input\n", 10.0);
  EXPECT_TRUE(cat.started);
  EXPECT_EQ(cat.out, "some input\n");
  EXPECT_EQ(cat.exitStatus, 0);

  // Far longer than the limit of 0.2 s. The child is ended with signal 9, which cannot be ignored,
  // and the bound of 5 s leaves room for a busy machine while still being well below 30 s.
  const Launch sleeper = launchTool({"sleep", "30"}, "", 0.2);
  EXPECT_TRUE(sleeper.timedOut);
  EXPECT_EQ(sleeper.signal, 9);
  EXPECT_LT(sleeper.seconds, 5.0);

  // The status and standard error come back separately, and a child that failed by itself is not
  // marked as timed out.
  const Launch status = launchTool({"sh", "-c", "echo oops >&2; exit 3"}, "", 10.0);
  EXPECT_EQ(status.exitStatus, 3);
  EXPECT_EQ(status.err, "oops\n");
  EXPECT_FALSE(status.timedOut);

  // Output closed early, process still running: the limit still holds.
  const Launch detached = launchTool({"sh", "-c", "exec >&- 2>&-; sleep 30"}, "", 0.2);
  EXPECT_TRUE(detached.timedOut);
  // A reader that waited only for the end of the output would see it at once and then wait the
  // full 30 s for the child.
  EXPECT_LT(detached.seconds, 5.0);

  const Launch missing = launchProgram("/no/such/program", {}, 10.0);
  // A program that cannot be executed is no run with a bad status: `started` is false and the
  // system's reason is in `failure`.
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.failure.find("No such file"), std::string::npos) << missing.failure;

  const Launch environment = launchProgram("/usr/bin/env", {"ONLY=this"}, 10.0);
  // The environment given replaces the runner's own. If the child had inherited variables, env
  // would print more than this one line.
  EXPECT_EQ(environment.out, "ONLY=this\n");
}

// A child that prints without end is stopped at the capture limit, with
// only the limit kept.
TEST(Launch, CapturesAtMostTheLimit) {
  // The request is filled in directly because the helpers used above do not take a capture limit.
  LaunchRequest r;
  r.argv = {"yes"};
  r.captureLimit = 100000;
  r.timeoutSeconds = 60.0;
  const Launch flood = launch(r);
  // Ended by the limit on output, not by the one on time. Both use signal 9, so the two flags are
  // what tells them apart.
  EXPECT_TRUE(flood.outputCapped);
  EXPECT_FALSE(flood.timedOut);
  EXPECT_EQ(flood.out.size(), 100000u);
  EXPECT_EQ(flood.signal, 9);
  // Exactly as many bytes as the limit and then a normal end. The limit may be reached without
  // being passed, so this child must be neither stopped nor marked.
  r.argv = {"sh", "-c", "head -c 100000 /dev/zero"};
  const Launch exact = launch(r);
  EXPECT_FALSE(exact.outputCapped);
  EXPECT_EQ(exact.exitStatus, 0);
  EXPECT_EQ(exact.out.size(), 100000u);
}

// Standard output where the tests need it, from hostile_launch: a full
// device, closed, or a pipe without a reader.
TEST(Launch, StandardOutputTargets) {
  // Each target makes the write fail in another way: no room on the device, no open descriptor, or
  // nobody to read the pipe.
  for (const char* target : {"full", "closed", "no-reader"}) {
    const ProgramRun r = runProgram("hostile_launch", {}, StdoutMode::Capture,
                                    {"--stdout", target, "--", "/bin/sh", "-c", "trap '' PIPE; echo x || echo failed >&2"});
    // The shell ignores SIGPIPE, so echo reports an error in all three cases and the part after
    // the bars runs. The word on standard error shows that the write failed; nothing may arrive on
    // standard output.
    EXPECT_NE(r.err.find("failed"), std::string::npos) << target << ": " << r.err;
    EXPECT_EQ(r.out, "") << target;
  }
  const ProgramRun unread = runProgram("/bin/sh", {}, StdoutMode::PipeClosed, {"-c", "echo x"});
  // Without the trap the same write to a pipe that nobody reads ends the shell by the signal,
  // which shows that the pipe really has no reader.
  EXPECT_EQ(unread.signal, SIGPIPE);
}
