#pragma once

#include <string>
#include <string_view>
#include <vector>

// "Did you mean": the known names closest to a word that is none of them.

// The optimal string alignment distance: the fewest insertions, deletions,
// substitutions and swaps of two neighbouring characters that turn `a`
// into `b`, each substring edited once.
int editDistance(std::string_view a, std::string_view b);

// The candidates nearest to `word`, in the order given, when they are close
// enough to be a slip: a distance of at most a third of the word's length
// (at least 1, at most 3). A candidate that begins with the word, or that
// the word begins with, counts as close when neither is shorter than 4
// characters. At most three; none when nothing is close.
std::vector<std::string> closestNames(std::string_view word, const std::vector<std::string>& candidates);

// "; did you mean tally-private-seed?" or "; did you mean a, b or c?";
// "" when there is no suggestion.
std::string didYouMean(std::string_view word, const std::vector<std::string>& candidates);
