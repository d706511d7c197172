/*
 * Reads two recorded sweeps from JSON, matches their cells by program, runtime and team, and tells
 * for each shared cell whether its median time changed beyond the noise. readSweepFile loads the
 * text and hands it to readSweepText, which yields either a SweepFile or an error. compareSweeps
 * takes two such SweepFiles and gathers the cells, the cells found on one side only and the
 * remarks in a Comparison. comparisonText and comparisonJson then render that same Comparison, so
 * table and JSON agree on order and verdicts. Values a file does not record stay empty or 0 along
 * the whole path and end as a dash, a null or a remark.
 */
#include "compare.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "files.hpp"
#include "formats.hpp"
#include "median.hpp"

namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Fills only the error and leaves read.file as constructed, so a caller has to look at the error
// before using the file.
ReadSweep notASweep(const std::string& path, const std::string& why) {
  ReadSweep read;
  read.error = path + " is not a sweep: " + why;
  return read;
}

// A member of `object` of the kind asked for, or nullptr.
const Json* member(const Json& object, const char* name) {
  // An array, a number or a null has no named members, so lookups can be chained on a value of any
  // type without testing it first.
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  // The pointer leads into `object` and holds only while the parsed document lives unchanged. The
  // value's type is not looked at here; callers that need one test it themselves.
  return found == object.end() ? nullptr : &*found;
}

// A missing member, a value that is not a string and an empty string all give "", which the
// callers treat as not recorded.
std::string textOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A positive whole number that fits an int; 0 otherwise.
int positiveInt(const Json& object, const char* name) {
  const Json* value = member(object, name);
  // A number written with a fraction, such as 4.0, is not an integer to the JSON library and gives
  // 0 too.
  if (value == nullptr || !value->is_number_integer()) return 0;
  const auto v = value->get<long long>();
  // The upper bound keeps the narrowing to int exact: 1000000 passes, while 1000001 and -3 both
  // become 0.
  return v >= 1 && v <= 1'000'000 ? static_cast<int>(v) : 0;
}

// A finite number; nullopt otherwise.
std::optional<double> numberOf(const Json& object, const char* name) {
  const Json* value = member(object, name);
  // Integers count as numbers here, so "seconds": 2 reads as 2.0.
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double v = value->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The CPU seconds of a run, as a total or as user plus system time.
std::optional<double> cpuOf(const Json& run) {
  // A recorded total wins over the two parts, even when all three are present.
  if (const auto total = numberOf(run, "cpu_seconds")) return *total;
  const auto user = numberOf(run, "user_seconds");
  const auto system = numberOf(run, "system_seconds");
  // Both parts are needed: one alone would understate the CPU time, so such a run counts as having
  // none.
  if (user && system) return *user + *system;
  return std::nullopt;
}

// Only a literal true marks a warm-up; a missing flag, false, or another type such as 1 leaves the
// run a counted one.
bool isWarmup(const Json& run) {
  const Json* flag = member(run, "warmup");
  return flag != nullptr && flag->is_boolean() && flag->get<bool>();
}

std::string ratioText(double ratio) { return fixed(ratio, 3); }

// "quad-lanes gomp teams 1, 2, 4; draw-ten llvm team 8": cells grouped by
// program and runtime, in the order given.
std::string cellList(const std::vector<CellKey>& keys) {
  // Only neighbouring keys are merged, so a program and runtime that turn up again later in the
  // list start a second group. The index i stands at the first key of a group and j runs to one
  // past its last.
  std::string text;
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i;
    std::string teams;
    while (j < keys.size() && keys[j].program == keys[i].program && keys[j].runtime == keys[i].runtime) {
      teams += (teams.empty() ? "" : ", ") + std::to_string(keys[j].team);
      ++j;
    }
    text += (text.empty() ? "" : "; ") + keys[i].program + " " + keys[i].runtime + (j - i == 1 ? " team " : " teams ") +
            teams;
    // The inner loop accepts key i itself, so j is at least i + 1 here and the outer loop moves
    // forward each time.
    i = j;
  }
  return text;
}

std::string runsOf(int count, const char* what) {
  return std::to_string(count) + (count == 1 ? " run " : " runs ") + what;
}

