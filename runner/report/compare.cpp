/*
 * Turns two stored results files into a cell-by-cell comparison and prints it as text or JSON.
 * readSweepFile loads a path and hands its text to readSweepText, which either rejects the
 * document with a reason or sorts its runs into cells of passing times. compareSweeps pairs the
 * cells that both files hold, estimates NEW/OLD ratios with verdicts, and collects what could not
 * be matched or known. comparisonText and comparisonJson render that result and compute no
 * statistics of their own, but they also need the same two SweepFile values, in the same old and
 * new order, for the lines that describe the files.
 */
#include "report/compare.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "analyze/effect.hpp"
#include "execute/text_file.hpp"
#include "median.hpp"
#include "report/formats.hpp"
#include "report/statistics_lines.hpp"
#include "store/columns.hpp"

namespace {

using OrderedJson = nlohmann::ordered_json;

// The rejection path of readSweepText: the error is set and the file member stays as default
// construction left it, so callers can return the result directly.
ReadSweep notASweep(const std::string& path, const std::string& why) {
  ReadSweep read;
  read.error = path + " is not a sweep: " + why;
  return read;
}

// The CPU seconds of a run, as a total or as user plus system time.
std::optional<double> cpuOf(const StoredRun& run) {
  // A recorded total wins over the sum. The sum needs both parts, since user time alone would
  // understate the run; with one part missing the CPU time counts as not recorded.
  if (run.cpuSeconds) return run.cpuSeconds;
  if (run.userSeconds && run.systemSeconds) return *run.userSeconds + *run.systemSeconds;
  return std::nullopt;
}

// Three decimals for each ratio in the text report, so 0.91248 reads 0.912.
std::string ratioText(double ratio) { return fixed(ratio, 3); }

// "quad-lanes gomp teams 1, 2, 4; draw-ten llvm team 8": cells grouped by
// program and runtime, in the order given.
std::string cellList(const std::vector<CellKey>& keys) {
  std::string text;
  // The loop has no increment because i jumps to j, the first key of the next group. It moves on
  // each time, since keys[i] matches itself and j ends at least one past i.
  for (std::size_t i = 0; i < keys.size();) {
    std::size_t j = i;
    std::string teams;
    // Only neighbouring keys are joined: the same program and runtime met again after another
    // group starts a second entry. Teams 1, 2, 4 of one group become "1, 2, 4" with j - i = 3,
    // hence the plural "teams".
    while (j < keys.size() && keys[j].program == keys[i].program && keys[j].runtime == keys[i].runtime &&
           keys[j].settings == keys[i].settings) {
      teams += (teams.empty() ? "" : ", ") + std::to_string(keys[j].team);
      ++j;
    }
    text += (text.empty() ? "" : "; ") + keys[i].program + " " + keys[i].runtime +
            (keys[i].settings.empty() ? "" : " " + keys[i].settings) + (j - i == 1 ? " team " : " teams ") + teams;
    i = j;
  }
  return text;
}

// The caller's words follow the count, so runsOf(1, "of warm-up") gives "1 run of warm-up" and 3
// gives "3 runs of warm-up".
std::string runsOf(int count, const char* what) {
  return std::to_string(count) + (count == 1 ? " run " : " runs ") + what;
}

// The line that introduces one file in the report.
std::string fileLine(const char* label, const SweepFile& f) {
  // Counts the times kept in the cells, which readSweepText fills from passing runs only, so this
  // can be less than the number of entries in the file.
  int counted = 0;
  for (const auto& [key, runs] : f.cells) counted += static_cast<int>(runs.seconds.size());
  std::string line = std::string(label) + "  " + f.path + ": " + f.command;
  line += f.started.empty() ? " (start not recorded)" : " started " + f.started;
  line += ", " + std::to_string(counted) + " passing " + (counted == 1 ? "run" : "runs") + " in " +
          std::to_string(f.cells.size()) + (f.cells.size() == 1 ? " cell" : " cells");
  if (f.warmups > 0) line += ", " + runsOf(f.warmups, "of warm-up not counted");
  // An absent flag is not taken as a stopped sweep; the line speaks up only when the file says
  // outright that it was not complete.
  if (f.complete && !*f.complete) line += ", stopped before its end";
  line += "; ";
  line += f.cpuModel.empty() ? "CPU not recorded" : f.cpuModel;
  line += f.cores > 0 ? " (" + std::to_string(f.cores) + (f.cores == 1 ? " core)" : " cores)") : " (cores not recorded)";
  return line + "\n";
}

// Unknown values become null rather than an empty string or 0, so a consumer can tell "not
// recorded" from a real value. "runs" is the count of all entries, warm-up and unreadable ones
// included, while "counted_runs" covers just the times kept in the cells.
OrderedJson fileJson(const SweepFile& f) {
  int counted = 0;
  for (const auto& [key, runs] : f.cells) counted += static_cast<int>(runs.seconds.size());
  OrderedJson j = {{"path", f.path},
                   {"command", f.command},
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

OrderedJson keyJson(const CellKey& k) {
  OrderedJson key = {{"program", k.program}, {"runtime", k.runtime}, {"team", k.team}};
  // The key is left out, not null, for a cell without settings.
  if (!k.settings.empty()) key["openmp_settings"] = k.settings;
  return key;
}

// The number with `decimals` decimals, as the table shows it; null when
// it is not given.
OrderedJson numberOrNull(bool given, double value, int decimals) {
  // Rounds by way of the printed text, so that JSON and table agree on the digits: 1.23456 with 4
  // decimals becomes "1.2346" and then the number 1.2346. When not given, the value is ignored and
  // the default-constructed JSON is null.
  return given ? OrderedJson(std::strtod(fixed(value, decimals).c_str(), nullptr)) : OrderedJson();
}

}  // namespace

// Works in two stages: first the header decides whether the document is a sweep at all, then the
// runs are grouped and filtered. Each refusal names the path and the reason, and a file is
// returned only when both stages succeed.
ReadSweep readSweepText(const std::string& text, const std::string& path) {
  const ReadBack back = readResultsJson(text);
  if (!back.results) return notASweep(path, back.why);
  const StoredResults& doc = *back.results;
  if (doc.format < 0) return notASweep(path, "its format is not a whole number");
  if (doc.format > resultsFormat)
    return notASweep(path, "it is of format " + std::to_string(doc.format) + ", and this runner reads formats up to " +
                               std::to_string(resultsFormat));
  // Three cases: a recorded command must be sweep or explain; a format above 0 must record one;
  // and format 0 without a command is accepted only if it has summary lines.
  if (doc.commandGiven) {
    if (!doc.command) return notASweep(path, "its settings name no command");
    if (*doc.command != "sweep" && *doc.command != "explain")
      return notASweep(path, "it is the record of suite-runner " + *doc.command + ", not of a sweep or explain");
  } else if (doc.format > 0) {
    return notASweep(path, "its settings name no command");
  } else if (doc.summaryLines == 0) {
    // Before the command was recorded, the run command wrote an empty
    // summary and a sweep a line per cell.
    return notASweep(path, "it names no command and holds no summary, as the record of suite-runner run");
  }

  SweepFile f;
  f.path = path;
  // Without a recorded command, the default that SweepFile gives the member stays in place.
  if (doc.command) f.command = *doc.command;
  f.started = doc.started;
  f.cpuModel = doc.cpuModel;
  f.cores = doc.cores;
  f.complete = doc.complete;
  f.entries = static_cast<int>(doc.runs.size());
  // Starts at all entries and is lowered by each run that groupByCell placed, so the rest are the
  // runs that fit no cell. With 10 entries and one cell of 1 warm-up and 8 counted runs, 1
  // remains.
  f.unreadable = f.entries;
  // This pass must finish before the grouping loop below, because whether a run counts there
  // depends on recordsVerdict, which a later run may still set.
  for (const StoredRun& run : doc.runs) {
    if (run.marksWarmup) f.recordsWarmup = true;
    if (run.verdict) f.recordsVerdict = true;
    // try_emplace keeps the first compiler seen for a runtime; later runs with another one do not
    // replace it.
    if (cellKeyOf(run) && !run.warmup && !run.compiler.empty()) f.compilers.try_emplace(run.runtime, run.compiler);
  }
  bool everyCpu = true;
  int passing = 0;
  for (const RunsOfCell& group : groupByCell(doc.runs).cells) {
    f.unreadable -= static_cast<int>(group.warmups.size() + group.counted.size());
    f.warmups += static_cast<int>(group.warmups.size());
    // A cell that has only warm-up runs gets no entry in f.cells, so the comparison treats it as
    // not being in this file.
    if (group.counted.empty()) continue;
    // The entry is created before any verdict is looked at. A cell whose runs all failed therefore
    // exists with no seconds, and compareSweeps can report it as lacking a passing run instead of
    // as missing.
    CellRuns& cell = f.cells[group.key];
    for (std::size_t i : group.counted) {
      const StoredRun& run = doc.runs[i];
      // Without any verdict in the file, every run counts; with verdicts,
      // only a pass does (a run killed at the time limit has no time worth
      // comparing, a wrong output none worth keeping).
      const bool passed = !f.recordsVerdict || run.verdict == "pass";
      // In a file with some verdicts, a run that has none lands here too, since an empty optional
      // does not equal "pass". Skipping the rest also keeps a failed run's missing CPU time from
      // clearing everyCpu.
      if (!passed) {
        ++cell.notPassed;
        ++f.notPassed;
        continue;
      }
      // The dereference relies on groupByCell listing only runs that have seconds.
      cell.seconds.push_back(*run.seconds);
      ++passing;
      // A negative CPU time is treated as not recorded. One passing run without a usable value
      // clears the flag for the whole file, not just for its cell.
      if (const std::optional<double> cpu = cpuOf(run); cpu && *cpu >= 0.0) cell.cpuSeconds.push_back(*cpu);
      else everyCpu = false;
    }
  }
  // The first test lets a file with no runs at all through: it gives a sweep without cells rather
  // than an error.
  if (f.entries > 0 && f.unreadable == f.entries)
    return notASweep(path, "none of its runs names a program, runtime, team and seconds");
  // With no passing run everyCpu is still true, as nothing had cleared it, so the count is needed
  // to keep such a file from claiming CPU times.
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
    // rfind with position 0 matches only at the start, so the same words inside a path are left
    // alone.
    if (error.rfind(open, 0) == 0) error.replace(0, open.size(), "cannot read ");
    read.error = error;
    return read;
  }
  return readSweepText(text, path);
}

// The logarithm makes a speed-up and a slow-down of the same factor weigh the same: ratios 2.0 and
// 0.5 both give about 0.693. Ratio 1 gives 0, and the -1 for a cell without a ratio puts it below
// even that when compareSweeps sorts.
double CellComparison::effect() const { return time.ratio > 0.0 ? std::fabs(std::log(time.ratio)) : -1.0; }

int Comparison::count(Difference d) const {
  return static_cast<int>(std::count_if(cells.begin(), cells.end(), [&](const CellComparison& c) { return c.verdict == d; }));
}

// Ratios are NEW over OLD, so the newer times go first in each call that takes both; swapping them
// would turn faster into slower. Below 1 means the newer sweep took less time.
Comparison compareSweeps(const SweepFile& older, const SweepFile& newer, std::uint64_t seed, int resamples,
                         double minEffectPercent) {
  Comparison c;
  c.seed = seed;
  c.resamples = resamples;
  c.minEffectPercent = minEffectPercent;
  // The fewer cores of the two machines: a team beyond them took turns in
  // at least one of the sweeps.
  int cores = 0;
  // A count of 0 means not recorded and is passed over: 8 and 4 give 4, 0 and 8 give 8, and two
  // unknowns leave 0.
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
    // A cell without a passing run in one file or both still goes through these calls, so they
    // have to accept empty vectors; its reason is filled in further down.
    cell.before = spreadOf(before.seconds);
    cell.after = spreadOf(after.seconds);
    cell.time = ratioOfMedians(after.seconds, before.seconds, seed, resamples);
    cell.verdict = differenceWithEffect(cell.time, Better::Lower, minEffectPercent);
    cell.test = mannWhitney(after.seconds, before.seconds);
    // Both files must have CPU times for all their passing runs. Otherwise a CPU median could rest
    // on fewer runs than the time median beside it.
    if (older.recordsCpu && newer.recordsCpu && !before.cpuSeconds.empty() && !after.cpuSeconds.empty()) {
      const double b = median(before.cpuSeconds);
      // An old median of zero would make the division meaningless, so the ratio stays unset and is
      // shown as "-" or null.
      if (b > 0.0) cell.cpuRatio = median(after.cpuSeconds) / b;
    }
    // Missing runs are tested first, since they explain the lack of a result better than any
    // remark on spread. Cells with a verdict of slower, faster or no practical difference get no
    // reason.
    if (before.seconds.empty() || after.seconds.empty()) {
      cell.why = before.seconds.empty() && after.seconds.empty() ? "neither file has a passing run of it"
                 : before.seconds.empty()                        ? "OLD has no passing run of it"
                                                                 : "NEW has no passing run of it";
    } else if (cell.verdict == Difference::WithinNoise || cell.verdict == Difference::NoInterval) {
      cell.why = wideIntervalReasons(cell.before, "OLD", cell.after, "NEW", key.team, cores);
      // The estimate's own reason is the fallback, used when the spreads, team and cores explain
      // nothing.
      if (cell.why.empty()) cell.why = cell.time.noInterval;
    }
    c.cells.push_back(std::move(cell));
  }
  for (const auto& [key, runs] : newer.cells)
    if (older.cells.find(key) == older.cells.end()) c.onlyNew.push_back(key);
  // One figure for the whole: every cell that both files timed counts once.
  std::vector<std::vector<double>> newTimes;
  std::vector<std::vector<double>> oldTimes;
  for (const auto& [key, before] : older.cells)
    if (const auto found = newer.cells.find(key);
        found != newer.cells.end() && !before.seconds.empty() && !found->second.seconds.empty()) {
      // Both vectors grow together, so that the same index means the same cell in each; pushing to
      // one alone would pair times of different cells.
      oldTimes.push_back(before.seconds);
      newTimes.push_back(found->second.seconds);
    }
  c.geometricMeanCells = static_cast<int>(newTimes.size());
  // A geometric mean lets opposite changes cancel: cells with ratios 2.0 and 0.5 give 1.0, where
  // an arithmetic mean would give 1.25.
  c.geometricMean = geometricMeanOfRatios(newTimes, oldTimes, seed, resamples);
  c.geometricMeanVerdict = differenceWithEffect(c.geometricMean, Better::Lower, minEffectPercent);
  if (older.command != newer.command)
    c.notes.push_back("OLD is the record of " + older.command + " and NEW of " + newer.command +
                      ": their cells compare, but their runs were made in different orders and numbers");
  // Largest change first, in either direction: ratios 1.2, none, 0.5 and 1.0 come out as 0.5, 1.2,
  // 1.0, none. Being stable, the sort keeps equal effects in the order of older.cells.
  std::stable_sort(c.cells.begin(), c.cells.end(),
                   [](const CellComparison& a, const CellComparison& b) { return a.effect() > b.effect(); });

