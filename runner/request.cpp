/*
 * Turns the command line and the OpenMP variables of the environment into checked settings, and
 * those into the environment a program gets. Control passes in order: parseCommandLine picks the
 * command, lets a table of option rules fill a Request, then resolves the leftover words into
 * programs, pairs or files. settingsFor merges that Request with what readOpenMpEnvironment
 * collected and works out threads or teams, and programEnvironment writes the outcome as
 * variables. Bad input travels back as a text inside the returned value, so these functions
 * neither print nor exit. The small readers underneath return a bool and give their value through
 * a reference.
 */
#include "request.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "affinity.hpp"
#include "launch.hpp"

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

// These bounds are inclusive. The option rules both test against them and print them in their
// refusals, so changing a number here keeps check and message in step.
constexpr double maxTimeout = 1e6;
constexpr int maxRepeats = 1000;
constexpr int maxWarmups = 100;

// The defaults quoted in this text are typed by hand. Explain's 5 repeats and its results-explain
// folder, for instance, are set in parseCommandLine, so a change there has to be made here as
// well.
const char* const usage =
    "usage: suite-runner run     [programs or families] [options]\n"
    "       suite-runner sweep   [programs or families] [options]\n"
    "       suite-runner explain [pairs, programs or families] [options]\n"
    "       suite-runner compare OLD.json NEW.json [--seed N] [--json]\n"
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
    "                  parents)\n"
    "\n"
    "compare: compares two sweeps' sweep.json files cell by cell (program, runtime\n"
    "and team): the ratio NEW/OLD of the median times with its 95% bootstrap\n"
    "interval from the stored runs and a verdict (slower, faster, within noise),\n"
    "the largest change first. Only runs that passed their check count, and no\n"
    "warm-up run does. It says which figures a file is too old to give.\n"
    "  --seed N        the bootstrap's seed (default: a fresh one, printed)\n"
    "  --json          print one JSON document instead of the report\n"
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
    "Pairs: padded-rows, hoisted-thread-number, plain-cas, local-counts,\n"
    "stack-table, local-state, shared-generator, chunks, strict-relaxed, lanes.\n"
    "\n"
    "sweep and explain:\n"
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
    "  --runtime LIST  gomp, llvm or gomp,llvm: the runtimes are timed in turn\n"
    "\n"
    "All commands:\n"
    "  --timeout S     kill a program still running after S seconds (default 600)\n"
    "  --quiet         print only the table\n"
    "  --json          print one JSON document instead of the report\n"
    "  --bind V        OMP_PROC_BIND for the programs (e.g. close, spread, true)\n"
    "  --places V      OMP_PLACES for the programs (e.g. cores, threads, {0}:4)\n"
    "  --wait-policy V OMP_WAIT_POLICY for the programs (active or passive);\n"
    "                  passive tells a runtime's spinning from the program's own\n"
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
// Each command is one bit, at the position of its enumerator's value, so a rule can name several
// commands in one mask. parseCommandLine builds its bit with the same shift, and both rely on the
// enumerators having distinct values smaller than the width of unsigned.
constexpr unsigned forSweep = 1u << static_cast<unsigned>(Command::Sweep);
constexpr unsigned forExplain = 1u << static_cast<unsigned>(Command::Explain);
// Compare is left out on purpose of the mask: a rule marked forAll is refused for compare unless
// it adds forCompare, as --json does.
constexpr unsigned forAll = forRun | forSweep | forExplain;
constexpr unsigned forTimed = forSweep | forExplain;  // the commands that repeat runs and write files
constexpr unsigned forCompare = 1u << static_cast<unsigned>(Command::Compare);

// A whole positive number written in decimal digits only, at most `limit`.
bool readCount(std::string_view text, long limit, long& value) {
  // The digits-only test keeps out signs, blanks and suffixes that strtol would take or skip.
  // Eighteen digits fit a 64-bit long, so the conversion below cannot overflow there. Leading
  // zeros pass: "007" gives 7.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  // strtol needs a terminating null, which a string_view does not promise, hence the copy.
  const long v = std::strtol(std::string(text).c_str(), nullptr, 10);
  if (v < 1 || v > limit) return false;
  value = v;
  return true;
}