// The line that introduces one file in the report.
std::string fileLine(const char* label, const SweepFile& f) {
  int counted = 0;
  // The seconds of a cell hold just its passing timed runs, so this sum leaves out warm-ups,
  // failures and unreadable entries.
  for (const auto& [key, runs] : f.cells) counted += static_cast<int>(runs.seconds.size());
  std::string line = std::string(label) + "  " + f.path + ": sweep";
  line += f.started.empty() ? " (start not recorded)" : " started " + f.started;
  line += ", " + std::to_string(counted) + " passing " + (counted == 1 ? "run" : "runs") + " in " +
          std::to_string(f.cells.size()) + (f.cells.size() == 1 ? " cell" : " cells");
  if (f.warmups > 0) line += ", " + runsOf(f.warmups, "of warm-up not counted");
  // An unset `complete` means the file does not say, and the line then stays silent; only a
  // recorded false is reported.
  if (f.complete && !*f.complete) line += ", stopped before its end";
  line += "; ";
  line += f.cpuModel.empty() ? "CPU not recorded" : f.cpuModel;
  line += f.cores > 0 ? " (" + std::to_string(f.cores) + (f.cores == 1 ? " core)" : " cores)") : " (cores not recorded)";
  return line + "\n";
}

// What the file did not record becomes null instead of "" or 0. The run counts add up: 20 runs
// with 1 unreadable, 4 of warm-up and 2 not passed leave 13 counted.
OrderedJson fileJson(const SweepFile& f) {
  int counted = 0;
  for (const auto& [key, runs] : f.cells) counted += static_cast<int>(runs.seconds.size());
  OrderedJson j = {{"path", f.path},
                   {"started", f.started.empty() ? OrderedJson() : OrderedJson(f.started)},
                   {"cpu_model", f.cpuModel.empty() ? OrderedJson() : OrderedJson(f.cpuModel)},
                   {"cores", f.cores > 0 ? OrderedJson(f.cores) : OrderedJson()},
                   {"complete", f.complete ? OrderedJson(*f.complete) : OrderedJson()},
                   {"runs", f.entries},
                   {"counted_runs", counted},
                   {"warmup_runs", f.warmups},
                   {"runs_not_passed", f.notPassed},
                   {"runs_unreadable", f.unreadable},
                   {"cells", f.cells.size()}};
  return j;
}

OrderedJson keyJson(const CellKey& k) { return {{"program", k.program}, {"runtime", k.runtime}, {"team", k.team}}; }

// The number with `decimals` decimals, as the table shows it; null when
// it is not given.
OrderedJson numberOrNull(bool given, double value, int decimals) {
  // Formatting and reading back rounds the value itself, so 1.23456 at 4 decimals is stored as
  // 1.2346 and the JSON carries no digits beyond those asked for.
  return given ? OrderedJson(std::strtod(fixed(value, decimals).c_str(), nullptr)) : OrderedJson();
}

}  // namespace

std::string cellName(const CellKey& key) { return key.program + " " + key.runtime + " team " + std::to_string(key.team); }

