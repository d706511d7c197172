#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "model/program.hpp"

// Pairs of programs that differ by one change, to be timed side by side so
// that the ratio of their times is the cost or the gain of that change.
// In a twin pair, B is an experiment (experiments/) made from program A by
// that one change alone, which prints exactly what A prints; the other
// pairs are two programs of the suite.

// Every pair, twins first, in the order they are listed and run.
std::span<const ProgramPair> programPairs();

// The pair of a user's variant (catalogue.hpp) and its program: A the
// program, B the variant, named after the variant; made once per variant,
// and kept for the rest of the runner's life.
const ProgramPair& variantPair(const ProgramInfo& variant);

// nullptr for a name that is no pair's.
const ProgramPair* findPair(std::string_view name);

// The pairs `word` selects: "all", a family (the family of program A), a
// pair's name, or a program of either side; none for any other word.
std::vector<const ProgramPair*> pairsSelected(std::string_view word);
