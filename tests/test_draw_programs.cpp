#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "program_runner.hpp"
#include "split.hpp"

namespace {

// The first ten values of rand() when it is never seeded.
std::vector<int> slotsPrinted(const std::string& out) {
  std::vector<int> slots;
  const std::regex line("(0|[1-9][0-9]*)");
  for (const std::string& text : linesOf(out)) {
    EXPECT_TRUE(std::regex_match(text, line)) << "line \"" << text << "\"";
    slots.push_back(std::atoi(text.c_str()));
  }
  return slots;
}

}  // namespace

TEST(DrawTenProgram, OneThreadPrintsTheFirstTenValuesInOrder) {
  std::string expected;
  for (const int v : firstTenRandValues()) expected += std::to_string(v) + "\n";
  for (int run = 0; run < 2; ++run) {
    const ProgramRun r = runProgram("draw-ten", {"OMP_NUM_THREADS=1"});
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitStatus, 0);
  }
}

// Any team: the ten slots hold the ten first values, each once, and within
// each thread's block (the static split of 0..9) the values come from
// increasing positions of the sequence. Teams above ten leave threads idle.
TEST(DrawTenProgram, LargerTeamsFillEverySlotOnceWithTheFirstTenValues) {
  const std::vector<int> first = firstTenRandValues();
  for (const int team : {2, 3, 10, 16}) {
    for (int run = 0; run < 3; ++run) {
      const ProgramRun r = runProgram("draw-ten", {"OMP_NUM_THREADS=" + std::to_string(team)});
      ASSERT_EQ(r.exitStatus, 0) << "team " << team;
      const std::vector<int> slots = slotsPrinted(r.out);
      ASSERT_EQ(slots.size(), 10u) << "team " << team;
      std::vector<int> sorted = slots;
      std::vector<int> sortedFirst = first;
      std::sort(sorted.begin(), sorted.end());
      std::sort(sortedFirst.begin(), sortedFirst.end());
      EXPECT_EQ(sorted, sortedFirst) << "team " << team << "\n" << r.out;
      for (int t = 0; t < team; ++t) {
        const Block block = blockOf(10, team, t);
        for (int i = block.first + 1; i < block.first + block.count; ++i) {
          const auto earlier = std::find(first.begin(), first.end(), slots[i - 1]);
          const auto later = std::find(first.begin(), first.end(), slots[i]);
          EXPECT_LT(earlier, later) << "team " << team << " slots " << i - 1 << ", " << i << "\n" << r.out;
        }
      }
    }
  }
}
