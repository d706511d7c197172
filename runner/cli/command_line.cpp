/*
 * Turns the argument vector into a ParsedCommandLine: a help request, a one-line usage error, or a
 * Request for the rest of the runner. parseCommandLine fixes the command first, because the
 * command decides which defaults hold and which rows of optionRules apply. It then walks the
 * remaining words, and a matching row's store function reads the value into the Request and hands
 * back an error text, empty when the value is fine. Words that are not options are gathered and,
 * after the loop, become compare's two files or go to selectPairs or selectPrograms. The first
 * error ends the parse, so a Request that comes with an error may be half filled.
 */
#include "cli/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "cli/selection.hpp"
#include "model/settings.hpp"

// The command line is read by the small table of options below rather than
// by CLI11 (Debian libcli11-dev, 2.1). CLI11 would take over splitting
// "--name value" from "--name=value", but every value here still needs the
// runner's own reader (the runtimes' rules for team sizes, the team list,
// seconds; CLI11's integer option takes "--threads=+3"), and its refusals
// come as its own texts on two lines ("The following argument was not
// expected: --frobnicate" / "Run with --help for more information.") with
// statuses of its own (105 to 109), all of which would have to be caught and
// rewritten to keep the runner's one-line errors and status 2. It would also
// be one more package a fresh machine has to install. A table of a dozen
// rows does the same in a few lines, with no I/O and no exit inside.

