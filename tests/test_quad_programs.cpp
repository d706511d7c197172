#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "pinned_reports.hpp"
#include "program_runner.hpp"
#include "test_quad_reference.hpp"

// The quadrature programs run as child processes under chosen team sizes.
// Where the printed line is deterministic (one or two threads) it is compared
// exactly, against the published lines and against sums this test computes
// itself; with more threads the order of the atomic adds varies, and the
// line is checked against every order the partial sums can be added in, or
// against its invariants.

namespace {

using quadref::BlockSums;

const std::string& stepwiseLine = pinned::strictOneThread;  // quad-blocks, quad-chunked
const std::string& pairedLine = pinned::pairsOneThread;      // quad-blocks-fast
const std::string& lanesLine = pinned::lanesOneThread;       // quad-lanes

std::string threads(int team) { return "OMP_NUM_THREADS=" + std::to_string(team); }

// "pi= 3.14159265" followed by nine more digits and the newline.
bool isPiEstimate(const std::string& line) {
  const std::string prefix = "pi= 3.14159265";
  if (line.size() != prefix.size() + 10 || line.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t k = prefix.size(); k < prefix.size() + 9; ++k)
    if (line[k] < '0' || line[k] > '9') return false;
  return line.back() == '\n';
}

// The partial sums of a team's threads, computed by the transcription: the
// block split for the block programs, and the chunks t, t + T, ... summed in
// order for the chunked one. Threads are independent, so the partials of
// all the teams asked for are computed side by side, the longest first.
struct TeamPartials {
  std::vector<BlockSums> blocks;
  std::vector<double> chunked;
};

std::vector<TeamPartials> teamPartials(const std::vector<int>& teams) {
  const double h = quadref::gridStep();
  struct Job {
    std::size_t team;  // index into `teams`
    int thread;
    bool chunked;
  };
  std::vector<Job> jobs;
  std::vector<TeamPartials> partials;
  for (std::size_t k = 0; k < teams.size(); ++k) {
    const int team = teams[k];
    partials.push_back(TeamPartials{std::vector<BlockSums>(team), std::vector<double>(team, 0.0)});
    for (int t = 0; t < team; ++t) {
      jobs.push_back(Job{k, t, false});
      jobs.push_back(Job{k, t, true});
    }
  }
  std::stable_sort(jobs.begin(), jobs.end(), [&](const Job& a, const Job& b) { return teams[a.team] < teams[b.team]; });
  const int jobCount = static_cast<int>(jobs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int j = 0; j < jobCount; ++j) {
    const Job& job = jobs[static_cast<std::size_t>(j)];
    const int team = teams[job.team];
    const int t = job.thread;
    TeamPartials& p = partials[job.team];
    if (!job.chunked) {
      const int q = quadref::points / team;
      const int r = quadref::points % team;
      const int first = t < r ? t * (q + 1) : t * q + r;
      const int count = t < r ? q + 1 : q;
      p.blocks[t] = quadref::blockSums(first, count, h);
    } else {
      double partial = 0.0;
      for (int k = t; k * quadref::chunk < quadref::points; k += team)
        partial = quadref::blockSums(k * quadref::chunk, quadref::chunk, h, partial).strict;
      p.chunked[t] = partial;
    }
  }
  return partials;
}

TeamPartials teamPartials(int team) { return teamPartials(std::vector<int>{team}).front(); }

// Every value the shared sum can end with when the partials are added to 0.0
// one at a time, in every order of the threads.
std::vector<double> sumsInEveryOrder(std::vector<double> partials) {
  std::sort(partials.begin(), partials.end());
  std::vector<double> sums;
  do {
    double shared = 0.0;
    for (const double p : partials) shared = shared + p;
    sums.push_back(shared);
  } while (std::next_permutation(partials.begin(), partials.end()));
  return sums;
}

// One arrangement's partial sums of the threads' blocks.
std::vector<double> partialsOf(const std::vector<BlockSums>& blocks, double BlockSums::*arrangement) {
  std::vector<double> v;
  for (const BlockSums& b : blocks) v.push_back(b.*arrangement);
  return v;
}

std::set<std::string> possibleLines(const std::vector<double>& sums, bool relaxed) {
  const double h = quadref::gridStep();
  std::set<std::string> lines;
  for (const double s : sums) lines.insert(piReportLine(relaxed ? quadref::relaxedValue(s, h) : quadref::strictValue(s, h)));
  return lines;
}

std::string describe(const std::set<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l;
  return text;
}

}  // namespace

TEST(QuadPrograms, OneThreadPrintsThePublishedLines) {
  const std::pair<const char*, std::string> cases[] = {
      {"quad-blocks", stepwiseLine},
      {"quad-chunked", stepwiseLine},
      {"quad-blocks-fast", pairedLine},
      {"quad-lanes", lanesLine},
  };
  for (const auto& [program, line] : cases) {
    const ProgramRun run = runProgram(program, {threads(1)});
    EXPECT_EQ(run.out, line) << program;
    EXPECT_EQ(run.err, "") << program;
    EXPECT_EQ(run.exitStatus, 0) << program;
  }
}