  // What the files cannot tell.
  if (!older.recordsCpu || !newer.recordsCpu) {
    const std::string who = !older.recordsCpu && !newer.recordsCpu ? "neither file records"
                            : !older.recordsCpu                    ? "OLD does not record"
                                                                   : "NEW does not record";
    c.notGiven.push_back("CPU NEW/OLD: " + who + " the CPU time of every run");
  }
  // Pairs each label with a pointer, which avoids copying a whole SweepFile, so that both files go
  // through the same checks.
  for (const auto& [label, f] : {std::pair{"OLD", &older}, std::pair{"NEW", &newer}}) {
    if (f->cores == 0)
      c.notGiven.push_back(std::string("whether a team outnumbered the cores: ") + label + " records no core count");
    // A file without entries has no verdicts either, but there is nothing to say about runs it
    // does not hold.
    if (!f->recordsVerdict && f->entries > 0)
      c.notGiven.push_back(std::string("which runs passed their check: ") + label +
                           " records no verdicts, so all its runs count");
  }
  // When both files mark warm-up runs, or neither does, they are treated alike and no note is
  // needed.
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
  // Only runtimes for which both files name a compiler are compared; one known to a single file
  // gives no note.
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

// The rows keep the order of c.cells, which compareSweeps sorted. The tables argument may be null;
// otherwise the table is also handed over as data, whatever columns the text shows.
std::string comparisonText(const Comparison& c, const SweepFile& older, const SweepFile& newer, Columns shown, Tables* tables) {
  std::string text = fileLine("OLD", older) + fileLine("NEW", newer);
  text += "OLD median, NEW median: seconds; NEW/OLD: the ratio of the median times, with its " + fixed(intervalLevel * 100.0, 0) +
          "% bootstrap interval (" + std::to_string(c.resamples) + " resamples, seed " + std::to_string(c.seed) +
          ")\n" + statisticsLegend(c.minEffectPercent) + "\n";
  // The CPU column is added as soon as one cell has a ratio; cells without one then show "-".
  const bool cpu = std::any_of(c.cells.begin(), c.cells.end(), [](const CellComparison& x) { return x.cpuRatio.has_value(); });
  Table table{"cells", {{"program"}, {"runtime"}, {"team", true}, {"OLD runs", true, false}, {"OLD median", true},
                        {"NEW runs", true, false}, {"NEW median", true}, {"NEW/OLD [95%]", true}, {"p", true},
                        {"verdict"}},
              {}};
  if (cpu) table.columns.push_back({"CPU NEW/OLD", true, false});
  // Cells of a sweep over several combinations of OpenMP settings.
  const bool settings = std::any_of(c.cells.begin(), c.cells.end(), [](const CellComparison& x) { return !x.key.settings.empty(); });
  // Index 2 puts the column between runtime and team. Each row below is extended in the same way,
  // CPU at the end and settings at index 2, and the two must stay in step or values end up under
  // the wrong heading.
  if (settings) table.columns.insert(table.columns.begin() + 2, TableColumn{"settings"});
  for (const CellComparison& x : c.cells) {
    std::string ratio = "-";
    // A ratio that is not positive means that none could be formed, so "-" remains. A ratio
    // without an interval is shown without brackets.
    if (x.time.ratio > 0.0) {
      ratio = ratioText(x.time.ratio);
      if (x.time.hasInterval) ratio += " [" + boundText(x.time.low, 3) + ", " + boundText(x.time.high, 3) + "]";
    }
    std::vector<std::string> row = {x.key.program,
                                    x.key.runtime,
                                    std::to_string(x.key.team),
                                    std::to_string(x.before.runs),
                                    x.before.runs > 0 ? fixed(x.before.median, 4) : "-",
                                    std::to_string(x.after.runs),
                                    x.after.runs > 0 ? fixed(x.after.median, 4) : "-",
                                    ratio,
                                    pValueColumn(x.test),
                                    differenceName(x.verdict)};
    if (cpu) row.push_back(x.cpuRatio ? ratioText(*x.cpuRatio) : "-");
    if (settings) row.insert(row.begin() + 2, x.key.settings);
    table.rows.push_back(std::move(row));
  }
  text += formatTable(table, shown);
  // The table is moved from here, so this has to stay after formatTable has read it.
  if (tables != nullptr) tables->push_back(std::move(table));
  const auto n = [&](Difference d) { return std::to_string(c.count(d)); };
  text += "\n" + std::to_string(c.cells.size()) + (c.cells.size() == 1 ? " cell" : " cells") + " in both: " +
          n(Difference::Slower) + " slower, " + n(Difference::Faster) + " faster, " +
          (c.minEffectPercent > 0.0 ? n(Difference::NoPracticalDifference) + " no practical difference, " : std::string()) +
          n(Difference::WithinNoise) + " within noise, " + n(Difference::NoInterval) + " without an interval\n";
  // Left out when no cell has passing times in both files, as there is then nothing to average.
  if (c.geometricMeanCells > 0) {
    const RatioEstimate& g = c.geometricMean;
    text += "geometric mean NEW/OLD over " + std::to_string(c.geometricMeanCells) +
            (c.geometricMeanCells == 1 ? " cell: " : " cells: ") + ratioText(g.ratio) +
            (g.hasInterval ? " [" + ratioText(g.low) + ", " + ratioText(g.high) + "], " + differenceName(c.geometricMeanVerdict)
                           : ", no interval: " + g.noInterval) +
            "\n";
  }
  // The heading is printed just before the first cell that has a reason, so a report without
  // reasons has no empty section.
  bool heading = false;
  for (const CellComparison& x : c.cells) {
    if (x.why.empty()) continue;
    if (!heading) text += "what widens the interval, or leaves none, where no difference is told:\n";
    heading = true;
    text += "  " + cellName(x.key) + ": " + x.why + "\n";
  }
  for (const std::string& line : c.notGiven) text += "not given: " + line + "\n";
  for (const std::string& line : c.notes) text += "note: " + line + "\n";
  return text;
}

// Carries the same result as the text, with cells in the same order but more digits: seconds to 6
// decimals and ratios to 4. Fields without a value are written as null, so every cell has the same
// fields apart from the optional settings.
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
    cell["old_median_seconds"] = numberOrNull(x.before.runs > 0, x.before.median, 6);
    cell["old_mad_seconds"] = numberOrNull(x.before.runs > 0, x.before.mad, 6);
    cell["new_runs"] = x.after.runs;
    cell["new_median_seconds"] = numberOrNull(x.after.runs > 0, x.after.median, 6);
    cell["new_mad_seconds"] = numberOrNull(x.after.runs > 0, x.after.mad, 6);
    cell["ratio"] = numberOrNull(x.time.ratio > 0.0, x.time.ratio, 4);
    cell["low"] = numberOrNull(x.time.hasInterval, x.time.low, boundDecimals(x.time.low, 4));
    cell["high"] = numberOrNull(x.time.hasInterval, x.time.high, boundDecimals(x.time.high, 4));
    // Both fields depend on the test being valid, and p is written unrounded, unlike the ratios.
    cell["p_value"] = x.test.valid ? OrderedJson(x.test.p) : OrderedJson();
    cell["p_exact"] = x.test.valid ? OrderedJson(x.test.exact) : OrderedJson();
    cell["verdict"] = differenceName(x.verdict);
    cell["why"] = x.why;
    // The 0.0 is just a filler for the argument; has_value() being false makes the result null, so
    // it does not appear in the output.
    cell["cpu_ratio"] = numberOrNull(x.cpuRatio.has_value(), x.cpuRatio.value_or(0.0), 4);
    cells.push_back(std::move(cell));
  }
  doc["cells"] = std::move(cells);
  doc["slower"] = c.count(Difference::Slower);
  doc["faster"] = c.count(Difference::Faster);
  doc["within_noise"] = c.count(Difference::WithinNoise);
  doc["no_interval"] = c.count(Difference::NoInterval);
  doc["no_practical_difference"] = c.count(Difference::NoPracticalDifference);
  doc["min_effect_percent"] = c.minEffectPercent;
  const RatioEstimate& g = c.geometricMean;
  // Present even when no cell was averaged, unlike the line in the text report: "cells" is then 0
  // and a ratio that is not positive is written as null.
  doc["geometric_mean"] = {{"cells", c.geometricMeanCells},
                           {"ratio", numberOrNull(g.ratio > 0.0, g.ratio, 4)},
                           {"low", numberOrNull(g.hasInterval, g.low, 4)},
                           {"high", numberOrNull(g.hasInterval, g.high, 4)},
                           {"verdict", differenceName(c.geometricMeanVerdict)},
                           {"no_interval", g.noInterval}};
  OrderedJson onlyOld = OrderedJson::array();
  for (const CellKey& k : c.onlyOld) onlyOld.push_back(keyJson(k));
  OrderedJson onlyNew = OrderedJson::array();
  for (const CellKey& k : c.onlyNew) onlyNew.push_back(keyJson(k));
  doc["only_in_old"] = std::move(onlyOld);
  doc["only_in_new"] = std::move(onlyNew);
  doc["not_given"] = c.notGiven;
  doc["notes"] = c.notes;
  // With the replace handler, bytes that are not valid UTF-8, as a file path may contain, become
  // the replacement character; the default handler would throw and lose the whole report.
  return doc.dump(2, ' ', false, OrderedJson::error_handler_t::replace) + "\n";
}
