/*
 * Turns the command line and the OpenMP environment variables into one Options value, or ends the
 * process with a message. parseOptions drives it: it reads words and options, fills gaps from the
 * environment, settles the team sizes, then picks the programs, finds a build for each runtime and
 * tries the settings on it. Those last steps run in that order because each needs what the earlier
 * ones left in the Options. Errors found on the way do not return to the caller: the reporting
 * helpers exit with status 2, so the code after such a call can rely on the condition just
 * checked.
 */
#include "options.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "check.hpp"
#include "launch.hpp"
#include "output.hpp"

namespace {

constexpr const char* runnerName = "suite-runner";
// The --timeout error prints this through a cast to long, so a fractional limit would be shown
// without its fraction.
constexpr double maxTimeout = 1e6;
constexpr int maxRepeats = 1000;

// Printed as the argument of "%s", not as a format, so a percent sign in it needs no doubling. It
// restates defaults and exit statuses that are set in code, such as the list defaultTeams builds,
// so a change there has to be repeated here.
const char* usageText =
    "usage: suite-runner run   [programs or families] [options]\n"
    "       suite-runner sweep [programs or families] [options]\n"
    "\n"
    "Families: tally, quadrature, sampling, draw, all (the default).\n"
    "\n"
    "run: runs each program once, shows its output, checks it against the output\n"
    "computed for the team it ran with, and prints a table. Exit status 1 when a\n"
    "check fails or a program times out.\n"
    "  --threads N     OMP_NUM_THREADS for the programs whose team follows it\n"
    "                  (default: OMP_NUM_THREADS if set, else the number of cores)\n"
    "  --runtime R     gomp (GCC's libgomp) or llvm (LLVM's libomp, the build of\n"
    "                  the clang preset)\n"
    "\n"
    "sweep: times the programs whose team follows OMP_NUM_THREADS over a list of\n"
    "team sizes, checks every run, prints median time, speed-up and efficiency\n"
    "against one thread, and writes sweep.csv, sweep.json and, when gnuplot is\n"
    "installed, sweep-speedup.svg and sweep-time.svg. Exit status 1 when a check\n"
    "fails, 3 when a result file cannot be written (the table is printed first).\n"
    "  --teams LIST    team sizes, e.g. 1,2,4,8 (default: 1, 2, 4, ... up to the\n"
    "                  number of cores, and the number of cores); one thread is\n"
    "                  always measured, since speed-up is taken against it\n"
    "  --repeats N     runs per program and team size (default 3)\n"
    "  --out DIR       where the files go (default: results, in the current\n"
    "                  directory; created with its parents)\n"
    "  --runtime LIST  gomp, llvm or gomp,llvm: the runtimes are timed in turn,\n"
    "                  run by run\n"
    "\n"
    "Both:\n"
    "  --timeout S     kill a program still running after S seconds (default 600)\n"
    "  --quiet         print only the table\n"
    "  --json          print one JSON document instead of the report\n"
    "  --bind V        OMP_PROC_BIND for the programs (e.g. close, spread, true)\n"
    "  --places V      OMP_PLACES for the programs (e.g. cores, threads, {0}:4)\n"
    "  --wait-policy V OMP_WAIT_POLICY for the programs (active or passive)\n"
    "  --bin-dir DIR   where the programs of the runner's own runtime are (default:\n"
    "                  the runner's own directory)\n"
    "  --gomp-bin-dir DIR, --llvm-bin-dir DIR  where the programs of each runtime are\n"
    "                  (default: build/release/bin and build/clang/bin)\n"
    "\n"
    "The programs get the runner's environment without OMP_*, GOMP_* and KMP_*\n"
    "variables; OMP_THREAD_LIMIT, OMP_PROC_BIND, OMP_PLACES and OMP_WAIT_POLICY\n"
    "pass through (a value the runtime rejects is refused up front);\n"
    "OMP_NUM_THREADS is set for every run.\n";

// Status 2 keeps a refused command line apart from 1 and 3, which the usage text gives to failed
// checks and to result files that cannot be written.
[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr, "%s: %s (see suite-runner --help)\n", runnerName, message.c_str());
  std::exit(2);
}

// For trouble in the environment or the builds rather than in the command line, hence the same
// status without the pointer to --help.
[[noreturn]] void failWith(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", runnerName, message.c_str());
  std::exit(2);
}

[[noreturn]] void printUsage() {
  out("%s", usageText);
  std::exit(finishOutput(runnerName));
}

