// The summation kernels of the pi programs held against plain scalar loops
// written here from the definitions of the sums: one term at a time with the
// maths library's sqrt, every addition in the order its arrangement gives,
// nothing shared with the kernels' libraries but their entry points. For
// teams of 1, 3 and 7 threads, every thread's partial sum of quad-blocks,
// quad-chunked, quad-blocks-fast, quad-lanes and sample-lcg must be the same
// double on every vector path this CPU has, and each program, run with that
// team, must print the line of one order of the atomic adds of the scalar
// partials (the only one, for one thread).
//
// Every pass covers the 10^9 terms of the grid or of the samples; the passes
// are independent and run side by side on the test's own threads.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "kernel_variants.hpp"
#include "simd_path.hpp"

namespace {

// ---- the definitions, written out plainly --------------------------------

constexpr int gridPoints = 1'000'000'000;
constexpr int chunkIterations = 10'000'000;
constexpr int sampleDraws = 1'000'000'000;

// h = 1 / N, one correctly rounded division.
const double gridStep = 1.0 / gridPoints;

// sqrt(1 - x * x) at x = i * h, each step rounded on its own.
double gridTerm(int i) {
  const double x = static_cast<double>(i) * gridStep;
  const double y = x * x;
  const double d = 1.0 - y;
  return std::sqrt(d);
}

// Iterations first .. first + count - 1.
struct Stretch {
  int first;
  int count;
};

// The block split of n iterations: with q = n / T and r = n % T, thread
// t < r takes q + 1 iterations from t * (q + 1), any other q from t * q + r.
Stretch blockOfThread(int n, int team, int t) {
  const int q = n / team;
  const int r = n % team;
  return t < r ? Stretch{t * (q + 1), q + 1} : Stretch{t * q + r, q};
}

// The three arrangements of one thread's block, in one pass over its terms.
// - strict: 0.0 plus every term, one at a time, in order;
// - pairs: fewer than four terms are added to 0.0 one at a time; otherwise
//   groups s0..s3 of four consecutive iterations go A = A + (s0 + s2) and
//   B = B + (s1 + s3), the partial is A + B, and the L mod 4 terms left are
//   added to it one at a time;
// - lanes: iteration first + m of the grouped part goes to lane m mod 4,
//   each lane taking its terms in order; the terms left over go to lane 0
//   (lane 0 = term + lane 0); the partial is (lane 0 + lane 2) + (lane 1 +
//   lane 3); an empty block gives 0.0.
struct BlockSums {
  double strict;
  double pairs;
  double lanes;
};

BlockSums blockSums(Stretch b) {
  const int grouped = b.count / 4 * 4;
  double strict = 0.0;
  double a = 0.0;
  double bsum = 0.0;
  double lane[4] = {0.0, 0.0, 0.0, 0.0};
  for (int p = b.first; p < b.first + grouped; p += 4) {
    const double s0 = gridTerm(p);
    const double s1 = gridTerm(p + 1);
    const double s2 = gridTerm(p + 2);
    const double s3 = gridTerm(p + 3);
    strict = strict + s0;
    strict = strict + s1;
    strict = strict + s2;
    strict = strict + s3;
    a = a + (s0 + s2);
    bsum = bsum + (s1 + s3);
    lane[0] = lane[0] + s0;
    lane[1] = lane[1] + s1;
    lane[2] = lane[2] + s2;
    lane[3] = lane[3] + s3;
  }
  double pairs = b.count >= 4 ? a + bsum : 0.0;
  for (int i = b.first + grouped; i < b.first + b.count; ++i) {
    const double s = gridTerm(i);
    strict = strict + s;
    pairs = pairs + s;
    lane[0] = s + lane[0];
  }
  const double lanes = b.count == 0 ? 0.0 : (lane[0] + lane[2]) + (lane[1] + lane[3]);
  return BlockSums{strict, pairs, lanes};
}

// Strict over the chunked split: chunks t, t + T, t + 2T, ... of 10^7
// iterations, every term added in order to one partial sum carried from
// chunk to chunk.
double strictChunkedSum(int team, int t) {
  double sum = 0.0;
  for (long long first = static_cast<long long>(t) * chunkIterations; first < gridPoints;
       first += static_cast<long long>(team) * chunkIterations) {
    const int end = static_cast<int>(std::min<long long>(first + chunkIterations, gridPoints));
    for (int i = static_cast<int>(first); i < end; ++i) sum = sum + gridTerm(i);
  }
  return sum;
}

// The 32-bit congruential generator: s -> s * 1103515245 + 12345 mod 2^32,
// from 666999666; the new state is the value drawn.
constexpr std::uint32_t startSeed = 666999666u;
std::uint32_t nextState(std::uint32_t s) { return s * 1103515245u + 12345u; }

// The double nearest 1 / 4294967295: x = v * scale, not v / 4294967295.
const double sampleScale = 1.0 / 4294967295.0;

double sampleTerm(std::uint32_t v) {
  const double x = static_cast<double>(v) * sampleScale;
  const double p = x * x;
  const double d = 1.0 - p;
  return std::sqrt(d);
}

// Every thread of sample-lcg draws from its own copy of the start seed, so
// its partial is the in-order sum of the first `count` terms of the one
// sequence. One pass gives those sums, and the state after them, for all
// the counts asked for.
struct SampleSum {
  double sum;
  std::uint32_t state;
};

std::vector<SampleSum> sampleSumsAtCounts(const std::vector<int>& counts) {
  std::vector<SampleSum> sums(counts.size());
  const int longest = *std::max_element(counts.begin(), counts.end());
  double sum = 0.0;
  std::uint32_t state = startSeed;
  for (int drawn = 0;; ++drawn) {
    for (std::size_t k = 0; k < counts.size(); ++k)
      if (counts[k] == drawn) sums[k] = SampleSum{sum, state};
    if (drawn == longest) break;
    state = nextState(state);
    sum = sum + sampleTerm(state);
  }
  return sums;
}

// The printed values: strict (4.0 * sum) * h, relaxed sum * (4 * h), sample
// sum * 4e-9.
double strictValue(double sum) { return (4.0 * sum) * gridStep; }
double relaxedValue(double sum) { return sum * (4.0 * gridStep); }
double sampleValue(double sum) { return sum * 4e-9; }

// ---- the team's partials, by the loops above and by the kernels ----------

std::uint64_t bitsOf(double v) { return std::bit_cast<std::uint64_t>(v); }

// One program's partial sums: [thread] from the scalar loops, [path][thread]
// from the kernels.
struct Partials {
  std::vector<double> scalar;
  std::vector<std::vector<double>> kernel;
};

struct TeamPartials {
  Partials blocks, chunked, pairs, lanes, samples;
  std::vector<std::uint32_t> scalarState;                // after each thread's draws
  std::vector<std::vector<std::uint32_t>> kernelState;  // [path][thread]
};

// Runs the jobs on all the test's threads, the costliest first.
struct Job {
  double cost;  // terms
  std::function<void()> run;
};

void runAll(std::vector<Job>& jobs) {
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.cost > b.cost; });
  const int count = static_cast<int>(jobs.size());