// Accepts what strtod accepts as a whole text, so "2.5" and "1e3" (1000 seconds) both work.
// `value` is written on success alone, which lets a rule pass the Request's field directly.
bool readSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // Each test stops a different input: the end pointer catches a rest such as the "s" of "5s",
  // errno a number outside the range of a double, and isfinite the words "inf" and "nan", which
  // strtod reads as numbers.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0 || v > maxTimeout) return false;
  value = v;
  return true;
}

// Catches an empty value, as in "--bind=" or a quoted empty argument. The rules store the value
// before calling this, which does no harm because the refusal ends the parse.
std::string needsValue(const std::string& option, const std::string& value) {
  return value.empty() ? option + " needs a value" : "";
}

// Reads a comma-separated list and keeps its order. The old list is cleared first, so when
// --runtime is given twice the later one replaces the earlier instead of adding to it.
std::string readRuntimes(Request& r, const std::string& text) {
  r.runtimes.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the word runs to the end of the text. A trailing comma leaves an
    // empty last word, which is looked up like the others.
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    Runtime runtime{};
    if (!runtimeFromName(word, runtime)) return "--runtime '" + text + "': '" + word + "' is not a runtime (gomp or llvm)";
    if (std::find(r.runtimes.begin(), r.runtimes.end(), runtime) != r.runtimes.end()) return "--runtime lists " + word + " twice";
    r.runtimes.push_back(runtime);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // This needs r.command, so the command has to be set before any option is stored;
  // parseCommandLine keeps that order.
  if (r.command == Command::Run && r.runtimes.size() > 1)
    return "run takes one runtime (gomp or llvm); sweep and explain compare several";
  return "";
}

// One option: its name, the commands it belongs to, whether it takes a
// value, and what it stores (giving the usage error, "" when fine).
struct OptionRule {
  const char* name;
  unsigned commands;
  bool takesValue;
  // A plain function pointer is enough because the lambdas in the table capture nothing. For an
  // option without a value the second argument is an empty string, which the rule ignores.
  std::string (*store)(Request& r, const std::string& value);
};

// Each rule overwrites its field, so of a repeated option the last one counts. The name is matched
// whole, without abbreviations, and a new row also needs its lines in the usage text.
const OptionRule optionRules[] = {
    {"--quiet", forAll, false, [](Request& r, const std::string&) { r.quiet = true; return std::string(); }},
    {"--show-affinity", forAll, false, [](Request& r, const std::string&) { r.showAffinity = true; return std::string(); }},
    {"--json", forAll | forCompare, false, [](Request& r, const std::string&) { r.json = true; return std::string(); }},
    {"--timeout", forAll, true,
     [](Request& r, const std::string& v) {
       return readSeconds(v, r.timeoutSeconds) ? std::string()
                                                : "--timeout wants seconds above 0 and at most " +
                                                      std::to_string(static_cast<long>(maxTimeout)) + ", not '" + v + "'";
     }},
    {"--bind", forAll, true, [](Request& r, const std::string& v) { r.bind = v; return needsValue("--bind", v); }},
    {"--places", forAll, true, [](Request& r, const std::string& v) { r.places = v; return needsValue("--places", v); }},
    {"--wait-policy", forAll, true,
     [](Request& r, const std::string& v) { r.waitPolicy = v; return needsValue("--wait-policy", v); }},
    {"--bin-dir", forAll, true, [](Request& r, const std::string& v) { r.binDir = v; return needsValue("--bin-dir", v); }},
    {"--gomp-bin-dir", forAll, true,
     [](Request& r, const std::string& v) { r.gompBinDir = v; return needsValue("--gomp-bin-dir", v); }},
    {"--llvm-bin-dir", forAll, true,
     [](Request& r, const std::string& v) { r.llvmBinDir = v; return needsValue("--llvm-bin-dir", v); }},
    {"--runtime", forAll, true, readRuntimes},
    {"--threads", forRun | forExplain, true,
     [](Request& r, const std::string& v) {
       long threads = 0;
       // readCount serves as a check here and the number itself is dropped.
       if (!readCount(v, maxTeamSize, threads))
         return "--threads wants a team size from 1 to " + std::to_string(maxTeamSize) + ", not '" + v + "'";
       // The text is kept as typed because it becomes the value of OMP_NUM_THREADS; settingsFor
       // reads the number back from it.
       r.threads = v;
       return std::string();
     }},
    {"--teams", forSweep, true,
     [](Request& r, const std::string& v) {
       std::string error;
       // The bool result can be ignored: parseTeamList fills `error` on each of its failing paths
       // and leaves it empty on success, which is what a rule has to return.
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
       // Zero is let through apart because readCount starts at 1. For "0" the second test is
       // skipped and `warmups` keeps its initial 0; "00" goes to readCount and is refused.
       if (v != "0" && !readCount(v, maxWarmups, warmups))
         return "--warmup wants a count from 0 to " + std::to_string(maxWarmups) + ", not '" + v + "'";
       r.warmups = static_cast<int>(warmups);
       return std::string();
     }},
    {"--order", forTimed, true,
     [](Request& r, const std::string& v) {
       // The words are compared with runOrderName, so what the option accepts and what is printed
       // stay the same. A new order has to be added to this list to be selectable.
       for (RunOrder order : {RunOrder::Shuffled, RunOrder::Fixed})
         if (v == runOrderName(order)) {
           r.order = order;
           return std::string();
         }
       return "--order wants shuffled or fixed, not '" + v + "'";
     }},
    {"--seed", forTimed | forCompare, true,
     [](Request& r, const std::string& v) {
       std::uint64_t seed = 0;
       if (!readSeed(v, seed)) return "--seed wants a whole number from 0 to 18446744073709551615, not '" + v + "'";
       r.seed = seed;
       return std::string();
     }},
};