// A whole positive number written in decimal digits only, at most `limit`.
bool readCount(std::string_view text, long limit, long& value) {
  // Eighteen digits always fit a 64-bit long, so the strtol below cannot overflow. Checking for
  // digits first also shuts out the signs and leading blanks that strtol would take.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  const long v = std::strtol(std::string(text).c_str(), nullptr, 10);
  if (v < 1 || v > limit) return false;
  value = v;
  return true;
}

// Takes whatever strtod reads to the end of the text, so "2.5" and "1e3" both work. `value`
// changes only on success, which lets a caller pass a field that already holds its default.
bool readSeconds(const std::string& text, double& value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  // Each test stops something strtod lets through: `*end` catches trailing text as in "10s", errno
  // catches "1e999", and isfinite catches "inf" and "nan", which strtod parses without an error.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v) || v <= 0 || v > maxTimeout) return false;
  value = v;
  return true;
}

// std::isspace is undefined for negative values, which a plain char can hold for bytes above 127.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One positive number as libgomp reads it: white space, strtoul's number
// (which takes a '+'), white space; at most LONG_MAX. Moves `text` past it.
bool readRuntimeNumber(std::string_view& text, long& value) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  // strtoul would accept a '-' and wrap the number around to a huge one, so the sign is refused
  // before any digit is read.
  if (text.empty() || text.front() == '-') return false;
  std::size_t i = text.front() == '+' ? 1 : 0;
  const std::size_t digitsStart = i;
  unsigned long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - '0');
    if (v > static_cast<unsigned long long>(LONG_MAX)) return false;
  }
  // A lone "+" has no digits and "0" is no team size; both fail here, before `text` is moved past
  // the number.
  if (i == digitsStart || v == 0) return false;
  text.remove_prefix(i);
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  value = static_cast<long>(v);
  return true;
}

std::string ownDirectory() {
  char path[PATH_MAX];
  // readlink does not end the path with a null byte, so the string below is built from the
  // returned length.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<std::size_t>(n));
  const std::size_t slash = p.rfind('/');
  // "/a/b/suite-runner" gives "/a/b". A program directly under the root has its only slash at 0,
  // where substr would give an empty string, so "/" is returned instead.
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

// Fills o.programs from the words, in the order of the suitePrograms() table rather than the order
// typed. Needs o.command to be set already, since sweep takes only programs that follow
// OMP_NUM_THREADS.
void selectPrograms(Options& o, const std::vector<std::string>& words) {
  const bool sweep = o.command == Command::Sweep;
  // One flag per program, so a program picked both by name and through its family still enters
  // once. Without words every flag starts true, which makes "all" the default.
  std::vector<bool> chosen(suitePrograms().size(), words.empty());
  for (const std::string& w : words) {
    Family family{};
    const bool all = w == "all";
    const bool isFamily = familyFromName(w, family);
    const ProgramInfo* named = findProgram(w);
    if (!all && !isFamily && named == nullptr) usageError("unknown program or family '" + w + "'");
    for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
      const ProgramInfo& p = suitePrograms()[i];
      // The name match compares addresses, so it relies on findProgram pointing into the same
      // table that suitePrograms() gives.
      if (all || (isFamily && p.family == family) || named == &p) chosen[i] = true;
    }
    // Only a program asked for by name is an error in a sweep. One that comes in through a family
    // or "all" is left out silently by the filter below.
    if (sweep && named != nullptr && !followsTeamSetting(*named))
      usageError(std::string(named->name) + " does not take its team from OMP_NUM_THREADS, so sweep cannot time it");
  }
  for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
    const ProgramInfo& p = suitePrograms()[i];
    if (chosen[i] && (!sweep || followsTeamSetting(p))) o.programs.push_back(&p);
  }
  if (o.programs.empty()) usageError("the selection holds no program that sweep can time");
}

// Splits a comma-separated list and keeps its order. "gomp,llvm" breaks at index 4, giving "gomp",
// and the second round starts at 5 and gives "llvm". The result holds at least one runtime, so an
// empty list in parseOptions can only mean that --runtime was not given.
std::vector<Runtime> parseRuntimes(const std::string& text, bool several) {
  std::vector<Runtime> runtimes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    Runtime r{};
    if (!runtimeFromName(word, r)) usageError("--runtime '" + text + "': '" + word + "' is not a runtime (gomp or llvm)");
    if (std::find(runtimes.begin(), runtimes.end(), r) != runtimes.end()) usageError("--runtime lists " + word + " twice");
    runtimes.push_back(r);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!several && runtimes.size() > 1) usageError("run takes one runtime (gomp or llvm); sweep compares several");
  return runtimes;
}

