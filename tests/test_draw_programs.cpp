#include <gtest/gtest.h>

#include <string>

#include "program_runner.hpp"

TEST(DrawTenProgram, OneThreadPrintsTheFirstTenValuesInOrder) {
  const std::string expected = drawTenLines();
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
  for (const int team : {2, 3, 10, 16}) {
    for (int run = 0; run < 3; ++run) {
      const ProgramRun r = runProgram("draw-ten", {"OMP_NUM_THREADS=" + std::to_string(team)});
      ASSERT_EQ(r.exitStatus, 0) << "team " << team;
      expectDrawTenReport(r.out, team, "team " + std::to_string(team) + "\n" + r.out);
    }
  }
}