// The programs the words name: every program of the suite when there is
// none; for sweep only those whose team follows OMP_NUM_THREADS. A twin is
// run only when named, after the suite's programs.
std::string selectPrograms(Request& r, const std::vector<std::string>& words) {
  const bool sweep = r.command == Command::Sweep;
  // Words set marks instead of appending programs, so overlapping words such as "all tally" give
  // each program once and the result follows the suite's order, not that of the words. With no
  // words every mark starts out set.
  std::vector<bool> chosen(suitePrograms().size(), words.empty());
  std::vector<bool> twins(twinPrograms().size(), false);
  for (const std::string& w : words) {
    Family family{};
    const bool all = w == "all";
    const bool isFamily = familyFromName(w, family);
    // A word may be a family and a program at once; the three lookups are independent and their
    // matches add up.
    const ProgramInfo* named = findProgramOrTwin(w);
    if (!all && !isFamily && named == nullptr) return "unknown program or family '" + w + "'";
    for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
      const ProgramInfo& p = suitePrograms()[i];
      // Programs are matched by address, so findProgramOrTwin has to return pointers into the same
      // tables that suitePrograms and twinPrograms give. The Request stores such pointers too, and
      // the tables must outlive it.
      if (all || (isFamily && p.family == family) || named == &p) chosen[i] = true;
    }
    for (std::size_t i = 0; i < twinPrograms().size(); ++i)
      if (named == &twinPrograms()[i]) twins[i] = true;
    // A program named outright that sweep cannot time is an error, while one that merely belongs
    // to a named family or to "all" is dropped silently further down.
    if (sweep && named != nullptr && !followsTeamSetting(*named))
      return std::string(named->name) + " does not take its team from OMP_NUM_THREADS, so sweep cannot time it";
  }
  for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
    const ProgramInfo& p = suitePrograms()[i];
    if (chosen[i] && (!sweep || followsTeamSetting(p))) r.programs.push_back(&p);
  }
  // Twins need no team check here, since the loop over the words has already refused a named twin
  // that sweep cannot time.
  for (std::size_t i = 0; i < twinPrograms().size(); ++i)
    if (twins[i]) r.programs.push_back(&twinPrograms()[i]);
  // A sweep gets here when, for example, the named family has no program that follows
  // OMP_NUM_THREADS.
  if (r.programs.empty()) return "the selection holds no program that sweep can time";
  return "";
}

