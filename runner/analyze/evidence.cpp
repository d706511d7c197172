/*
 * Compares two sides' resource figures and puts the result into one line of text. evidenceOf()
 * takes each figure's medians and the bootstrap interval of the ratio B/A, reduces that to a
 * Movement, and hands the movements to rulesFor(), which picks sentences from ruleList. The picked
 * sentences then get the sides' names in place of their markers. The table is read from the top
 * for each question, so moving a row can change which sentence is said: the rows with looser
 * conditions rely on the stricter ones above them having been tried.
 */
#include "analyze/evidence.hpp"

#include <cstdio>

#include "median.hpp"

namespace {

// The rules, in the order they are tried; of each question the first that
// applies is said. Along and Against are relative to the CPU's movement:
// the same direction, the opposite one.
constexpr WordingRule ruleList[] = {
    // Where the CPU went.
    {"cpu-unknown", Question::Cpu, Sides::SameTeam, Want::Unknown, Want::Any, Want::Any, Want::Any, Want::Any,
     Figure::Cpu, "whether the CPU changed cannot be told: it gives no interval (too few runs, or a median of 0)"},
    {"cpu-unknown", Question::Cpu, Sides::TeamOverOneThread, Want::Unknown, Want::Any, Want::Any, Want::Any, Want::Any,
     Figure::Cpu, "whether the CPU changed cannot be told: it gives no interval (too few runs, or a median of 0)"},
    {"running-not-asleep", Question::Cpu, Sides::SameTeam, Want::Moved, Want::Same, Want::Any, Want::Any, Want::Any,
     Figure::Cpu,
     "{more} spent CPU that {less} did not, running rather than asleep (the voluntary switches did not change): "
     "stalls on shared lines or spinning, which these figures cannot tell apart"},
    {"team-running-not-asleep", Question::Cpu, Sides::TeamOverOneThread, Want::Up, Want::Same, Want::Any, Want::Any,
     Want::Any, Figure::Cpu,
     "{B} spent CPU that {A} did not for the same work, running rather than asleep (the voluntary switches did "
     "not change): stalls on shared lines or spinning, which these figures cannot tell apart"},
    {"sleep-unknown", Question::Cpu, Sides::SameTeam, Want::Moved, Want::Unknown, Want::Any, Want::Any, Want::Any,
     Figure::Cpu,
     "{more} spent more CPU; whether {less} slept instead cannot be told: the voluntary switches give no interval"},
    {"sleep-unknown", Question::Cpu, Sides::TeamOverOneThread, Want::Moved, Want::Unknown, Want::Any, Want::Any,
     Want::Any, Figure::Cpu,
     "{more} spent more CPU; whether {less} slept instead cannot be told: the voluntary switches give no interval"},
    {"slept-instead", Question::Cpu, Sides::SameTeam, Want::Moved, Want::Against, Want::Any, Want::Any, Want::Any,
     Figure::Cpu,
     "{less} slept where {more} ran: less CPU and more voluntary switches, waits that sleep instead of spinning"},
    {"slept-instead", Question::Cpu, Sides::TeamOverOneThread, Want::Moved, Want::Against, Want::Any, Want::Any,
     Want::Any, Figure::Cpu,
     "{less} slept where {more} ran: less CPU and more voluntary switches, waits that sleep instead of spinning"},
    {"ran-and-slept", Question::Cpu, Sides::SameTeam, Want::Moved, Want::Along, Want::Any, Want::Any, Want::Any,
     Figure::Cpu,
     "{more} both ran and slept more (more CPU and more voluntary switches): more work, or waits that spin and "
     "then sleep, which these figures cannot tell apart"},
    {"ran-and-slept", Question::Cpu, Sides::TeamOverOneThread, Want::Moved, Want::Along, Want::Any, Want::Any,
     Want::Any, Figure::Cpu,
     "{more} both ran and slept more (more CPU and more voluntary switches): more work, or waits that spin and "
     "then sleep, which these figures cannot tell apart"},
    {"sleep-only", Question::Cpu, Sides::SameTeam, Want::Same, Want::Moved, Want::Any, Want::Any, Want::Any,
     Figure::VoluntarySwitches,
     "the CPU did not change, but {more} gave up its processors more often (voluntary switches): waits that end "
     "in sleep, which cost no CPU"},
    {"sleep-only", Question::Cpu, Sides::TeamOverOneThread, Want::Same, Want::Moved, Want::Any, Want::Any, Want::Any,
     Figure::VoluntarySwitches,
     "{B} did {A}'s work with the same CPU, but gave up its processors {vol} often (voluntary switches): waits "
     "that end in sleep, which cost no CPU"},
    {"same-cpu-sleep-unknown", Question::Cpu, Sides::SameTeam, Want::Same, Want::Unknown, Want::Any, Want::Any,
     Want::Any, Figure::Cpu,
     "the CPU did not change; whether either side slept more cannot be told: the voluntary switches give no interval"},
    {"same-cpu", Question::Cpu, Sides::SameTeam, Want::Same, Want::Same, Want::Any, Want::Any, Want::Any, Figure::Cpu,
     "neither the CPU nor the voluntary switches differ beyond noise: the same work, done as busily"},
    {"shared-without-overhead", Question::Cpu, Sides::TeamOverOneThread, Want::Same, Want::Any, Want::Any, Want::Any,
     Want::Any, Figure::Cpu, "{B} spent the CPU {A} did: the work was shared out without CPU that the team adds"},
    {"team-less-cpu", Question::Cpu, Sides::TeamOverOneThread, Want::Down, Want::Any, Want::Any, Want::Any, Want::Any,
     Figure::Cpu, "{B} spent less CPU than {A} for the same work: more of it in cache, or a faster clock"},
    // Whether the processors were taken away.
    {"preempted", Question::Scheduler, Sides::SameTeam, Want::Any, Want::Any, Want::Moved, Want::Any, Want::Any,
     Figure::InvoluntarySwitches,
     "the scheduler took {more}'s processors away more often (involuntary switches): other work on the machine, "
     "or more threads than cores"},
    {"preempted", Question::Scheduler, Sides::TeamOverOneThread, Want::Any, Want::Any, Want::Moved, Want::Any,
     Want::Any, Figure::InvoluntarySwitches,
     "the scheduler took {more}'s processors away more often (involuntary switches): other work on the machine, "
     "or more threads than cores"},
    // Whether the pages touched changed.
    {"pages", Question::Memory, Sides::SameTeam, Want::Any, Want::Any, Want::Any, Want::Moved, Want::Any,
     Figure::MinorFaults, "{more} mapped more pages (minor faults): thread stacks, or memory touched for the first time"},
    {"pages", Question::Memory, Sides::TeamOverOneThread, Want::Any, Want::Any, Want::Any, Want::Moved, Want::Any,
     Figure::MinorFaults, "{more} mapped more pages (minor faults): thread stacks, or memory touched for the first time"},
    {"resident", Question::Memory, Sides::SameTeam, Want::Any, Want::Any, Want::Any, Want::Same, Want::Moved,
     Figure::MaxRss, "{more} had a larger peak resident size (max RSS) for the same pages mapped"},
    {"resident", Question::Memory, Sides::TeamOverOneThread, Want::Any, Want::Any, Want::Any, Want::Same, Want::Moved,
     Figure::MaxRss, "{more} had a larger peak resident size (max RSS) for the same pages mapped"},
};

// The enumerator's value is the array index, so the enumerators have to run from 0 in the order of
// allFigures and stay below figureCount. FigureRuns, Movements and Evidence::figures are all
// indexed this way.
std::size_t at(Figure f) { return static_cast<std::size_t>(f); }

// Unknown does not count as moved, so a figure without an interval satisfies neither Moved nor
// Same.
bool moved(Movement m) { return m == Movement::Up || m == Movement::Down; }

// Whether `want` accepts `m` given the CPU's movement `cpu`, for Along and
// Against.
bool accepts(Want want, Movement m, Movement cpu) {
  // Both figures must have moved before their directions are compared. Without that check two Same
  // or two Unknown movements would be equal and pass as Along, and Same beside Up would pass as
  // Against. With the CPU Up and the voluntary switches Down, Against accepts and Along does not.
  switch (want) {
    case Want::Along: return moved(m) && moved(cpu) && m == cpu;
    case Want::Against: return moved(m) && moved(cpu) && m != cpu;
    default: return wants(want, m);
  }
}

// All five conditions must hold as well as the sides. Utilisation is not among them: it is
// compared and can be listed in the line, but it selects no rule. The CPU is passed as its own
// reference, so Along in the cpu column would mean no more than Moved, and Against could not
// match.
bool applies(const WordingRule& rule, const Movements& m, Sides sides) {
  const Movement cpu = m[at(Figure::Cpu)];
  return rule.sides == sides && accepts(rule.cpu, cpu, cpu) && accepts(rule.voluntary, m[at(Figure::VoluntarySwitches)], cpu) &&
         accepts(rule.involuntary, m[at(Figure::InvoluntarySwitches)], cpu) &&
         accepts(rule.faults, m[at(Figure::MinorFaults)], cpu) && accepts(rule.rss, m[at(Figure::MaxRss)], cpu);
}

// The search goes on after the inserted text, so a replacement that contains the marker itself is
// not expanded again and the loop ends. The marker must not be empty, since an empty string is
// found at every position.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + with.size()))
    text.replace(p, what.size(), with);
}

