/*
 * Turns the results of a run, a sweep, an explain or a model comparison into report text, and
 * hands the tables it printed to a caller that wants them. The four table functions follow one
 * path: fill a table row by row, write the lines that belong above it, format it, move it into the
 * caller's list if there is one, then append reasons, warnings and failures. Rows and column lists
 * are matched by position alone, so a change to one needs the same change to the other. The sweep,
 * explain and model reports share their heading and closing lines through the helpers in the
 * unnamed namespaces. These helpers return strings and keep no state, so the order of the appends
 * is the order of the report.
 */
#include "report/formats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "analyze/cells.hpp"
#include "analyze/evidence.hpp"
#include "analyze/rank_test.hpp"
#include "analyze/spread.hpp"
#include "analyze/time_model.hpp"
#include "judge/runs.hpp"
#include "judge/verdict.hpp"
#include "openmp/affinity.hpp"
#include "plan/catalogue.hpp"
#include "report/statistics_lines.hpp"
#include "store/columns.hpp"

namespace {

std::string orUnset(const std::string& value) { return value.empty() ? "(unset)" : value; }

// "OMP_PROC_BIND=close OMP_PLACES=(unset) ..."; the settings that vary
// between a sweep's combinations are named once, with their values.
std::string settingsLine(const Settings& s) {
  using Setting = std::string OpenMpCombination::*;
  // Pairs the name of each variable with a pointer to the member that holds its value, so that one
  // loop serves all three. A further setting that varies between combinations needs one more entry
  // here.
  const std::pair<const char*, Setting> settings[] = {{"OMP_PROC_BIND", &OpenMpCombination::bind},
                                                      {"OMP_PLACES", &OpenMpCombination::places},
                                                      {"OMP_WAIT_POLICY", &OpenMpCombination::waitPolicy}};
  std::string line;
  for (const auto& [name, setting] : settings) {
    std::vector<std::string> values;
    // Keeps the distinct values in the order first met. Two combinations that differ only in bind,
    // close and spread, with places unset, give "OMP_PROC_BIND=close | spread OMP_PLACES=(unset)".
    // An unset value is kept as an empty string and put into words only when printed, so it counts
    // as a value of its own.
    for (const OpenMpCombination& c : s.combinations)
      if (std::find(values.begin(), values.end(), c.*setting) == values.end()) values.push_back(c.*setting);
    line += std::string(line.empty() ? "" : " ") + name + "=";
    for (std::size_t i = 0; i < values.size(); ++i) line += (i == 0 ? "" : " | ") + orUnset(values[i]);
  }
  // The thread limit belongs to the settings as a whole, not to a combination, so it stands
  // outside the loop and has one value.
  line += " OMP_THREAD_LIMIT=" + orUnset(s.threadLimitSetting);
  if (s.combinations.size() > 1) line += "; " + std::to_string(s.combinations.size()) + " combinations, a cell for each";
  return line;
}

// "quad-lanes (gomp, team 4", "quad-lanes (gomp, bind=close, team 4": a
// cell's name, left open for what follows.
std::string cellOpening(const ProgramInfo& program, Runtime runtime, const OpenMpCombination& openmp, int team) {
  // The parenthesis stays open so that a caller can add to it: runLabel adds the run number before
  // closing it, while cellLines and sweepTable close it at once. A new caller must add the closing
  // parenthesis itself. An empty label leaves out its comma too.
  return std::string(program.name) + " (" + runtimeName(runtime) + (openmp.label.empty() ? "" : ", " + openmp.label) +
         ", team " + std::to_string(team);
}

// "#2": a combination of OpenMP settings as the tables number it.
std::string combinationNumber(const OpenMpCombination& c) {
  std::string number = "#";
  // The index counts from 0 and the printed number from 1, so index 1 is shown as "#2". The table
  // rows and the legend both get their number here, which keeps them in step.
  number += std::to_string(c.index + 1);
  return number;
}

// "settings #2: bind=spread": the number and what it stands for.
std::string combinationLegend(const OpenMpCombination& c) {
  std::string line = "settings ";
  line += combinationNumber(c);
  line += ": ";
  line += c.label;
  return line;
}

// Names a single run, as in "quad-lanes (gomp, team 4, run 2)", or "warm-up 1" in place of the run
// number. The program pointer of the record must be set.
std::string runLabel(const RunRecord& r) {
  return cellOpening(*r.program, r.runtime, r.openmp, r.team) + ", " + (r.warmup ? "warm-up " : "run ") +
         std::to_string(r.run) + ")";
}

// "1.98 [1.90, 2.05]"; "1.98 (no interval)" when there is none; "-" without
// a ratio.
std::string withInterval(const RatioEstimate& e, int decimals) {
  // Written as a negated comparison so that a ratio that is not a number ends up as "-" together
  // with zero and negative ones; a plain test for <= 0 would let it through to the formatting.
  if (!(e.ratio > 0.0)) return "-";
  if (!e.hasInterval) return fixed(e.ratio, decimals) + " (no interval)";
  return fixed(e.ratio, decimals) + " [" + boundText(e.low, decimals) + ", " + boundText(e.high, decimals) + "]";
}

// The order of the runs, the seed that repeats it, and the warm-ups.
std::string orderLine(const Settings& s) {
  const std::string seed = std::to_string(s.seed);
  // The seed repeats the bootstrap intervals whatever the order, but it repeats the order of the
  // runs only when that order was shuffled. The sentence therefore promises the order in that one
  // case.
  std::string line = "order: " + std::string(runOrderName(s.order)) + ", seed " + seed + " (--seed " + seed + " gives " +
                     (s.order == RunOrder::Shuffled ? "the same order and intervals" : "the same intervals") + "); ";
  line += s.warmups == 0 ? std::string("no warm-up runs") : countOf(s.warmups, "warm-up run") + " per cell, not counted";
  line += "; 95% bootstrap intervals of " + std::to_string(defaultResamples) + " resamples\n";
  return line + statisticsLegend(s.request.minEffectPercent);
}


// A negative one-minute load stands for a load that could not be had; 0.00 is a real reading and
// is printed as such.
std::string loadText(const LoadAverage& l) { return l.one >= 0.0 ? fixed(l.one, 2) : "unknown"; }

// "host h, Linux 6.1.0, clock governor: none shown; load 2.10 before the
// first run, 3.40 after the last".
std::string environmentLine(const Results& results) {
  const SweepEnvironment& e = results.environment;
  std::string line = "host " + (e.hostName.empty() ? std::string("unknown") : e.hostName) + ", kernel " +
                     (e.kernelRelease.empty() ? std::string("unknown") : e.kernelRelease) + ", clock governor " +
                     (e.governor.empty() ? std::string("not shown") : e.governor);
  // Without this test front() and back() would be called on an empty list, which is undefined. The
  // first load comes from before the first run and the last from after the last run, in the order
  // the runs are stored.
  if (!results.runs.empty())
    line += "; load " + loadText(results.runs.front().loadBefore) + " before the first run, " +
            loadText(results.runs.back().loadAfter) + " after the last";
  return line + "\n";
}

// One line per cell some of whose counted runs carry a text (`field`,
// such as the CPU-burn note), with how many do and the text of the first:
// "quad-blocks (gomp, team 8), 2 of 3 runs: note: ...".
std::string cellLines(const Results& results, const CellGroups& groups, std::string RunRecord::*field, const char* label) {
  std::string text;
  // Walks the summary rather than the runs, so the lines come in the order of the table's rows and
  // a cell gets at most one line. The runs of a cell are found through the groups, whose counted
  // list holds indices into results.runs.
  for (const Summary& s : results.summary) {
    int count = 0;
    const RunRecord* first = nullptr;
    if (const RunsOfCell* cell = groups.find(cellKeyOf(s)))
      for (std::size_t i : cell->counted) {
        const RunRecord& r = results.runs[i];
        if ((r.*field).empty()) continue;
        ++count;
        if (first == nullptr) first = &r;
      }
    // The pointer into results.runs stays valid because results is const here. The denominator is
    // the summary's number of runs, so a text carried by two of three runs reads "2 of 3 runs",
    // with the wording of the first of them.
    if (first == nullptr) continue;
    text += cellOpening(*s.program, s.runtime, s.openmp, s.team) + "), " + std::to_string(count) + " of " + std::to_string(s.runs) + " runs: " + label + ": " + first->*field + "\n";
  }
  return text;
}

std::string cellNotes(const Results& results) {
  // The grouping is done once and serves both passes. The affinity warnings of all cells come
  // before the notes of all cells, so a cell with both appears twice.
  const CellGroups groups = groupByCell(results.runs);
  return cellLines(results, groups, &RunRecord::affinityWarning, "affinity warning") +
         cellLines(results, groups, &RunRecord::note, "note");
}

// Below the table of sweep, explain and model: the cells' notes, each run
// that failed, and whether the runner was stopped.
std::string closingLines(const Results& results) {
  std::string text = cellNotes(results);
  // Goes over every stored run, warm-ups included, so a warm-up that failed its check is listed
  // too; runLabel marks it as one.
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += runLabel(r) + ": " + r.verdict.detail + "\n";
  if (!results.complete)
    text += "incomplete: stopped after " + std::to_string(results.runs.size()) + " of " + std::to_string(results.planned) +
            " runs\n";
  return text;
}

// The first reason an estimate of `summary` gives for having no interval,
// other than the one-thread cell being the reference; "" for none.
std::string missingIntervals(const std::vector<Summary>& summary) {
  for (const Summary& s : summary) {
    // A cell is taken to lack an interval only if it has a positive ratio, since without a ratio
    // there was nothing to put an interval around. Team 1 is passed over because the speed-up is
    // measured against it. Within a cell the speed-up's reason comes before that of llvm against
    // gomp.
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
  const std::string warning = runtimeWarningOf(r);
  if (warning.empty()) return tableWord(r.verdict.outcome);
  // The word pass is written here without a look at the outcome, so this line relies on
  // runtimeWarningOf giving a text for passing runs alone.
  return std::string("pass (") + passWord(r.verdict.outcome) + "; runtime warning: " + warning + ")";
}

// The teams of `teams` larger than the cores, in increasing order, in
// words ("8", "8 and 15", "4, 8 and 15"); "" when none is.
std::string teamsBeyond(std::vector<int> teams, int cores) {
  // A core count below 1 means the number is not known. Without this return each team would be
  // larger than 0 cores and be reported as crowded.
  if (cores < 1) return "";
  // The list must be sorted first, because unique drops only equal neighbours. With 4 cores, the
  // teams 15, 4, 8, 8 become 4, 8, 8, 15, then 4, 8, 15, then 8, 15, and read "8 and 15". The list
  // is taken by value, so the caller's copy keeps its order and callers may pass one entry per run
  // or cell, repeats and all.
  std::sort(teams.begin(), teams.end());
  teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
  teams.erase(std::remove_if(teams.begin(), teams.end(), [&](int t) { return t <= cores; }), teams.end());
  std::string words;
  for (std::size_t i = 0; i < teams.size(); ++i)
    words += (i == 0 ? "" : i + 1 == teams.size() ? " and " : ", ") + std::to_string(teams[i]);
  return words;
}

// The line run and sweep give when a team is larger than the cores the
// runs had; `what` names the figures it spoils.
std::string crowdedLine(const std::vector<int>& teams, int cores, const char* what) {
  const std::string beyond = teamsBeyond(teams, cores);
  if (beyond.empty()) return "";
  // Two or more teams are joined by ", " or " and ", both of which hold a space, so a text without
  // one names a single team. This picks the singular or plural wording; a change to the joining
  // words in teamsBeyond must keep a space in them.
  const bool one = beyond.find(' ') == std::string::npos;
  return std::string(one ? "the team of " : "the teams of ") + beyond + (one ? " is" : " are") + " larger than the " +
         countOf(cores, "core") + " the runs had: " + (one ? "its" : "their") + " threads take turns, so " +
         (one ? "its " : "their ") + what + " measure the sharing, not the program\n";
}

}  // namespace

// Gives two lines for one comparison: the label with all figures as A, B and ratio, joined by
// semicolons, and below it the evidence sentence. Returns nothing when no evidence was given, so
// callers can append the result unconditionally and test the sum for being empty.
std::string evidenceLines(const Evidence& e, const std::string& label) {
  if (!e.given) return "";
  std::string figures;
  for (const FigureComparison& c : e.figures) {
    const bool seconds = c.figure == Figure::Cpu;
    const bool fraction = c.figure == Figure::Utilisation;
    // CPU time is printed in seconds with three decimals, utilisation as a number with two, and
    // the other figures as whole numbers. The unit is written once, after the second median.
    const int decimals = seconds ? 3 : fraction ? 2 : 0;
    const std::string unit = seconds ? " s" : c.figure == Figure::MaxRss ? " KiB" : "";
    std::string ratio;
    // Two medians of 0 need no remark, since "0 → 0" already says that nothing changed. If only
    // one is 0, the missing ratio is explained. The test is negated so that a ratio that is not a
    // number takes this branch as well.
    if (!(c.ratio.ratio > 0.0)) ratio = c.medianA == 0.0 && c.medianB == 0.0 ? "" : " (no ratio: a median of 0)";
    else if (!c.ratio.hasInterval) ratio = " \u00d7" + fixed(c.ratio.ratio, 3) + " (no interval)";
    else ratio = " \u00d7" + fixed(c.ratio.ratio, 3) + " [" + boundText(c.ratio.low, 3) + ", " + boundText(c.ratio.high, 3) + "]";
    figures += (figures.empty() ? "" : "; ") + std::string(figureName(c.figure)) + " " + fixed(c.medianA, decimals) +
               " \u2192 " + fixed(c.medianB, decimals) + unit + ratio;
  }
  return label + ": " + figures + "\n  evidence: " + e.line + "\n";
}

std::string runTable(const Results& results, Columns shown, Tables* tables) {
  // The third value of a column tells whether it belongs to the essential ones. The rows below
  // hold a value for each column either way, and formatTable is told which to show.
  Table table{"run", {{"program"}, {"demonstrates", false, false}, {"runtime"}, {"team", true}, {"time (s)", true},
                      {"cpu (s)", true, false}, {"util", true, false}, {"verdict"}},
              {}};
  for (const RunRecord& r : results.runs)
    table.rows.push_back({r.program->name, r.program->demonstrates, runtimeName(r.runtime), std::to_string(r.team),
                          fixed(r.launch.seconds, 3), fixed(r.cost.cpuSeconds, 3), fixed(r.cost.utilisation, 2),
                          verdictColumn(r)});
  // Row i was made from run i just above, so the same index serves both lists; sorting or
  // filtering the rows before this point would give threads the places of another run. Both the
  // cell and the column heading go in just before the last one, the verdict, and must keep the
  // same position.
  if (results.settings.showAffinity) {
    // Each thread's CPUs, by thread number, before the verdict: asked for,
    // so shown in any width.
    for (std::size_t i = 0; i < table.rows.size(); ++i)
      table.rows[i].insert(table.rows[i].end() - 1, results.runs[i].places.empty() ? "-" : placesList(results.runs[i].places));
    table.columns.insert(table.columns.end() - 1, {"places"});
  }
  const int failed = failedRuns(results);
  std::string text = buildLines(results);
  if (!results.machine.schedule.empty()) text += "schedule: " + results.machine.schedule + "\n";
  text += formatTable(table, shown);
  // The table is moved away here, so it has to be formatted first; after this line its contents
  // can no longer be relied on. The other reports keep the same order.
  if (tables != nullptr) tables->push_back(std::move(table));
  // Three separate passes put all failures first, then all affinity warnings, then all notes,
  // instead of mixing them run by run.
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += std::string(r.program->name) + ": " + r.verdict.detail + "\n";
  for (const RunRecord& r : results.runs)
    if (!r.affinityWarning.empty()) text += std::string(r.program->name) + ": affinity warning: " + r.affinityWarning + "\n";
  for (const RunRecord& r : results.runs)
    if (!r.note.empty()) text += std::string(r.program->name) + ": note: " + r.note + "\n";
  std::vector<int> teams;
  for (const RunRecord& r : results.runs) teams.push_back(r.team);
  text += crowdedLine(teams, results.machine.cores, "times");
  const std::size_t n = results.runs.size();
  const std::string count = std::to_string(n);
  // Twins and variants are counted apart from the suite's programs.
  std::size_t twins = 0;
  std::size_t variants = 0;
  // The variant test comes first, so an entry that would satisfy both tests counts once, as a
  // variant. That keeps the subtraction below from going under zero, as the numbers are unsigned.
  for (const RunRecord& r : results.runs)
    if (variantEntry(*r.program) != nullptr) ++variants;
    else if (programOfTwin(*r.program) != nullptr) ++twins;
  const std::size_t programs = n - twins - variants;
  std::vector<std::pair<std::size_t, const char*>> kinds;
  // Kinds with no entries are dropped, so the sentences below can tell from the length of the list
  // whether one noun is enough. The order here, programs, twins, variants, is the order in the
  // sentence.
  for (const auto& kind : {std::pair<std::size_t, const char*>{programs, "program"}, {twins, "twin"}, {variants, "variant"}})
    if (kind.first > 0) kinds.push_back(kind);
  // The order of these cases matters. A stopped run is reported first, so that it cannot claim
  // that everything prints what it should even if no run failed. With exactly one run there is
  // exactly one kind, which makes kinds.front() valid in the next case.
  if (!results.complete)
    text += "stopped after " + count + " of " + std::to_string(results.planned) + " programs; " +
            std::to_string(failed) + " of them failed\n";
  else if (failed == 0 && n == 1)
    text += std::string("the ") + kinds.front().second + " prints what it should\n";
  else if (failed == 0 && kinds.size() == 1)
    text += "all " + countOf(static_cast<long>(n), kinds.front().second) + " print what they should\n";
  else if (failed == 0) {
    // Joins several kinds into one sentence: 3 programs, 1 twin and 2 variants give "all 3
    // programs, 1 twin and 2 variants print what they should". A first kind with a single entry is
    // written "the program" instead of "all 1 program".
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      const auto& [number, noun] = kinds[i];
      if (i > 0) text += i + 1 == kinds.size() ? " and " : ", ";
      text += i == 0 ? (number == 1 ? std::string("the ") + noun : "all " + countOf(static_cast<long>(number), noun))
                     : countOf(static_cast<long>(number), noun);
    }
    text += " print what they should\n";
  } else text += "the check failed for " + std::to_string(failed) + " of " + count + (n == 1 ? " program\n" : " programs\n");
  return text;
}