#pragma omp parallel for schedule(dynamic, 1)
  for (int j = 0; j < count; ++j) jobs[static_cast<std::size_t>(j)].run();
}

TeamPartials partialsOf(int team, const std::vector<SimdPath>& paths) {
  const std::size_t threads = static_cast<std::size_t>(team);
  const auto sized = [&] {
    return Partials{std::vector<double>(threads), std::vector<std::vector<double>>(paths.size(), std::vector<double>(threads))};
  };
  TeamPartials p{sized(), sized(), sized(), sized(), sized(), std::vector<std::uint32_t>(threads),
                 std::vector<std::vector<std::uint32_t>>(paths.size(), std::vector<std::uint32_t>(threads))};
  std::vector<Job> jobs;
  std::vector<int> sampleCounts;
  for (int t = 0; t < team; ++t) {
    const std::size_t ti = static_cast<std::size_t>(t);
    const Stretch b = blockOfThread(gridPoints, team, t);
    const double blockCost = b.count;
    const double chunkCost = static_cast<double>(gridPoints) / team;
    jobs.push_back({blockCost, [&p, b, ti] {
                      const BlockSums sums = blockSums(b);
                      p.blocks.scalar[ti] = sums.strict;
                      p.pairs.scalar[ti] = sums.pairs;
                      p.lanes.scalar[ti] = sums.lanes;
                    }});
    jobs.push_back({chunkCost, [&p, team, t, ti] { p.chunked.scalar[ti] = strictChunkedSum(team, t); }});
    sampleCounts.push_back(blockOfThread(sampleDraws, team, t).count);
    for (std::size_t k = 0; k < paths.size(); ++k) {
      const SimdPath path = paths[k];
      // The kernels are several times faster than the loops.
      jobs.push_back({blockCost / 4, [&p, b, path, k, ti] {
                        p.blocks.kernel[k][ti] = strictSum(path, 0.0, b.first, b.count, gridStep);
                        p.pairs.kernel[k][ti] = pairSum(path, b.first, b.count, gridStep);
                        p.lanes.kernel[k][ti] = laneSum(path, b.first, b.count, gridStep);
                      }});
      jobs.push_back({chunkCost / 4, [&p, team, t, path, k, ti] {
                        double partial = 0.0;
                        for (int first = t * chunkIterations; first < gridPoints; first += team * chunkIterations)
                          partial = strictSum(path, partial, first, std::min(chunkIterations, gridPoints - first), gridStep);
                        p.chunked.kernel[k][ti] = partial;
                      }});
      const int draws = sampleCounts.back();
      jobs.push_back({draws / 4.0, [&p, draws, path, k, ti] {
                        std::uint32_t state = startSeed;
                        p.samples.kernel[k][ti] = sampling::lcgBlockSum(0.0, state, draws, path);
                        p.kernelState[k][ti] = state;
                      }});
    }
  }
  jobs.push_back({static_cast<double>(*std::max_element(sampleCounts.begin(), sampleCounts.end())), [&] {
                    const std::vector<SampleSum> sums = sampleSumsAtCounts(sampleCounts);
                    for (std::size_t t = 0; t < threads; ++t) {
                      p.samples.scalar[t] = sums[t].sum;
                      p.scalarState[t] = sums[t].state;
                    }
                  }});
  runAll(jobs);
  return p;
}

