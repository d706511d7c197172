/*
 * Turns run records into figures for each cell, outlier flags, CPU-burn notes and pair
 * comparisons. The four public functions each group the runs by cell afresh, then carry lists of
 * indices into the caller's vector, so the records must keep their places while such a list is in
 * use. A cell's timed runs become a list of seconds in the same order, which feeds the spread, the
 * bootstrap ratio and the rank test. flagOutliers and noteCpuBurn write into the records, while
 * summarize and comparePairs read them. summarize counts the notes it finds, so noteCpuBurn has to
 * run first for that count to mean anything.
 */
#include "analyze/statistics.hpp"

#include <algorithm>
#include <tuple>

#include "analyze/cells.hpp"
#include "analyze/effect.hpp"
#include "analyze/evidence.hpp"
#include "analyze/rank_test.hpp"
#include "analyze/spread.hpp"
#include "execute/cost.hpp"
#include "median.hpp"
#include "model/results.hpp"
#include "plan/catalogue.hpp"

namespace {

// The resource figures of the runs `which`, in the order of allFigures.
FigureRuns figuresOf(const std::vector<RunRecord>& runs, const std::vector<std::size_t>& which) {
  // Each of the six lists gets one value per index in `which`, in that order, so position j is the
  // same run in all of them. The integer counters are widened to double to share one element type.
  FigureRuns f;
  for (std::size_t i : which) {
    const RunCost& c = runs[i].cost;
    f[0].push_back(c.cpuSeconds);
    f[1].push_back(c.utilisation);
    f[2].push_back(static_cast<double>(c.voluntarySwitches));
    f[3].push_back(static_cast<double>(c.involuntarySwitches));
    f[4].push_back(static_cast<double>(c.minorFaults));
    f[5].push_back(static_cast<double>(c.maxRssKiB));
  }
  return f;
}

}  // namespace