// The pairs the words name (every pair when there is none), and their
// programs, each once, in the order of the pairs.
std::string selectPairs(Request& r, const std::vector<std::string>& words) {
  // One mark per pair, as in selectPrograms: a pair reached through several words is taken once,
  // and the order of the words does not matter.
  std::vector<bool> chosen(programPairs().size(), words.empty());
  for (const std::string& w : words) {
    const std::vector<const ProgramPair*> selected = pairsSelected(w);
    Family family{};
    if (selected.empty()) {
      // A name that exists but is in no pair gets its own message, so that the user does not look
      // for a spelling mistake.
      if (familyFromName(w, family) || findProgramOrTwin(w) != nullptr) return "no pair holds " + w + " (see suite-runner --help)";
      return "unknown pair, program or family '" + w + "'";
    }
    // Subtracting the start of the table turns the pointer into an index. This holds only while
    // pairsSelected returns pointers into the array behind programPairs.
    for (const ProgramPair* p : selected) chosen[static_cast<std::size_t>(p - programPairs().data())] = true;
  }
  for (std::size_t i = 0; i < programPairs().size(); ++i) {
    if (!chosen[i]) continue;
    const ProgramPair& pair = programPairs()[i];
    r.pairs.push_back(&pair);
    for (const char* name : {pair.programA, pair.programB}) {
      const ProgramInfo* p = findProgramOrTwin(name);
      // A program shared by two pairs is added with the first of them. The search is linear, which
      // is fine for a list this short.
      if (p != nullptr && std::find(r.programs.begin(), r.programs.end(), p) == r.programs.end()) r.programs.push_back(p);
    }
  }
  return "";
}

// std::isspace is undefined for negative arguments other than EOF, and a byte above 127 is
// negative where char is signed, hence the cast.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One positive number as libgomp reads it: white space, strtoul's number
// (which takes a '+'), white space; at most LONG_MAX. Moves `text` past it.
bool readRuntimeNumber(std::string_view& text, long& value) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  // The emptiness test has to come first, because front() on an empty view is undefined. Blanks
  // alone end here too.
  if (text.empty() || text.front() == '-') return false;
  // A leading plus is stepped over, and digitsStart remembers where digits must begin. For "+4"
  // both start at 1; a lone "+" leaves them equal after the loop and is refused.
  std::size_t i = text.front() == '+' ? 1 : 0;
  const std::size_t digitsStart = i;
  unsigned long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    if (v > static_cast<unsigned long long>(LONG_MAX)) return false;
  }
  if (i == digitsStart || v == 0) return false;
  // Skipping the number and the blanks after it leaves the caller at the end of the text or at the
  // next character that matters: readTeamSetting expects a comma there, readThreadLimit nothing at
  // all.
  text.remove_prefix(i);
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  value = static_cast<long>(v);
  return true;
}