// The decimals of a ratio with three significant digits, as the tables give them.
int significantDecimals(double r) { return r >= 100.0 ? 0 : r >= 10.0 ? 1 : r >= 1.0 ? 2 : 3; }

// The decimals are chosen before rounding: 1.234 gives "1.23", 12.34 gives "12.3" and 0.5 gives
// "0.500", while 9.996 is still below 10, keeps two decimals and comes out as "10.00".
std::string ratioText(double r) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", significantDecimals(r), r);
  return text;
}

// An interval's bound, with the digits that tell it from 1.
std::string boundOf(double r) { return boundText(r, significantDecimals(r)); }

// Up means that B has more than A, as the ratio is B/A. The whole interval must lie on one side of
// 1: [1.05, 1.20] is Up, [0.80, 0.95] is Down, and [0.98, 1.10] is Same, as is an interval that
// just touches 1.
Movement movementOf(const FigureComparison& c) {
  // Tested first because two medians of 0 have no ratio and would otherwise end as Unknown,
  // although 0 against 0 is no change. With a single median of 0 the figure does go on to Unknown.
  if (c.medianA == 0.0 && c.medianB == 0.0) return Movement::Same;
  // Written as a negated comparison so that a NaN ratio is Unknown too.
  if (!c.ratio.hasInterval || !(c.ratio.ratio > 0.0)) return Movement::Unknown;
  if (c.ratio.low > 1.0) return Movement::Up;
  if (c.ratio.high < 1.0) return Movement::Down;
  return Movement::Same;
}

}  // namespace

