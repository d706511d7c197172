#include "analyze/rank_test.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// The number of ways, for m values of one sample and k of the other with no
// ties, to reach each U from 0 to m k; by the recurrence of Mann and
// Whitney (1947): the largest value belongs to the first sample (adding k
// to U) or to the second.
std::vector<double> uCounts(int m, int k) {
  // counts[j][u] for the current m and j = 0..k, built up m by m.
  std::vector<std::vector<double>> counts(static_cast<std::size_t>(k) + 1);
  for (int j = 0; j <= k; ++j) counts[static_cast<std::size_t>(j)] = {1.0};  // m = 0: U = 0 only
  for (int i = 1; i <= m; ++i) {
    std::vector<std::vector<double>> next(static_cast<std::size_t>(k) + 1);
    next[0] = {1.0};  // k = 0: U = 0 only
    for (int j = 1; j <= k; ++j) {
      std::vector<double> row(static_cast<std::size_t>(i * j) + 1, 0.0);
      // Largest in the first sample: it beats all j of the second.
      const std::vector<double>& first = counts[static_cast<std::size_t>(j)];
      for (std::size_t u = 0; u < first.size(); ++u) row[u + static_cast<std::size_t>(j)] += first[u];
      // Largest in the second sample: U unchanged.
      const std::vector<double>& second = next[static_cast<std::size_t>(j) - 1];
      for (std::size_t u = 0; u < second.size(); ++u) row[u] += second[u];
      next[static_cast<std::size_t>(j)] = std::move(row);
    }
    counts = std::move(next);
  }
  return counts[static_cast<std::size_t>(k)];
}

}  // namespace

RankTest mannWhitney(const std::vector<double>& first, const std::vector<double>& second) {
  RankTest t;
  const std::size_t n1 = first.size();
  const std::size_t n2 = second.size();
  if (n1 == 0 || n2 == 0) return t;
  t.valid = true;
  // Ranks of the pooled values, ties given the mean of their ranks.
  std::vector<std::pair<double, bool>> pooled;  // value, from the first sample
  pooled.reserve(n1 + n2);
  for (double v : first) pooled.emplace_back(v, true);
  for (double v : second) pooled.emplace_back(v, false);
  std::sort(pooled.begin(), pooled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::size_t n = pooled.size();
  double rankSumFirst = 0.0;
  double tieSum = 0.0;  // sum of t^3 - t over the groups of equal values
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j < n && pooled[j].first == pooled[i].first) ++j;
    const double rank = (static_cast<double>(i + 1) + static_cast<double>(j)) / 2.0;
    for (std::size_t k = i; k < j; ++k)
      if (pooled[k].second) rankSumFirst += rank;
    const double group = static_cast<double>(j - i);
    tieSum += group * group * group - group;
    i = j;
  }
  const double d1 = static_cast<double>(n1);
  const double d2 = static_cast<double>(n2);
  const double dn = static_cast<double>(n);
  t.u = rankSumFirst - d1 * (d1 + 1.0) / 2.0;
  const double centre = d1 * d2 / 2.0;
  if (tieSum == 0.0 && n1 * n2 <= static_cast<std::size_t>(exactRankTestCells)) {
    const std::vector<double> counts = uCounts(static_cast<int>(n1), static_cast<int>(n2));
    double total = 0.0;
    for (double c : counts) total += c;
    // U is a whole number without ties; the two tails of the symmetric
    // distribution, the smaller doubled.
    const auto u = static_cast<std::size_t>(std::lround(t.u));
    double below = 0.0;
    double above = 0.0;
    for (std::size_t v = 0; v < counts.size(); ++v) {
      if (v <= u) below += counts[v];
      if (v >= u) above += counts[v];
    }
    t.exact = true;
    t.p = std::min(1.0, 2.0 * std::min(below, above) / total);
    return t;
  }
  const double variance = d1 * d2 / 12.0 * ((dn + 1.0) - tieSum / (dn * (dn - 1.0)));
  if (!(variance > 0.0)) return t;  // every value equal: nothing to tell them apart
  const double distance = std::max(0.0, std::fabs(t.u - centre) - 0.5);
  t.z = distance / std::sqrt(variance);
  t.p = std::min(1.0, std::erfc(t.z / std::sqrt(2.0)));
  return t;
}

namespace {

std::string digitsOf(double p) {
  char text[32];
  if (p < 0.001) std::snprintf(text, sizeof text, "%.2g", p);
  else std::snprintf(text, sizeof text, "%.3f", p);
  return text;
}

}  // namespace

std::string pValueText(const RankTest& test) {
  if (!test.valid) return "";
  return "p=" + digitsOf(test.p) + (test.exact ? " (exact)" : " (normal approx.)");
}

std::string pValueColumn(const RankTest& test) {
  if (!test.valid) return "-";
  return (test.exact ? "" : "~") + digitsOf(test.p);
}
