#pragma once

#include <string>
#include <vector>

#include "model/cell.hpp"

// The Mann-Whitney U test (the Wilcoxon rank-sum test) of two samples of
// times: how likely a difference in rank at least as large as the one seen
// is when both samples come from one distribution. Two-sided. It asks
// nothing of the shape of the times, which are skewed to the right and
// rarely normal, and it is the test Google Benchmark's compare tool prints.

// Up to this product of the sample sizes, and when no two values are equal,
// the p-value is exact: the U statistic's distribution over every
// assignment of the ranks to the two samples, counted. Beyond it, or with
// ties, the normal approximation: z = (|U - n1 n2 / 2| - 1/2) / sigma with
// sigma^2 = n1 n2 / 12 * ((n + 1) - sum(t^3 - t) / (n (n - 1))) over the
// groups of t equal values, the continuity and tie corrections of the
// textbooks (Lehmann, Nonparametrics, 1975; R's wilcox.test does the same).
inline constexpr int exactRankTestCells = 2500;  // 50 runs against 50

// The test's result: RankTest (model/cell.hpp).


RankTest mannWhitney(const std::vector<double>& first, const std::vector<double>& second);

// "p=0.032 (exact)", "p=0.00041 (normal approx.)": two significant digits
// below 0.001, three decimals above; "" for an invalid test.
std::string pValueText(const RankTest& test);

// The p-value in a table's column: the same digits, "~" before an
// approximation, "-" for an invalid test.
std::string pValueColumn(const RankTest& test);
