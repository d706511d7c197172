/*
 * Turns a finished results record into the plain text shown for a run, a sweep or a comparison of
 * pairs. The three table builders share one path: they turn the record's entries into rows of
 * strings, let formatTable measure and pad them, then append lines that explain what the cells
 * can't hold, such as failure details, warnings and an early stop. Small helpers in the unnamed
 * namespace word the parts that recur, among them the settings, the builds and ratios with
 * intervals. Nothing is kept between calls and the record is only read, so the same record gives
 * the same text.
 */
#include "formats.hpp"

#include "check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

// Rounds to the given number of decimals, so fixed(1.976, 2) gives "1.98". The buffer holds 63
// characters and the terminator; snprintf cuts longer text there instead of writing past the end.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The header sets the number of columns: a row's surplus cells are dropped and its missing ones
// print blank. Widths count bytes, so a multi-byte character takes more room than it shows.
std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned) {
  std::vector<std::size_t> width(header.size(), 0);
  for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  // Every cell must be measured before a line is built, because the padding below subtracts the
  // cell's size from the width.
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < width.size(); ++c) {
      const std::string cell = c < cells.size() ? cells[c] : "";
      // Can't wrap below zero: the width is the maximum over the header and all rows, this cell
      // included.
      const std::string pad(width[c] - cell.size(), ' ');
      const bool right = c < rightAligned.size() && rightAligned[c];
      const bool last = c + 1 == width.size();
      // A left-aligned last column gets no padding, which keeps trailing spaces off the lines. In
      // a column of width 4, a right-aligned "8" becomes three spaces and "8".
      text += right ? pad + cell : (last ? cell : cell + pad);
      if (!last) text += "  ";
    }
    return text + "\n";
  };
  std::string text = line(header);
  std::size_t total = 0;
  for (std::size_t w : width) total += w;
  // The rule spans the columns and the two-space gaps between them: widths 7, 4 and 3 give 14 + 2
  // * 2 = 18 dashes. Without the empty test, size() - 1 would wrap to a huge unsigned number for
  // an empty header.
  text += std::string(total + 2 * (width.empty() ? 0 : width.size() - 1), '-') + "\n";
  for (const auto& row : rows) text += line(row);
  return text;
}