namespace {

// Upper limit in seconds for --timeout and for --min-time, since both go through readSeconds.
constexpr double maxTimeout = 1e6;
// Caps --max-runs as well as --repeats, so raising it widens both options and changes both of
// their messages.
constexpr int maxRepeats = 1000;
constexpr int maxWarmups = 100;

// The defaults quoted in this text are not tied to the code. Explain's 5 repeats and the folders
// results-explain and results-model are set in parseCommandLine, and the options come from
// optionRules, so a change in either place has to be repeated here by hand.
const char* const usage =
    "usage: suite-runner run     [programs or families] [options]\n"
    "       suite-runner sweep   [programs or families] [options]\n"
    "       suite-runner explain [pairs, programs or families] [options]\n"
    "       suite-runner compare OLD.json NEW.json [--seed N] [--min-effect PCT] [--json] [--wide]\n"
    "                        [--markdown FILE]\n"
    "       suite-runner model   [programs or families] [options]\n"
    "\n"
    "Families: tally, quadrature, sampling, draw, all (the default). The twins of\n"
    "the programs (tally-private-seed-padded, tally-private-seed-hoisted,\n"
    "tally-shared-seed-plain-cas, tally-atomic-local-counts) run only when named.\n"
    "\n"
    "run: runs each program once, shows its output, checks it against the output\n"
    "computed for the team it ran with, and prints a table.\n"
    "  --threads N     OMP_NUM_THREADS for the programs whose team follows it\n"
    "                  (default: OMP_NUM_THREADS if set, else the number of cores)\n"
    "  --runtime R     gomp (GCC's libgomp) or llvm (LLVM's libomp, the build of\n"
    "                  the clang preset)\n"
    "\n"
    "sweep: times the programs whose team follows OMP_NUM_THREADS over a list of\n"
    "team sizes, checks every run, prints the spread of each cell (program, team,\n"
    "runtime), speed-up against one thread and the ratio llvm/gomp, each with a\n"
    "95% bootstrap interval and a verdict, and writes sweep.csv (a row per run),\n"
    "sweep-cells.csv (a row per cell), sweep.json and, when gnuplot is\n"
    "installed, sweep-speedup.svg and sweep-time.svg. The folder is replaced\n"
    "whole: it holds the files of one sweep, the last one written in full.\n"
    "  --teams LIST    team sizes, e.g. 1,2,4,8 (default: 1, 2, 4, ... up to the\n"
    "                  number of cores, and the number of cores); one thread is\n"
    "                  always measured, since speed-up is taken against it\n"
    "  --out DIR       the folder of the files, holding nothing else (default:\n"
    "                  results, in the current directory; created with its\n"
    "                  parents); sweep-manifest.txt lists what the sweep wrote,\n"
    "                  and a folder holding anything else, or one that cannot\n"
    "                  be replaced (a mount point), is refused before any run\n"
    "\n"
    "compare: compares two sweeps' sweep.json files cell by cell (program, runtime\n"
    "and team): the ratio NEW/OLD of the median times with its 95% bootstrap\n"
    "interval from the stored runs and a verdict (slower, faster, within noise),\n"
    "the largest change first. Only runs that passed their check count, and no\n"
    "warm-up run does. It says which figures a file is too old to give.\n"
    "  --seed N        the bootstrap's seed (default: a fresh one, printed)\n"
    "  --min-effect PCT  as for sweep; a cell slower within it does not make\n"
    "                  compare end with 1\n"
    "  --json          print one JSON document instead of the report\n"
    "  --wide, --markdown FILE  as for the other commands\n"
    "It ends with 0 when no cell is slower beyond the noise, 1 when one is, and 2\n"
    "when a file cannot be read or is not a sweep, or the two share no cell.\n"
    "\n"
    "explain: times the pairs of programs that differ by one change (all pairs,\n"
    "or those of the pairs, programs or families named), both of each pair in one\n"
    "interleaved order, checks every run, and prints a row per pair and runtime:\n"
    "the change, the median times of A and B, B/A with its 95% bootstrap interval\n"
    "and a verdict, and why an interval is too wide to tell a difference. Writes\n"
    "explain.csv (a row per run), explain-pairs.csv (the table) and explain.json\n"
    "into --out (default: results-explain), replaced whole like a sweep's.\n"
    "  --threads N     OMP_NUM_THREADS, as for run\n"
    "  --teams LIST    every pair at each team size of LIST, in place of\n"
    "                  --threads (a program with a team of its own at that team)\n"
    "Pairs: padded-rows, hoisted-thread-number, plain-cas, local-counts,\n"
    "stack-table, local-state, shared-generator, chunks, strict-relaxed, lanes.\n"
    "\n"
    "model: measures what the machine's own operations cost with suite-costs and\n"
    "suite-start (a process per build and team, in rounds spread through the\n"
    "runs, each cost the median of its rounds), predicts every program's time at\n"
    "every team from a formula of its arrangement over those costs, times the\n"
    "programs as a sweep does, and prints per cell the predicted and measured\n"
    "times, measured/predicted with its 95% interval, the dominant term with its\n"
    "share, and, where a cell misses (outside 0.80 to 1.25), the term it suspects.\n"
    "Writes model.csv, model.json and, with gnuplot, model.svg (predicted\n"
    "against measured) into --out (default: results-model), replaced whole like\n"
    "a sweep's. Programs with a team of their own (the tallies' 8, the serial\n"
    "program's 1) are timed once, at that team.\n"
    "  --teams LIST    team sizes, as for sweep (one thread is not added)\n"
    "\n"
    "sweep, explain and model:\n"
    "  --repeats N     counted runs per cell (default 3, explain 5); an interval\n"
    "                  needs 3 or more\n"
    "  --warmup N      runs per cell before the counted ones, kept in the files\n"
    "                  as warm-up but not counted (default 1)\n"
    "  --order O       shuffled (the default): every run of every cell in one\n"
    "                  seeded random order, so that a drift of the machine falls\n"
    "                  on no program alone; fixed: repeat by repeat, each\n"
    "                  program and team in turn\n"
    "  --seed N        the seed of the order and of the bootstrap intervals\n"
    "                  (default: a fresh one, printed and recorded)\n"
    "  --min-effect PCT  the smallest change worth a verdict (default 2): a ratio\n"
    "                  whose whole interval lies within 1/(1+PCT%) .. 1+PCT% is\n"
    "                  \"no practical difference\"; 0 leaves the intervals alone\n"
    "\n"
    "sweep and explain, runs until the median is known well enough:\n"
    "  --precision PCT run each cell again, round by round, until its median's\n"
    "                  95% interval lies within PCT% of the median\n"
    "  --min-time S    ... and until the cell's counted runs took S seconds in all\n"
    "  --max-runs N    at most N counted runs a cell (default 30 with --precision\n"
    "                  or --min-time); --repeats runs come first. The runner says\n"
    "                  which of them ended each cell\n"
    "  --runtime LIST  gomp, llvm or gomp,llvm: the runtimes are timed in turn\n"
    "\n"
    "Your own variant (run, sweep, explain):\n"
    "  --variant FILE --of PROGRAM\n"
    "                  build FILE with the build's compiler and flags (one\n"
    "                  build per --runtime), run it beside PROGRAM as its twin,\n"
    "                  judged against PROGRAM's output for the team it ran with;\n"
    "                  explain times the two side by side. Named after FILE;\n"
    "                  several may be given. A FILE that does not compile ends\n"
    "                  the runner with its first error and the log's path\n"
    "\n"
    "All commands:\n"
    "  --timeout S     kill a program still running after S seconds (default 600)\n"
    "  --quiet         print only the table\n"
    "  --json          print one JSON document instead of the report\n"
    "  --wide          every column of the tables; without it the tables keep to\n"
    "                  the columns that fit 100 (the files hold every figure)\n"
    "  --markdown FILE also write the tables, as printed, to FILE as Markdown\n"
    "  --bind V        OMP_PROC_BIND for the programs (e.g. close, spread, true)\n"
    "  --places V      OMP_PLACES for the programs (e.g. cores, threads, {0}:4)\n"
    "  --wait-policy V OMP_WAIT_POLICY for the programs (active or passive);\n"
    "                  passive tells a runtime's spinning from the program's own.\n"
    "                  sweep takes each of the three several times (--bind close\n"
    "                  --bind spread): every combination is a cell of its own\n"
    "  --show-affinity each run's threads report their CPUs (OMP_DISPLAY_AFFINITY),\n"
    "                  shown per thread in the verdict, CSV and JSON, with a\n"
    "                  warning when two threads share a one-CPU place or the\n"
    "                  places are not those OMP_PLACES asked; always on with\n"
    "                  --bind or --places\n"
    "  --bin-dir DIR   where the programs of the runner's own runtime are (default:\n"
    "                  the runner's own directory)\n"
    "  --gomp-bin-dir DIR, --llvm-bin-dir DIR  where the programs of each runtime are\n"
    "                  (default: build/release/bin and build/clang/bin)\n"
    "\n"
    "The programs get the runner's environment without OMP_*, GOMP_* and KMP_*\n"
    "variables; OMP_THREAD_LIMIT, OMP_PROC_BIND, OMP_PLACES and OMP_WAIT_POLICY\n"
    "pass through (a value the runtime rejects is refused up front);\n"
    "OMP_NUM_THREADS is set for every run.\n"
    "\n"
    "Exit status:\n"
    "  0  every run passed its check\n"
    "  1  a check failed or a program timed out\n"
    "  2  a usage error: an unknown name or option, a bad value, a setting the\n"
    "     runtime rejects, a missing build, an output folder that cannot be used\n"
    "  3  a result could not be written: standard output, a file of the sweep or\n"
    "     explain, or a plot (the runs are then saved elsewhere, and the runner\n"
    "     says where)\n"
    "A runner stopped by Ctrl-C (or SIGTERM, SIGHUP, SIGQUIT) reports the runs\n"
    "done, writes them, marked incomplete, and then ends by that signal.\n";

// The commands an option belongs to.
constexpr unsigned forRun = 1u << static_cast<unsigned>(Command::Run);
// The masks use the enumerator's value as a bit position, and parseCommandLine builds its
// commandBit in the same way. The test in the option loop works as long as both sides keep to that
// shift.
constexpr unsigned forSweep = 1u << static_cast<unsigned>(Command::Sweep);
constexpr unsigned forExplain = 1u << static_cast<unsigned>(Command::Explain);
constexpr unsigned forModel = 1u << static_cast<unsigned>(Command::Model);
// Compare is left out, so an option compare shares has to name it as well (forAll | forCompare).
// An option marked forAll alone, such as --timeout, is an unknown option to compare.
constexpr unsigned forAll = forRun | forSweep | forExplain | forModel;
constexpr unsigned forTimed = forSweep | forExplain | forModel;  // the commands that repeat runs and write files
constexpr unsigned forCompare = 1u << static_cast<unsigned>(Command::Compare);

// A whole number written in decimal digits only, with no sign or blank;
// false for anything else and for a number beyond what T holds.
template <typename T>
bool readDigits(std::string_view text, T& value) {
  // The digit test has to come before from_chars, which accepts a leading minus for a signed T.
  // With it "-3" and "+3" are both refused, while leading zeros pass: "007" reads as 7.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for T comes back from from_chars as an error and leaves value as it was, so
  // callers see false and not a wrapped number.
  return error == std::errc() && end == text.data() + text.size();
}

// A whole positive number written in decimal digits only (at most 18 of
// them), at most `limit`.
bool readCount(std::string_view text, long limit, long& value) {
  // Eighteen digits stay below the largest 64-bit long (about 9.2e18). The length test also turns
  // away a small number padded with zeros beyond 18 characters. The result goes through the local
  // v, so on failure the caller's value is untouched.
  long v = 0;
  if (text.size() > 18 || !readDigits(text, v) || v < 1 || v > limit) return false;
  value = v;
  return true;
}

// Reads seconds with strtod, so fractions and exponents are accepted: "0.5" and "1e3" (1000
// seconds) both pass. The value must be above 0 and at most maxTimeout, and the caller's variable
// changes only on success.
bool readSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  // strtod sets errno when a number is out of range but does not clear it on success. Without this
  // reset an error left by an earlier call would make a good value look bad.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The test of *end refuses trailing text such as "5s" and words that hold no number, where end
  // stays at the start. strtod also reads "inf" and "nan" as numbers, which isfinite turns away.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0 || v > maxTimeout) return false;
  value = v;
  return true;
}