// Every line the program can print when its threads add their partials to
// the shared 0.0 one at a time, in any order.
std::set<std::string> linesOfEveryOrder(std::vector<double> partials, double (*value)(double)) {
  std::set<std::string> lines;
  std::sort(partials.begin(), partials.end());
  do {
    double shared = 0.0;
    for (const double partial : partials) shared = shared + partial;
    lines.insert(piReportLine(value(shared)));
  } while (std::next_permutation(partials.begin(), partials.end()));
  return lines;
}

std::string listed(const std::set<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += "  " + l;
  return text;
}

class KernelsAgainstScalarLoops : public testing::TestWithParam<int> {};

}  // namespace

// The loops above start from the programs' own doubles: the grid step and
// the sample scale computed here are the ones the kernels' headers name,
// the scale the decimal 2.3283064370807974e-10 that defines it; and the
// paths the programs' kernels take on this CPU are among those compared.
TEST(KernelsAgainstScalarLoops, TheLoopsStartFromTheProgramsConstants) {
  EXPECT_EQ(bitsOf(gridStep), bitsOf(quadGridStep));
  EXPECT_EQ(bitsOf(sampleScale), bitsOf(2.3283064370807974e-10));
  EXPECT_EQ(bitsOf(sampleScale), bitsOf(sampling::lcgScale));
  const auto paths = availableSimdPaths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), bestQuadPath()), paths.end());
  EXPECT_NE(std::find(paths.begin(), paths.end(), sampling::bestSamplePath()), paths.end());
  // The first term is exactly 1; at i = N / 2, x is 0.5 and the term sqrt(0.75).
  EXPECT_EQ(gridTerm(0), 1.0);
  EXPECT_EQ(bitsOf(gridTerm(gridPoints / 2)), bitsOf(std::sqrt(0.75)));
}

TEST_P(KernelsAgainstScalarLoops, EveryPartialAndThePrintedLine) {
  reportPathsThisCpuLacks();
  const int team = GetParam();
  const std::vector<SimdPath> paths(availableSimdPaths().begin(), availableSimdPaths().end());
  const TeamPartials p = partialsOf(team, paths);

  const struct {
    const char* program;
    const Partials& partials;
    double (*value)(double);
  } programs[] = {
      {"quad-blocks", p.blocks, strictValue},      {"quad-chunked", p.chunked, strictValue},
      {"quad-blocks-fast", p.pairs, relaxedValue}, {"quad-lanes", p.lanes, relaxedValue},
      {"sample-lcg", p.samples, sampleValue},
  };
  for (const auto& c : programs) {
    for (std::size_t k = 0; k < paths.size(); ++k)
      for (int t = 0; t < team; ++t) {
        const double scalar = c.partials.scalar[static_cast<std::size_t>(t)];
        const double kernel = c.partials.kernel[k][static_cast<std::size_t>(t)];
        char both[96];
        std::snprintf(both, sizeof both, "scalar %.17g, kernel %.17g", scalar, kernel);
        EXPECT_EQ(bitsOf(kernel), bitsOf(scalar))
            << c.program << ", " << simdPathName(paths[k]) << ", thread " << t << " of " << team << ": " << both;
      }
    const std::set<std::string> lines = linesOfEveryOrder(c.partials.scalar, c.value);
    if (team == 1) {
      EXPECT_EQ(lines.size(), 1u) << c.program;
    }
    const ProgramRun run = runProgram(c.program, {"OMP_NUM_THREADS=" + std::to_string(team)});
    EXPECT_EQ(run.exitStatus, 0) << c.program << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.program;
    EXPECT_EQ(lines.count(run.out), 1u) << c.program << " with " << team << " threads printed " << run.out
                                        << "one of these was expected:\n"
                                        << listed(lines);
  }
  for (std::size_t k = 0; k < paths.size(); ++k)
    for (int t = 0; t < team; ++t)
      EXPECT_EQ(p.kernelState[k][static_cast<std::size_t>(t)], p.scalarState[static_cast<std::size_t>(t)])
          << "sample-lcg's state after the draws, " << simdPathName(paths[k]) << ", thread " << t << " of " << team;
}

INSTANTIATE_TEST_SUITE_P(Teams, KernelsAgainstScalarLoops, testing::Values(1, 3, 7),
                         [](const testing::TestParamInfo<int>& team) { return "team" + std::to_string(team.param); });