// The switch has no default, so a compiler that checks enum switches can point out an enumerator
// without a name here. figureHead() and figureField() are built the same way and need the same
// addition.
const char* figureName(Figure figure) {
  switch (figure) {
    case Figure::Cpu: return "CPU";
    case Figure::Utilisation: return "utilisation";
    case Figure::VoluntarySwitches: return "voluntary switches";
    case Figure::InvoluntarySwitches: return "involuntary switches";
    case Figure::MinorFaults: return "minor faults";
    case Figure::MaxRss: return "max RSS";
  }
  // Reached only by a value outside the cases above. An empty string rather than null, because
  // evidenceOf() builds a std::string from the result.
  return "";
}

const char* figureHead(Figure figure) {
  switch (figure) {
    case Figure::Cpu: return "cpu (s)";
    case Figure::Utilisation: return "util";
    case Figure::VoluntarySwitches: return "vol sw";
    case Figure::InvoluntarySwitches: return "invol sw";
    case Figure::MinorFaults: return "faults";
    case Figure::MaxRss: return "rss (KiB)";
  }
  return "";
}

// These names go into files, so a changed spelling here changes the format for whatever reads
// them; the column heads above can be reworded freely.
const char* figureField(Figure figure) {
  switch (figure) {
    case Figure::Cpu: return "cpu_seconds";
    case Figure::Utilisation: return "utilisation";
    case Figure::VoluntarySwitches: return "voluntary_switches";
    case Figure::InvoluntarySwitches: return "involuntary_switches";
    case Figure::MinorFaults: return "minor_faults";
    case Figure::MaxRss: return "max_rss_kib";
  }
  return "";
}

// The span views a constant array that lives as long as the program, so callers may keep it and
// the pointers that rulesFor() returns.
std::span<const WordingRule> wordingRules() { return ruleList; }