// A percentage from 0 to 100 in plain decimal digits ("2", "0.5").
bool readPercent(const std::string& text, double& value) {
  // Unlike seconds, 0 is a legal result here, which makes the test for empty text below necessary:
  // strtod gives 0 for "" with end at the terminator, and that would pass as 0 percent.
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // The character test narrows what strtod would take: signs, blanks, exponents and hexadecimal
  // are refused, so "5e1" fails although it is 50. "-0" fails there too; the range test alone
  // would let it through, since -0.0 is not below 0. A second point, as in "1.2.3", is caught by
  // *end.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v < 0.0 || v > 100.0 ||
      text.find_first_not_of("0123456789.") != std::string::npos)
    return false;
  value = v;
  return true;
}

// Catches a value that was given but is empty, as in "--out=" or a quoted empty word. A value
// missing altogether, with the option as the last word, is refused in parseCommandLine before
// store is called.
std::string needsValue(const std::string& option, const std::string& value) {
  return value.empty() ? option + " needs a value" : "";
}

// --bind, --places, --wait-policy: sweep takes each several times (a cell
// for every combination of their values); a comma cannot part the values,
// since OMP_PROC_BIND=close,spread and OMP_PLACES={0,1},{2,3} are single
// values of the runtimes' own grammar. Every other command takes one.
std::string addSetting(Request& r, std::vector<std::string>& values, const std::string& option, const std::string& v) {
  // The values gather over repeated options, whereas most other options simply overwrite what an
  // earlier use stored. "--bind close --bind spread" leaves two entries for sweep; for another
  // command the second one is the error below.
  if (v.empty()) return option + " needs a value";
  // This test stands before the one on the command, so an exact repeat gets the "given twice"
  // message under sweep too. There it would otherwise add a second cell with the same settings.
  if (std::find(values.begin(), values.end(), v) != values.end()) return option + " " + v + " is given twice";
  if (!values.empty() && r.command != Command::Sweep)
    return option + " is given twice: only sweep takes several values, each a cell of its own";
  values.push_back(v);
  return "";
}