// Decides first whether the document is a sweep at all, then goes through the runs twice: once to
// learn what the file records, once to sort each run into unreadable, warm-up, not passed or
// passing. The tests stand in that order, so a run lands in exactly one group.
ReadSweep readSweepText(const std::string& text, const std::string& path) {
  // Tested before parsing, so a blank file gets a plain message and not a JSON error at some byte.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return notASweep(path, "the file is empty");
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return notASweep(path, "it is not JSON (an error at byte " + std::to_string(e.byte) + ")");
  }
  // This also turns away a document whose top level is not an object, since member() finds nothing
  // in it.
  const Json* runs = member(doc, "runs");
  if (runs == nullptr || !runs->is_array()) return notASweep(path, "it holds no \"runs\" list");
  const Json* settings = member(doc, "settings");
  // A command that is present but null is still found, so it is refused as no string and does not
  // fall through to the summary test. That test is for files with no settings or no command in
  // them.
  if (const Json* command = settings != nullptr ? member(*settings, "command") : nullptr) {
    if (!command->is_string()) return notASweep(path, "its settings name no command");
    if (*command != "sweep")
      return notASweep(path, "it is the record of suite-runner " + command->get<std::string>() + ", not of a sweep");
  } else {
    // Before the command was recorded, the run command wrote an empty
    // summary and a sweep a line per cell.
    const Json* summary = member(doc, "summary");
    if (summary == nullptr || !summary->is_array() || summary->empty())
      return notASweep(path, "it names no command and holds no summary, as the record of suite-runner run");
  }

  SweepFile f;
  f.path = path;
  f.started = settings != nullptr ? textOf(*settings, "started") : "";
  if (const Json* machine = member(doc, "machine")) {
    f.cpuModel = textOf(*machine, "cpu_model");
    f.cores = positiveInt(*machine, "cores");
  }
  if (const Json* complete = member(doc, "complete"); complete != nullptr && complete->is_boolean())
    f.complete = complete->get<bool>();
  f.entries = static_cast<int>(runs->size());
  // This pass has to finish before any run is judged: a verdict on the last run alone already
  // changes how the first one counts.
  for (const Json& run : *runs) {
    if (member(run, "warmup") != nullptr) f.recordsWarmup = true;
    if (const Json* verdict = member(run, "verdict"); verdict != nullptr && verdict->is_string()) f.recordsVerdict = true;
  }
  bool everyCpu = true;
  int passing = 0;
  for (const Json& run : *runs) {
    CellKey key{textOf(run, "program"), textOf(run, "runtime"), positiveInt(run, "team")};
    const std::optional<double> seconds = numberOf(run, "seconds");
    // A time of 0 or less is refused along with missing fields, because the medians are later
    // divided and their ratio goes through a logarithm.
    if (key.program.empty() || key.runtime.empty() || key.team == 0 || !seconds || !(*seconds > 0.0)) {
      ++f.unreadable;
      continue;
    }
    // Warm-ups leave before the verdict is looked at and before a cell is made: a failed warm-up
    // is not counted as not passed, and a cell with nothing but warm-ups does not appear.
    if (isWarmup(run)) {
      ++f.warmups;
      continue;
    }
    // The lookup creates the cell even when this run turns out not to have passed. A cell whose
    // runs all failed is therefore kept without times, and compareSweeps can say it has no passing
    // run instead of listing it as absent.
    CellRuns& cell = f.cells[key];
    const std::string compiler = textOf(run, "compiler");
    // The first compiler named for a runtime stays; later runs with another name do not replace
    // it.
    if (!compiler.empty()) f.compilers.try_emplace(key.runtime, compiler);
    // Without any verdict in the file, every run counts; with verdicts,
    // only a pass does (a run killed at the time limit has no time worth
    // comparing, a wrong output none worth keeping).
    const bool passed = !f.recordsVerdict || textOf(run, "verdict") == "pass";
    if (!passed) {
      ++cell.notPassed;
      ++f.notPassed;
      continue;
    }
    cell.seconds.push_back(*seconds);
    ++passing;
    // A negative CPU time counts as missing. One passing run without a CPU time is enough to make
    // recordsCpu false for the whole file.
    if (const std::optional<double> cpu = cpuOf(run); cpu && *cpu >= 0.0) cell.cpuSeconds.push_back(*cpu);
    else everyCpu = false;
  }
  // One readable run is enough to accept the file, and the others are reported as unreadable. An
  // empty run list is accepted as well and gives a sweep with no cells.
  if (f.entries > 0 && f.unreadable == f.entries)
    return notASweep(path, "none of its runs names a program, runtime, team and seconds");
  // With no passing run everyCpu is still true from its start value, so the count is needed to
  // keep an empty result from claiming CPU times.
  f.recordsCpu = everyCpu && passing > 0;
  ReadSweep read;
  read.file = std::move(f);
  return read;
}

ReadSweep readSweepFile(const std::string& path) {
  std::string text;
  std::string error;
  if (!readTextFile(path, text, error)) {
    ReadSweep read;
    // "cannot open PATH: reason" reads as "cannot read" to the user.
    const std::string open = "cannot open ";
    // Searching backwards from position 0 can match only at the very start, so the same words
    // inside a path are left alone and other messages pass unchanged.
    if (error.rfind(open, 0) == 0) error.replace(0, open.size(), "cannot read ");
    read.error = error;
    return read;
  }
  return readSweepText(text, path);
}

// The logarithm ranks a change the same in both directions: ratios 2.0 and 0.5 both give about
// 0.693, and 1.0 gives 0. Without a ratio the result is -1, below every real effect, so such cells
// sort last.
double CellComparison::effect() const { return time.ratio > 0.0 ? std::fabs(std::log(time.ratio)) : -1.0; }

