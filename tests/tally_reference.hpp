#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "face_report.hpp"
#include "lcg.hpp"
#include "split.hpp"

// What the tally programs must print, computed here from the generator and
// the schedules rather than copied.

using FaceCounts = std::array<std::uint32_t, faceCount>;

// Tallies of the first n values drawn from the starting seed, for each n of
// `lengths`, in one pass over the sequence.
inline std::vector<FaceCounts> prefixTallies(const std::vector<int>& lengths) {
  int longest = 0;
  for (int n : lengths) longest = n > longest ? n : longest;
  std::vector<FaceCounts> atLength(static_cast<std::size_t>(longest) + 1);
  FaceCounts counts{};
  std::uint32_t state = lcg::initialSeed;
  std::vector<bool> wanted(atLength.size(), false);
  for (int n : lengths) wanted[static_cast<std::size_t>(n)] = true;
  if (wanted[0]) atLength[0] = counts;
  for (int i = 1; i <= longest; ++i) {
    state = state * 1103515245u + 12345u;
    ++counts[state % 6u];
    if (wanted[static_cast<std::size_t>(i)]) atLength[static_cast<std::size_t>(i)] = counts;
  }
  std::vector<FaceCounts> result;
  for (int n : lengths) result.push_back(atLength[static_cast<std::size_t>(n)]);
  return result;
}

inline std::string faceLines(const FaceCounts& totals) {
  std::string text;
  for (int face = 0; face < faceCount; ++face)
    text += std::to_string(face) + " " + std::to_string(totals[static_cast<std::size_t>(face)]) + "\n";
  return text;
}

enum class TallyPlan {
  Blocks,  // one block per thread, each thread with its own generator from the start
  Chunks,  // chunks of 1,000,000 in turn, each thread with its own generator from the start
  Shared   // every roll takes the next value of one sequence
};

// The face report for a team of `team` threads.
inline std::string expectedTally(TallyPlan plan, int team) {
  std::vector<int> rolls;
  if (plan == TallyPlan::Shared) {
    rolls.push_back(tallyRolls);
  } else {
    for (int t = 0; t < team; ++t)
      rolls.push_back(plan == TallyPlan::Blocks ? blockOf(tallyRolls, team, t).count
                                                : chunkedIterations(tallyRolls, rollChunk, team, t));
  }
  FaceCounts totals{};
  for (const FaceCounts& row : prefixTallies(rolls))
    for (int face = 0; face < faceCount; ++face) totals[static_cast<std::size_t>(face)] += row[static_cast<std::size_t>(face)];
  return faceLines(totals);
}
