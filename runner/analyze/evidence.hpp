#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analyze/spread.hpp"
#include "model/cell.hpp"

// The evidence beside a finding (model/cell.hpp), drawn from the
// resource figures of both sides' runs: each side's median with the ratio
// B/A and its bootstrap interval, and one line that says which figures moved
// beyond the noise and what that movement shows. The line comes from a
// table of wording rules; where the figures cannot tell a cause, the rule
// says so.

// "CPU", "utilisation", "voluntary switches", ...: how the lines name it.
const char* figureName(Figure figure);
// "cpu (s)", "util", ...: the tables' column heads.
const char* figureHead(Figure figure);
// "cpu_seconds", "utilisation", ...: the files' field names (those of a run).
const char* figureField(Figure figure);

// One side's counted runs: the values of every figure, a run each, in the
// order of allFigures.
using FigureRuns = std::array<std::vector<double>, figureCount>;

// The figures of A's and B's runs compared, the intervals drawn with
// `seed`; `nameA` and `nameB` name the sides in the line ("A", "one
// thread", "gomp").
Evidence evidenceOf(const FigureRuns& a, const FigureRuns& b, Sides sides, const std::string& nameA,
                    const std::string& nameB, std::uint64_t seed);

// ---- the wording rules --------------------------------------------------------

// What a rule asks of a figure's movement.
// Along and Against ask for a movement in the CPU's direction or the other,
// of a figure that moved while the CPU moved too.
enum class Want { Any, Up, Down, Moved, Same, Unknown, Along, Against };

// Which question a rule answers; the line gives the first rule that applies
// of each question, in this order.
enum class Question {
  Cpu,        // where the CPU went: work, spinning or stalls, sleep
  Scheduler,  // whether the processors were taken away
  Memory      // whether the pages touched changed
};

struct WordingRule {
  const char* name;  // names the rule in the tests
  Question question;
  Sides sides;       // the comparisons it applies to
  Want cpu;
  Want voluntary;
  Want involuntary;
  Want faults;
  Want rss;
  Figure key;  // the figure the rule is about
  // The sentence; {A} and {B} stand for the sides' names, {more} for the
  // side that has more of the key figure, {less} for the other, {vol} for
  // "more" or "less" as B's voluntary switches moved.
  const char* sentence;
};

std::span<const WordingRule> wordingRules();

// True when `want` accepts `movement` (never for Along and Against, which
// need the CPU's movement beside it).
bool wants(Want want, Movement movement);

// The movements of the figures in the order of allFigures.
using Movements = std::array<Movement, figureCount>;

// The rules that apply to the movements, the first of each question.
std::vector<const WordingRule*> rulesFor(const Movements& movements, Sides sides);