std::string sweepTable(const Results& results, Columns shown, Tables* tables) {
  const bool runtimes = std::any_of(results.summary.begin(), results.summary.end(), [](const Summary& s) { return s.hasRuntimeRatio; });
  // All columns: llvm/gomp on the llvm row of each cell. The essential
  // columns: the cells, then llvm against gomp in a table of its own, a row
  // per program and team, so that each fits 100 columns.
  const bool apart = runtimes && shown == Columns::Essential;
  Table cells{"cells", {{"program"}, {"runtime"}, {"team", true}, {"runs", true, false}, {"median (s)", true},
                        {"min (s)", true, false}, {"max (s)", true, false}, {"MAD (s)", true, false},
                        {"outliers", true, false}, {"speed-up [95%]", true}, {"p", true}, {"vs 1 thread"}, {"efficiency", true, false},
                        {"Karp-Flatt", true, false}},
              {}};
  // These columns go in after Karp-Flatt and before the CPU columns, and the row is built below in
  // the same order. Appending them after the CPU columns would put the headings over the wrong
  // values.
  if (runtimes && !apart)
    cells.columns.insert(cells.columns.end(), {{"llvm/gomp [95%]", true}, {"p", true}, {"llvm vs gomp"}});
  cells.columns.insert(cells.columns.end(), {{"cpu (s)", true, false}, {"util", true, false}, {"checks passed", true}});
  Table ratios{"llvm against gomp at the same team",
               {{"program"}, {"team", true}, {"llvm/gomp [95%]", true}, {"p", true}, {"llvm vs gomp"}},
               {}};
  // A sweep over several combinations of the OpenMP settings names each
  // cell's beside its runtime: by its number (#1, #2, ... in the legend
  // above the table), so that the table keeps to 100 columns, and in full
  // with --wide.
  const bool combinations = results.settings.combinations.size() > 1;
  if (combinations) {
    // Position 2 is just after program and runtime; in the ratios table, which has no runtime
    // column, the same place is position 1. The rows get their two values at the same positions
    // further down.
    cells.columns.insert(cells.columns.begin() + 2, {TableColumn{"set"}, TableColumn{"settings", false, false}});
    ratios.columns.insert(ratios.columns.begin() + 1, {TableColumn{"set"}, TableColumn{"settings", false, false}});
  }
  bool outliers = false;
  for (const Summary& s : results.summary) {
    // A median of 0 means there is no time to show, and the time columns then hold "-". The counts
    // of runs, outliers and passed checks are still printed, so the row tells how many runs the
    // cell had.
    const bool timed = s.median > 0;
    const bool speedup = s.speedup > 0;
    // The ratio belongs to a pair of cells, so it is written on the llvm row alone; the gomp row
    // gets empty texts, which keeps the number of values per row the same.
    const bool llvmRow = s.hasRuntimeRatio && s.runtime == Runtime::Llvm;
    const std::string ratio = llvmRow ? withInterval(s.llvmOverGomp, 3) : "";
    const std::string verdict = llvmRow && s.llvmOverGomp.ratio > 0.0 ? std::string("llvm ") + differenceName(s.llvmDifference) : "";
    const std::string runtimeP = llvmRow ? pValueColumn(s.llvmTest) : "";
    outliers = outliers || !s.spread.outliers.empty();
    // Three cases for the speed-up: "-" when there is none, the bare number for one thread, which
    // is the reference and so has no interval, p or verdict, and otherwise the ratio with its
    // interval. The efficiency is stored as a fraction, so 0.87 is printed as "87%". A Karp-Flatt
    // value that is not finite becomes "-".
    std::vector<std::string> row = {s.program->name, runtimeName(s.runtime), std::to_string(s.team), std::to_string(s.spread.runs),
                                    timed ? fixed(s.median, 3) : "-", timed ? fixed(s.spread.min, 3) : "-",
                                    timed ? fixed(s.spread.max, 3) : "-", timed ? fixed(s.spread.mad, 4) : "-",
                                    std::to_string(s.spread.outliers.size()),
                                    s.team == 1 || !speedup ? (speedup ? fixed(s.speedup, 2) : "-") : withInterval(s.speedupEstimate, 2),
                                    s.team == 1 || !speedup ? "-" : pValueColumn(s.speedupTest),
                                    s.team == 1 || !speedup ? "-" : differenceName(s.speedupDifference),
                                    speedup ? fixed(100.0 * s.efficiency, 0) + "%" : "-",
                                    std::isfinite(s.karpFlatt) ? fixed(s.karpFlatt, 3) : "-"};
    if (combinations) row.insert(row.begin() + 2, {combinationNumber(s.openmp), s.openmp.label});
    if (runtimes && !apart) row.insert(row.end(), {ratio, runtimeP, verdict});
    row.insert(row.end(), {timed ? fixed(s.cpuSeconds, 3) : "-", timed ? fixed(s.utilisation, 2) : "-",
                           std::to_string(s.passed) + "/" + std::to_string(s.runs)});
    cells.rows.push_back(std::move(row));
    // The ratio, p and verdict worked out for the main table are used again here, so both widths
    // report the same figures.
    if (apart && llvmRow) {
      ratios.rows.push_back({s.program->name, std::to_string(s.team), ratio, runtimeP, verdict});
      if (combinations) ratios.rows.back().insert(ratios.rows.back().begin() + 1, {combinationNumber(s.openmp), s.openmp.label});
    }
  }
  std::string text = "machine: " + results.machine.cpuModel + ", " + countOf(results.machine.cores, "core") + "; " +
                     settingsLine(results.settings) + "\n" + environmentLine(results) + buildLines(results) +
                     orderLine(results.settings);
  if (combinations)
    for (const OpenMpCombination& c : results.settings.combinations) text += combinationLegend(c) + "\n";
  text += formatTable(cells, shown);
  if (apart) text += "\n" + formatTable(ratios, shown);
  // Only tables that were printed are handed on: the ratios table goes along when it stood apart,
  // and is otherwise left empty and unused.
  if (tables != nullptr) {
    tables->push_back(std::move(cells));
    if (apart) tables->push_back(std::move(ratios));
  }
  // One reason stands for all cells without an interval. The advice on --repeats is added only
  // when the sweep was set to fewer runs than an interval needs; with enough repeats asked for,
  // the cause lies elsewhere and more would be the wrong hint.
  if (const std::string missing = missingIntervals(results.summary); !missing.empty())
    text += "no interval for some cells: " + missing +
            (results.settings.repeats < minimumRunsForInterval ? " (give --repeats 3 or more)\n" : "\n");
  if (outliers) text += "outliers: runs whose modified z-score on the MAD is above 3.5, flagged in the files, not dropped\n";
  text += cellStopLines(results);
  std::vector<int> teams;
  for (const Summary& s : results.summary) teams.push_back(s.team);
  text += crowdedLine(teams, results.machine.cores, "times, speed-ups and efficiencies");
  text += closingLines(results);
  // The evidence is collected first and the heading written afterwards, so that a sweep without
  // any evidence does not end in a heading with nothing below it.
  std::string evidence;
  for (const Summary& s : results.summary) {
    const std::string cell = cellOpening(*s.program, s.runtime, s.openmp, s.team) + ")";
    evidence += evidenceLines(s.speedupEvidence, cell + ", one thread \u2192 this team");
    evidence += evidenceLines(s.llvmEvidence, cell + ", gomp \u2192 llvm");
  }
  if (!evidence.empty())
    text += "resources of each cell against one thread and of llvm against gomp, medians A \u2192 B, B/A [95%]:\n" + evidence;
  return text;
}

