/*
 * Gives the timing code its statistics and its run order, without keeping state between calls:
 * each function works on its arguments, and the generator's state is a variable that the caller
 * owns and passes down by reference. The random draws serve two users, the bootstrap in
 * ratioOfMedians and the shuffle in planRuns, each starting its own state from the seed it is
 * given. Medians and absolute deviations feed the outlier scores, which spreadOf collects for one
 * cell. An interval from ratioOfMedians then goes to differenceOf for a verdict, and
 * wideIntervalReasons words the facts that may have blurred it.
 */
#include "spread.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "median.hpp"

std::uint64_t nextRandom(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// In unsigned arithmetic 0 - n wraps to 2^64 - n, which has the same remainder as 2^64 itself. For
// n = 3 the threshold is 1, so only an output of 0 is drawn again. n must not be 0, since it is a
// divisor.
std::uint64_t randomBelow(std::uint64_t& state, std::uint64_t n) {
  // 2^64 mod n: the outputs below it would give the small values once more
  // than the others.
  const std::uint64_t threshold = (0 - n) % n;
  std::uint64_t x = nextRandom(state);
  while (x < threshold) x = nextRandom(state);
  return x % n;
}

// The first draw fills the upper 32 bits and the second the lower ones.
std::uint64_t freshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

double quantileOfSorted(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const double h = static_cast<double>(sorted.size() - 1) * p;
  const double below = std::floor(h);
  const auto k = static_cast<std::size_t>(below);
  // p = 1, or a single value, leaves no next element to interpolate towards, so the last one is
  // the answer. Otherwise, for {1, 2, 4} and p = 0.75, h is 1.5 and the result is 2 + 0.5 * (4 -
  // 2) = 3.
  if (k + 1 >= sorted.size()) return sorted.back();
  return sorted[k] + (h - below) * (sorted[k + 1] - sorted[k]);
}

namespace {

// Keeps the order of `values`, so that modifiedZScores can return each score at the position of
// its value.
std::vector<double> deviationsFrom(const std::vector<double>& values, double centre) {
  std::vector<double> d;
  d.reserve(values.size());
  for (double v : values) d.push_back(std::fabs(v - centre));
  return d;
}

double meanOf(const std::vector<double>& values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// The median of a resample of `values`: values.size() draws with
// replacement, into `scratch`.
double resampledMedian(const std::vector<double>& values, std::uint64_t& state, std::vector<double>& scratch) {
  // Clearing keeps the capacity, so thousands of resamples can share one buffer.
  scratch.clear();
  for (std::size_t i = 0; i < values.size(); ++i) scratch.push_back(values[randomBelow(state, values.size())]);
  return median(scratch);
}

std::string percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f%%", fraction * 100.0);
  return text;
}

}  // namespace

// For {1, 1, 1, 1, 2} the MAD is 0 and the mean deviation 0.2, so the last value scores 1 /
// (1.253314 * 0.2), about 3.99, and passes the outlier limit while the others score 0.
std::vector<double> modifiedZScores(const std::vector<double>& values) {
  const double middle = median(values);
  const std::vector<double> deviations = deviationsFrom(values, middle);
  const double mad = median(deviations);
  const double meanDeviation = meanOf(deviations);
  std::vector<double> scores;
  scores.reserve(values.size());
  for (double d : deviations) {
    if (mad > 0.0) scores.push_back(madToScore * d / mad);
    else if (meanDeviation > 0.0) scores.push_back(d / (meanDeviationToMad * meanDeviation));
    else scores.push_back(0.0);
  }
  return scores;
}

CellSpread spreadOf(const std::vector<double>& times) {
  CellSpread s;
  if (times.empty()) return s;
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  s.runs = static_cast<int>(times.size());
  s.min = sorted.front();
  s.max = sorted.back();
  s.median = median(sorted);
  s.mad = median(deviationsFrom(sorted, s.median));
  s.iqr = quantileOfSorted(sorted, 0.75) - quantileOfSorted(sorted, 0.25);
  // Scored from `times` and not from `sorted`: the positions stored must be the caller's, because
  // flagOutliers maps them back to runs.
  const std::vector<double> scores = modifiedZScores(times);
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i] > outlierScoreLimit) s.outliers.push_back(static_cast<int>(i));
  return s;
}

