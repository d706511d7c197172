// The time model as a pure function of the probes' figures and the
// catalogue, on stand-in costs.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "analyze/time_model.hpp"
#include "plan/catalogue.hpp"

namespace {

// Every cost a different round figure, so that a wrong term shows.
MachineCosts standIn() {
  MachineCosts c;
  for (std::size_t i = 0; i < costCount; ++i) c.values[i] = 1.0 + static_cast<double>(i);
  c.set(Cost::Start, 0.002);
  return c;
}

const ProgramInfo& program(const char* name) {
  const ProgramInfo* p = findProgramOrTwin(name);
  EXPECT_NE(p, nullptr) << name;
  return *p;
}

std::vector<const ProgramInfo*> everyRow() {
  std::vector<const ProgramInfo*> rows;
  for (const ProgramInfo& p : suitePrograms()) rows.push_back(&p);
  for (const ProgramInfo& p : twinPrograms()) rows.push_back(&p);
  return rows;
}

}  // namespace

TEST(TimeModel, EveryCatalogueRowHasAFormulaOfNamedTerms) {
  const MachineCosts c = standIn();
  for (const ProgramInfo* p : everyRow()) {
    EXPECT_STRNE(formulaText(p->name), "") << p->name;
    const Prediction pr = predictTime(*p, teamSizeOf(*p, 4, 0), c);
    EXPECT_EQ(pr.missing, "") << p->name;
    ASSERT_FALSE(pr.terms.empty()) << p->name;
    EXPECT_GT(pr.seconds, 0.0) << p->name;
    // Every program starts a process; the terms add up to the prediction.
    double sum = 0.0;
    bool start = false;
    for (const Term& t : pr.terms) {
      sum += t.seconds;
      start = start || t.cost == Cost::Start;
    }
    EXPECT_TRUE(start) << p->name;
    EXPECT_DOUBLE_EQ(sum, pr.seconds) << p->name;
  }
  ProgramInfo unknown = program("quad-blocks");
  unknown.name = "no-such-program";
  EXPECT_TRUE(std::isnan(predictTime(unknown, 4, c).seconds));
}

TEST(TimeModel, FormulasCountWhatTheSlowestThreadPays) {
  MachineCosts c = standIn();
  const double start = c[Cost::Start];
  const struct {
    const char* program;
    int team;
    double expected;  // seconds, worked out by hand from the formula
  } cases[] = {
      // 1e9 points over 3 threads: thread 0 sums 333,333,334.
      {"quad-blocks", 3, 333'333'334 * c[Cost::StrictBlocksTerm] * 1e-9 + c[Cost::AtomicAdd] * 1e-9 + start},
      // 100 chunks of 10,000,000 over 8 threads: thread 0 has 13.
      {"quad-chunked", 8, 130'000'000 * c[Cost::StrictChunksTerm] * 1e-9 + c[Cost::AtomicAdd] * 1e-9 + start},
      {"quad-lanes", 1, 1e9 * c[Cost::LaneTerm] * 1e-9 + c[Cost::AtomicAdd] * 1e-9 + start},
      {"sample-lcg", 15, 66'666'667 * c[Cost::SampleTerm] * 1e-9 + c[Cost::AtomicAdd] * 1e-9 + start},
      // 60 chunks of 1,000,000 rolls over 8 threads: thread 0 has 8.
      {"tally-private-chunked", 8, 8e6 * (c[Cost::Roll] + c[Cost::SharedLine]) * 1e-9 + start},
      {"tally-local-seed", 8, 8e6 * (c[Cost::RollLocal] + c[Cost::SharedLine]) * 1e-9 + start},
      {"tally-private-seed", 8, 7.5e6 * (c[Cost::Roll] + c[Cost::SharedLine]) * 1e-9 + start},
      {"tally-private-seed-padded", 8, 7.5e6 * c[Cost::Roll] * 1e-9 + start},
      {"tally-private-seed-hoisted", 8, 7.5e6 * (c[Cost::RollHoisted] + c[Cost::SharedLine]) * 1e-9 + start},
      // The shared generator: every roll, whatever the team.
      {"tally-shared-seed", 8, 6e7 * c[Cost::SharedStep] * 1e-9 + start},
      {"tally-shared-seed-plain-cas", 8, 6e7 * c[Cost::SharedStepAtOnce] * 1e-9 + start},
      {"tally-atomic", 4, 6e7 * (c[Cost::SharedStep] + c[Cost::AtomicIncrement]) * 1e-9 + start},
      {"tally-atomic-local-counts", 4, 6e7 * c[Cost::SharedStep] * 1e-9 + 24 * c[Cost::AtomicIncrement] * 1e-9 + start},
      {"sample-serial", 1, 1e9 * c[Cost::Rand] * 1e-9 + start},
      {"draw-ten", 15, start + 10 * c[Cost::RandContended] * 1e-9},
  };
  for (const auto& k : cases)
    EXPECT_NEAR(predictTime(program(k.program), k.team, c).seconds, k.expected, 1e-12 * k.expected) << k.program;

  // Packed rows no slower than padded ones by noise add nothing, never less.
  c.set(Cost::SharedLine, -0.4);
  EXPECT_DOUBLE_EQ(predictTime(program("tally-private-seed"), 8, c).seconds,
                   predictTime(program("tally-private-seed-padded"), 8, c).seconds);
}