// Writes the sizes in the form --teams takes, so {1, 2, 4} becomes "1,2,4".
std::string joined(const std::vector<int>& values) {
  std::string text;
  for (int v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

}  // namespace

const char* commandName(Command command) {
  switch (command) {
    case Command::Run: return "run";
    case Command::Sweep: return "sweep";
    case Command::Explain: return "explain";
    case Command::Compare: return "compare";
  }
  // Reached only by a value that is none of the enumerators above.
  return "";
}

const char* usageText() { return usage; }

// Makes one pass over the arguments, in which options and words may be mixed freely, and resolves
// the words after it. The first mistake met ends the parse. args[0] is the program's own name and
// args[1] the command.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // Fills `parsed` in place and returns a copy of it, so that each refusal is a single return
  // statement. Whatever the Request held by then goes along with the error.
  const auto refuse = [&](std::string error) {
    parsed.kind = ParsedCommandLine::Kind::UsageError;
    parsed.error = std::move(error);
    return parsed;
  };
  Request& r = parsed.request;
  r.commandLine = shellCommandLine(args);
  if (args.size() < 2) return refuse("name a command: run, sweep, explain or compare");
  const std::string& command = args[1];
  if (command == "--help" || command == "-h" || command == "help") {
    parsed.kind = ParsedCommandLine::Kind::Help;
    return parsed;
  }
  if (command == "run") r.command = Command::Run;
  else if (command == "sweep") r.command = Command::Sweep;
  else if (command == "compare") r.command = Command::Compare;
  else if (command == "explain") {
    r.command = Command::Explain;
    // Explain's own defaults are set before the options are read, so that --repeats and --out can
    // still replace them.
    r.repeats = 5;
    r.outDir = "results-explain";
  } else return refuse("unknown command '" + command + "'");
  // Has to be the same shift as in the masks above, or no rule would match its command.
  const unsigned commandBit = 1u << static_cast<unsigned>(r.command);
  std::vector<std::string> words;
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string arg = args[i];
    // Help wins as soon as it is met, before words are resolved, so "compare --help" works without
    // files. A mistake further left is still reported first, and a "--help" consumed as the value
    // of an option does not count.
    if (arg == "--help" || arg == "-h") {
      parsed.kind = ParsedCommandLine::Kind::Help;
      return parsed;
    }
    const bool isOption = arg.rfind("--", 0) == 0;
    if (!isOption) {
      // A single dash starts no valid option, so "-t" and a bare "-" are refused instead of being
      // looked up as names or taken as files.
      if (arg == "-" || (arg.size() > 1 && arg[0] == '-')) return refuse("unknown option '" + arg + "' for " + command);
      words.push_back(arg);
      continue;
    }
    // An optional tells "--bind=" (a value that is empty) from "--bind" (no value yet, so the next
    // argument is used).
    std::optional<std::string> inlineValue;
    // The split is at the first '=', so a value may hold more of them: "--bin-dir=a=b" gives the
    // name "--bin-dir" and the value "a=b".
    if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
      inlineValue = arg.substr(equals + 1);
      arg.erase(equals);
    }
    const OptionRule* rule = nullptr;
    // An option of another command counts as unknown: "run --teams 2" is refused because the row
    // of --teams lacks the bit of run.
    for (const OptionRule& o : optionRules)
      if (arg == o.name && (o.commands & commandBit) != 0) rule = &o;
    if (rule == nullptr) return refuse("unknown option '" + arg + "' for " + command);
    std::string value;
    // The next argument is taken as the value whatever it looks like, so "--out --json" names a
    // folder "--json". Advancing `i` keeps the loop from reading that argument again.
    if (rule->takesValue) {
      if (inlineValue) value = *inlineValue;
      else if (i + 1 < args.size()) value = args[++i];
      else return refuse(arg + " needs a value");
    } else if (inlineValue) {
      return refuse(arg + " takes no value");
    }
    // The rule checks the value and stores it in one step; an empty text means it was fine.
    if (std::string error = rule->store(r, value); !error.empty()) return refuse(error);
  }
  // Compare is the one command whose words are file paths. They are kept in the order given, old
  // before new, and are not opened here.
  if (r.command == Command::Compare) {
    if (words.size() != 2)
      return refuse("compare takes two sweep files, OLD.json NEW.json; " +
                    (words.empty() ? std::string("none is given") : std::to_string(words.size()) + " given"));
    r.files = words;
  } else if (const std::string error = r.command == Command::Explain ? selectPairs(r, words) : selectPrograms(r, words);
             !error.empty()) {
    return refuse(error);
  }
  parsed.kind = ParsedCommandLine::Kind::Request;
  return parsed;
}

// Unset and empty stay distinct, because settingsFor refuses an empty binding, places or wait
// policy but ignores an unset one. The values are copied, since the memory behind getenv may
// change with a later change of the environment.
OpenMpEnvironment readOpenMpEnvironment() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  return OpenMpEnvironment{.numThreads = variable("OMP_NUM_THREADS"),
                           .threadLimit = variable("OMP_THREAD_LIMIT"),
                           .procBind = variable("OMP_PROC_BIND"),
                           .places = variable("OMP_PLACES"),
                           .waitPolicy = variable("OMP_WAIT_POLICY")};
}