// Unknown is accepted by Any and Unknown alone. A rule that needs a figure to be the same or moved
// is therefore not chosen on a figure that could not be judged.
bool wants(Want want, Movement movement) {
  switch (want) {
    case Want::Any: return true;
    case Want::Up: return movement == Movement::Up;
    case Want::Down: return movement == Movement::Down;
    case Want::Moved: return moved(movement);
    case Want::Same: return movement == Movement::Same;
    case Want::Unknown: return movement == Movement::Unknown;
    // accepts() deals with these two before it calls here, so only a direct caller gets this
    // answer.
    case Want::Along:
    case Want::Against: return false;  // relative to the CPU: see rulesFor
  }
  return false;
}

// The outer loop fixes the order of the answers, whatever the order of the table, and gives at
// most one rule a question. For SameTeam with the CPU Up, the voluntary switches Down and the rest
// Same, the first four kinds of row fail until "slept-instead" accepts; the other two questions
// add nothing. For both kinds of sides the Cpu rows cover every pairing of CPU and voluntary
// movements that movementOf() can give, so that question has an answer; a row taken out can open a
// gap.
std::vector<const WordingRule*> rulesFor(const Movements& movements, Sides sides) {
  std::vector<const WordingRule*> chosen;
  for (Question q : {Question::Cpu, Question::Scheduler, Question::Memory})
    for (const WordingRule& rule : ruleList)
      if (rule.question == q && applies(rule, movements, sides)) {
        chosen.push_back(&rule);
        // Leaves the table loop only; the next question starts again from the first row.
        break;
      }
  return chosen;
}

// Works in two passes, because a rule looks at several figures at once: all movements must be
// known before the first sentence is chosen.
Evidence evidenceOf(const FigureRuns& a, const FigureRuns& b, Sides sides, const std::string& nameA,
                    const std::string& nameB, std::uint64_t seed) {
  Evidence e;
  e.given = true;
  Movements movements{};
  for (Figure f : allFigures) {
    FigureComparison& c = e.figures[at(f)];
    c.figure = f;
    // The medians are stored even when the ratio gets no interval, and movementOf() needs both of
    // them to recognise 0 against 0.
    c.medianA = median(a[at(f)]);
    c.medianB = median(b[at(f)]);
    // B goes first, as the numerator. Swapping the two would turn every Up into Down and with it
    // the side named by {more}. Each figure starts from the same seed, so its interval does not
    // depend on which figures were compared before it.
    c.ratio = ratioOfMedians(b[at(f)], a[at(f)], seed);
    c.movement = movementOf(c);
    movements[at(f)] = c.movement;
  }
  std::string list;
  for (const FigureComparison& c : e.figures) {
    // Leaves out Unknown as well as Same: a figure without an interval has no bounds to print.
    if (!moved(c.movement)) continue;
    // Gives for example "CPU ×1.50 [1.42, 1.61]". The bounds go through boundOf(), so a figure
    // listed as moved does not show a bound rounded to 1.
    list += (list.empty() ? "" : ", ") + std::string(figureName(c.figure)) + " \u00d7" + ratioText(c.ratio.ratio) + " [" +
            boundOf(c.ratio.low) + ", " + boundOf(c.ratio.high) + "]";
  }
  if (list.empty()) list = "no resource figure moved beyond noise";
  if (sides == Sides::SameTeam) list += " at the same team";
  std::string sentences;
  for (const WordingRule* rule : rulesFor(movements, sides)) {
    const FigureComparison& key = e.figures[at(rule->key)];
    // Anything but Up names A as the side with more, which is right only if the key figure went
    // Down. Every row that uses {more} or {less} therefore asks for its key figure to have moved,
    // and a new row with these markers must do the same.
    const bool bHasMore = key.movement == Movement::Up;
    std::string s = rule->sentence;
    replaceAll(s, "{more}", bHasMore ? nameB : nameA);
    replaceAll(s, "{less}", bHasMore ? nameA : nameB);
    // Follows B's voluntary switches, whatever the rule's key figure is. The one row with {vol}
    // asks for them to have moved, so "less" does not stand for an unchanged figure there.
    replaceAll(s, "{vol}", movements[at(Figure::VoluntarySwitches)] == Movement::Up ? "more" : "less");
    replaceAll(s, "{A}", nameA);
    replaceAll(s, "{B}", nameB);
    sentences += (sentences.empty() ? "" : "; ") + s;
  }
  // The figures come first and the explanation after the colon, with the answers to several
  // questions joined by semicolons.
  e.line = sentences.empty() ? list : list + ": " + sentences;
  return e;
}
