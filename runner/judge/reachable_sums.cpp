#include "judge/reachable_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

std::vector<double> reachableSums(std::span<const double> partials) {
  // Equal partial sums are interchangeable, so the state of a partly done
  // sum is how many of each distinct value have been added so far.
  std::vector<double> values(partials.begin(), partials.end());
  std::sort(values.begin(), values.end());
  std::vector<double> distinct;
  std::vector<int> copies;
  for (double v : values) {
    if (!distinct.empty() && distinct.back() == v) {
      ++copies.back();
    } else {
      distinct.push_back(v);
      copies.push_back(1);
    }
  }
  constexpr double stateLimit = 1 << 16;
  constexpr std::size_t valueLimit = 4096;
  double states = 1.0;
  for (int c : copies) states *= c + 1;
  if (states > stateLimit) return {};
  std::vector<std::size_t> radix(distinct.size());
  std::size_t r = 1;
  for (std::size_t j = 0; j < distinct.size(); ++j) {
    radix[j] = r;
    r *= static_cast<std::size_t>(copies[j]) + 1;
  }
  std::vector<std::vector<double>> reach(r);
  reach[0] = {0.0};
  for (std::size_t s = 0; s < r; ++s) {
    auto& here = reach[s];
    std::sort(here.begin(), here.end());
    here.erase(std::unique(here.begin(), here.end()), here.end());
    if (here.size() > valueLimit) return {};
    for (std::size_t j = 0; j < distinct.size(); ++j) {
      const std::size_t added = (s / radix[j]) % (static_cast<std::size_t>(copies[j]) + 1);
      if (added == static_cast<std::size_t>(copies[j])) continue;
      auto& there = reach[s + radix[j]];
      for (double v : here) there.push_back(v + distinct[j]);
    }
    if (s + 1 < r) std::vector<double>().swap(here);
  }
  return reach[r - 1];
}

void sumBounds(std::span<const double> partials, double& low, double& high) {
  // Recursive summation of n terms in any order is off the exact sum by at
  // most (n - 1) u / (1 - (n - 1) u) times the sum of their magnitudes.
  long double exact = 0.0L;
  long double magnitude = 0.0L;
  for (double p : partials) {
    exact += p;
    magnitude += std::fabs(p);
  }
  const long double n = static_cast<long double>(partials.size());
  const long double u = 0x1p-53L;
  const long double gamma = (n - 1) * u / (1 - (n - 1) * u);
  const long double slack = gamma * magnitude * 1.01L + magnitude * 0x1p-60L;
  low = std::nextafter(static_cast<double>(exact - slack), -INFINITY);
  high = std::nextafter(static_cast<double>(exact + slack), INFINITY);
}