// Takes the environment and the number of cores as arguments instead of asking the system, so the
// same input gives the same settings. On a refusal the error is set and `settings` stays as
// constructed, so callers must look at the error first.
ResolvedSettings settingsFor(const Request& request, const OpenMpEnvironment& environment, int cores,
                             Runtime ownRuntime) {
  ResolvedSettings resolved;
  const auto refuse = [&](std::string error) {
    resolved.error = std::move(error);
    return resolved;
  };
  Settings s;
  s.command = request.command;
  s.programs = request.programs;
  s.pairs = request.pairs;
  // Without --runtime, the runner's own runtime is the one used.
  s.runtimes = request.runtimes.empty() ? std::vector<Runtime>{ownRuntime} : request.runtimes;
  s.timeoutSeconds = request.timeoutSeconds;
  s.quiet = request.quiet;
  s.json = request.json;
  s.outDir = request.outDir;
  s.commandLine = request.commandLine;
  const bool sweep = s.command == Command::Sweep;
  const bool timed = s.command != Command::Run;
  // Run makes a single counted pass in a fixed order, whatever the Request holds for repeats,
  // warm-ups and order.
  s.repeats = timed ? request.repeats : 1;
  s.warmups = timed ? request.warmups : 0;
  s.order = timed ? request.order : RunOrder::Fixed;
  // The seed is 0 both for "--seed 0" and for no seed at all; seedGiven is what tells them apart.
  s.seedGiven = request.seed.has_value();
  s.seed = request.seed.value_or(0);

  // An option wins over the environment. An empty value in the environment
  // is a value: the runtime reads it, and rejects it.
  for (const auto& [name, given, inEnvironment, setting] :
       {std::tuple{"OMP_PROC_BIND", &request.bind, &environment.procBind, &s.bind},
        std::tuple{"OMP_PLACES", &request.places, &environment.places, &s.places},
        std::tuple{"OMP_WAIT_POLICY", &request.waitPolicy, &environment.waitPolicy, &s.waitPolicy}}) {
    // The tuple holds pointers: `given` leads to the option's optional, and `setting` to the field
    // of `s` that this line fills.
    if (*given) *setting = **given;
    else if (*inEnvironment) {
      if ((*inEnvironment)->empty())
        return refuse(std::string(name) + " is set but empty, which the runtime rejects; unset it or give a value");
      *setting = **inEnvironment;
    }
  }

  // This has to follow the loop above, because a binding or places taken from the environment
  // switch the report on just as the options do.
  s.showAffinity = request.showAffinity || !s.bind.empty() || !s.places.empty();

  // One LLVM entry in the list is enough to apply its stricter reading, since all runtimes of the
  // request get the same variables.
  const bool llvm = std::find(s.runtimes.begin(), s.runtimes.end(), Runtime::Llvm) != s.runtimes.end();
  if (const auto& limit = environment.threadLimit) {
    if (!readThreadLimit(*limit, s.threadLimit))
      return refuse("OMP_THREAD_LIMIT='" + *limit + "' is not a thread limit the runtime accepts (a number from 1 to " +
                    std::to_string(llvm ? long{INT_MAX} : LONG_MAX) + ")");
    // LLVM's runtime reads some of libgomp's values otherwise (a '+', a tab
    // or newline after the digits, a limit beyond an int) and warns about
    // it in every program, so every run would fail.
    long llvmLimit = 0;
    // Called for its verdict; the number is not used. "+4", for example, passes readThreadLimit
    // above and is refused here.
    if (llvm && !readLlvmThreadLimit(*limit, llvmLimit))
      return refuse("OMP_THREAD_LIMIT='" + *limit +
                    "' is read otherwise by the llvm runtime, with a warning in every program (it takes digits for a "
                    "number from 1 to " +
                    std::to_string(INT_MAX) + ", with blanks around them)");
    // The text is what the programs receive, while the number in threadLimit is used to cap the
    // teams of a sweep.
    s.threadLimitSetting = *limit;
  }

  if (!sweep) {
    if (request.threads) {
      s.threadsSetting = *request.threads;
      // The result needs no check, since the --threads rule has already limited the text to digits
      // and its number to maxTeamSize.
      readTeamSetting(s.threadsSetting, s.threads);
    } else if (const auto& n = environment.numThreads) {
      // The variable may be a list with one number per nesting level. For "4,2" `threads` becomes
      // 4, the outermost team, and the whole text is passed on to the programs.
      if (!readTeamSetting(*n, s.threads))
        return refuse("OMP_NUM_THREADS='" + *n + "' is not a team size the runtime accepts (numbers from 1 to " +
                      std::to_string(LONG_MAX) + ", separated by commas)");
      if (s.threads > maxTeamSize)
        return refuse("OMP_NUM_THREADS='" + *n + "' asks for more than the " + std::to_string(maxTeamSize) +
                      " threads the runner runs programs with");
      // Every program of LLVM's build would refuse to start under it.
      if (llvm && !readableByLlvm(*n))
        return refuse("OMP_NUM_THREADS='" + *n +
                      "' cannot be read by the llvm runtime (it takes decimal numbers separated by commas, with "
                      "blanks around them)");
      s.threadsSetting = *n;
    } else {
      // With neither the option nor the variable, the team is as large as the number of cores, and
      // this is written out as a setting too.
      s.threads = cores;
      s.threadsSetting = std::to_string(cores);
    }
  } else {
    s.teamsAsked = request.teams.empty() ? defaultTeams(cores) : request.teams;
    // Both sources give an ascending list, so 1 is missing exactly when it is not in front, and
    // inserting it there keeps the order: "--teams 8,2" arrives as {2, 8} and becomes {1, 2, 8}.
    if (s.teamsAsked.front() != 1) s.teamsAsked.insert(s.teamsAsked.begin(), 1);
    s.teams = s.teamsAsked;
    // A thread limit caps the larger teams; each team size is timed once.
    if (s.threadLimit > 0) {
      // Capping keeps the list ascending, so equal sizes end up side by side, as std::unique
      // needs. With a limit of 6, {1, 2, 4, 8, 16} becomes {1, 2, 4, 6, 6} and then {1, 2, 4, 6}.
      for (int& t : s.teams) t = static_cast<int>(std::min<long>(t, s.threadLimit));
      s.teams.erase(std::unique(s.teams.begin(), s.teams.end()), s.teams.end());
      if (s.teams != s.teamsAsked) {
        std::vector<int> cut;
        for (int t : s.teamsAsked)
          if (t > s.threadLimit) cut.push_back(t);
        // For that example the note reads "OMP_THREAD_LIMIT=6 caps teams 8,16 at 6: timing teams
        // 1,2,4,6 of 1,2,4,8,16".
        s.notes.push_back("OMP_THREAD_LIMIT=" + s.threadLimitSetting + " caps " +
                          (cut.size() == 1 ? "team " : "teams ") + joined(cut) + " at " +
                          std::to_string(s.threadLimit) + ": timing " + (s.teams.size() == 1 ? "team " : "teams ") +
                          joined(s.teams) + " of " +
                          joined(s.teamsAsked));
      }
    }
  }
  resolved.settings = std::move(s);
  return resolved;
}

