/*
 * Groups run records into cells of program, runtime and team, and derives from them the summary
 * lines, outlier flags, CPU-burn notes and pair comparisons. Warm-ups and runs stopped at the time
 * limit give no times, though a stopped run still counts as a run. The two functions that take the
 * records by non-const reference write into them, and summarize counts the notes that noteCpuBurn
 * leaves there, so that pass has to come first. The statistics themselves come from spreadOf,
 * ratioOfMedians and differenceOf.
 */
#include "statistics.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "cost.hpp"
#include "results.hpp"

namespace {

using Key = std::tuple<const ProgramInfo*, Runtime, int>;

// The program is compared by address, so records of one program must share one ProgramInfo. Map
// order then follows addresses and means nothing to a reader, which is why summarize keeps its own
// list of keys and sorts it.
Key keyOf(const RunRecord& r) { return {r.program, r.runtime, r.team}; }

// A run killed at the time limit has no time worth a median.
bool timed(const RunRecord& r) { return !r.warmup && r.verdict.outcome != Outcome::Timeout; }

// The times of each cell's counted runs, in the order run, with the runs
// they come from.
struct CellTimes {
  std::vector<double> times;
  std::vector<std::size_t> runs;  // indices into the runs
};

// The two vectors of a cell grow in step, so times[i] belongs to the record at runs[i]. A cell
// without a timed run gets no entry.
std::map<Key, CellTimes> timesByCell(const std::vector<RunRecord>& runs) {
  std::map<Key, CellTimes> cells;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!timed(runs[i])) continue;
    CellTimes& c = cells[keyOf(runs[i])];
    c.times.push_back(runs[i].launch.seconds);
    c.runs.push_back(i);
  }
  return cells;
}

}  // namespace

// Works in passes: the first creates the lines and counts runs, the next fills the medians, and
// the last computes ratios between lines. The ratios must wait, because a shuffled sweep can meet
// a cell before the one-thread cell it is compared with.
std::vector<Summary> summarize(const std::vector<RunRecord>& runs, std::uint64_t seed) {
  std::vector<Key> order;
  std::map<Key, Summary> lines;
  for (const RunRecord& r : runs) {
    const Key key = keyOf(r);
    auto at = lines.find(key);
    if (at == lines.end()) {
      order.push_back(key);
      Summary line;
      line.program = r.program;
      line.runtime = r.runtime;
      line.team = r.team;
      at = lines.emplace(key, std::move(line)).first;
    }
    Summary& s = at->second;
    if (r.warmup) {
      ++s.warmups;
      continue;
    }
    // Includes runs stopped at the time limit, so this count can exceed the number of times in the
    // cell's spread.
    ++s.runs;
    if (r.verdict.passed()) ++s.passed;
  }
  const std::map<Key, CellTimes> times = timesByCell(runs);
  const auto timesOf = [&](const Key& key) -> const std::vector<double>& {
    // The lambda returns a reference, so the empty list for a cell without times has to outlive
    // the call.
    static const std::vector<double> none;
    const auto at = times.find(key);
    return at == times.end() ? none : at->second.times;
  };
  for (const Key& key : order) {
    Summary& s = lines[key];
    s.spread = spreadOf(timesOf(key));
    s.median = s.spread.median;
    std::vector<double> cpu;
    std::vector<double> utilisation;
    if (const auto at = times.find(key); at != times.end())
      for (std::size_t i : at->second.runs) {
        cpu.push_back(runs[i].cost.cpuSeconds);
        utilisation.push_back(runs[i].cost.utilisation);
      }
    s.cpuSeconds = median(cpu);
    s.utilisation = median(utilisation);
  }
  for (const RunRecord& r : runs)
    if (!r.warmup && !r.note.empty()) ++lines[keyOf(r)].cpuBurnNotes;
  for (const Key& key : order) {
    Summary& s = lines[key];
    const Key one{s.program, s.runtime, 1};
    const auto base = lines.find(one);
    // A cell without times has a median of 0 and is kept out of the divisions. With 8 s on one
    // thread and 2.5 s on four, the speed-up is 3.2, the efficiency 0.8 and the Karp-Flatt
    // fraction about 0.083.
    if (base != lines.end() && base->second.median > 0.0 && s.median > 0.0) {
      s.speedup = base->second.median / s.median;
      s.efficiency = s.speedup / s.team;
      s.karpFlatt = karpFlattFraction(s.speedup, s.team);
    }
    if (s.team == 1) {
      s.speedupEstimate.noInterval = "the one-thread cell is the reference";
    } else if (base == lines.end()) {
      s.speedupEstimate.noInterval = "no one-thread runs";
    } else {
      // The one-thread times are the numerator, so the ratio is a speed-up and higher is better.
      // Every ratio starts from the same seed, so its interval does not depend on which other
      // cells exist.
      s.speedupEstimate = ratioOfMedians(timesOf(one), timesOf(key), seed);
      s.speedupDifference = differenceOf(s.speedupEstimate, Better::Higher);
    }
    const Key gomp{s.program, Runtime::Gomp, s.team};
    const Key llvm{s.program, Runtime::Llvm, s.team};
    // Asks whether both cells have records, not times. If every run of one timed out, the estimate
    // carries the reason it has no interval.
    if (lines.count(gomp) != 0 && lines.count(llvm) != 0) {
      s.hasRuntimeRatio = true;
      s.llvmOverGomp = ratioOfMedians(timesOf(llvm), timesOf(gomp), seed);
      s.llvmDifference = differenceOf(s.llvmOverGomp, Better::Lower);
    }
  }
  // Program by program in the catalogue's order, each runtime's cells by
  // team, whatever order the runs were made in.
  const auto place = [](const ProgramInfo* p) { return catalogueIndex(*p); };
  std::stable_sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
    return std::tuple{place(std::get<0>(a)), std::get<1>(a), std::get<2>(a)} <
           std::tuple{place(std::get<0>(b)), std::get<1>(b), std::get<2>(b)};
  });
  std::vector<Summary> summary;
  for (const Key& key : order) summary.push_back(lines[key]);
  return summary;
}

