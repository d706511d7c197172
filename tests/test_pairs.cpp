// The pairs of programs that differ by one change: every program named is
// built, the twins are exactly the experiments CMake builds, and the pairs
// said to print the same do, while the others do not.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "plan/catalogue.hpp"
#include "plan/pairs.hpp"
#include "program_runner.hpp"

namespace {

std::set<std::string> builtExperiments() {
  std::set<std::string> names;
  std::istringstream lines(readFile(SUITE_BUILT_EXPERIMENTS));
  for (std::string name; lines >> name;) names.insert(name);
  return names;
}

std::vector<std::string> namesOf(const std::vector<const ProgramPair*>& pairs) {
  std::vector<std::string> names;
  for (const ProgramPair* p : pairs) names.emplace_back(p->name);
  return names;
}

}  // namespace

TEST(Pairs, EveryPairNamesBuiltProgramsAndOneChange) {
  const std::set<std::string> experiments = builtExperiments();
  ASSERT_FALSE(experiments.empty()) << SUITE_BUILT_EXPERIMENTS;
  std::set<std::string> names;
  std::set<std::string> twins;
  for (const ProgramPair& p : programPairs()) {
    EXPECT_TRUE(names.insert(p.name).second) << p.name << " twice";
    EXPECT_EQ(findPair(p.name), &p);
    EXPECT_NE(findProgram(p.programA), nullptr) << p.name << ": A is not a program of the suite";
    // A twin is an experiment, never a program of the suite; the other
    // pairs are two programs of the suite.
    EXPECT_EQ(findProgram(p.programB) == nullptr, p.twin) << p.name;
    EXPECT_EQ(experiments.count(p.programB) == 1, p.twin) << p.name;
    if (p.twin) {
      twins.insert(p.programB);
      EXPECT_TRUE(p.sameOutput) << p.name << ": a twin prints what its program prints";
      // Each twin's name is its program's and a word for the change.
      EXPECT_EQ(std::string(p.programB).rfind(std::string(p.programA) + "-", 0), 0U) << p.name;
    }
    const std::string change = p.change;
    EXPECT_FALSE(change.empty()) << p.name;
    EXPECT_EQ(change.find('\n'), std::string::npos) << p.name;
    EXPECT_LE(change.size(), 100U) << p.name << ": the change is told in one line";
    EXPECT_NE(std::string(p.programA), p.programB) << p.name;
  }
  EXPECT_EQ(twins, experiments);
  EXPECT_EQ(findPair("nosuch"), nullptr);
  EXPECT_EQ(findPair(""), nullptr);
}

TEST(Pairs, SelectedByFamilyPairOrProgram) {
  const struct {
    const char* word;
    std::vector<std::string> pairs;
  } cases[] = {
      {"tally",
       {"padded-rows", "hoisted-thread-number", "plain-cas", "local-counts", "stack-table", "local-state",
        "shared-generator"}},
      {"quadrature", {"chunks", "strict-relaxed", "lanes"}},
      {"padded-rows", {"padded-rows"}},
      {"tally-private-seed", {"padded-rows", "hoisted-thread-number", "stack-table"}},
      {"tally-private-seed-hoisted", {"hoisted-thread-number"}},
      {"quad-blocks-fast", {"strict-relaxed", "lanes"}},
      {"sampling", {}},
      {"nosuch", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(namesOf(pairsSelected(c.word)), c.pairs) << c.word;
  EXPECT_EQ(pairsSelected("all").size(), programPairs().size());
}

// Run under a default team of 2 and a thread limit of 3 (which cuts the
// tallies that ask for 8): the outputs of A and B are equal exactly for the
// pairs that say so. Two threads already part the quadratures that differ
// only in how the blocks are summed.
TEST(Pairs, SameOutputExactlyWhereThePairSaysSo) {
  const std::vector<std::string> settings = {"OMP_NUM_THREADS=2", "OMP_THREAD_LIMIT=3"};
  for (const ProgramPair& p : programPairs()) {
    const ProgramRun a = runProgram(p.programA, settings);
    const ProgramRun b = runProgram(p.programB, settings);
    ASSERT_EQ(a.exitStatus, 0) << p.programA << a.err;
    ASSERT_EQ(b.exitStatus, 0) << p.programB << b.err;
    EXPECT_EQ(a.out == b.out, p.sameOutput) << p.name << ":\n" << a.out << "against\n" << b.out;
  }
}