// Works in two passes: the first fills each cell's own medians, the second sets cells against each
// other and so needs all the medians to be there already.
std::vector<Summary> summarize(const std::vector<RunRecord>& runs, std::uint64_t seed, double minEffectPercent) {
  const CellGroups groups = groupByCell(runs);
  // A line per cell, in the order of the cells.
  std::vector<Summary> lines;
  // One line is appended per cell, which keeps lines[c] and groups.cells[c] the same cell until
  // the final sort; the second pass depends on it.
  for (const RunsOfCell& cell : groups.cells) {
    Summary& s = lines.emplace_back();
    const RunRecord& first = runs[cell.first];
    s.program = first.program;
    s.runtime = first.runtime;
    s.openmp = first.openmp;
    s.team = first.team;
    s.warmups = static_cast<int>(cell.warmups.size());
    s.runs = static_cast<int>(cell.counted.size());
    for (std::size_t i : cell.counted) {
      if (runs[i].verdict.passed()) ++s.passed;
      if (!runs[i].note.empty()) ++s.cpuBurnNotes;
    }
    // Passes are counted over the counted runs, but the spread and the medians rest on the runs
    // chosen here, which may be fewer.
    const std::vector<std::size_t> timed = runsWithATime(runs, &cell);
    const std::vector<double> seconds = secondsOf(runs, timed);
    s.spread = spreadOf(seconds);
    s.median = s.spread.median;
    s.medianEstimate = medianWithInterval(seconds, seed);
    std::vector<double> cpu;
    std::vector<double> utilisation;
    for (std::size_t i : timed) {
      cpu.push_back(runs[i].cost.cpuSeconds);
      utilisation.push_back(runs[i].cost.utilisation);
    }
    s.cpuSeconds = median(cpu);
    s.utilisation = median(utilisation);
  }
  // Finds a cell's line from its position in groups.cells, so it takes only pointers into that
  // vector and must not be used once the lines are sorted.
  const auto lineOf = [&](const RunsOfCell* cell) -> const Summary& {
    return lines[static_cast<std::size_t>(cell - groups.cells.data())];
  };
  for (std::size_t c = 0; c < lines.size(); ++c) {
    Summary& s = lines[c];
    const RunsOfCell& cell = groups.cells[c];
    const std::vector<std::size_t> timed = runsWithATime(runs, &cell);
    const std::string& settings = s.openmp.label;
    // At a team of one this finds the cell itself, so its speed-up and efficiency come out as 1
    // and its serial fraction as NaN.
    const RunsOfCell* base = groups.find(cellKeyOf(*s.program, s.runtime, 1, settings));
    if (base != nullptr && lineOf(base).median > 0.0 && s.median > 0.0) {
      // With medians of 8 s on one thread and 2.5 s on four, the speed-up is 3.2, the efficiency
      // 0.8 and the serial fraction (1/3.2 - 1/4) / (1 - 1/4), about 0.083.
      s.speedup = lineOf(base).median / s.median;
      s.efficiency = s.speedup / s.team;
      s.karpFlatt = karpFlattFraction(s.speedup, s.team);
    }
    if (s.team == 1) {
      s.speedupEstimate.noInterval = "the one-thread cell is the reference";
    } else if (base == nullptr) {
      s.speedupEstimate.noInterval = "no one-thread runs";
    } else {
      const std::vector<std::size_t> oneThread = runsWithATime(runs, base);
      // One-thread time is the numerator, so a ratio above 1 is a gain and Better::Higher applies;
      // the runtime ratio below has Better::Lower.
      s.speedupEstimate = ratioOfMedians(secondsOf(runs, oneThread), secondsOf(runs, timed), seed);
      s.speedupDifference = differenceWithEffect(s.speedupEstimate, Better::Higher, minEffectPercent);
      if (!oneThread.empty() && !timed.empty())
        s.speedupEvidence = evidenceOf(figuresOf(runs, oneThread), figuresOf(runs, timed), Sides::TeamOverOneThread,
                                       "one thread", "the team of " + std::to_string(s.team), seed);
      s.speedupTest = mannWhitney(secondsOf(runs, oneThread), secondsOf(runs, timed));
    }
    const RunsOfCell* gompCell = groups.find(cellKeyOf(*s.program, Runtime::Gomp, s.team, settings));
    const RunsOfCell* llvmCell = groups.find(cellKeyOf(*s.program, Runtime::Llvm, s.team, settings));
    if (gompCell != nullptr && llvmCell != nullptr) {
      const std::vector<std::size_t> gomp = runsWithATime(runs, gompCell);
      const std::vector<std::size_t> llvm = runsWithATime(runs, llvmCell);
      // The gomp and the llvm line both carry the same ratio and test; the evidence is put on the
      // llvm line alone.
      s.hasRuntimeRatio = true;
      s.llvmOverGomp = ratioOfMedians(secondsOf(runs, llvm), secondsOf(runs, gomp), seed);
      s.llvmDifference = differenceWithEffect(s.llvmOverGomp, Better::Lower, minEffectPercent);
      if (s.runtime == Runtime::Llvm && !gomp.empty() && !llvm.empty())
        s.llvmEvidence = evidenceOf(figuresOf(runs, gomp), figuresOf(runs, llvm), Sides::SameTeam, "gomp", "llvm", seed);
      s.llvmTest = mannWhitney(secondsOf(runs, llvm), secondsOf(runs, gomp));
    }
  }
  // Program by program in the catalogue's order, then by OpenMP settings,
  // each runtime's cells by team, whatever order the runs were made in.
  const auto place = [](const Summary& s) {
    return std::tuple{catalogueIndex(*s.program), s.openmp.index, s.runtime, s.team};
  };
  // Sorting has to come last, since lineOf finds lines by their unsorted positions.
  std::stable_sort(lines.begin(), lines.end(), [&](const Summary& a, const Summary& b) { return place(a) < place(b); });
  return lines;
}

void flagOutliers(std::vector<RunRecord>& runs) {
  // Old flags are cleared first, so a second call leaves no flag from the first.
  for (RunRecord& r : runs) r.outlier = false;
  for (const RunsOfCell& cell : groupByCell(runs).cells) {
    const std::vector<std::size_t> timed = runsWithATime(runs, &cell);
    // An outlier's position counts within the timed list, not within `runs`: with timed = {4, 7,
    // 9}, position 1 flags runs[7].
    for (int position : spreadOf(secondsOf(runs, timed)).outliers) runs[timed[static_cast<std::size_t>(position)]].outlier = true;
  }
}