RatioEstimate ratioOfMedians(const std::vector<double>& numerator, const std::vector<double>& denominator,
                             std::uint64_t seed, int resamples) {
  RatioEstimate e;
  e.seed = seed;
  if (numerator.empty() || denominator.empty()) {
    e.noInterval = "no runs to compare";
    return e;
  }
  const double top = median(numerator);
  const double bottom = median(denominator);
  // Written as !(x > 0.0) so that a NaN median is refused too.
  if (!(top > 0.0) || !(bottom > 0.0) || !std::isfinite(top) || !std::isfinite(bottom)) {
    e.noInterval = "a median time that is not positive";
    return e;
  }
  // Set before the checks on the number of runs, so a cell with one or two runs still reports its
  // ratio, only without an interval.
  e.ratio = top / bottom;
  const std::size_t fewest = std::min(numerator.size(), denominator.size());
  if (fewest < static_cast<std::size_t>(minimumRunsForInterval)) {
    e.noInterval = "only " + std::to_string(fewest) + (fewest == 1 ? " run" : " runs") + " in a cell; an interval needs " +
                   std::to_string(minimumRunsForInterval);
    return e;
  }
  if (resamples < 1) {
    e.noInterval = "no resamples";
    return e;
  }
  // One state runs through both sides of every resample. Swapping the two draws in the loop would
  // change the interval that a given seed yields.
  std::uint64_t state = seed;
  std::vector<double> ratios;
  ratios.reserve(static_cast<std::size_t>(resamples));
  std::vector<double> scratch;
  for (int i = 0; i < resamples; ++i) {
    const double a = resampledMedian(numerator, state, scratch);
    const double b = resampledMedian(denominator, state, scratch);
    ratios.push_back(a / b);
  }
  std::sort(ratios.begin(), ratios.end());
  // With 10000 resamples the tail of 0.025 falls at h = 249.975, so the lower end lies between the
  // sorted ratios at indices 249 and 250.
  const double tail = (1.0 - intervalLevel) / 2.0;
  e.hasInterval = true;
  e.low = quantileOfSorted(ratios, tail);
  e.high = quantileOfSorted(ratios, 1.0 - tail);
  e.resamples = resamples;
  return e;
}

Difference differenceOf(const RatioEstimate& estimate, Better better) {
  if (!estimate.hasInterval) return Difference::NoInterval;
  // The comparisons are strict: an interval that ends exactly at 1 counts as within noise.
  const bool below = estimate.high < 1.0;
  const bool above = estimate.low > 1.0;
  if (!below && !above) return Difference::WithinNoise;
  // Exactly one of the two flags is true here, so `below` alone tells the side. An interval from
  // 0.8 to 0.9 is Faster under Better::Lower and Slower under Better::Higher; one from 1.1 to 1.3
  // is the reverse.
  return below == (better == Better::Lower) ? Difference::Faster : Difference::Slower;
}

const char* differenceName(Difference difference) {
  switch (difference) {
    case Difference::Faster: return "faster";
    case Difference::Slower: return "slower";
    case Difference::WithinNoise: return "within noise";
    case Difference::NoInterval: return "no interval";
  }
  return "";
}