TEST(TimeModel, APureFunctionOfTheCostsItNames) {
  // Moving a cost a formula does not name changes nothing; moving one it
  // names moves the prediction by that term's count alone.
  const MachineCosts base = standIn();
  for (const ProgramInfo* p : everyRow())
    for (int team : {1, 2, 8, 15}) {
      const int t = teamSizeOf(*p, team, 0);
      const Prediction before = predictTime(*p, t, base);
      std::set<std::size_t> named;
      for (const Term& term : before.terms) named.insert(costIndex(term.cost));
      for (std::size_t i = 0; i < costCount; ++i) {
        MachineCosts moved = base;
        moved.values[i] += 0.5;
        const Prediction after = predictTime(*p, t, moved);
        if (named.count(i) == 0) {
          EXPECT_EQ(after.seconds, before.seconds) << p->name << " " << costNames[i].key;
          continue;
        }
        double count = 0.0;
        for (const Term& term : before.terms)
          if (costIndex(term.cost) == i) count += term.count;
        const double unit = costNames[i].cost == Cost::Start ? 1.0 : 1e-9;
        EXPECT_NEAR(after.seconds - before.seconds, 0.5 * count * unit, 1e-9 * before.seconds)
            << p->name << " " << costNames[i].key;
      }
      // The same costs give the same prediction.
      EXPECT_EQ(predictTime(*p, t, base).seconds, before.seconds);
    }
}

TEST(TimeModel, AMissingCostIsNamedNotGuessed) {
  MachineCosts c = standIn();
  c.values[costIndex(Cost::SharedStep)] = std::nan("");
  const Prediction p = predictTime(program("tally-atomic"), 8, c);
  EXPECT_TRUE(std::isnan(p.seconds));
  EXPECT_EQ(p.missing, "shared_step_ns");
  EXPECT_EQ(predictTime(program("quad-blocks"), 8, c).missing, "");
}

TEST(TimeModel, DominantAndSuspectedTerms) {
  MachineCosts c = standIn();
  c.set(Cost::SharedStep, 8.0);
  c.set(Cost::AtomicIncrement, 0.1);
  c.set(Cost::Start, 0.001);
  Prediction p = predictTime(program("tally-atomic"), 8, c);
  EXPECT_EQ(p.terms[p.dominant].cost, Cost::SharedStep);
  EXPECT_NEAR(p.share, 0.48 / (0.48 + 0.006 + 0.001), 1e-9);
  EXPECT_EQ(dominantText(p), "shared step 99%");
  // The increments are 1% of the time: too little to be suspected.
  ASSERT_NE(suspectedTerm(p), nullptr);
  EXPECT_EQ(suspectedTerm(p)->cost, Cost::SharedStep);

  // Of two terms that both matter, the one whose probe is further from the
  // program: the packed rows' line sharing over the roll itself.
  c.set(Cost::Roll, 2.0);
  c.set(Cost::SharedLine, 1.0);
  p = predictTime(program("tally-private-seed"), 8, c);
  EXPECT_EQ(p.terms[p.dominant].cost, Cost::Roll);
  ASSERT_NE(suspectedTerm(p), nullptr);
  EXPECT_EQ(suspectedTerm(p)->cost, Cost::SharedLine);

  EXPECT_FALSE(modelMisses(0.80));
  EXPECT_FALSE(modelMisses(1.25));
  EXPECT_TRUE(modelMisses(0.79));
  EXPECT_TRUE(modelMisses(1.26));
  EXPECT_TRUE(modelMisses(std::nan("")));
}