void noteCpuBurn(std::vector<RunRecord>& runs, int cores) {
  const CellGroups groups = groupByCell(runs);
  for (RunRecord& r : runs) {
    // A run killed at the time limit was stopped, not waiting.
    if (r.verdict.outcome == Outcome::Timeout) {
      r.note.clear();
      continue;
    }
    std::vector<double> oneThread;
    for (std::size_t i : runsWithATime(runs, groups.find(cellKeyOf(*r.program, r.runtime, 1, r.openmp.label))))
      oneThread.push_back(runs[i].cost.cpuSeconds);
    // Without one-thread runs the work's CPU is passed as 0.
    const BurnFacts facts{.serialWork = workIsSerial(*r.program),
                          .workCpuSeconds = oneThread.empty() ? 0.0 : median(oneThread),
                          .runtime = r.runtime,
                          .cores = cores,
                          .sharedState = stepsSharedState(*r.program),
                          .passiveWait = waitPolicyIsPassive(r.openmp.waitPolicy)};
    r.note = cpuBurnNote(r.cost, r.launch.seconds, r.team, facts);
  }
}

std::vector<PairResult> comparePairs(const std::vector<RunRecord>& runs, const std::vector<const ProgramPair*>& pairs,
                                     const std::vector<Runtime>& runtimes, std::uint64_t seed, int cores,
                                     double minEffectPercent) {
  const CellGroups groups = groupByCell(runs);
  std::vector<PairResult> results;
  for (const ProgramPair* pair : pairs)
    for (Runtime runtime : runtimes) {
      // A's teams under the runtime, in the order timed: explain times a pair
      // at one team, or at each of --teams.
      std::vector<int> teams;
      for (const RunsOfCell& cell : groups.cells)
        if (cell.key.program == pair->programA && cell.key.runtime == runtimeName(runtime)) teams.push_back(cell.key.team);
      std::sort(teams.begin(), teams.end());
      // Team 0 stands for no cell of A, so the pair still gets a row under this runtime.
      if (teams.empty()) teams.push_back(0);
      for (int team : teams) {
      PairResult p;
      p.pair = pair;
      p.runtime = runtime;
      p.a = findProgramOrTwin(pair->programA);
      p.b = findProgramOrTwin(pair->programB);
      // Each program's cell under the runtime at the team; B's only one when
      // B has a team of its own.
      const RunsOfCell* cellA = groups.find(CellKey{pair->programA, runtimeName(runtime), team, ""});
      const RunsOfCell* cellB = groups.find(CellKey{pair->programB, runtimeName(runtime), team, ""});
      // With several teams a missing cell of B stays missing, as another team's runs would not
      // match the row.
      if (cellB == nullptr && teams.size() == 1) cellB = groups.findProgram(pair->programB, runtimeName(runtime));
      const std::vector<std::size_t> runsA = runsWithATime(runs, cellA);
      const std::vector<std::size_t> runsB = runsWithATime(runs, cellB);
      const std::vector<double> a = secondsOf(runs, runsA);
      const std::vector<double> b = secondsOf(runs, runsB);
      p.team = cellA != nullptr && !cellA->counted.empty() ? cellA->key.team : 0;
      p.spreadA = spreadOf(a);
      p.spreadB = spreadOf(b);
      // B over A: medians of 2.0 s for A and 1.5 s for B give 0.75, B being faster.
      p.ratio = ratioOfMedians(b, a, seed);
      p.difference = differenceWithEffect(p.ratio, Better::Lower, minEffectPercent);
      p.test = mannWhitney(b, a);
      // Reasons are given only when the interval settled nothing; other verdicts leave whyWide
      // alone.
      if (p.difference == Difference::WithinNoise || p.difference == Difference::NoInterval) {
        p.whyWide = wideIntervalReasons(p.spreadA, pair->programA, p.spreadB, pair->programB, p.team, cores);
        if (p.whyWide.empty())
          p.whyWide = p.difference == Difference::NoInterval ? p.ratio.noInterval : "the interval holds 1";
      }
      if (!runsA.empty() && !runsB.empty())
        p.evidence = evidenceOf(figuresOf(runs, runsA), figuresOf(runs, runsB), Sides::SameTeam, "A", "B", seed);
      results.push_back(std::move(p));
      }
    }
  return results;
}