// Starts from an environment without OpenMP settings and adds back the checked ones. `threads` is
// a text, not a number, so a list such as "4,2" reaches the program unchanged.
std::vector<std::string> programEnvironment(const Settings& s, const std::string& threads) {
  std::vector<std::string> env = environmentWithoutOpenMpSettings();
  env.push_back("OMP_NUM_THREADS=" + threads);
  // For this setting and the three below, an empty text means that nothing was asked, and the
  // variable is then left out instead of being set empty.
  if (!s.threadLimitSetting.empty()) env.push_back("OMP_THREAD_LIMIT=" + s.threadLimitSetting);
  if (!s.bind.empty()) env.push_back("OMP_PROC_BIND=" + s.bind);
  if (!s.places.empty()) env.push_back("OMP_PLACES=" + s.places);
  if (!s.waitPolicy.empty()) env.push_back("OMP_WAIT_POLICY=" + s.waitPolicy);
  if (s.showAffinity)
    for (std::string& setting : affinitySettings()) env.push_back(std::move(setting));
  return env;
}

// Reads a list of numbers separated by commas. The numbers after the first are read to check them
// and are then dropped. `first` is already written when a later entry fails, as with "4,x", so it
// counts only if the result is true.
bool readTeamSetting(std::string_view value, long& first) {
  long v = 0;
  if (!readRuntimeNumber(value, v)) return false;
  first = v;
  while (!value.empty()) {
    if (value.front() != ',') return false;
    value.remove_prefix(1);
    // After a comma a number must follow; for "4," the rest is empty and the reader refuses it.
    if (!readRuntimeNumber(value, v)) return false;
  }
  return true;
}

// Scans the characters once and is meant for a text that readTeamSetting has accepted: on its own
// it would let empty entries such as "4,,2" through.
bool readableByLlvm(std::string_view teamSetting) {
  bool digits = false;
  bool blankAfterDigit = false;
  // Despite its name this stays set until the next comma, so it says that the current entry
  // already has a digit. Blanks in front of a number are therefore harmless, while in "4 2" the
  // second digit follows a blank after a digit and is refused.
  bool previousDigit = false;
  for (char c : teamSetting) {
    if (c >= '0' && c <= '9') {
      if (blankAfterDigit) return false;
      digits = true;
      previousDigit = true;
    } else if (c == ' ' || c == '\t') {
      if (previousDigit) blankAfterDigit = true;
    } else if (c == ',') {
      previousDigit = false;
      blankAfterDigit = false;
    } else {
      return false;
    }
  }
  return digits;
}

