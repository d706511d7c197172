/*
 * Scores a mistyped word against the known names and words a question for the end of an error
 * message. didYouMean takes its names from closestNames, which runs editDistance on each candidate
 * and keeps those tied at the lowest accepted score.
 */
#include "cli/suggest.hpp"

#include <algorithm>
#include <climits>

int editDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // d[i][j]: distance between the first i characters of a and the first j of b.
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Swapped neighbours cost 1 instead of two substitutions: "ab" to "ba" is d[0][0] + 1. The
      // tests on i and j keep the indexes from going below 0.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

std::vector<std::string> closestNames(std::string_view word, const std::vector<std::string>& candidates) {
  // Integer division before the clamp: 5 letters allow 1 edit, 6 to 8 allow 2, 9 or more allow 3.
  const int allowed = std::clamp(static_cast<int>(word.size()) / 3, 1, 3);
  constexpr std::size_t shortestPrefix = 4;
  // Each candidate's distance; a prefix either way counts as one edit.
  std::vector<int> distance;
  int best = INT_MAX;
  for (const std::string& c : candidates) {
    int dist = editDistance(word, c);
    const bool prefix = word.size() >= shortestPrefix && c.size() >= shortestPrefix &&
                        (c.rfind(word, 0) == 0 || word.rfind(c, 0) == 0);
    // Lowered just to the limit, so a candidate with fewer edits still wins over a mere prefix.
    if (dist > allowed && prefix) dist = allowed;
    distance.push_back(dist);
    if (dist <= allowed) best = std::min(best, dist);
  }
  std::vector<std::string> names;
  if (best == INT_MAX) return names;
  for (std::size_t i = 0; i < candidates.size() && names.size() < 3; ++i)
    if (distance[i] == best && std::find(names.begin(), names.end(), candidates[i]) == names.end())
      names.push_back(candidates[i]);
  return names;
}

std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates) {
  const std::vector<std::string> names = closestNames(word, candidates);
  if (names.empty()) return "";
  std::string text = "; did you mean ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text + "?";
}