int Comparison::count(Difference d) const {
  return static_cast<int>(std::count_if(cells.begin(), cells.end(), [&](const CellComparison& c) { return c.verdict == d; }));
}

// Walks the older file's cells, pairing each with the newer one, then collects what only the newer
// file has, sorts the pairs by effect and writes the remarks. `older` is OLD and `newer` is NEW in
// every ratio and label, so swapping the arguments inverts the result.
Comparison compareSweeps(const SweepFile& older, const SweepFile& newer, std::uint64_t seed, int resamples) {
  Comparison c;
  c.seed = seed;
  c.resamples = resamples;
  // The fewer cores of the two machines: a team beyond them took turns in
  // at least one of the sweeps.
  int cores = 0;
  // An unknown count of 0 takes no part in the minimum: 8 and 4 give 4, 8 and unknown give 8, and
  // two unknowns leave 0.
  for (int n : {older.cores, newer.cores})
    if (n > 0) cores = cores == 0 ? n : std::min(cores, n);
  for (const auto& [key, before] : older.cells) {
    const auto found = newer.cells.find(key);
    if (found == newer.cells.end()) {
      c.onlyOld.push_back(key);
      continue;
    }
    const CellRuns& after = found->second;
    CellComparison cell;
    cell.key = key;
    cell.before = spreadOf(before.seconds);
    cell.after = spreadOf(after.seconds);
    // The newer times come first, as numerator: medians of 1.2 s now and 1.0 s before give 1.2,
    // which Better::Lower treats as a change for the worse if the interval bears it out.
    cell.time = ratioOfMedians(after.seconds, before.seconds, seed, resamples);
    cell.verdict = differenceOf(cell.time, Better::Lower);
    // Both files must have the CPU time of every passing run; otherwise the CPU median would cover
    // other runs than the time median beside it.
    if (older.recordsCpu && newer.recordsCpu && !before.cpuSeconds.empty() && !after.cpuSeconds.empty()) {
      const double b = median(before.cpuSeconds);
      // An older median of 0 cannot be divided by, so the ratio stays unset and shows as a dash or
      // null.
      if (b > 0.0) cell.cpuRatio = median(after.cpuSeconds) / b;
    }
    // A missing side is explained whatever the verdict. Otherwise only an undecided cell gets a
    // reason; for a slower or faster one `why` stays empty, and comparisonText leaves it out of
    // its list.
    if (before.seconds.empty() || after.seconds.empty()) {
      cell.why = before.seconds.empty() && after.seconds.empty() ? "neither file has a passing run of it"
                 : before.seconds.empty()                        ? "OLD has no passing run of it"
                                                                 : "NEW has no passing run of it";
    } else if (cell.verdict == Difference::WithinNoise || cell.verdict == Difference::NoInterval) {
      // Reasons drawn from the spreads and the core count come first; the ratio's own explanation
      // is used only when they yield nothing.
      cell.why = wideIntervalReasons(cell.before, "OLD", cell.after, "NEW", key.team, cores);
      if (cell.why.empty()) cell.why = cell.time.noInterval;
    }
    c.cells.push_back(std::move(cell));
  }
  // The loop above visits only the older file's cells, so those new in the newer file need this
  // second pass.
  for (const auto& [key, runs] : newer.cells)
    if (older.cells.find(key) == older.cells.end()) c.onlyNew.push_back(key);
  // Largest change first, whether slower or faster. The stable sort keeps cells of equal effect in
  // the older file's order, so equal input gives equal output.
  std::stable_sort(c.cells.begin(), c.cells.end(),
                   [](const CellComparison& a, const CellComparison& b) { return a.effect() > b.effect(); });

  // What the files cannot tell.
  if (!older.recordsCpu || !newer.recordsCpu) {
    // One file without CPU times withholds the CPU ratio from all cells, so a single remark stands
    // for the whole column.
    const std::string who = !older.recordsCpu && !newer.recordsCpu ? "neither file records"
                            : !older.recordsCpu                    ? "OLD does not record"
                                                                   : "NEW does not record";
    c.notGiven.push_back("CPU NEW/OLD: " + who + " the CPU time of every run");
  }
  // The pairs hold pointers so that labelling the two files does not copy them.
  for (const auto& [label, f] : {std::pair{"OLD", &older}, std::pair{"NEW", &newer}}) {
    if (f->cores == 0)
      c.notGiven.push_back(std::string("whether a team outnumbered the cores: ") + label + " records no core count");
    // An empty run list has no verdicts either, but there is nothing to count then, so no remark
    // is made.
    if (!f->recordsVerdict && f->entries > 0)
      c.notGiven.push_back(std::string("which runs passed their check: ") + label +
                           " records no verdicts, so all its runs count");
  }
  // Only a difference between the files matters here: if both mark warm-ups, or neither does,
  // their runs are counted alike.
  if (older.recordsWarmup != newer.recordsWarmup) {
    // Sweeps from before the warm-up runs made none, so all their runs count.
    const bool oldMarks = older.recordsWarmup;
    c.notes.push_back(std::string(oldMarks ? "NEW" : "OLD") + " marks no warm-up runs, so all its passing runs count; " +
                      (oldMarks ? "OLD" : "NEW") + " leaves out " +
                      runsOf(oldMarks ? older.warmups : newer.warmups, "of warm-up"));
  }

  // What the reader should know besides.
  if (!older.cpuModel.empty() && !newer.cpuModel.empty() && older.cpuModel != newer.cpuModel)
    c.notes.push_back("the sweeps ran on different CPUs (OLD: " + older.cpuModel + "; NEW: " + newer.cpuModel +
                      "), so the ratios compare the machines too");
  // Goes through runtimes named in both files; one without a compiler on either side gives no
  // note.
  for (const auto& [runtime, compiler] : older.compilers) {
    const auto found = newer.compilers.find(runtime);
    if (found != newer.compilers.end() && found->second != compiler)
      c.notes.push_back(runtime + ": built by " + compiler + " in OLD and by " + found->second + " in NEW");
  }
  for (const auto& [label, f] : {std::pair{"OLD", &older}, std::pair{"NEW", &newer}}) {
    if (f->complete && !*f->complete) c.notes.push_back(std::string(label) + " was stopped before its end");
    if (f->notPassed > 0) c.notes.push_back(std::string(label) + ": " + runsOf(f->notPassed, "that did not pass are not counted"));
    if (f->unreadable > 0)
      c.notes.push_back(std::string(label) + ": " +
                        runsOf(f->unreadable, "without a program, runtime, team or positive seconds are left out"));
  }
  if (!c.onlyOld.empty()) c.notes.push_back("only in OLD: " + cellList(c.onlyOld));
  if (!c.onlyNew.empty()) c.notes.push_back("only in NEW: " + cellList(c.onlyNew));
  return c;
}