// The whole text has to be one number, blanks around it allowed. The limit is clipped to INT_MAX,
// as team sizes are ints and a higher limit cannot cut any: 3000000000 gives 2147483647.
bool readThreadLimit(std::string_view value, long& limit) {
  long v = 0;
  if (!readRuntimeNumber(value, v) || !value.empty()) return false;
  limit = std::min<long>(v, INT_MAX);
  return true;
}

bool readLlvmThreadLimit(std::string_view value, long& limit) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::size_t end = value.find_first_not_of("0123456789", first);
  // `end` equals `first` when the text does not begin with a digit, as with "+4". After the digits
  // nothing but blanks may follow.
  if (end == first || (end != std::string_view::npos && value.find_first_not_of(" \t", end) != std::string_view::npos))
    return false;
  long v = 0;
  // `end` is npos when the digits run to the end of the text, so the loop is bounded by the size
  // as well.
  for (std::size_t i = first; i < std::min(end, value.size()); ++i) {
    v = v * 10 + (value[i] - '0');
    // Testing after each digit keeps `v` within an int before the next multiplication, so a long
    // row of digits cannot overflow a 64-bit long.
    if (v > INT_MAX) return false;
  }
  if (v < 1) return false;
  limit = v;
  return true;
}

// On success the list is ascending, without duplicates and within 1 to maxTeamSize, and
// settingsFor relies on that order. On failure `teams` may hold the entries read so far, so
// callers have to go by the result or the error.
bool parseTeamList(std::string_view text, std::vector<int>& teams, std::string& error) {
  teams.clear();
  if (text.empty()) {
    error = "the team list is empty";
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string shown = "'";
    shown += item;
    shown += "'";
    // Digits alone are accepted, so "+3" and " 3" are refused. The empty case covers both "1,,2"
    // and a trailing comma.
    if (item.empty() || item.find_first_not_of("0123456789") != std::string_view::npos) {
      error = "the team list holds " + (item.empty() ? std::string("an empty entry") : shown) +
              "; give team sizes separated by commas, e.g. 1,2,4,8";
      return false;
    }
    long value = 0;
    for (char c : item) {
      value = value * 10 + (c - '0');
      // Stopping once the value is past the limit avoids overflow on a long entry. The message
      // shows the entry as typed, so the unfinished value is not seen.
      if (value > maxTeamSize) break;
    }
    if (value < 1 || value > maxTeamSize) {
      error = "team size " + shown + " is out of range (1 to " + std::to_string(maxTeamSize) + ")";
      return false;
    }
    // Duplicates are found by value, not by spelling: "2,02" is refused as 2 listed twice.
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

// Covers the full range of 64 bits, zero included, which is why readCount with its lower bound of
// 1 and its long cannot be used. `seed` is written on success alone.
bool readSeed(std::string_view text, std::uint64_t& seed) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Asks before multiplying whether v * 10 + digit still fits. After 1844674407370955161 a 5
    // passes and gives the largest value, while a 6 makes the bound one lower and is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  seed = v;
  return true;
}

// These words are also the ones --order accepts, so renaming one changes the command line.
const char* runOrderName(RunOrder order) {
  switch (order) {
    case RunOrder::Shuffled: return "shuffled";
    case RunOrder::Fixed: return "fixed";
  }
  return "";
}

// Takes the powers of two strictly below the number of cores and then that number, so it appears
// once: 8 gives 1, 2, 4, 8 and 6 gives 1, 2, 4, 6. For zero or less the result is {1}, so the list
// is not empty and begins with 1.
std::vector<int> defaultTeams(int cores) {
  std::vector<int> teams;
  for (int t = 1; t < cores; t *= 2) teams.push_back(t);
  teams.push_back(std::max(cores, 1));
  return teams;
}

// Builds a line that can be pasted back into a POSIX shell and gives the same arguments.
std::string shellCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& a : args) {
    // The list names the characters that may stay unquoted; others, such as the braces in
    // "--places={0}:4", cause the whole argument to be quoted. An empty argument needs quotes too,
    // or it would vanish from the line.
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

// Adds a plain "s" for any count but 1, so 0 gives "0 runs" and 1 gives "1 run". Nouns with
// another plural do not fit.
std::string countOf(long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}
