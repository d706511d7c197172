#include "statistics.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "results.hpp"

std::vector<Summary> summarize(const std::vector<RunRecord>& runs) {
  using Key = std::tuple<const ProgramInfo*, Runtime, int>;
  std::vector<Key> order;
  std::map<Key, std::vector<const RunRecord*>> groups;
  for (const RunRecord& r : runs) {
    const Key key{r.program, r.runtime, r.team};
    if (groups.find(key) == groups.end()) order.push_back(key);
    groups[key].push_back(&r);
  }
  std::vector<Summary> summary;
  for (const Key& key : order) {
    Summary s{.program = std::get<0>(key), .runtime = std::get<1>(key), .team = std::get<2>(key)};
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