// Lays out the two file lines, the table, the tally, the reasons and the remarks, in the order
// compareSweeps left the cells and notes.
std::string comparisonText(const Comparison& c, const SweepFile& older, const SweepFile& newer) {
  std::string text = fileLine("OLD", older) + fileLine("NEW", newer);
  // The level printed here comes from intervalLevel, while the table's heading spells out 95%, so
  // a change of level has to touch both.
  text += "NEW/OLD: the ratio of the median times, with its " + fixed(intervalLevel * 100.0, 0) +
          "% bootstrap interval (" + std::to_string(c.resamples) + " resamples, seed " + std::to_string(c.seed) +
          ")\n\n";
  const bool cpu = std::any_of(c.cells.begin(), c.cells.end(), [](const CellComparison& x) { return x.cpuRatio.has_value(); });
  std::vector<std::string> header = {"program", "runtime", "team", "OLD runs", "OLD median (s)", "NEW runs",
                                     "NEW median (s)", "NEW/OLD [95% interval]", "verdict"};
  std::vector<bool> right = {false, false, true, true, true, true, true, false, false};
  // The CPU column appears once any cell has a CPU ratio. Header, alignment and every row must
  // grow on this same condition to keep equal lengths.
  if (cpu) {
    header.push_back("CPU NEW/OLD");
    right.push_back(true);
  }
  std::vector<std::vector<std::string>> rows;
  for (const CellComparison& x : c.cells) {
    std::string ratio = "-";
    // A ratio of 0 or less stands for none, as in effect(), and leaves the dash. The interval is
    // added only when there is one, since a ratio can exist without it.
    if (x.time.ratio > 0.0) {
      ratio = ratioText(x.time.ratio);
      if (x.time.hasInterval) ratio += " [" + ratioText(x.time.low) + ", " + ratioText(x.time.high) + "]";
    }
    std::vector<std::string> row = {x.key.program,
                                    x.key.runtime,
                                    std::to_string(x.key.team),
                                    std::to_string(x.before.runs),
                                    x.before.runs > 0 ? fixed(x.before.median, 4) : "-",
                                    std::to_string(x.after.runs),
                                    x.after.runs > 0 ? fixed(x.after.median, 4) : "-",
                                    ratio,
                                    differenceName(x.verdict)};
    if (cpu) row.push_back(x.cpuRatio ? ratioText(*x.cpuRatio) : "-");
    rows.push_back(std::move(row));
  }
  text += formatTable(header, rows, right);
  const auto n = [&](Difference d) { return std::to_string(c.count(d)); };
  text += "\n" + std::to_string(c.cells.size()) + (c.cells.size() == 1 ? " cell" : " cells") + " in both: " +
          n(Difference::Slower) + " slower, " + n(Difference::Faster) + " faster, " + n(Difference::WithinNoise) +
          " within noise, " + n(Difference::NoInterval) + " without an interval\n";
  bool heading = false;
  for (const CellComparison& x : c.cells) {
    if (x.why.empty()) continue;
    // The heading goes out before the first cell with a reason and not at all when none has one.
    if (!heading) text += "what widens the interval, or leaves none, where no difference is told:\n";
    heading = true;
    text += "  " + cellName(x.key) + ": " + x.why + "\n";
  }
  for (const std::string& line : c.notGiven) text += "not given: " + line + "\n";
  for (const std::string& line : c.notes) text += "note: " + line + "\n";
  return text;
}