// Splits the list at its commas and keeps the order given, which is the order findBuilds later
// walks. "gomp,llvm" has its comma at 4, so the first word is characters 0 to 3 and the next
// starts at 5. The error text is returned, "" when the list is fine.
std::string readRuntimes(Request& r, const std::string& text) {
  // Clearing first makes a later --runtime replace an earlier one, and drops whatever the Request
  // held before.
  r.runtimes.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    Runtime runtime{};
    if (!runtimeFromName(word, runtime)) return "--runtime '" + text + "': '" + word + "' is not a runtime (gomp or llvm)";
    if (std::find(r.runtimes.begin(), r.runtimes.end(), runtime) != r.runtimes.end()) return "--runtime lists " + word + " twice";
    r.runtimes.push_back(runtime);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Relies on r.command being set already, which parseCommandLine does before it reads any option.
  // Giving the same runtime twice was refused above, so more than one entry means different
  // runtimes.
  if (r.command == Command::Run && r.runtimes.size() > 1)
    return "run takes one runtime (gomp or llvm); sweep and explain compare several";
  return "";
}

// One option: its name, the commands it belongs to, whether it takes a
// value, and what it stores (giving the usage error, "" when fine).
struct OptionRule {
  // Compared with the whole word before any '=', dashes included; abbreviations do not match.
  const char* name;
  unsigned commands;
  bool takesValue;
  // A plain function pointer, so a row can hold a named function such as readRuntimes or a lambda
  // without captures. What store needs to know has to come through the Request or the value.
  std::string (*store)(Request& r, const std::string& value);
};