namespace {

// Makes an empty setting visible, so the line never ends a name with a bare "=".
std::string orUnset(const std::string& value) { return value.empty() ? "(unset)" : value; }

std::string settingsLine(const Settings& s) {
  return "OMP_PROC_BIND=" + orUnset(s.bind) + " OMP_PLACES=" + orUnset(s.places) + " OMP_WAIT_POLICY=" +
         orUnset(s.waitPolicy) + " OMP_THREAD_LIMIT=" + orUnset(s.threadLimitSetting);
}

// Identifies a single run rather than a cell, for example "quad-blocks (gomp, team 8, run 2)".
// Warm-ups are worded apart because they carry run numbers too.
std::string runLabel(const RunRecord& r) {
  return std::string(r.program->name) + " (" + runtimeName(r.runtime) + ", team " + std::to_string(r.team) + ", " +
         (r.warmup ? "warm-up " : "run ") + std::to_string(r.run) + ")";
}

// "1.98 [1.90, 2.05]"; "1.98 (no interval)" when there is none; "-" without
// a ratio.
std::string withInterval(const RatioEstimate& e, int decimals) {
  // Written as a negated comparison so that NaN, for which every ordering test is false, also
  // gives "-".
  if (!(e.ratio > 0.0)) return "-";
  if (!e.hasInterval) return fixed(e.ratio, decimals) + " (no interval)";
  return fixed(e.ratio, decimals) + " [" + fixed(e.low, decimals) + ", " + fixed(e.high, decimals) + "]";
}

// The order of the runs, the seed that repeats it, and the warm-ups.
std::string orderLine(const Settings& s) {
  // The seed feeds the bootstrap as well as the shuffle, so it is worth printing even when the
  // runs were not shuffled; the wording then promises the intervals alone.
  const std::string seed = std::to_string(s.seed);
  std::string line = "order: " + std::string(runOrderName(s.order)) + ", seed " + seed + " (--seed " + seed + " gives " +
                     (s.order == RunOrder::Shuffled ? "the same order and intervals" : "the same intervals") + "); ";
  line += s.warmups == 0 ? std::string("no warm-up runs") : countOf(s.warmups, "warm-up run") + " per cell, not counted";
  return line + "; 95% bootstrap intervals of " + std::to_string(defaultResamples) + " resamples\n";
}

// A negative load stands for a reading that could not be had; zero is a real value and prints as
// "0.00".
std::string loadText(const LoadAverage& l) { return l.one >= 0.0 ? fixed(l.one, 2) : "unknown"; }

// "host h, Linux 6.1.0, clock governor: none shown; load 2.10 before the
// first run, 3.40 after the last".
std::string environmentLine(const Results& results) {
  const SweepEnvironment& e = results.environment;
  std::string line = "host " + (e.hostName.empty() ? std::string("unknown") : e.hostName) + ", kernel " +
                     (e.kernelRelease.empty() ? std::string("unknown") : e.kernelRelease) + ", clock governor " +
                     (e.governor.empty() ? std::string("not shown") : e.governor);
  // front() and back() need at least one run, so a record stopped before its first run leaves the
  // load out.
  if (!results.runs.empty())
    line += "; load " + loadText(results.runs.front().loadBefore) + " before the first run, " +
            loadText(results.runs.back().loadAfter) + " after the last";
  return line + "\n";
}

// One line per cell some of whose counted runs carry a text (`field`,
// such as the CPU-burn note), with how many do and the text of the first:
// "quad-blocks (gomp, team 8), 2 of 3 runs: note: ...".
std::string cellLines(const Results& results, std::string RunRecord::*field, const char* label) {
  // `field` is a pointer to a string member of RunRecord, which lets one search serve both the
  // warnings and the notes. Lines come out in the order of the summary, and a run belongs to a
  // cell when program, runtime and team all match.
  std::string text;
  for (const Summary& s : results.summary) {
    int count = 0;
    const RunRecord* first = nullptr;
    for (const RunRecord& r : results.runs)
      if (!r.warmup && !(r.*field).empty() && r.program == s.program && r.runtime == s.runtime && r.team == s.team) {
        ++count;
        // Later texts of the cell are counted but not shown, even if they differ from this one.
        if (first == nullptr) first = &r;
      }
    if (first == nullptr) continue;
    // The total is the summary's own run count, while the count comes from the loop above, which
    // leaves warm-ups out. ->* binds tighter than +, so the member is read before the strings are
    // joined.
    text += std::string(s.program->name) + " (" + runtimeName(s.runtime) + ", team " + std::to_string(s.team) + "), " +
            std::to_string(count) + " of " + std::to_string(s.runs) + " runs: " + label + ": " + first->*field + "\n";
  }
  return text;
}

std::string cellNotes(const Results& results) {
  return cellLines(results, &RunRecord::affinityWarning, "affinity warning") + cellLines(results, &RunRecord::note, "note");
}

// The first reason an estimate of `summary` gives for having no interval,
// other than the one-thread cell being the reference; "" for none.
std::string missingIntervals(const std::vector<Summary>& summary) {
  // Stops at the first reason found, looking at a cell's speed-up before its runtime ratio.
  // Estimates without a positive ratio are passed over, since their table cell is a plain "-" and
  // does not say "(no interval)".
  for (const Summary& s : summary) {
    if (s.team != 1 && s.speedupEstimate.ratio > 0.0 && !s.speedupEstimate.hasInterval) return s.speedupEstimate.noInterval;
    if (s.hasRuntimeRatio && s.llvmOverGomp.ratio > 0.0 && !s.llvmOverGomp.hasInterval) return s.llvmOverGomp.noInterval;
  }
  return "";
}

// The builds the runs used, one line each: "gomp: GNU 12.2.0, Release (DIR)".
std::string buildLines(const Results& results) {
  std::string text;
  for (const ProgramBuild& b : results.builds)
    text += std::string(runtimeName(b.runtime)) + ": " + b.info.compiler + ", " + b.info.buildType +
            (b.info.openmpVersion.empty() ? "" : ", " + b.info.openmpVersion) + " (" + b.binDir + ")\n";
  return text;
}

// "pass (exact)", ..., and for a run that passed with its runtime's known
// warning "pass (exact; runtime warning: ...)".
std::string verdictColumn(const RunRecord& r) {
  // The word "pass" is fixed in the second form, so this relies on runtimeWarningOf giving a text
  // for passed runs alone.
  const std::string warning = runtimeWarningOf(r);
  if (warning.empty()) return tableWord(r.verdict.outcome);
  return std::string("pass (") + checkWord(r.verdict.outcome) + "; runtime warning: " + warning + ")";
}

}  // namespace