void flagOutliers(std::vector<RunRecord>& runs) {
  // Old flags are cleared first, so the function can be run again on the same records. An outlier
  // at position 2 of a cell whose runs are {1, 4, 9} then flags record 9.
  for (RunRecord& r : runs) r.outlier = false;
  for (const auto& [key, cell] : timesByCell(runs))
    for (int position : spreadOf(cell.times).outliers) runs[cell.runs[static_cast<std::size_t>(position)]].outlier = true;
}

void noteCpuBurn(std::vector<RunRecord>& runs, int cores) {
  // Collected in full before any run is judged, since one-thread runs may come after the runs that
  // are measured against them. Warm-ups stay out of this reference, yet they get a note of their
  // own below.
  std::map<std::pair<const ProgramInfo*, Runtime>, std::vector<double>> oneThread;
  for (const RunRecord& r : runs)
    if (timed(r) && r.team == 1) oneThread[{r.program, r.runtime}].push_back(r.cost.cpuSeconds);
  for (RunRecord& r : runs) {
    // A run killed at the time limit was stopped, not waiting.
    if (r.verdict.outcome == Outcome::Timeout) {
      r.note.clear();
      continue;
    }
    const auto at = oneThread.find({r.program, r.runtime});
    const BurnFacts facts{.serialWork = workIsSerial(*r.program),
                          .workCpuSeconds = at == oneThread.end() ? 0.0 : median(at->second),
                          .runtime = r.runtime,
                          .cores = cores};
    r.note = cpuBurnNote(r.cost, r.launch.seconds, r.team, facts);
  }
}

std::vector<PairResult> comparePairs(const std::vector<RunRecord>& runs, const std::vector<const ProgramPair*>& pairs,
                                     const std::vector<Runtime>& runtimes, std::uint64_t seed, int cores) {
  // Each program's counted times under each runtime, and the team it ran with.
  std::map<std::pair<const ProgramInfo*, Runtime>, std::vector<double>> times;
  // Neither map has the team in its key, so each program is expected to run with a single team
  // size per runtime. With several, the times would be pooled and the last team kept.
  std::map<std::pair<const ProgramInfo*, Runtime>, int> teams;
  for (const RunRecord& r : runs) {
    if (r.warmup) continue;
    teams[{r.program, r.runtime}] = r.team;
    if (timed(r)) times[{r.program, r.runtime}].push_back(r.launch.seconds);
  }
  std::vector<PairResult> results;
  for (const ProgramPair* pair : pairs)
    for (Runtime runtime : runtimes) {
      PairResult p;
      p.pair = pair;
      p.runtime = runtime;
      p.a = findProgramOrTwin(pair->programA);
      p.b = findProgramOrTwin(pair->programB);
      // A program without times gets an empty list here, which ends as a pair without an interval.
      // Adding the second entry leaves the first reference valid, as std::map does not move its
      // elements.
      const std::vector<double>& a = times[{p.a, runtime}];
      const std::vector<double>& b = times[{p.b, runtime}];
      const auto team = teams.find({p.a, runtime});
      // 0 stands for no counted run, and keeps the clause about shared cores out of the reasons.
      p.team = team != teams.end() ? team->second : 0;
      p.spreadA = spreadOf(a);
      p.spreadB = spreadOf(b);
      // B over A: 1 s for B against 2 s for A gives 0.5, and a whole interval below 1 means that B
      // is faster.
      p.ratio = ratioOfMedians(b, a, seed);
      p.difference = differenceOf(p.ratio, Better::Lower);
      if (p.difference == Difference::WithinNoise || p.difference == Difference::NoInterval) {
        p.whyWide = wideIntervalReasons(p.spreadA, pair->programA, p.spreadB, pair->programB, p.team, cores);
        // No known cause applies, so the reason falls back to the estimate's own words or to the
        // plain fact about the interval.
        if (p.whyWide.empty())
          p.whyWide = p.difference == Difference::NoInterval ? p.ratio.noInterval : "the interval holds 1";
      }
      results.push_back(std::move(p));
    }
  return results;
}