// The builds of the runtimes asked for, each checked to hold every program.
void locateBuilds(Options& o, const std::vector<Runtime>& runtimes, const std::string& binDir, const std::string& gompDir,
                  const std::string& llvmDir) {
  const BuildInfo own = ownBuild();
  const std::string here = ownDirectory();
  for (Runtime r : runtimes) {
    ProgramBuild b;
    b.runtime = r;
    const bool isOwn = r == own.runtime;
    // --bin-dir names the folder of the runner's own runtime; the other
    // runtime's build is the sibling build folder of its preset, unless
    // named.
    const std::string ownDir = !binDir.empty() ? binDir : here;
    // The runtime's own option wins over --bin-dir, even for the runtime the runner itself was
    // built with.
    const std::string& named = r == Runtime::Gomp ? gompDir : llvmDir;
    // Relative to the runner's directory: a runner in build/clang/bin looks for the gomp programs
    // in build/clang/bin/../../release/bin, which is build/release/bin.
    const char* sibling = r == Runtime::Gomp ? "/../../release/bin" : "/../../clang/bin";
    b.binDir = !named.empty() ? named : isOwn ? ownDir : here + sibling;
    // Resolves the ".." parts and links so that messages and launches use one plain path. For a
    // directory that does not exist realpath returns null, and the path stays as written for the
    // error below to show. The returned buffer comes from malloc, hence the free.
    if (char* real = realpath(b.binDir.c_str(), nullptr)) {
      b.binDir = real;
      std::free(real);
    }
    // What buildInfoOf gets to fall back on. The runner's own compiler says nothing about another
    // runtime's build, so that is marked unknown rather than copied.
    BuildInfo fallback = own;
    fallback.runtime = r;
    if (!isOwn) fallback.compiler = "unknown";
    b.info = buildInfoOf(b.binDir, fallback);
    for (const ProgramInfo* p : o.programs) {
      const std::string path = b.binDir + "/" + p->name;
      if (access(path.c_str(), X_OK) == 0) continue;
      if (isOwn) failWith("program " + std::string(p->name) + " not found in " + b.binDir + " (build the suite first)");
      switch (r) {
        case Runtime::Gomp:
          failWith("program " + std::string(p->name) + " of the gomp runtime not found in " + b.binDir +
                   " (build the release preset: cmake --preset release && cmake --build --preset release)");
        case Runtime::Llvm:
          failWith("program " + std::string(p->name) + " of the llvm runtime not found in " + b.binDir +
                   " (build the clang preset: cmake --preset clang && cmake --build --preset clang)");
      }
    }
    // Finding the programs does not prove which runtime they use: a directory option can point at
    // the other build, and its results would then be listed under the wrong runtime.
    if (b.info.runtime != r)
      failWith("the programs in " + b.binDir + " are built with " + runtimeName(b.info.runtime) + ", not " + runtimeName(r));
    o.builds.push_back(b);
  }
}

// The runtime decides what it accepts: a setting it rejects makes every
// program print a warning and run with the default. Asks each build's
// draw-ten (the quickest program) under the settings and refuses them when
// the runtime complains; without that program the settings pass through
// and the runs show what the runtime did.
void probeSettings(const Options& o) {
  // With none of the three settings there is nothing for a runtime to reject, so no program is
  // launched.
  if (o.bind.empty() && o.places.empty() && o.waitPolicy.empty()) return;
  // Built by the same function that serves other launches, so the probe sees the settings as
  // given; a team of one keeps it short.
  const std::vector<std::string> env = programEnvironment(o, "1");
  for (const ProgramBuild& b : o.builds) {
    const std::string probe = b.binDir + "/draw-ten";
    if (access(probe.c_str(), X_OK) != 0) continue;
    const Launch l = launchProgram(probe, env, 60.0);
    // Any text on standard error counts as a rejection, as does a failure to start. In the second
    // case standard error may be empty, and the message then falls back on l.failure.
    if (l.started && l.err.empty()) continue;
    // Lists every setting in force, since the runtime's complaint may concern any of them, for
    // example OMP_PROC_BIND='close' OMP_PLACES='cores'.
    std::string settings;
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"OMP_PROC_BIND", &o.bind},
                                      {"OMP_PLACES", &o.places}, {"OMP_WAIT_POLICY", &o.waitPolicy}})
      if (!value->empty()) settings += std::string(settings.empty() ? "" : " ") + name + "='" + *value + "'";
    failWith(std::string("the ") + runtimeName(b.runtime) + " runtime rejects " + settings + ": " +
             firstNonEmptyLine(l.err.empty() ? l.failure : l.err));
  }
}

}  // namespace