TEST(TimeModel, MeasuredOverPredictedHasTheMeasuredMediansInterval) {
  const std::vector<double> measured = {0.50, 0.52, 0.49, 0.51, 0.55};
  const RatioEstimate r = measuredOverPredicted(measured, 0.25, 3);
  EXPECT_DOUBLE_EQ(r.ratio, 2.04);
  ASSERT_TRUE(r.hasInterval);
  EXPECT_GE(r.low, 0.49 / 0.25);
  EXPECT_LE(r.high, 0.55 / 0.25);
  EXPECT_FALSE(measuredOverPredicted({0.5, 0.5}, 0.25, 3).hasInterval);
}

TEST(TimeModel, CostsAreReadFromTheProbeProgramsLines) {
  MachineCosts c;
  std::string error;
  ASSERT_TRUE(readCosts("granted\t8\nclock_ns\t0.31\nshared_step_ns\t7.9\n", c, error)) << error;
  EXPECT_DOUBLE_EQ(c[Cost::Clock], 0.31);
  EXPECT_DOUBLE_EQ(c[Cost::SharedStep], 7.9);
  EXPECT_FALSE(c.has(Cost::Roll));
  EXPECT_FALSE(readCosts("roll_ns\tfast\n", c, error));
  EXPECT_NE(error.find("roll_ns"), std::string::npos);
  EXPECT_FALSE(readCosts("roll_ns\tnan\n", c, error));
}

TEST(TimeModel, RoundsOfCostsBecomeTheirMedians) {
  // Three rounds of two teams of one build and one round of another build;
  // the second round of team 2 taken under other work.
  const auto round = [](Runtime runtime, int team, double lane, double seconds) {
    CostsAtTeam c;
    c.runtime = runtime;
    c.team = team;
    c.costs.set(Cost::LaneTerm, lane);
    c.costs.set(Cost::Start, 0.004);
    c.probeSeconds = seconds;
    return c;
  };
  std::vector<CostsAtTeam> rounds = {round(Runtime::Gomp, 1, 0.20, 0.1), round(Runtime::Gomp, 2, 0.21, 0.2),
                                     round(Runtime::Llvm, 2, 0.19, 0.3), round(Runtime::Gomp, 1, 0.22, 0.1),
                                     round(Runtime::Gomp, 2, 0.30, 0.2), round(Runtime::Gomp, 1, 0.21, 0.1),
                                     round(Runtime::Gomp, 2, 0.20, 0.2)};
  // A round that did not measure a cost leaves it to the others.
  rounds.back().costs.set(Cost::Start, std::nan(""));
  rounds.back().costs.set(Cost::Roll, 1.5);
  const std::vector<CostsAtTeam> combined = medianOfRounds(rounds);
  ASSERT_EQ(combined.size(), 3u);
  EXPECT_EQ(combined[0].runtime, Runtime::Gomp);
  EXPECT_EQ(combined[0].team, 1);
  EXPECT_EQ(combined[0].rounds, 3);
  EXPECT_DOUBLE_EQ(combined[0].costs[Cost::LaneTerm], 0.21);
  EXPECT_DOUBLE_EQ(combined[0].probeSeconds, 0.1 + 0.1 + 0.1);
  EXPECT_EQ(combined[1].team, 2);
  EXPECT_EQ(combined[1].rounds, 3);
  EXPECT_DOUBLE_EQ(combined[1].costs[Cost::LaneTerm], 0.21);  // of 0.21, 0.30 and 0.20
  EXPECT_DOUBLE_EQ(combined[1].costs[Cost::Start], 0.004);
  EXPECT_DOUBLE_EQ(combined[1].costs[Cost::Roll], 1.5);
  EXPECT_FALSE(combined[1].costs.has(Cost::Clock));
  EXPECT_EQ(combined[2].runtime, Runtime::Llvm);
  EXPECT_EQ(combined[2].rounds, 1);
  EXPECT_DOUBLE_EQ(combined[2].costs[Cost::LaneTerm], 0.19);
  EXPECT_TRUE(medianOfRounds({}).empty());
}