// Rows follow results.runs one for one, and the places column below depends on that shared index.
std::string runTable(const Results& results) {
  std::vector<std::vector<std::string>> rows;
  for (const RunRecord& r : results.runs)
    rows.push_back({r.program->name, r.program->demonstrates, runtimeName(r.runtime), std::to_string(r.team),
                    fixed(r.launch.seconds, 3), fixed(r.cost.cpuSeconds, 3), fixed(r.cost.utilisation, 2), verdictColumn(r)});
  std::vector<std::string> header = {"program", "demonstrates", "runtime", "team", "time (s)", "cpu (s)", "util", "verdict"};
  std::vector<bool> right = {false, false, false, true, true, true, true, false};
  if (results.settings.showAffinity) {
    // Each thread's CPUs, by thread number, before the verdict.
    for (std::size_t i = 0; i < rows.size(); ++i)
      rows[i].insert(rows[i].end() - 1, results.runs[i].places.empty() ? "-" : placesList(results.runs[i].places));
    // Header, alignment flags and rows must all gain the column at the same position, one before
    // the end, or the flags would apply to the wrong columns.
    header.insert(header.end() - 1, "places");
    right.insert(right.end() - 1, false);
  }
  const int failed = failedRuns(results);
  // The build lines go above the table; the reasons for failures, then affinity warnings, then
  // notes go below it, each group in run order.
  std::string text = buildLines(results);
  text += formatTable(header, rows, right);
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += std::string(r.program->name) + ": " + r.verdict.detail + "\n";
  for (const RunRecord& r : results.runs)
    if (!r.affinityWarning.empty()) text += std::string(r.program->name) + ": affinity warning: " + r.affinityWarning + "\n";
  for (const RunRecord& r : results.runs)
    if (!r.note.empty()) text += std::string(r.program->name) + ": note: " + r.note + "\n";
  const std::size_t n = results.runs.size();
  const std::string count = std::to_string(n);
  // Twins are counted apart from the suite's programs.
  std::size_t twins = 0;
  for (const RunRecord& r : results.runs)
    if (programOfTwin(*r.program) != nullptr) ++twins;
  // Both counts come from the runs: 5 runs of which 2 are twins leave 3 programs.
  const std::size_t programs = n - twins;
  // Tested first so that a run cut short never claims that everything passed, even with no failure
  // so far. With 5 of 12 done and 1 failed it reads "stopped after 5 of 12 programs; 1 of them
  // failed".
  if (!results.complete)
    text += "stopped after " + count + " of " + std::to_string(results.planned) + " programs; " +
            std::to_string(failed) + " of them failed\n";
  else if (failed == 0 && twins == 0)
    text += n == 1 ? "the program prints what it should\n" : "all " + count + " programs print what they should\n";
  else if (failed == 0) {
    // Reached with no failures and at least one twin, so the wording has to cover twins alone as
    // well as programs and twins together, in singular and plural.
    const std::string twinCount = countOf(static_cast<long>(twins), "twin");
    if (programs == 0) text += twins == 1 ? "the twin prints what it should\n" : "all " + twinCount + " print what they should\n";
    else
      text += (programs == 1 ? std::string("the program") : "all " + countOf(static_cast<long>(programs), "program")) +
              " and " + twinCount + " print what they should\n";
  } else text += "the check failed for " + std::to_string(failed) + " of " + count + (n == 1 ? " program\n" : " programs\n");
  return text;
}