bool readTeamSetting(std::string_view value, long& first) {
  long v = 0;
  if (!readRuntimeNumber(value, v)) return false;
  // Only the first number is kept, as it sets the size of the outermost team: "4,2" gives 4. The
  // loop still reads the others, so that "4,x" is refused as a whole.
  first = v;
  while (!value.empty()) {
    if (value.front() != ',') return false;
    value.remove_prefix(1);
    if (!readRuntimeNumber(value, v)) return false;
  }
  return true;
}

bool readThreadLimit(std::string_view value, long& limit) {
  long v = 0;
  // The scanner leaves behind what it did not read, so the test for leftovers is what refuses a
  // list such as "4,2".
  if (!readRuntimeNumber(value, v) || !value.empty()) return false;
  // 3000000000 becomes 2147483647; parseOptions later narrows the smaller of team size and limit
  // to an int.
  limit = std::min<long>(v, INT_MAX);
  return true;
}

bool readLlvmThreadLimit(std::string_view value, long& limit) {
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const std::size_t end = value.find_first_not_of("0123456789", first);
  // `end == first` means the first character after the blanks is no digit, as in "+8". The other
  // half lets only blanks follow the digits, so " 8 " passes and "8 9" does not.
  if (end == first || (end != std::string_view::npos && value.find_first_not_of(" \t", end) != std::string_view::npos))
    return false;
  long v = 0;
  // `end` is npos when the digits run to the end of the text, so the bound is cut to the text's
  // size.
  for (std::size_t i = first; i < std::min(end, value.size()); ++i) {
    v = v * 10 + (value[i] - '0');
    // Checked after every digit, so `v` stays small enough for the next multiplication however
    // long the number is.
    if (v > INT_MAX) return false;
  }
  if (v < 1) return false;
  limit = v;
  return true;
}

