#include "statistics.hpp"

#include <algorithm>
#include <map>
#include <tuple>

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::vector<Summary> summarize(const std::vector<RunRecord>& runs) {
  using Key = std::tuple<const ProgramInfo*, Runtime, int>;
  std::vector<Key> order;
  std::map<Key, std::vector<const RunRecord*>> groups;
  for (const RunRecord& r : runs) {
    const Key key{r.program, r.build->runtime, r.team};
    if (groups.find(key) == groups.end()) order.push_back(key);
    groups[key].push_back(&r);
  }
  std::vector<Summary> summary;
  for (const Key& key : order) {
    Summary s;
    std::tie(s.program, s.runtime, s.team) = key;
    std::vector<double> times;
    for (const RunRecord* r : groups[key]) {
      // A run killed at the time limit has no time worth a median.
      if (r->verdict.outcome != Outcome::Timeout) times.push_back(r->launch.seconds);
      ++s.runs;
      if (r->verdict.passed()) ++s.passed;
    }
    s.median = median(times);
    summary.push_back(s);
  }
  for (Summary& s : summary) {
    const auto one = std::find_if(summary.begin(), summary.end(), [&](const Summary& o) {
      return o.program == s.program && o.runtime == s.runtime && o.team == 1;
    });
    if (one != summary.end() && one->median > 0.0 && s.median > 0.0) {
      s.speedup = one->median / s.median;
      s.efficiency = s.speedup / s.team;
    }
  }
  return summary;
}
