#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "analyze/cells.hpp"
#include "analyze/rank_test.hpp"
#include "analyze/spread.hpp"
#include "report/table.hpp"

// Two sweeps compared cell by cell (program x runtime x team): the ratio of
// the median times NEW/OLD with a bootstrap interval from the stored runs,
// and a verdict. A sweep file is read back through the column list that
// wrote it (store/columns.hpp), field by field, so that the files of older
// sweeps, which lack later fields, still compare; what cannot be said
// without a field is said instead.
//
// The core of a run is its program, runtime, team and seconds; only runs
// whose verdict is "pass" count, and a run marked "warmup": true is not
// counted. Optional figures: "cpu_seconds" (or "user_seconds" plus
// "system_seconds") per run, "machine": {"cpu_model", "cores"}, the
// compiler of each run, "settings": {"started"}, "complete".

// The counted runs of one cell in one file.
struct CellRuns {
  std::vector<double> seconds;     // passing runs
  std::vector<double> cpuSeconds;  // of the same runs, when each has it
  int notPassed = 0;               // counted runs whose verdict is not a pass
};

struct SweepFile {
  std::string path;
  std::string command = "sweep";  // "sweep" or "explain": whose record it is
  std::string started;   // "" when not recorded
  std::string cpuModel;  // ""
  int cores = 0;         // 0 when not recorded
  std::optional<bool> complete;
  int entries = 0;      // elements of "runs"
  int warmups = 0;      // runs marked as warm-up, not counted
  int notPassed = 0;    // counted runs that did not pass
  int unreadable = 0;   // runs without a program, runtime, team or positive seconds
  bool recordsWarmup = false;   // some run carries the warm-up field
  bool recordsVerdict = false;  // some run carries a verdict
  bool recordsCpu = false;      // every passing counted run has its CPU seconds
  std::map<CellKey, CellRuns> cells;
  std::map<std::string, std::string> compilers;  // runtime -> compiler named by its runs
};

// The file's text read as a sweep, or the reason it is not one: not JSON,
// not an object with a "runs" list, of a format newer than this runner's
// or of none it can read, the record of another command (settings.command
// other than "sweep" or "explain", whose runs are read the same way; the
// files written before the format was recorded that lack that field are
// sweeps when they hold a summary, which the run command never wrote), or
// runs none of which names a program, runtime, team and seconds.
struct ReadSweep {
  std::optional<SweepFile> file;
  std::string error;  // "<path> is not a sweep: <why>" or "cannot read <path>: <why>"
};
ReadSweep readSweepText(const std::string& text, const std::string& path);
ReadSweep readSweepFile(const std::string& path);

struct CellComparison {
  CellKey key;
  CellSpread before;  // OLD's passing runs
  CellSpread after;   // NEW's
  RatioEstimate time;  // median(NEW) / median(OLD)
  Difference verdict = Difference::NoInterval;
  RankTest test;       // NEW's runs against OLD's
  std::optional<double> cpuRatio;  // median CPU NEW/OLD, when both files give it
  std::string why;  // without a difference: what widened the interval, or why there is none
  double effect() const;  // |ln ratio|, the size of the change; -1 without a ratio
};

struct Comparison {
  std::uint64_t seed = 0;
  int resamples = defaultResamples;
  double minEffectPercent = 0.0;
  std::vector<CellComparison> cells;  // the cells of both, largest effect first
  // The geometric mean of NEW/OLD over the cells with passing runs in both,
  // with its bootstrap interval and verdict.
  RatioEstimate geometricMean;
  Difference geometricMeanVerdict = Difference::NoInterval;
  int geometricMeanCells = 0;
  std::vector<CellKey> onlyOld;
  std::vector<CellKey> onlyNew;
  std::vector<std::string> notGiven;  // figures the files do not allow, one line each
  std::vector<std::string> notes;     // what else the reader should know (machines, builds, runs left out)
  int count(Difference d) const;
};

// Both files' common cells, compared; each interval from `seed`, so the
// same files and seed give the same figures. A team larger than the cores
// of either machine is named among the reasons of a wide interval. A cell
// whose interval lies within `minEffectPercent` of 1 is no practical
// difference (analyze/effect.hpp), and so never slower.
Comparison compareSweeps(const SweepFile& older, const SweepFile& newer, std::uint64_t seed,
                         int resamples = defaultResamples, double minEffectPercent = 0.0);

// The report: a line per file, the seed, a table of the cells (largest
// effect first), the counts, and the lines of reasons and notes.
// The columns `shown` (Columns::Essential fits 100 columns); given
// `tables`, the table printed is added there, for Markdown.
std::string comparisonText(const Comparison& comparison, const SweepFile& older, const SweepFile& newer,
                           Columns shown = Columns::All, Tables* tables = nullptr);

// The same as one JSON document, with the seed.
std::string comparisonJson(const Comparison& comparison, const SweepFile& older, const SweepFile& newer);