// Joins the arguments into one line that can be pasted into a POSIX shell and gives the same
// arguments again. Words made only of the listed characters stay bare; others, the empty one
// included, go in single quotes.
std::string shellCommandLine(int argc, char** argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool plain = !a.empty() && a.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-+=/.,:@%") == std::string_view::npos;
    if (!line.empty()) line += ' ';
    if (plain) {
      line += a;
      continue;
    }
    line += '\'';
    for (char c : a) {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new one opened: it's becomes 'it'\''s'.
      if (c == '\'') line += "'\\''";
      else line += c;
    }
    line += '\'';
  }
  return line;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  o.commandLine = shellCommandLine(argc, argv);
  if (argc < 2) usageError("name a command: run or sweep");
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") printUsage();
  if (command != "run" && command != "sweep") usageError("unknown command '" + command + "'");
  o.command = command == "sweep" ? Command::Sweep : Command::Run;
  const bool sweep = o.command == Command::Sweep;
  std::vector<std::string> words;
  bool teamsGiven = false;
  std::string binDir;
  std::string gompDir;
  std::string llvmDir;
  std::vector<Runtime> runtimes;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    const bool isOption = arg.rfind("--", 0) == 0;
    const std::size_t equals = arg.find('=');
    bool inlineValue = false;
    // Splits at the first '=' only, so a value may hold more of them. From here on `arg` is the
    // bare name, which the comparisons and error messages use.
    if (isOption && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      inlineValue = true;
    }
    // Serves both "--bind=close" and "--bind close". In the second form it advances the loop's
    // `i`, so it must be called just once per option.
    auto takeValue = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= argc) usageError(arg + " needs a value");
      return argv[++i];
    };
    auto noValue = [&] {
      if (inlineValue) usageError(arg + " takes no value");
    };
    // An empty setting means "not given" further down, where the environment would then take its
    // place, so an explicit empty value is refused here.
    auto nonEmpty = [&](const std::string& v) {
      if (v.empty()) usageError(arg + " needs a value");
      return v;
    };
    if (arg == "--help" || arg == "-h") {
      printUsage();
    } else if (arg == "--quiet") {
      noValue();
      o.quiet = true;
    } else if (arg == "--json") {
      noValue();
      o.json = true;
    } else if (arg == "--timeout") {
      const std::string v = takeValue();
      if (!readSeconds(v, o.timeout))
        usageError("--timeout wants seconds above 0 and at most " + std::to_string(static_cast<long>(maxTimeout)) + ", not '" + v + "'");
    } else if (arg == "--bind") {
      o.bind = nonEmpty(takeValue());
    } else if (arg == "--places") {
      o.places = nonEmpty(takeValue());
    } else if (arg == "--wait-policy") {
      o.waitPolicy = nonEmpty(takeValue());
    } else if (arg == "--bin-dir") {
      binDir = nonEmpty(takeValue());
    } else if (arg == "--gomp-bin-dir") {
      gompDir = nonEmpty(takeValue());
    } else if (arg == "--llvm-bin-dir") {
      llvmDir = nonEmpty(takeValue());
    } else if (arg == "--runtime") {
      // A later --runtime replaces an earlier one instead of adding to it.
      runtimes = parseRuntimes(takeValue(), sweep);
    } else if (arg == "--threads" && !sweep) {
      const std::string v = takeValue();
      if (!readCount(v, maxTeamSize, o.threads))
        usageError("--threads wants a team size from 1 to " + std::to_string(maxTeamSize) + ", not '" + v + "'");
      o.threadsSetting = v;
    } else if (arg == "--teams" && sweep) {
      std::string error;
      if (!parseTeamList(takeValue(), o.teams, error)) usageError(error);
      teamsGiven = true;
    } else if (arg == "--repeats" && sweep) {
      const std::string v = takeValue();
      long repeats = 0;
      if (!readCount(v, maxRepeats, repeats))
        usageError("--repeats wants a count from 1 to " + std::to_string(maxRepeats) + ", not '" + v + "'");
      o.repeats = static_cast<int>(repeats);
    } else if (arg == "--out" && sweep) {
      // Options that belong to one command carry that command in their condition, so --out under
      // run, or --threads under sweep, falls through to the unknown-option error.
      o.outDir = nonEmpty(takeValue());
    } else if (isOption || arg == "-" || (arg.size() > 1 && arg[0] == '-')) {
      usageError("unknown option '" + arg + "' for " + command);
    } else {
      words.push_back(arg);
    }
  }
  // Settings from the environment, read as the runtime reads them. An empty
  // value is a value: the runtime reads it, and rejects it.
  for (const auto& [name, setting] : {std::pair<const char*, std::string*>{"OMP_PROC_BIND", &o.bind},
                                      {"OMP_PLACES", &o.places}, {"OMP_WAIT_POLICY", &o.waitPolicy}})
    if (const char* value = std::getenv(name); setting->empty() && value != nullptr) {
      *setting = value;
      // An empty string already stands for "not set" in the Options, and programEnvironment would
      // drop it, so the case is stopped here instead of being lost.
      if (setting->empty()) failWith(std::string(name) + " is set but empty, which the runtime rejects; unset it or give a value");
    }
  if (runtimes.empty()) runtimes.push_back(ownBuild().runtime);
  const bool llvm = std::find(runtimes.begin(), runtimes.end(), Runtime::Llvm) != runtimes.end();
  if (const char* limit = std::getenv("OMP_THREAD_LIMIT")) {
    // libgomp's grammar is applied whichever runtime was chosen, and it is the one that fills
    // o.threadLimit. The LLVM reader below only adds a refusal: "+8" passes here but is turned
    // down there.
    if (!readThreadLimit(limit, o.threadLimit))
      failWith(std::string("OMP_THREAD_LIMIT='") + limit + "' is not a thread limit the runtime accepts (a number from 1 to " +
               std::to_string(llvm ? long{INT_MAX} : LONG_MAX) + ")");
    // LLVM's runtime reads some of libgomp's values otherwise (a '+', a tab
    // or newline after the digits, a limit beyond an int) and warns about
    // it in every program, so every run would fail.
    long llvmLimit = 0;
    if (llvm && !readLlvmThreadLimit(limit, llvmLimit))
      failWith(std::string("OMP_THREAD_LIMIT='") + limit +
               "' is read otherwise by the llvm runtime, with a warning in every program (it takes digits for a number from 1 to " +
               std::to_string(INT_MAX) + ", with blanks around them)");
    // The text is kept as written and handed on, while o.threadLimit holds the number used for
    // capping.
    o.threadLimitSetting = limit;
  }
  // readCount never yields 0, so 0 here means that --threads was not given; the option thus wins
  // over OMP_NUM_THREADS.
  if (!sweep && o.threads == 0) {
    if (const char* n = std::getenv("OMP_NUM_THREADS")) {
      if (!readTeamSetting(n, o.threads))
        failWith("OMP_NUM_THREADS='" + std::string(n) + "' is not a team size the runtime accepts (numbers from 1 to " +
                 std::to_string(LONG_MAX) + ", separated by commas)");
      if (o.threads > maxTeamSize)
        failWith("OMP_NUM_THREADS='" + std::string(n) + "' asks for more than the " + std::to_string(maxTeamSize) +
                 " threads the runner runs programs with");
      // The whole text is kept, not just its first number, so the sizes for nested teams in "4,2"
      // are not lost.
      o.threadsSetting = n;
    } else {
      o.threads = availableCores();
      o.threadsSetting = std::to_string(o.threads);
    }
  }
  if (sweep) {
    if (!teamsGiven) o.teams = defaultTeams(availableCores());
    // Speed-up is taken against one thread, so 1 is added when missing. The list is in increasing
    // order, which is why looking at the front is enough.
    if (o.teams.front() != 1) o.teams.insert(o.teams.begin(), 1);
    // A thread limit caps the larger teams; each team size is timed once.
    if (o.threadLimit > 0) {
      // With a limit of 3, the teams 1,2,4,8 become 1,2,3,3 and then 1,2,3. std::unique removes
      // only neighbours, which suffices because capping keeps the increasing order.
      for (int& t : o.teams) t = static_cast<int>(std::min<long>(t, o.threadLimit));
      o.teams.erase(std::unique(o.teams.begin(), o.teams.end()), o.teams.end());
    }
  }
  selectPrograms(o, words);
  locateBuilds(o, runtimes, binDir, gompDir, llvmDir);
  probeSettings(o);
  return o;
}

