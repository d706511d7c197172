#include "quad_kernels.hpp"

#include <cmath>

bool quadPathAvailable(QuadPath path) {
  if (path == QuadPath::Baseline) return true;
  return __builtin_cpu_supports("avx2") != 0;
}

QuadPath bestQuadPath() { return quadPathAvailable(QuadPath::Avx2) ? QuadPath::Avx2 : QuadPath::Baseline; }

const char* quadPathName(QuadPath path) { return path == QuadPath::Avx2 ? "avx2" : "baseline"; }

double quadTerm(int i, double h) {
  const double x = static_cast<double>(i) * h;
  const double y = x * x;
  const double d = 1.0 - y;
  return std::sqrt(d);
}

double strictSum(QuadPath, double partial, int first, int count, double h) {
  for (int i = first; i < first + count; ++i) partial = partial + quadTerm(i, h);
  return partial;
}

double pairSum(QuadPath, int first, int count, double h) {
  if (count < 4) return strictSum(QuadPath::Baseline, 0.0, first, count, h);
  const int groups = count / 4;
  double a = 0.0;
  double b = 0.0;
  for (int g = 0; g < groups; ++g) {
    const int p = first + 4 * g;
    a = a + (quadTerm(p, h) + quadTerm(p + 2, h));
    b = b + (quadTerm(p + 1, h) + quadTerm(p + 3, h));
  }
  return strictSum(QuadPath::Baseline, a + b, first + 4 * groups, count % 4, h);
}

double laneSum(QuadPath, int first, int count, double h) {
  if (count == 0) return 0.0;
  double lane[4] = {0.0, 0.0, 0.0, 0.0};
  const int groups = count / 4;
  for (int g = 0; g < groups; ++g)
    for (int j = 0; j < 4; ++j) lane[j] = lane[j] + quadTerm(first + 4 * g + j, h);
  for (int i = first + 4 * groups; i < first + count; ++i) lane[0] = quadTerm(i, h) + lane[0];
  return (lane[0] + lane[2]) + (lane[1] + lane[3]);
}

double strictSum(double partial, int first, int count, double h) {
  return strictSum(bestQuadPath(), partial, first, count, h);
}
double pairSum(int first, int count, double h) { return pairSum(bestQuadPath(), first, count, h); }
double laneSum(int first, int count, double h) { return laneSum(bestQuadPath(), first, count, h); }