// The ordered JSON type writes members in the order they are assigned, so the order of these
// statements is the order in the output.
std::string comparisonJson(const Comparison& c, const SweepFile& older, const SweepFile& newer) {
  OrderedJson doc = OrderedJson::object();
  doc["old"] = fileJson(older);
  doc["new"] = fileJson(newer);
  doc["seed"] = c.seed;
  doc["resamples"] = c.resamples;
  doc["interval_level"] = intervalLevel;
  OrderedJson cells = OrderedJson::array();
  for (const CellComparison& x : c.cells) {
    OrderedJson cell = keyJson(x.key);
    cell["old_runs"] = x.before.runs;
    // Without runs the median is null and not 0, which would read as a measured time. Seconds keep
    // 6 decimals here against 4 in the table.
    cell["old_median_seconds"] = numberOrNull(x.before.runs > 0, x.before.median, 6);
    cell["old_mad_seconds"] = numberOrNull(x.before.runs > 0, x.before.mad, 6);
    cell["new_runs"] = x.after.runs;
    cell["new_median_seconds"] = numberOrNull(x.after.runs > 0, x.after.median, 6);
    cell["new_mad_seconds"] = numberOrNull(x.after.runs > 0, x.after.mad, 6);
    cell["ratio"] = numberOrNull(x.time.ratio > 0.0, x.time.ratio, 4);
    cell["low"] = numberOrNull(x.time.hasInterval, x.time.low, 4);
    cell["high"] = numberOrNull(x.time.hasInterval, x.time.high, 4);
    cell["verdict"] = differenceName(x.verdict);
    cell["why"] = x.why;
    cell["cpu_ratio"] = numberOrNull(x.cpuRatio.has_value(), x.cpuRatio.value_or(0.0), 4);
    cells.push_back(std::move(cell));
  }
  doc["cells"] = std::move(cells);
  doc["slower"] = c.count(Difference::Slower);
  doc["faster"] = c.count(Difference::Faster);
  doc["within_noise"] = c.count(Difference::WithinNoise);
  doc["no_interval"] = c.count(Difference::NoInterval);
  OrderedJson onlyOld = OrderedJson::array();
  for (const CellKey& k : c.onlyOld) onlyOld.push_back(keyJson(k));
  OrderedJson onlyNew = OrderedJson::array();
  for (const CellKey& k : c.onlyNew) onlyNew.push_back(keyJson(k));
  doc["only_in_old"] = std::move(onlyOld);
  doc["only_in_new"] = std::move(onlyNew);
  doc["not_given"] = c.notGiven;
  doc["notes"] = c.notes;
  // Paths and recorded names may hold bytes that are not valid UTF-8. The replace handler
  // substitutes them, where the default one would throw and lose the whole report.
  return doc.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}
