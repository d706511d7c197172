#pragma once

#include <span>
#include <string_view>
#include <vector>

// Pairs of programs that differ by one change, to be timed side by side so
// that the ratio of their times is the cost or the gain of that change.
// In a twin pair, B is an experiment (experiments/) made from program A by
// that one change alone, which prints exactly what A prints; the other
// pairs are two programs of the suite.

struct ProgramPair {
  const char* name;        // names the pair on the command line and in tables
  const char* programA;    // a program of the suite
  const char* programB;    // its twin, or another program of the suite
  const char* change;      // the one change from A to B, in one line
  bool twin;               // B is an experiment, not one of the suite's programs
  bool sameOutput;         // A and B print the same for every team
};

// Every pair, twins first, in the order they are listed and run.
std::span<const ProgramPair> programPairs();

// nullptr for a name that is no pair's.
const ProgramPair* findPair(std::string_view name);

// The pairs `word` selects: "all", a family (the family of program A), a
// pair's name, or a program of either side; none for any other word.
std::vector<const ProgramPair*> pairsSelected(std::string_view word);