std::string sweepTable(const Results& results) {
  std::vector<std::vector<std::string>> table;
  bool outliers = false;
  for (const Summary& s : results.summary) {
    // A median of zero means the cell has no time to show, so its time-based columns print "-"
    // instead of a misleading 0.000.
    const bool timed = s.median > 0;
    const bool speedup = s.speedup > 0;
    // Remembers whether any cell has outliers, so the sentence explaining them is added below only
    // when it applies.
    outliers = outliers || !s.spread.outliers.empty();
    // The order of these 18 cells must match the header and the alignment flags below. A
    // one-thread cell is the reference for speed-up, so it shows a bare number and no comparison
    // with itself. The ratio of the runtimes goes on the LLVM row and stays blank on the other,
    // which keeps one comparison from appearing twice. An efficiency of 0.85 prints as "85%".
    table.push_back({s.program->name, runtimeName(s.runtime), std::to_string(s.team), std::to_string(s.spread.runs),
                     timed ? fixed(s.median, 3) : "-", timed ? fixed(s.spread.min, 3) : "-", timed ? fixed(s.spread.max, 3) : "-",
                     timed ? fixed(s.spread.mad, 4) : "-", std::to_string(s.spread.outliers.size()),
                     s.team == 1 || !speedup ? (speedup ? fixed(s.speedup, 2) : "-") : withInterval(s.speedupEstimate, 2),
                     s.team == 1 || !speedup ? "-" : differenceName(s.speedupDifference),
                     speedup ? fixed(100.0 * s.efficiency, 0) + "%" : "-",
                     std::isfinite(s.karpFlatt) ? fixed(s.karpFlatt, 3) : "-",
                     s.hasRuntimeRatio && s.runtime == Runtime::Llvm ? withInterval(s.llvmOverGomp, 3) : "",
                     s.hasRuntimeRatio && s.runtime == Runtime::Llvm && s.llvmOverGomp.ratio > 0.0
                         ? std::string("llvm ") + differenceName(s.llvmDifference)
                         : "",
                     timed ? fixed(s.cpuSeconds, 3) : "-", timed ? fixed(s.utilisation, 2) : "-",
                     std::to_string(s.passed) + "/" + std::to_string(s.runs)});
  }
  // One cell with a ratio is enough to keep the two runtime columns for the whole table.
  const bool runtimes = std::any_of(results.summary.begin(), results.summary.end(), [](const Summary& s) { return s.hasRuntimeRatio; });
  std::string text = "machine: " + results.machine.cpuModel + ", " + countOf(results.machine.cores, "core") + "; " +
                     settingsLine(results.settings) + "\n" + environmentLine(results) + buildLines(results) +
                     orderLine(results.settings);
  std::vector<std::string> header = {"program", "runtime", "team", "runs", "median (s)", "min (s)", "max (s)", "MAD (s)",
                                     "outliers", "speed-up [95%]", "vs 1 thread", "efficiency", "Karp-Flatt",
                                     "llvm/gomp [95%]", "llvm vs gomp", "cpu (s)", "util", "checks passed"};
  std::vector<bool> right = {false, false, true, true, true, true, true, true, true,
                             true,  false, true, true, true, false, true, true, true};
  if (!runtimes) {
    // One runtime: no ratio of runtimes to show.
    for (auto& row : table) row.erase(row.begin() + 13, row.begin() + 15);
    header.erase(header.begin() + 13, header.begin() + 15);
    right.erase(right.begin() + 13, right.begin() + 15);
  }
  text += formatTable(header, table, right);
  // One reason speaks for all the cells concerned. The advice on --repeats is added only when the
  // setting is below the minimum for an interval, where more runs would help.
  if (const std::string missing = missingIntervals(results.summary); !missing.empty())
    text += "no interval for some cells: " + missing +
            (results.settings.repeats < minimumRunsForInterval ? " (give --repeats 3 or more)\n" : "\n");
  if (outliers) text += "outliers: runs whose modified z-score on the MAD is above 3.5, flagged in the files, not dropped\n";
  text += cellNotes(results);
  // Warm-ups are not filtered out here: one that fails is reported too, and runLabel marks it as a
  // warm-up.
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += runLabel(r) + ": " + r.verdict.detail + "\n";
  if (!results.complete)
    text += "incomplete: stopped after " + std::to_string(results.runs.size()) + " of " + std::to_string(results.planned) + " runs\n";
  return text;
}