std::string wideIntervalReasons(const CellSpread& a, const std::string& aName, const CellSpread& b,
                                const std::string& bName, int team, int cores) {
  std::vector<std::string> clauses;
  // A core count of 0 or less leaves this clause out.
  if (cores > 0 && team > cores) {
    clauses.push_back("the team of " + std::to_string(team) + " shares " + std::to_string(cores) +
                      (cores == 1 ? " core" : " cores") + ", so its threads take turns");
  }
  for (const auto& [cell, name] : {std::pair{&a, &aName}, std::pair{&b, &bName}}) {
    if (cell->runs < minimumRunsForInterval) {
      clauses.push_back(*name + " has " + std::to_string(cell->runs) + (cell->runs == 1 ? " run" : " runs") +
                        "; an interval needs " + std::to_string(minimumRunsForInterval));
      // Too few runs is reason enough, so the cell's spread and outliers are not mentioned as
      // well.
      continue;
    }
    // The test on the median comes first because it guards the division. A median of 2.0 with a
    // MAD of 0.2 reads as 10%.
    if (cell->median > 0.0 && cell->mad / cell->median > wideSpread) {
      clauses.push_back(*name + "'s runs vary by " + percent(cell->mad / cell->median) + " (MAD over median)");
    }
    if (!cell->outliers.empty()) {
      clauses.push_back(std::to_string(cell->outliers.size()) + " of " + *name + "'s " + std::to_string(cell->runs) +
                        " runs " + (cell->outliers.size() == 1 ? "is an outlier" : "are outliers"));
    }
  }
  std::string text;
  for (const std::string& c : clauses) text += (text.empty() ? "" : "; ") + c;
  return text;
}

double karpFlattFraction(double speedup, int team) {
  // A team of 1 would make the divisor 1 - 1/p zero. A speed-up of 3 on 4 threads gives (1/3 -
  // 1/4) / (3/4), about 0.11; one larger than the team gives a negative fraction.
  if (team < 2 || !(speedup > 0.0)) return std::numeric_limits<double>::quiet_NaN();
  const double p = team;
  return (1.0 / speedup - 1.0 / p) / (1.0 - 1.0 / p);
}

std::vector<PlannedRun> planRuns(int programs, int teams, int runtimes, int repeats, int warmups, RunOrder order,
                                 std::uint64_t seed) {
  std::vector<PlannedRun> plan;
  if (programs <= 0 || teams <= 0 || runtimes <= 0 || repeats <= 0 || warmups < 0) return plan;
  if (order == RunOrder::Fixed) {
    for (int k = 1; k <= repeats; ++k)
      for (int p = 0; p < programs; ++p)
        for (int t = 0; t < teams; ++t) {
          // With two runtimes, one warm-up and two repeats, a single program and team runs as
          // warm-up 0, warm-up 1, then runtimes 0, 1 for repeat 1 and 0, 1 for repeat 2.
          if (k == 1)
            for (int w = 1; w <= warmups; ++w)
              for (int r = 0; r < runtimes; ++r) plan.push_back({p, t, r, w, true});
          for (int r = 0; r < runtimes; ++r) plan.push_back({p, t, r, k, false});
        }
    return plan;
  }
  const int cells = programs * teams * runtimes;
  // Undoes the numbering c = (program * teams + team) * runtimes + runtime. With 3 teams and 2
  // runtimes, cell 9 is program 1, team 1, runtime 1.
  const auto cellOf = [&](int c) { return PlannedRun{c / (teams * runtimes), c / runtimes % teams, c % runtimes, 0, false}; };
  std::vector<int> counted;
  for (int c = 0; c < cells; ++c)
    for (int k = 0; k < repeats; ++k) counted.push_back(c);
  std::uint64_t state = seed;
  // Works from the end down; the draw below i may pick the element itself, which every ordering
  // needs to be equally likely.
  for (std::size_t i = counted.size(); i > 1; --i) std::swap(counted[i - 1], counted[randomBelow(state, i)]);
  std::vector<int> done(static_cast<std::size_t>(cells), 0);
  for (int c : counted) {
    PlannedRun run = cellOf(c);
    // The count is still 0 only at the cell's first appearance, so this test has to come before
    // the increment that numbers the run. The entries of a cell are identical, so repeats are
    // numbered in the order they will be run.
    if (done[static_cast<std::size_t>(c)] == 0) {
      for (int w = 1; w <= warmups; ++w) {
        PlannedRun warm = run;
        warm.repeat = w;
        warm.warmup = true;
        plan.push_back(warm);
      }
    }
    run.repeat = ++done[static_cast<std::size_t>(c)];
    plan.push_back(run);
  }
  return plan;
}