// The names are distinct, so the order of the rows does not matter. Lambdas with more than one
// return spell the empty result as std::string() because the deduced types of their returns must
// agree; a bare "" beside a std::string would not compile.
const OptionRule optionRules[] = {
    {"--quiet", forAll, false, [](Request& r, const std::string&) { r.quiet = true; return std::string(); }},
    {"--show-affinity", forAll, false, [](Request& r, const std::string&) { r.showAffinity = true; return std::string(); }},
    {"--json", forAll | forCompare, false, [](Request& r, const std::string&) { r.json = true; return std::string(); }},
    {"--wide", forAll | forCompare, false, [](Request& r, const std::string&) { r.wide = true; return std::string(); }},
    {"--markdown", forAll | forCompare, true,
     [](Request& r, const std::string& v) { r.markdownFile = v; return needsValue("--markdown", v); }},
    {"--timeout", forAll, true,
     [](Request& r, const std::string& v) {
       // The limit is cast to long for the message because to_string of a double would print
       // 1000000.000000.
       return readSeconds(v, r.timeoutSeconds) ? std::string()
                                                : "--timeout wants seconds above 0 and at most " +
                                                      std::to_string(static_cast<long>(maxTimeout)) + ", not '" + v + "'";
     }},
    {"--bind", forAll, true, [](Request& r, const std::string& v) { return addSetting(r, r.bind, "--bind", v); }},
    {"--places", forAll, true, [](Request& r, const std::string& v) { return addSetting(r, r.places, "--places", v); }},
    {"--wait-policy", forAll, true,
     [](Request& r, const std::string& v) { return addSetting(r, r.waitPolicy, "--wait-policy", v); }},
    {"--bin-dir", forAll, true, [](Request& r, const std::string& v) { r.binDir = v; return needsValue("--bin-dir", v); }},
    {"--gomp-bin-dir", forAll, true,
     [](Request& r, const std::string& v) { r.gompBinDir = v; return needsValue("--gomp-bin-dir", v); }},
    {"--llvm-bin-dir", forAll, true,
     [](Request& r, const std::string& v) { r.llvmBinDir = v; return needsValue("--llvm-bin-dir", v); }},
    {"--runtime", forAll, true, readRuntimes},
    {"--variant", forAll, true,
     [](Request& r, const std::string& v) {
       // An empty "of" marks a variant still waiting for its program. With "--variant a.cpp
       // --variant b.cpp" the second option finds a.cpp waiting and is refused, so an --of can
       // belong to one file only.
       if (!r.variants.empty() && r.variants.back().of.empty())
         return "--variant " + r.variants.back().file + " needs --of PROGRAM before the next --variant";
       r.variants.push_back({v, ""});
       return needsValue("--variant", v);
     }},
    {"--of", forAll, true,
     [](Request& r, const std::string& v) {
       // Refuses an --of with no variant before it, and a second --of for a variant that already
       // has its program.
       if (r.variants.empty() || !r.variants.back().of.empty())
         return std::string("--of names the program of the --variant FILE just before it");
       r.variants.back().of = v;
       return needsValue("--of", v);
     }},
    {"--threads", forRun | forExplain, true,
     [](Request& r, const std::string& v) {
       long threads = 0;
       if (!readCount(v, maxTeamSize, threads))
         return "--threads wants a team size from 1 to " + std::to_string(maxTeamSize) + ", not '" + v + "'";
       // The number is read only to check the range; the Request keeps the text as typed, so "08"
       // is stored as "08".
       r.threads = v;
       return std::string();
     }},
    {"--teams", forSweep | forExplain | forModel, true,
     [](Request& r, const std::string& v) {
       std::string error;
       // The returned bool can be ignored, because parseTeamList leaves error untouched on success
       // and sets it on each failure. An empty error therefore means the list was accepted.
       parseTeamList(v, r.teams, error);
       return error;
     }},
    {"--repeats", forTimed, true,
     [](Request& r, const std::string& v) {
       long repeats = 0;
       if (!readCount(v, maxRepeats, repeats))
         return "--repeats wants a count from 1 to " + std::to_string(maxRepeats) + ", not '" + v + "'";
       r.repeats = static_cast<int>(repeats);
       return std::string();
     }},
    {"--out", forTimed, true, [](Request& r, const std::string& v) { r.outDir = v; return needsValue("--out", v); }},
    {"--warmup", forTimed, true,
     [](Request& r, const std::string& v) {
       long warmups = 0;
       // Zero needs its own test, as readCount starts at 1. For "0" the read is skipped and
       // warmups keeps its initial 0; "00" is not that exact word and is refused.
       if (v != "0" && !readCount(v, maxWarmups, warmups))
         return "--warmup wants a count from 0 to " + std::to_string(maxWarmups) + ", not '" + v + "'";
       r.warmups = static_cast<int>(warmups);
       return std::string();
     }},
    {"--order", forTimed, true,
     [](Request& r, const std::string& v) {
       // Matching against runOrderName keeps the words accepted here the same as the names that
       // function gives.
       for (RunOrder order : {RunOrder::Shuffled, RunOrder::Fixed})
         if (v == runOrderName(order)) {
           r.order = order;
           return std::string();
         }
       return "--order wants shuffled or fixed, not '" + v + "'";
     }},
    {"--min-effect", forTimed | forCompare, true,
     [](Request& r, const std::string& v) {
       return readPercent(v, r.minEffectPercent) ? std::string()
                                                  : "--min-effect wants a percentage from 0 to 100, not '" + v + "'";
     }},
    {"--precision", forSweep | forExplain, true,
     [](Request& r, const std::string& v) {
       // readPercent allows 0, which --min-effect needs, so the zero is excluded here. The second
       // test reads the field readPercent has just written, and && guarantees that order. A
       // refused 0 stays in the Request, but the parse ends with the error.
       return readPercent(v, r.limits.precisionPercent) && r.limits.precisionPercent > 0.0
                  ? std::string()
                  : "--precision wants a percentage above 0 and at most 100, not '" + v + "'";
     }},
    {"--min-time", forSweep | forExplain, true,
     [](Request& r, const std::string& v) {
       return readSeconds(v, r.limits.minTimeSeconds) ? std::string()
                                                       : "--min-time wants seconds above 0 and at most " +
                                                             std::to_string(static_cast<long>(maxTimeout)) + ", not '" + v + "'";
     }},
    {"--max-runs", forSweep | forExplain, true,
     [](Request& r, const std::string& v) {
       long runs = 0;
       if (!readCount(v, maxRepeats, runs))
         return "--max-runs wants a count from 1 to " + std::to_string(maxRepeats) + ", not '" + v + "'";
       r.limits.maxRuns = static_cast<int>(runs);
       return std::string();
     }},
    {"--seed", forTimed | forCompare, true,
     [](Request& r, const std::string& v) {
       std::uint64_t seed = 0;
       if (!readSeed(v, seed)) return "--seed wants a whole number from 0 to 18446744073709551615, not '" + v + "'";
       r.seed = seed;
       return std::string();
     }},
};

}  // namespace

