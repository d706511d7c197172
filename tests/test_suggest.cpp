// "Did you mean": edit distances and the names offered for a slip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/suggest.hpp"

namespace {

// The qaud pair shows that swapping two neighbouring letters costs one edit, not two. The pair ca
// and abc stays at 3: swapping to ac and then inserting b between the swapped letters would take
// 2, so a swapped pair may not be edited again.
TEST(Suggest, EditDistance) {
  const struct {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {{"", "", 0}, {"", "abc", 3}, {"kitten", "sitting", 3}, {"tally-privat-seed", "tally-private-seed", 1},
               {"qaud-blocks", "quad-blocks", 1}, {"ca", "abc", 3}, {"same", "same", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // The distance must not depend on which word is the slip, so each pair is also measured the
    // other way round.
    EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(Suggest, NamesOfferedForASlip) {
  const std::vector<std::string> names = {"tally-private-seed", "tally-private-chunked", "tally-stack-table",
                                          "quad-blocks", "quad-chunked", "quad-lanes", "padded-rows", "tally"};
  const struct {
    const char* word;
    std::vector<std::string> offered;
  } cases[] = {
      {"tally-privat-seed", {"tally-private-seed"}},
      {"quad-lane", {"quad-lanes"}},
      {"paded-rows", {"padded-rows"}},
      {"tlly", {"tally"}},
      {"quad", {"quad-blocks", "quad-chunked", "quad-lanes"}},  // a prefix of several
      {"sample-everything", {}},
      {"x", {}},
  };
  // The word quad is 6 edits from quad-lanes, the nearest of its three names, so it is matched as
  // a prefix rather than by distance.
  for (const auto& c : cases) EXPECT_EQ(closestNames(c.word, names), c.offered) << c.word;
  EXPECT_EQ(didYouMean("tally-privat-seed", names), "; did you mean tally-private-seed?");
  EXPECT_EQ(didYouMean("quad", names), "; did you mean quad-blocks, quad-chunked or quad-lanes?");
  // One inserted letter, a or i, reaches either name, so a tie offers both.
  EXPECT_EQ(didYouMean("quad-lnes", {"quad-lanes", "quad-lines"}), "; did you mean quad-lanes or quad-lines?");
  EXPECT_EQ(didYouMean("zzz", names), "");
}

}  // namespace
