// The evidence beside a finding: each resource figure of both sides with its
// ratio and interval, and the line the wording rules make of them, on
// stand-in figures.
#include <gtest/gtest.h>

#include <string>

#include "analyze/evidence.hpp"

namespace {

// Five runs around `value`, spread by 1% either way, so that an interval
// forms and is narrow.
std::vector<double> around(double value, int runs = 5) {
  // For 20 and five runs, middle is 2 and the values are 19.8, 19.9, 20, 20.1 and 20.2, so the
  // median is the value itself. With two runs they are 19.9 and 20. A value of 0 gives zeros only,
  // which the tests of missing switches rely on.
  std::vector<double> v;
  const int middle = runs / 2;
  for (int i = 0; i < runs; ++i) v.push_back(value * (1.0 + 0.005 * (i - middle)));
  return v;
}

// The tests fill this by position, so the order of the fields matters: it is the order in which
// runsOf numbers the figures.
struct Side {
  double cpu, utilisation, voluntary, involuntary, faults, rss;
};

// The indices are those the tests use later: 0 is the CPU, 2 the voluntary and 3 the involuntary
// switches, 4 the minor faults, 5 the peak memory. `runs` applies to all six figures, so two runs
// leave every one of them without an interval.
FigureRuns runsOf(const Side& s, int runs = 5) {
  FigureRuns r;
  r[0] = around(s.cpu, runs);
  r[1] = around(s.utilisation, runs);
  r[2] = around(s.voluntary, runs);
  r[3] = around(s.involuntary, runs);
  r[4] = around(s.faults, runs);
  r[5] = around(s.rss, runs);
  return r;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Keeps the order in which rulesFor returns the rules, so a comparison with a list of names checks
// their order as well as the choice.
std::vector<std::string> ruleNames(const Movements& m, Sides sides) {
  std::vector<std::string> names;
  for (const WordingRule* r : rulesFor(m, sides)) names.push_back(r->name);
  return names;
}

}  // namespace

TEST(Evidence, LinesFromStandInFigures) {
  // The side most cases start from. A case changes only the figures its sentence is about, so that
  // a rule for another figure has no reason to speak.
  const Side packed{0.69, 0.55, 20, 40, 300, 4000};
  // The ratios in `parts` are B over A with three significant digits: 0.12 / 0.69 is 0.174, 400 /
  // 20 is 20.0, 12000 / 4000 is 3.00. `absent` holds what must stay out of the line: in the first
  // case the utilisation is 0.55 on both sides, so its ratio is not to be printed.
  const struct {
    const char* what;
    Side a, b;
    Sides sides;
    const char* nameA;
    const char* nameB;
    std::vector<std::string> parts;  // each must be in the line
    std::vector<std::string> absent;  // none may be
  } cases[] = {
      {"B's rows on lines of their own: the CPU falls, the switches stay", packed, {0.12, 0.55, 20, 40, 300, 4000},
       Sides::SameTeam, "A", "B",
       {"CPU \u00d70.174 [", "at the same team: A spent CPU that B did not, running rather than asleep",
        "cannot tell apart"},
       {"utilisation \u00d7", "scheduler", "pages"}},
      {"B's threads sleep instead: less CPU, more voluntary switches", packed, {0.20, 0.16, 400, 40, 300, 4000},
       Sides::SameTeam, "A", "B",
       {"CPU \u00d70.290", "voluntary switches \u00d720.0", "B slept where A ran"}, {"running rather than asleep"}},
      {"B spends more CPU than A: the sides swap in the sentence", {0.12, 0.55, 20, 40, 300, 4000}, packed,
       Sides::SameTeam, "gomp", "llvm", {"CPU \u00d75.75", "llvm spent CPU that gomp did not"}, {}},
      {"nothing moved", packed, packed, Sides::SameTeam, "A", "B",
       {"no resource figure moved beyond noise at the same team: neither the CPU nor the voluntary switches"}, {}},
      {"the scheduler took B's processors", packed, {0.69, 0.55, 20, 400, 300, 4000}, Sides::SameTeam, "A", "B",
       {"involuntary switches \u00d710.0", "neither the CPU nor", "the scheduler took B's processors away"}, {}},
      {"B mapped more pages", packed, {0.69, 0.55, 20, 40, 900, 12000}, Sides::SameTeam, "A", "B",
       {"minor faults \u00d73.00", "max RSS \u00d73.00", "B mapped more pages"}, {"peak resident"}},
      {"a team spending CPU one thread does not", {0.08, 1.0, 2, 3, 150, 3000}, {0.69, 0.11, 2, 3, 170, 3100},
       Sides::TeamOverOneThread, "one thread", "the team of 8",
       {"CPU \u00d78.62", "the team of 8 spent CPU that one thread did not for the same work"}, {"at the same team"}},
      {"a team sharing the work without overhead", {0.80, 1.0, 2, 3, 150, 3000}, {0.80, 0.125, 2, 3, 150, 3000},
       Sides::TeamOverOneThread, "one thread", "the team of 8",
       {"utilisation \u00d70.125", "the team of 8 spent the CPU one thread did"}, {}},
  };
  for (const auto& c : cases) {
    // The names go into the sentence as given, which is why the cases can use gomp and llvm or one
    // thread and a team. The last argument is the seed; a fixed one keeps the printed intervals
    // the same from run to run.
    const Evidence e = evidenceOf(runsOf(c.a), runsOf(c.b), c.sides, c.nameA, c.nameB, 7);
    for (const std::string& part : c.parts) EXPECT_TRUE(contains(e.line, part)) << c.what << ": " << e.line;
    for (const std::string& part : c.absent) EXPECT_FALSE(contains(e.line, part)) << c.what << ": " << e.line;
  }
}

TEST(Evidence, EachFigureHasBothMediansAndTheRatioBOverA) {
  const Evidence e = evidenceOf(runsOf({0.69, 0.55, 20, 40, 300, 4000}), runsOf({0.12, 0.5, 10, 40, 300, 2000}),
                                Sides::SameTeam, "A", "B", 7);
  ASSERT_EQ(e.figures.size(), figureCount);
  EXPECT_EQ(e.figures[0].figure, Figure::Cpu);
  // The middle one of five runs is the value times 1.0, so the medians are the figures passed in.
  EXPECT_DOUBLE_EQ(e.figures[0].medianA, 0.69);
  EXPECT_DOUBLE_EQ(e.figures[0].medianB, 0.12);
  EXPECT_NEAR(e.figures[0].ratio.ratio, 0.12 / 0.69, 1e-12);
  EXPECT_TRUE(e.figures[0].ratio.hasInterval);
  EXPECT_LT(e.figures[0].ratio.low, e.figures[0].ratio.ratio);
  EXPECT_GT(e.figures[0].ratio.high, e.figures[0].ratio.ratio);
  // Far from any doubt: even the highest run of B over the lowest of A, 0.1212 / 0.6831, is only
  // 0.177.
  EXPECT_EQ(e.figures[0].movement, Movement::Down);
  EXPECT_EQ(e.figures[2].movement, Movement::Down);  // switches 20 -> 10
  EXPECT_EQ(e.figures[3].movement, Movement::Same);
  EXPECT_EQ(e.figures[5].movement, Movement::Down);
  // The same runs and seed give the same interval.
  const Evidence again = evidenceOf(runsOf({0.69, 0.55, 20, 40, 300, 4000}), runsOf({0.12, 0.5, 10, 40, 300, 2000}),
                                    Sides::SameTeam, "A", "B", 7);
  // Compared for equality, not nearness: nothing but the arguments, such as the time or a random
  // start, may enter the interval.
  EXPECT_EQ(again.figures[0].ratio.low, e.figures[0].ratio.low);
  EXPECT_EQ(again.line, e.line);
}

TEST(Evidence, WhatTheFiguresCannotTellIsSaid) {
  // Two runs a side: no interval, so no movement can be claimed.
  const Evidence few = evidenceOf(runsOf({0.69, 0.55, 20, 40, 300, 4000}, 2), runsOf({0.12, 0.5, 20, 40, 300, 4000}, 2),
                                  Sides::SameTeam, "A", "B", 7);
  // The medians still fall from 0.69 to 0.12, but without an interval a fall this large counts as
  // Unknown, not as Down. The line must then say both that nothing moved beyond noise and that the
  // CPU is an open question.
  EXPECT_EQ(few.figures[0].movement, Movement::Unknown);
  EXPECT_TRUE(contains(few.line, "no resource figure moved beyond noise")) << few.line;
  EXPECT_TRUE(contains(few.line, "whether the CPU changed cannot be told")) << few.line;

  // No switches on either side: nothing moved. None on one side only: no
  // ratio, so whether the threads slept cannot be told.
  FigureRuns a = runsOf({0.69, 0.55, 0, 40, 300, 4000});
  FigureRuns b = runsOf({0.12, 0.5, 0, 40, 300, 4000});
  EXPECT_EQ(evidenceOf(a, b, Sides::SameTeam, "A", "B", 7).figures[2].movement, Movement::Same);
  // A's switches stay at zero while B has 30, so B over A would divide by zero. The answer is
  // Unknown, not Up.
  b = runsOf({0.12, 0.5, 30, 40, 300, 4000});
  const Evidence oneZero = evidenceOf(a, b, Sides::SameTeam, "A", "B", 7);
  EXPECT_EQ(oneZero.figures[2].movement, Movement::Unknown);
  // The CPU figures have five runs a side and did move, so the line states that half and leaves
  // only the question of sleep open.
  EXPECT_TRUE(contains(oneZero.line, "A spent more CPU; whether B slept instead cannot be told")) << oneZero.line;
}

TEST(Evidence, EveryMovementOfCpuAndSwitchesHasOneCpuSentence) {
  // Four movements of the CPU, four of the voluntary switches and two kinds of comparison make 32
  // combinations, and the rules must cover each of them.
  const Movement all[] = {Movement::Up, Movement::Down, Movement::Same, Movement::Unknown};
  for (Sides sides : {Sides::SameTeam, Sides::TeamOverOneThread})
    for (Movement cpu : all)
      for (Movement voluntary : all) {
        Movements m{};
        // The other figures are held still, so only the CPU and the voluntary switches vary.
        m.fill(Movement::Same);
        m[0] = cpu;
        m[2] = voluntary;
        const std::vector<const WordingRule*> rules = rulesFor(m, sides);
        // Must stop the test here, since front() of an empty vector is undefined.
        ASSERT_FALSE(rules.empty()) << static_cast<int>(cpu) << " " << static_cast<int>(voluntary) << " "
                                    << static_cast<int>(sides);
        EXPECT_EQ(rules.front()->question, Question::Cpu)
            << static_cast<int>(cpu) << " " << static_cast<int>(voluntary) << " " << static_cast<int>(sides);
        // Exactly one: two rules whose conditions overlap would put two CPU sentences into one
        // line, and the check of the first rule alone would miss that.
        int cpuRules = 0;
        for (const WordingRule* r : rules) cpuRules += r->question == Question::Cpu ? 1 : 0;
        EXPECT_EQ(cpuRules, 1);
      }
}

TEST(Evidence, RulesApplyOnlyToTheirKindOfComparison) {
  Movements m{};
  m.fill(Movement::Same);
  m[0] = Movement::Up;  // more CPU, the same switches
  // A movement is that of B against A, so Up means B spends more CPU. The same movements pick a
  // different rule for each kind of comparison.
  EXPECT_EQ(ruleNames(m, Sides::SameTeam), std::vector<std::string>{"running-not-asleep"});
  EXPECT_EQ(ruleNames(m, Sides::TeamOverOneThread), std::vector<std::string>{"team-running-not-asleep"});
  m[3] = Movement::Up;
  m[4] = Movement::Down;
  // The CPU rule comes first and the others follow it. The pages rule applies to a fall in minor
  // faults too, here with the peak memory unchanged.
  EXPECT_EQ(ruleNames(m, Sides::SameTeam), (std::vector<std::string>{"running-not-asleep", "preempted", "pages"}));
  for (const WordingRule& r : wordingRules()) {
    // Every rule's key figure is one its conditions are about, so that
    // {more} and {less} name the right sides.
    const Want key = r.key == Figure::Cpu ? r.cpu
                     : r.key == Figure::VoluntarySwitches ? r.voluntary
                     : r.key == Figure::InvoluntarySwitches ? r.involuntary
                     : r.key == Figure::MinorFaults ? r.faults
                                                    : r.rss;
    const std::string sentence = r.sentence;
    // Sentences without {more} pass unchecked, as they need no side that has more of the key
    // figure.
    if (sentence.find("{more}") != std::string::npos) {
      EXPECT_TRUE(key == Want::Moved || key == Want::Up || key == Want::Down) << r.name;
    }
  }
}