// Returns a string literal, which lives as long as the program; the caller must not free it.
const char* usageText() { return usage; }

// args holds the program's name at 0 and the command at 1, with options and names from 2 on, in
// any order. The result's kind tells the caller what to read: error for a UsageError, request for
// a Request.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  const auto refuse = [&](std::string error) {
    parsed.kind = ParsedCommandLine::Kind::UsageError;
    parsed.error = std::move(error);
    return parsed;
  };
  Request& r = parsed.request;
  // Recorded before any check, so the line as typed is there for refused and help requests too.
  r.commandLine = shellCommandLine(args);
  if (args.size() < 2) return refuse("name a command: run, sweep, explain, compare or model");
  const std::string& command = args[1];
  // The bare word "help" counts only in the command's place. Later on it is an ordinary word and
  // goes to the selection like a program's name.
  if (command == "--help" || command == "-h" || command == "help") {
    parsed.kind = ParsedCommandLine::Kind::Help;
    return parsed;
  }
  if (command == "run") r.command = Command::Run;
  else if (command == "sweep") r.command = Command::Sweep;
  else if (command == "model") {
    // Defaults that differ by command are set before the options are read. Moved after the loop,
    // they would overwrite an --out or --repeats the user gave.
    r.command = Command::Model;
    r.outDir = "results-model";
  }
  else if (command == "compare") r.command = Command::Compare;
  else if (command == "explain") {
    r.command = Command::Explain;
    r.repeats = 5;
    r.outDir = "results-explain";
  } else return refuse("unknown command '" + command + "'");
  const unsigned commandBit = 1u << static_cast<unsigned>(r.command);
  std::vector<std::string> words;
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string arg = args[i];
    // Help ends the parse at once, so the words gathered so far are not checked. Words are read
    // from left to right, though, and a bad option standing before --help is reported instead.
    if (arg == "--help" || arg == "-h") {
      parsed.kind = ParsedCommandLine::Kind::Help;
      return parsed;
    }
    const bool isOption = arg.rfind("--", 0) == 0;
    if (!isOption) {
      // Words with a single dash are refused here, so a mistyped "-json" is reported as an option
      // and not looked up as a program. A lone "--" counts as an option and fails in the table
      // lookup.
      if (arg == "-" || (arg.size() > 1 && arg[0] == '-')) return refuse("unknown option '" + arg + "' for " + command);
      words.push_back(arg);
      continue;
    }
    std::optional<std::string> inlineValue;
    // Splits at the first '=', so the value may hold more of them. The name is cut out of arg,
    // which is then what the table is searched for and what the messages show. "--out=x" gives arg
    // "--out" and the value "x".
    if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
      inlineValue = arg.substr(equals + 1);
      arg.erase(equals);
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& o : optionRules)
      if (arg == o.name && (o.commands & commandBit) != 0) rule = &o;
    if (rule == nullptr) return refuse("unknown option '" + arg + "' for " + command);
    std::string value;
    if (rule->takesValue) {
      // Without an '=' the next word is taken as the value whatever it looks like, and ++i keeps
      // the loop from reading it again. "--out --json" therefore names a folder "--json".
      if (inlineValue) value = *inlineValue;
      else if (i + 1 < args.size()) value = args[++i];
      else return refuse(arg + " needs a value");
    } else if (inlineValue) {
      // The optional tells "--quiet=" from "--quiet": the first has a value, though an empty one,
      // and is refused.
      return refuse(arg + " takes no value");
    }
    if (std::string error = rule->store(r, value); !error.empty()) return refuse(error);
  }
  if (r.command == Command::Compare) {
    // For compare the words are file paths, whose order matters: the old sweep first, then the new
    // one. They are only counted here, not opened.
    if (words.size() != 2)
      return refuse("compare takes two sweep files, OLD.json NEW.json; " +
                    (words.empty() ? std::string("none is given") : std::to_string(words.size()) + " given"));
    // The other commands pass their words on even when there are none, so what an empty selection
    // means is up to selectPairs and selectPrograms.
    r.files = words;
  } else if (const std::string error = r.command == Command::Explain ? selectPairs(r, words) : selectPrograms(r, words);
             !error.empty()) {
    return refuse(error);
  }
  parsed.kind = ParsedCommandLine::Kind::Request;
  return parsed;
}

