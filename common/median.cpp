#include "median.hpp"

#include <algorithm>

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const std::size_t n = values.size();
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (n % 2 == 1) return *middle;
  // The largest value below the middle one is the other middle value.
  const double lower = *std::max_element(values.begin(), middle);
  return (lower + *middle) / 2.0;
}