// The published lines follow from the sums themselves: the plain sequential
// sum of all 10^9 terms, and the two relaxed arrangements over one block.
TEST(QuadReference, OneThreadSumsGiveThePublishedLines) {
  const double h = quadref::gridStep();
  const BlockSums whole = quadref::blockSums(0, quadref::points, h);
  EXPECT_EQ(piReportLine(quadref::strictValue(whole.strict, h)), stepwiseLine);
  EXPECT_EQ(piReportLine(quadref::relaxedValue(whole.pair, h)), pairedLine);
  EXPECT_EQ(piReportLine(quadref::relaxedValue(whole.lanes, h)), lanesLine);
  EXPECT_NEAR(whole.strict, 785398163.8975303, 1e-7);
  EXPECT_NEAR(whole.pair, 785398163.897258, 1e-6);
  EXPECT_NEAR(whole.lanes, 785398163.8974636, 1e-7);
}

// Two partials give the same shared sum in either order, so the line is
// fixed: for quad-blocks it is the one-thread line again; quad-chunked sums
// the even and the odd chunks apart, which changes its last digits.
TEST(QuadPrograms, TwoThreadsPrintTheSumOfTheirPartials) {
  const double h = quadref::gridStep();
  const TeamPartials p = teamPartials(2);
  const std::pair<const char*, std::string> cases[] = {
      {"quad-blocks", piReportLine(quadref::strictValue(p.blocks[0].strict + p.blocks[1].strict, h))},
      {"quad-chunked", piReportLine(quadref::strictValue(p.chunked[0] + p.chunked[1], h))},
      {"quad-blocks-fast", piReportLine(quadref::relaxedValue(p.blocks[0].pair + p.blocks[1].pair, h))},
      {"quad-lanes", piReportLine(quadref::relaxedValue(p.blocks[0].lanes + p.blocks[1].lanes, h))},
  };
  EXPECT_EQ(cases[0].second, stepwiseLine);
  for (const auto& [program, line] : cases) {
    const ProgramRun run = runProgram(program, {threads(2)});
    EXPECT_EQ(run.out, line) << program;
    EXPECT_EQ(run.err, "") << program;
    EXPECT_EQ(run.exitStatus, 0) << program;
  }
}

// The line is one of those that the orders of the atomic adds of the team's
// partial sums can give, to the last digit: a missed or doubled iteration
// moves it by about 4e-9, far beyond what the order of the adds can.
void expectOneOrderOfThePartials(int team, const TeamPartials& p) {
  const std::pair<const char*, std::set<std::string>> cases[] = {
      {"quad-blocks", possibleLines(sumsInEveryOrder(partialsOf(p.blocks, &BlockSums::strict)), false)},
      {"quad-chunked", possibleLines(sumsInEveryOrder(p.chunked), false)},
      {"quad-blocks-fast", possibleLines(sumsInEveryOrder(partialsOf(p.blocks, &BlockSums::pair)), true)},
      {"quad-lanes", possibleLines(sumsInEveryOrder(partialsOf(p.blocks, &BlockSums::lanes)), true)},
  };
  for (const auto& [program, lines] : cases) {
    const ProgramRun run = runProgram(program, {threads(team)});
    EXPECT_TRUE(lines.count(run.out) == 1) << program << " with " << team << " threads printed " << run.out
                                           << "expected one of\n"
                                           << describe(lines);
    EXPECT_TRUE(isPiEstimate(run.out)) << program << ": " << run.out;
    EXPECT_EQ(run.err, "") << program;
    EXPECT_EQ(run.exitStatus, 0) << program;
  }
}

// Three threads: blocks of 333,333,334, 333,333,333 and 333,333,333 (2 and 1
// iterations past the last group), chunk counts 34, 33, 33.
TEST(QuadPrograms, ThreeThreadsPrintOneOrderOfTheirPartials) { expectOneOrderOfThePartials(3, teamPartials(3)); }

// Five threads: equal blocks of 200,000,000 and 20 chunks each; eight: equal
// blocks of 125,000,000, chunk counts 13 and 12. Their partials are
// computed together.
TEST(QuadPrograms, FiveAndEightThreadsPrintOneOrderOfTheirPartials) {
  const std::vector<TeamPartials> partials = teamPartials({5, 8});
  expectOneOrderOfThePartials(5, partials[0]);
  expectOneOrderOfThePartials(8, partials[1]);
}

// 100 threads take one chunk each; with 128, threads 100 and above add 0.0.
// The adds come in any order, so the value is compared against the sum of
// the hundred chunk sums within the rounding that reordering 100 additions
// can cause, far below what a chunk missed or taken twice would change.
TEST(QuadChunked, LargeTeamsCoverTheGridOnce) {
  const double h = quadref::gridStep();
  const int chunks = quadref::points / quadref::chunk;
  std::vector<double> chunkSums(chunks);
#pragma omp parallel for schedule(dynamic, 1)
  for (int k = 0; k < chunks; ++k) chunkSums[k] = quadref::blockSums(k * quadref::chunk, quadref::chunk, h).strict;
  double sum = 0.0;
  for (const double s : chunkSums) sum = sum + s;
  const double want = quadref::strictValue(sum, h);
  // 100 roundings of at most half an ulp of a sum below 2^30, in each of two orders.
  const double tolerance = 2 * 100 * 0.5 * std::ldexp(1.0, 30 - 52) * 4.0 * h;
  for (const int team : {100, 128}) {
    const ProgramRun run = runProgram("quad-chunked", {threads(team)});
    ASSERT_TRUE(isPiEstimate(run.out)) << team << " threads: " << run.out;
    const double printed = std::strtod(run.out.c_str() + 3, nullptr);
    EXPECT_NEAR(printed, want, tolerance) << team << " threads";
    EXPECT_EQ(run.err, "") << team << " threads";
    EXPECT_EQ(run.exitStatus, 0) << team << " threads";
  }
}