bool parseTeamList(std::string_view text, std::vector<int>& teams, std::string& error) {
  // On success teams is sorted, free of duplicates and within 1 to maxTeamSize: "8,2,4" gives 2,
  // 4, 8. On failure it may hold the entries read before the bad one, so a caller has to look at
  // the result or the error before using it.
  teams.clear();
  if (text.empty()) {
    error = "the team list is empty";
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // A trailing comma is safe to cut: in "1,2," the last start is 4, the length of the text,
    // where substr still gives an empty view. That view is then reported as an empty entry.
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string shown = "'";
    shown += item;
    shown += "'";
    // Entries that are not digits are told apart from numbers out of range, so "x" gets the hint
    // about the format, while "0" or a number too long for a long gets the message with the
    // limits.
    if (item.empty() || item.find_first_not_of("0123456789") != std::string_view::npos) {
      error = "the team list holds " + (item.empty() ? std::string("an empty entry") : shown) +
              "; give team sizes separated by commas, e.g. 1,2,4,8";
      return false;
    }
    long value = 0;
    if (!readDigits(item, value) || value < 1 || value > maxTeamSize) {
      error = "team size " + shown + " is out of range (1 to " + std::to_string(maxTeamSize) + ")";
      return false;
    }
    // Compares numbers and not text, so "4,04" is refused as 4 listed twice. The range test above
    // has to come first, as it bounds the value before the cast to int.
    if (std::find(teams.begin(), teams.end(), static_cast<int>(value)) != teams.end()) {
      error = "team size " + std::to_string(value) + " is listed twice";
      return false;
    }
    teams.push_back(static_cast<int>(value));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::sort(teams.begin(), teams.end());
  return true;
}

bool readSeed(std::string_view text, std::uint64_t& seed) {
  std::uint64_t v = 0;
  // The largest 64-bit seed has 20 digits, so the length alone does not settle it:
  // 18446744073709551616 also has 20 and is refused by readDigits as an overflow. Zero is a valid
  // seed, and on failure the caller's seed is left alone.
  if (text.size() > 20 || !readDigits(text, v)) return false;
  seed = v;
  return true;
}

// Joins the arguments with blanks and quotes them so that a POSIX shell would split the line into
// the same arguments again.
std::string shellCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    // Lists the characters that may stand unquoted; anything else, such as a blank, '*' or '{',
    // puts the whole argument in single quotes. An empty argument must be quoted too, as '' is the
    // only trace it leaves in the line.
    const bool plain =
        !a.empty() &&
        a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=/.,:@%") == std::string::npos;
    if (!line.empty()) line += ' ';
    if (plain) {
      line += a;
      continue;
    }
    line += '\'';
    for (char c : a) {
      // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
      // quote and opens it again: it's becomes 'it'\''s'.
      if (c == '\'') line += "'\\''";
      else line += c;
    }
    line += '\'';
  }
  return line;
}
