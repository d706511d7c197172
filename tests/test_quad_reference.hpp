#pragma once

// Plain scalar transcriptions of the quadrature sums, written apart from the
// kernels the programs use: one term at a time, every addition spelt out in
// the order each arrangement gives it.

#include <cmath>

namespace quadref {

inline constexpr int points = 1'000'000'000;
inline constexpr int chunk = 10'000'000;

inline double gridStep() { return 1.0 / points; }

inline double term(int i, double h) {
  const double x = static_cast<double>(i) * h;
  const double y = x * x;
  const double d = 1.0 - y;
  return std::sqrt(d);
}

// The three arrangements of one thread's block first .. first + count - 1.
struct BlockSums {
  double strict;  // 0.0 + s(first) + s(first + 1) + ...
  double pair;    // A = A + (s0 + s2), B = B + (s1 + s3) per group; A + B; then the rest in order
  double lanes;   // lane m % 4 per group term; the rest into lane 0; (l0 + l2) + (l1 + l3)
};

inline BlockSums blockSums(int first, int count, double h, double strictStart = 0.0) {
  double strict = strictStart;
  double a = 0.0;
  double b = 0.0;
  double lane0 = 0.0;
  double lane1 = 0.0;
  double lane2 = 0.0;
  double lane3 = 0.0;
  const int end = first + count;
  const int groupEnd = first + count / 4 * 4;
  for (int p = first; p < groupEnd; p += 4) {
    const double s0 = term(p, h);
    const double s1 = term(p + 1, h);
    const double s2 = term(p + 2, h);
    const double s3 = term(p + 3, h);
    strict = strict + s0;
    strict = strict + s1;
    strict = strict + s2;
    strict = strict + s3;
    a = a + (s0 + s2);
    b = b + (s1 + s3);
    lane0 = lane0 + s0;
    lane1 = lane1 + s1;
    lane2 = lane2 + s2;
    lane3 = lane3 + s3;
  }
  double pair = 0.0;
  if (count >= 4) pair = a + b;
  for (int i = groupEnd; i < end; ++i) {
    const double s = term(i, h);
    strict = strict + s;
    pair = pair + s;
    lane0 = s + lane0;
  }
  return BlockSums{strict, pair, (lane0 + lane2) + (lane1 + lane3)};
}

// The printed values: the strict programs form (4.0 * sum) * h, the relaxed
// ones sum * (4.0 * h).
inline double strictValue(double sum, double h) { return (4.0 * sum) * h; }
inline double relaxedValue(double sum, double h) { return sum * (4.0 * h); }

}  // namespace quadref