// Rows come from results.pairs, while the notes and failures at the end come from the summary and
// the runs, as in the sweep.
std::string explainTable(const Results& results) {
  std::vector<std::vector<std::string>> table;
  bool crowded = false;
  for (const PairResult& p : results.pairs) {
    // Set once a team has more threads than the machine has cores, say 16 on 8, and kept for the
    // caution printed below the table.
    crowded = crowded || p.team > results.machine.cores;
    // A side with no runs in its spread prints "-" rather than a median that was never measured.
    table.push_back({p.pair->name, p.pair->change, runtimeName(p.runtime), p.spreadA.runs > 0 ? fixed(p.spreadA.median, 3) : "-",
                     p.spreadB.runs > 0 ? fixed(p.spreadB.median, 3) : "-", withInterval(p.ratio, 3),
                     differenceName(p.difference)});
  }
  std::string text = "machine: " + results.machine.cpuModel + ", " + countOf(results.machine.cores, "core") + "; " +
                     settingsLine(results.settings) + "; OMP_NUM_THREADS=" + results.settings.threadsSetting + "\n" +
                     environmentLine(results) + buildLines(results) + orderLine(results.settings);
  // States which way the ratio points: 3.0 s for A and 1.5 s for B give 0.500, so values below 1
  // favour B.
  text += "time A, time B: median seconds of " + countOf(results.settings.repeats, "counted run") +
          " each; ratio: time B / time A; faster: B is faster than A beyond noise\n";
  text += formatTable({"pair", "the one change", "runtime", "time A", "time B", "ratio [95% interval]", "verdict"}, table,
                      {false, false, false, true, true, true, false});
  // A pair measured with two runtimes has two results but the same programs, so its line is listed
  // once. The linear search keeps the order of first appearance.
  std::vector<std::string> named;
  for (const PairResult& p : results.pairs) {
    const std::string line = std::string(p.pair->name) + ": A " + p.pair->programA + ", B " + p.pair->programB +
                             (p.pair->twin ? " (its twin)" : "");
    if (std::find(named.begin(), named.end(), line) == named.end()) named.push_back(line);
  }
  for (const std::string& line : named) text += line + "\n";
  // Not merged like the names above, because the reason belongs to one pair under one runtime.
  for (const PairResult& p : results.pairs)
    if (!p.whyWide.empty())
      text += std::string(p.pair->name) + " (" + runtimeName(p.runtime) + "): no difference claimed: " + p.whyWide + "\n";
  if (crowded)
    text += "teams larger than the " + countOf(results.machine.cores, "core") +
            " the runs had take turns on them: their times measure the sharing as much as the change\n";
  text += cellNotes(results);
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += runLabel(r) + ": " + r.verdict.detail + "\n";
  // Goes last so that a reader of the end of the output learns that the medians and ratios above
  // rest on fewer runs than planned.
  if (!results.complete)
    text += "incomplete: stopped after " + std::to_string(results.runs.size()) + " of " + std::to_string(results.planned) + " runs\n";
  return text;
}
