#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.hpp"

namespace {

constexpr int samples = 1000000000;

// Sums of the first n terms of the congruential sequence from 666999666, for
// the block lengths of teams of 1, 2, 3, 7 and 8 threads: one plain pass.
const std::map<int, double>& lcgPrefixSums() {
  static const std::map<int, double> sums = [] {
    std::map<int, double> wanted;
    for (const int team : {1, 2, 3, 7, 8}) {
      wanted[samples / team] = 0.0;
      wanted[samples / team + 1] = 0.0;
    }
    const double scale = std::ldexp(4294967297.0, -64);  // the double nearest 1 / 4294967295
    std::uint32_t state = 666999666u;
    double sum = 0.0;
    int done = 0;
    for (auto& [count, prefix] : wanted) {
      for (; done < count; ++done) {
        state = state * 1103515245u + 12345u;
        const double x = static_cast<double>(state) * scale;
        const double p = x * x;
        const double d = 1.0 - p;
        sum = sum + std::sqrt(d);
      }
      prefix = sum;
    }
    return wanted;
  }();
  return sums;
}

// Every value sample-lcg may print with a team of T threads: the T partial
// sums (the first q + 1 or q terms, by the block split) added to 0.0 in any
// order of the threads.
std::vector<std::string> possibleLcgLines(int team) {
  const int q = samples / team;
  const int r = samples % team;
  std::vector<double> partials;
  for (int t = 0; t < team; ++t) partials.push_back(lcgPrefixSums().at(t < r ? q + 1 : q));
  std::sort(partials.begin(), partials.end());
  std::vector<std::string> lines;
  do {
    double shared = 0.0;
    for (const double p : partials) shared = shared + p;
    lines.push_back(piReportLine(shared * 4e-9));
  } while (std::next_permutation(partials.begin(), partials.end()));
  return lines;
}

// The estimate rests on ceil(10^9 / T) distinct samples; the term's standard
// deviation is about 0.2236.
void expectNearPi(const std::string& line, int team) {
  const std::regex format(R"(pi= [0-9]\.[0-9]{17}\n)");
  ASSERT_TRUE(std::regex_match(line, format)) << line;
  const double value = std::strtod(line.c_str() + 3, nullptr);
  const double distinct = std::ceil(1e9 / team);
  EXPECT_NEAR(value, std::numbers::pi, 5.0 * 4.0 * 0.2236 / std::sqrt(distinct)) << "team " << team;
}

}  // namespace

// Team sizes that divide 10^9: all partial sums are equal, the line is fixed.
TEST(SampleLcgProgram, PrintsThePrefixSumEstimateForTeamsThatDivideTheSamples) {
  for (const int team : {1, 2, 8}) {
    const ProgramRun run = runProgram("sample-lcg", {"OMP_NUM_THREADS=" + std::to_string(team)});
    const std::vector<std::string> expected = possibleLcgLines(team);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(run.out, expected[0]) << "team " << team;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    expectNearPi(run.out, team);
  }
}

// Teams of 3 and 7 have blocks of two lengths; the line is one of the sums
// that some order of the atomic adds gives.
TEST(SampleLcgProgram, PrintsOneOfTheSumsOfItsPartialsForOtherTeams) {
  for (const int team : {3, 7}) {
    const ProgramRun run = runProgram("sample-lcg", {"OMP_NUM_THREADS=" + std::to_string(team)});
    const std::vector<std::string> possible = possibleLcgLines(team);
    EXPECT_NE(std::find(possible.begin(), possible.end(), run.out), possible.end()) << "team " << team << ": " << run.out;
    EXPECT_EQ(run.exitStatus, 0);
    expectNearPi(run.out, team);
  }
  // The team size decides which samples enter the estimate.
  EXPECT_NE(possibleLcgLines(1)[0], possibleLcgLines(8)[0]);
}

// rand() never seeded: 10^9 values, each term 1 - x*x fused, added in order,
// then (sum * 4.0) / 1e9. The reference runs while the program does.
TEST(SampleSerialProgram, PrintsTheEstimateFromTheFirstBillionRandValues) {
  std::string expected;
  std::thread reference([&expected] {
    std::srand(1);  // the state rand() starts from when never seeded
    double sum = 0.0;
    for (int i = 0; i < samples; ++i) {
      const double x = static_cast<double>(std::rand()) / 2147483647.0;
      sum = sum + std::sqrt(std::fma(-x, x, 1.0));
    }
    expected = piReportLine((sum * 4.0) / 1e9);
  });
  const ProgramRun run = runProgram("sample-serial", {"OMP_NUM_THREADS=3"});
  reference.join();
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitStatus, 0);
  expectNearPi(run.out, 1);
}