namespace {

// A side's median time, marked "wrong" when one of its counted runs failed
// its check: the time is shown, but it is not the time of a right answer.
std::string sideTime(const Results& results, const PairResult& p, const ProgramInfo* side, const CellSpread& spread) {
  if (spread.runs == 0) return "-";
  const bool wrong = std::any_of(results.runs.begin(), results.runs.end(), [&](const RunRecord& r) {
    return r.program == side && r.runtime == p.runtime && !r.warmup && !r.verdict.passed();
  });
  return fixed(spread.median, 3) + (wrong ? " wrong" : "");
}

}  // namespace

namespace {

// The counted runs each side's median time comes from, as they were made:
// "5 counted runs each", or "1 to 2 counted runs each" when a stopped or
// timed-out run left sides with fewer; a side without runs shows "-".
// "; OMP_NUM_THREADS=15", or "; teams 1, 2, 4" under --teams.
std::string teamsText(const Settings& s) {
  // An explicit list of teams takes precedence; without one the setting of OMP_NUM_THREADS is
  // quoted instead.
  if (s.teams.empty()) return "; OMP_NUM_THREADS=" + s.threadsSetting;
  std::string text = "; teams ";
  for (std::size_t i = 0; i < s.teams.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(s.teams[i]);
  return text;
}

// Finds the smallest and largest number of runs among the sides that have any. For fewest, 0 means
// that no side was seen yet, which works because sides with 0 runs are skipped. Sides with 5, 0
// and 2 runs give "2 to 5 counted runs each"; 5 and 5 give "5 counted runs each".
std::string countedRunsOfSides(const std::vector<PairResult>& pairs) {
  int fewest = 0, most = 0;
  for (const PairResult& p : pairs)
    for (const CellSpread* side : {&p.spreadA, &p.spreadB}) {
      if (side->runs == 0) continue;
      fewest = fewest == 0 ? side->runs : std::min(fewest, side->runs);
      most = std::max(most, side->runs);
    }
  if (most == 0) return "no counted runs (none was made)";
  return (fewest == most ? "" : std::to_string(fewest) + " to ") + countOf(most, "counted run") + " each";
}

}  // namespace

std::string explainTable(const Results& results, Columns shown, Tables* tables) {
  // The one change is named below the table when its column is not shown.
  const bool changeBelow = shown == Columns::Essential;
  // The predicted column counts as essential only when costs were measured; without them it would
  // take up width for a column of "-".
  Table table{"pairs", {{"pair"}, {"the one change", false, false}, {"runtime"}, {"team", true}, {"time A", true}, {"time B", true},
                        {"ratio [95% interval]", true}, {"p", true}, {"verdict"}, {"predicted", true, !results.costs.empty()}},
              {}};
  bool crowded = false;
  for (const PairResult& p : results.pairs) {
    crowded = crowded || p.team > results.machine.cores;
    table.rows.push_back({p.pair->name, p.pair->change, runtimeName(p.runtime), std::to_string(p.team), sideTime(results, p, p.a, p.spreadA),
                          sideTime(results, p, p.b, p.spreadB), withInterval(p.ratio, 3), pValueColumn(p.test),
                          differenceName(p.difference),
                          p.predictedRatio > 0.0 ? fixed(p.predictedRatio, 3) : "-"});
  }
  std::string text = "machine: " + results.machine.cpuModel + ", " + countOf(results.machine.cores, "core") + "; " +
                     settingsLine(results.settings) + teamsText(results.settings) + "\n" +
                     environmentLine(results) + buildLines(results) + orderLine(results.settings);
  text += "time A, time B: median seconds of " + countedRunsOfSides(results.pairs) +
          "; ratio: time B / time A; faster: B is faster than A beyond noise\n";
  text += formatTable(table, shown);
  if (tables != nullptr) tables->push_back(std::move(table));
  if (!results.costs.empty())
    text += "predicted: B/A of the time model over the machine's costs at the pair's team (docs/model.md)\n";
  // A pair occurs once for each runtime and team it was run with, but its programs need naming
  // once. Whole lines are compared, and the first occurrence sets the order.
  std::vector<std::string> named;
  for (const PairResult& p : results.pairs) {
    // Program B is labelled a variant before the twin flag is looked at, so a variant is called
    // one even if the pair is marked as a twin. The pointer to B is tested for null first, as
    // variantEntry needs a program to look at.
    const std::string line = std::string(p.pair->name) + ": A " + p.pair->programA + ", B " + p.pair->programB +
                             (p.b != nullptr && variantEntry(*p.b) != nullptr ? " (your variant)"
                              : p.pair->twin                                  ? " (its twin)"
                                                                              : "") +
                             (changeBelow ? std::string(": ") + p.pair->change : "");
    if (std::find(named.begin(), named.end(), line) == named.end()) named.push_back(line);
  }
  for (const std::string& line : named) text += line + "\n";
  for (const PairResult& p : results.pairs)
    if (!p.whyWide.empty())
      text += std::string(p.pair->name) + " (" + runtimeName(p.runtime) + "): no difference claimed: " + p.whyWide + "\n";
  if (crowded)
    text += "teams larger than the " + countOf(results.machine.cores, "core") +
            " the runs had take turns on them: their times measure the sharing as much as the change\n";
  std::string evidence;
  for (const PairResult& p : results.pairs)
    evidence += evidenceLines(p.evidence, std::string(p.pair->name) + " (" + runtimeName(p.runtime) + ")");
  if (!evidence.empty()) text += "resources of each pair, medians A \u2192 B, B/A [95%]:\n" + evidence;
  text += cellStopLines(results);
  text += closingLines(results);
  return text;
}

std::string modelTable(const Results& results, Columns shown, Tables* tables) {
  Table table{"model", {{"program"}, {"runtime"}, {"team", true}, {"predicted (s)", true}, {"measured (s)", true},
                        {"measured/predicted [95%]", true}, {"model"}, {"dominant term", false, false}},
              {}};
  int misses = 0;
  int judged = 0;
  for (const ModelCell& c : results.modelCells) {
    const bool predicted = c.prediction.seconds > 0.0;
    const bool measured = c.measured.runs > 0;
    const bool ratio = c.measuredOverPredicted.ratio > 0.0;
    // Only cells with a ratio can be within or outside the bounds, so misses are counted inside
    // this test. That keeps misses from exceeding judged, and the difference printed near the end
    // from going below zero.
    if (ratio) {
      ++judged;
      misses += c.misses ? 1 : 0;
    }
    // Predicted and measured are tested apart, because a cell may have one without the other; it
    // then shows the one it has, and "-" for the ratio and the judgement.
    table.rows.push_back({c.program->name, runtimeName(c.runtime), std::to_string(c.team), predicted ? fixed(c.prediction.seconds, 3) : "-",
                     measured ? fixed(c.measured.median, 3) : "-", ratio ? withInterval(c.measuredOverPredicted, 2) : "-",
                     ratio ? (c.misses ? "misses" : "within") : "-", dominantText(c.prediction)});
  }
  std::string text = "machine: " + results.machine.cpuModel + ", " + countOf(results.machine.cores, "core") + "; " +
                     settingsLine(results.settings) + "\n" + environmentLine(results) + buildLines(results) +
                     orderLine(results.settings);
  double probing = 0.0;
  int rounds = 0;
  // Probe times add up over the teams, while the number of rounds is the largest of any team, so a
  // team with fewer rounds does not lower the figure given.
  for (const CostsAtTeam& c : results.costs) {
    probing += c.probeSeconds;
    rounds = std::max(rounds, c.rounds);
  }
  text += "costs: measured by each build's suite-costs and suite-start, a process per team in each of " +
          countOf(rounds, "round") + " spread through the runs (" + std::to_string(results.costRounds.size()) +
          (results.costRounds.size() == 1 ? " process" : " processes") + " of suite-costs, " + fixed(probing, 1) + " s), each cost the median of its rounds; predicted: the sum of the "
          "program's terms over those costs alone\n";
  text += formatTable(table, shown);
  if (tables != nullptr) tables->push_back(std::move(table));
  for (const ModelCell& c : results.modelCells) {
    const std::string cell = std::string(c.program->name) + " (" + runtimeName(c.runtime) + ", team " + std::to_string(c.team) + ")";
    // A missing prediction is explained before the test on misses, since such a cell would
    // otherwise be skipped without a word.
    if (!c.prediction.missing.empty()) text += cell + ": no prediction: " + c.prediction.missing + "\n";
    if (!c.misses) continue;
    text += cell + ": measured/predicted " + fixed(c.measuredOverPredicted.ratio, 2) + ", outside " + fixed(modelLow, 2) +
            " to " + fixed(modelHigh, 2);
    // A negative value means that no term is suspected; otherwise it is an index into the
    // prediction's terms and must lie within them. The percentage is the term's share of the
    // predicted time: 0.3 s of 0.4 s reads "75% of the prediction".
    if (c.suspected >= 0) {
      const Term& t = c.prediction.terms[static_cast<std::size_t>(c.suspected)];
      text += "; suspected: " + std::string(costWords(t.cost)) + " (" + fixed(100.0 * t.seconds / c.prediction.seconds, 0) +
              "% of the prediction): " + t.conditions;
    }
    text += "\n";
  }
  // With 10 cells judged and 2 misses this reads "8 of 10 cells within ...". Cells without a ratio
  // are left out of both numbers, and the line is dropped when none could be judged.
  if (judged > 0)
    text += std::to_string(judged - misses) + " of " + countOf(judged, "cell") + " within " + fixed(modelLow, 2) + " to " +
            fixed(modelHigh, 2) + " of the prediction\n";
  std::vector<int> teams;
  for (const ModelCell& c : results.modelCells) teams.push_back(c.team);
  text += crowdedLine(teams, results.machine.cores, "times");
  text += closingLines(results);
  return text;
}

// Gives the heading of the reports as separate lines without line ends, for output that lays out
// the text itself. It uses the same helpers as the tables, so the wording agrees with theirs.
std::vector<std::string> reportContext(const Results& results) {
  std::vector<std::string> lines = {"machine: " + results.machine.cpuModel + ", " + countOf(results.machine.cores, "core") +
                                    "; " + settingsLine(results.settings)};
  std::string builds = buildLines(results);
  // Cuts the text of the builds at its line ends and drops each piece from the front. As
  // buildLines ends every line with one, nothing is left over when the search fails; a last line
  // without it would be lost.
  for (std::size_t end = builds.find('\n'); end != std::string::npos; end = builds.find('\n')) {
    lines.push_back(builds.substr(0, end));
    builds.erase(0, end + 1);
  }
  // The numbers the tables give a sweep's combinations of OpenMP settings.
  if (results.settings.combinations.size() > 1)
    for (const OpenMpCombination& c : results.settings.combinations) lines.push_back(combinationLegend(c));
  return lines;
}