// Starts from the environment stripped of OpenMP settings and adds back only those held in the
// Options, so a variable in the caller's shell cannot slip past the checks. `threads` is text so
// that a list can be passed on unchanged.
std::vector<std::string> programEnvironment(const Options& o, const std::string& threads) {
  std::vector<std::string> env = environmentWithoutOpenMpSettings();
  env.push_back("OMP_NUM_THREADS=" + threads);
  if (!o.threadLimitSetting.empty()) env.push_back("OMP_THREAD_LIMIT=" + o.threadLimitSetting);
  if (!o.bind.empty()) env.push_back("OMP_PROC_BIND=" + o.bind);
  if (!o.places.empty()) env.push_back("OMP_PLACES=" + o.places);
  if (!o.waitPolicy.empty()) env.push_back("OMP_WAIT_POLICY=" + o.waitPolicy);
  return env;
}

// Gives the sizes in increasing order whatever order they were typed in; parseOptions depends on
// that for its front and duplicate handling. On failure `error` is set and `teams` may hold the
// entries read so far.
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
    // A trailing comma counts as an empty entry: after "1,2," the last round starts at the end of
    // the text and finds nothing.
    if (item.empty() || item.find_first_not_of("0123456789") != std::string_view::npos) {
      error = "the team list holds " + (item.empty() ? std::string("an empty entry") : shown) +
              "; give team sizes separated by commas, e.g. 1,2,4,8";
      return false;
    }
    long value = 0;
    for (char c : item) {
      value = value * 10 + (c - '0');
      // Stopping at the first value above the limit keeps a very long number from overflowing; the
      // range check below then reports it.
      if (value > maxTeamSize) break;
    }
    if (value < 1 || value > maxTeamSize) {
      error = "team size " + shown + " is out of range (1 to " + std::to_string(maxTeamSize) + ")";
      return false;
    }
    // Compares values, not text, so "4,04" is a duplicate too.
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

// Powers of two below the core count, then the count itself: 6 cores give 1,2,4,6 and 8 give
// 1,2,4,8. The strict comparison keeps a power of two from appearing twice, and a count of 0 or
// less still gives a team of one.
std::vector<int> defaultTeams(int cores) {
  std::vector<int> teams;
  for (int t = 1; t < cores; t *= 2) teams.push_back(t);
  teams.push_back(std::max(cores, 1));
  return teams;
}
