// suite-tune: searches the kernels' schedules on this CPU (tune.hpp).
//
// usage: suite-tune [--quick] [--rounds N] [--out FILE]
//   --quick     the first few candidates of each kernel and fewer rounds (under a minute)
//   --rounds N  timed rounds per kernel and path (default 301, quick 31)
//   --out FILE  the results as JSON
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cpu_info.hpp"
#include "lcg.hpp"
#include "median.hpp"
#include "probes.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "schedule_table.hpp"
#include "split.hpp"
#include "tune.hpp"

namespace {

// 1 << 20 is 1,048,576. Each timed block runs this many terms, and tune() divides the block's
// seconds by the same constant to get time per term, so the two uses must stay together.
constexpr int blockTerms = 1 << 20;  // terms per timed block, as the bench's kernel rows
// Timed quadrature blocks start in the middle of the grid, and quadChecks repeats exactly this
// block as its first check, so the work that is timed is also work that is compared.
constexpr int quadFirst = quadPoints / 2;

const char* kernelName(TunedKernel kernel) {
  switch (kernel) {
    case TunedKernel::Strict:
      return "strict";
    case TunedKernel::Pair:
      return "pair";
    case TunedKernel::Lanes:
      return "lanes";
    case TunedKernel::Lcg:
      return "sample_lcg";
  }
  return "?";
}

// The entry in use, as candidates: the kernel libraries' own dispatch.
template <SimdPath path>
double strictInUse(double start, int first, int count) {
  // The four wrappers call through scheduleInUseIndex(), so the row in use is timed with the
  // library's own dispatch. The quadrature wrappers share one signature so that Candidate can hold
  // any of them; pair and lanes take no running sum and ignore start.
  return strictSum(KernelChoice{path, scheduleInUseIndex()}, start, first, count, quadGridStep);
}
template <SimdPath path>
double pairInUse(double /*start*/, int first, int count) {
  return pairSum(KernelChoice{path, scheduleInUseIndex()}, first, count, quadGridStep);
}
template <SimdPath path>
double laneInUse(double /*start*/, int first, int count) {
  return laneSum(KernelChoice{path, scheduleInUseIndex()}, first, count, quadGridStep);
}
template <SimdPath path>
double lcgInUse(double sum, std::uint32_t& state, int count) {
  return sampling::lcgBlockSum(sum, state, count, KernelChoice{path, scheduleInUseIndex()});
}

// The reference points into e, so it is valid only as long as e is. Both callers hand it to onPath
// within the same expression.
const PathSchedules& schedulesOf(const ScheduleEntry& e, TunedKernel kernel) {
  switch (kernel) {
    case TunedKernel::Strict:
      return e.strict;
    case TunedKernel::Pair:
      return e.pair;
    case TunedKernel::Lanes:
      return e.lanes;
    case TunedKernel::Lcg:
      return e.lcg;
  }
  return e.strict;
}

// Sets exactly one of the two function pointers: quad for the three quadratures, lcg for the
// sampler. timedBlock and matchesBaseline choose their call by testing quad against null. Any path
// other than Avx512 gets the Avx2 instance, so Baseline must be filtered out beforehand, as
// tuneMain does.
Candidate inUseCandidate(TunedKernel kernel, SimdPath path) {
  const KernelSchedule s = onPath(schedulesOf(scheduleInUse(), kernel), path);
  const bool wide = path == SimdPath::Avx512;
  switch (kernel) {
    case TunedKernel::Strict:
      return {s, wide ? strictInUse<SimdPath::Avx512> : strictInUse<SimdPath::Avx2>, nullptr};
    case TunedKernel::Pair:
      return {s, wide ? pairInUse<SimdPath::Avx512> : pairInUse<SimdPath::Avx2>, nullptr};
    case TunedKernel::Lanes:
      return {s, wide ? laneInUse<SimdPath::Avx512> : laneInUse<SimdPath::Avx2>, nullptr};
    case TunedKernel::Lcg:
      return {s, nullptr, wide ? lcgInUse<SimdPath::Avx512> : lcgInUse<SimdPath::Avx2>};
  }
  return {};
}

// The Baseline path of the kernel, the reference of every check.
double baselineQuad(TunedKernel kernel, double start, int first, int count) {
  // Lcg has no quadrature form and gives 0.0 here. That value is not used, because tune() leaves
  // the list of quadrature checks empty for Lcg and computes its references with lcgBlockSum.
  const KernelChoice baseline{SimdPath::Baseline, 0};
  switch (kernel) {
    case TunedKernel::Strict:
      return strictSum(baseline, start, first, count, quadGridStep);
    case TunedKernel::Pair:
      return pairSum(baseline, first, count, quadGridStep);
    case TunedKernel::Lanes:
      return laneSum(baseline, first, count, quadGridStep);
    case TunedKernel::Lcg:
      break;
  }
  return 0.0;
}

// One timed block of a candidate; returns its result to keep alive.
double timedBlock(const Candidate& c) {
  if (c.quad != nullptr) return c.quad(0.0, quadFirst, blockTerms);
  // A fresh copy of the seed for each call makes every round sum the same values, so rounds differ
  // in speed and not in work. The end state is dropped here; matchesBaseline is where it is
  // compared.
  std::uint32_t state = lcg::initialSeed;
  return c.lcg(0.0, state, blockTerms);
}

template <typename Run>
double secondsOf(Run run) {
  const auto start = std::chrono::steady_clock::now();
  // DoNotOptimize keeps the compiler from dropping a run whose result nobody reads. The second
  // clock reading comes in a later statement, after the run has finished.
  benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The checks of a candidate against Baseline, bit for bit: the timed block;
// short blocks and blocks at the edges of its steps, from an odd start;
// the strict sum carried on from a later running sum; and one thread's whole
// partial of a team of seven (quadratures: thread 3's block; sample-lcg:
// the first 10^9 / 7 values from the seed, with the end state).
struct Reference {
  // Entry k belongs to entry k of the list from quadChecks, as lcgSums and lcgStates belong to
  // lcgCounts. Reordering or filtering one list without the other would compare results of
  // different blocks.
  std::vector<double> quad;  // per check, in the order checkCandidate runs them
  std::vector<double> lcgSums;
  std::vector<std::uint32_t> lcgStates;
};

struct QuadCheck {
  double start;
  int first;
  int count;
};

// The edge counts of all candidates go into one list, and every candidate is run on all of it. The
// Baseline values can then be computed once per kernel and path, and each candidate is also tested
// at the step edges of the others. Repeated counts are kept, which costs time but changes no
// result.
std::vector<QuadCheck> quadChecks(TunedKernel kernel, SimdPath path, const std::vector<Candidate>& candidates) {
  std::vector<QuadCheck> checks{{0.0, quadFirst, blockTerms}};
  // Counts 0 to 17 include the empty block and blocks shorter than one vector, where the remainder
  // handling does all the work.
  for (int count = 0; count <= 17; ++count) checks.push_back({0.0, 7, count});
  const int width = path == SimdPath::Avx512 ? 8 : 4;
  for (const Candidate& c : candidates) {
    // A step is the number of terms one pass over all groups covers. With Avx512 and 2 groups it
    // is 8 * 2 = 16, so the first round of offsets gives counts 11, 15, 16, 17, 19 and 23: just
    // short of a full step, exact, and with a remainder.
    const int step = width * c.schedule.split.groups;
    for (int times = 1; times <= 3; ++times)
      for (const int off : {-5, -1, 0, 1, 3, 7}) checks.push_back({0.0, 7, times * step + off});
  }
  // Only strictSum takes a start value, so only it gets this check. Its rounding depends on the
  // sum it begins with, and an error there could stay hidden when each block starts from 0.0.
  if (kernel == TunedKernel::Strict) checks.push_back({12345.678, 499'999'998, 100'003});
  const Block thread = blockOf(quadPoints, 7, 3);
  checks.push_back({0.0, thread.first, thread.count});
  return checks;
}

// The sampler's counterpart of quadChecks. Every check starts from the same seed and a sum of 0.0,
// so the count alone tells one from another.
std::vector<int> lcgCounts(SimdPath path, const std::vector<Candidate>& candidates) {
  std::vector<int> counts{blockTerms};
  for (int count = 0; count <= 17; ++count) counts.push_back(count);
  const int width = path == SimdPath::Avx512 ? 8 : 4;
  for (const Candidate& c : candidates) {
    const int step = width * c.schedule.split.groups;
    for (int times = 1; times <= 3; ++times)
      for (const int off : {-5, -1, 0, 1, 3, 7}) counts.push_back(times * step + off);
  }
  counts.push_back(2048 * 3 + 9);
  counts.push_back(sampling::sampleCount / 7);
  return counts;
}

bool matchesBaseline(const Candidate& c, const std::vector<QuadCheck>& quad, const std::vector<int>& lcgCount,
                     const Reference& reference) {
  if (c.quad != nullptr) {
    // Stops at the first difference. The comparison is exact, with no tolerance, so a schedule
    // that changes the order of rounding and moves the last bit is rejected.
    for (std::size_t k = 0; k < quad.size(); ++k)
      if (c.quad(quad[k].start, quad[k].first, quad[k].count) != reference.quad[k]) return false;
    return true;
  }
  for (std::size_t k = 0; k < lcgCount.size(); ++k) {
    std::uint32_t state = lcg::initialSeed;
    // The call is sequenced before the test of state because || evaluates its left side first, so
    // state already holds the end value. Both must agree: a block with the right sum but the wrong
    // end state would spoil whatever is summed after it.
    if (c.lcg(0.0, state, lcgCount[k]) != reference.lcgSums[k] || state != reference.lcgStates[k]) return false;
  }
  return true;
}

// What the search found for one kernel on one path.
struct Timed {
  // One row of the results. tune() appends it with zero times and matches false, then fills those
  // in after the rounds; until then only candidate and inUse mean anything.
  Candidate candidate;
  double cycles = 0.0;  // per term, median over the rounds
  double ns = 0.0;
  bool matches = false;
  bool inUse = false;  // the entry in use, through the library's dispatch
};

// best is an index into timed, not a pointer, and -1 means that nothing could be chosen. Whoever
// reads it must test for that first, as the table, the entry and the JSON do.
struct KernelResult {
  TunedKernel kernel;
  SimdPath path;
  std::vector<Timed> timed;  // in use first
  // The fastest that matches Baseline, the schedule in use among them, so
  // that the entry to paste is never slower here than the one in use.
  int best = -1;
};

// The carriage return rewrites the same terminal line. It goes to stderr so that the report on
// stdout can be redirected without it.
void progress(const char* what, int done, int total) {
  std::fprintf(stderr, "\r  %-24s round %4d of %d", what, done, total);
  std::fflush(stderr);
}

// Times all candidates first, then checks them, then picks the fastest that passed. The checks
// come after the rounds, so a candidate that differs from Baseline still has a time and is listed
// with an x.
KernelResult tune(TunedKernel kernel, SimdPath path, bool quick, int rounds, bool iteratedAllowed) {
  KernelResult result{kernel, path, {}, -1};
  std::vector<Candidate> candidates = candidatesOf(kernel, path);
  // The min matters because resize would otherwise pad a shorter list with empty candidates that
  // have no function to call.
  if (quick) candidates.resize(std::min<std::size_t>(candidates.size(), static_cast<std::size_t>(quickCount(kernel, path))));
  if (!iteratedAllowed) {
    // Without a passed root comparison on this path, schedules that iterate roots are not even
    // timed. The entry in use is added afterwards and escapes this filter, which is why allowed is
    // tested again when best is chosen.
    std::erase_if(candidates, [](const Candidate& c) { return iteratesRoots(c.schedule); });
  }
  // The entry in use must be row 0: the report reads timed[0] as the one to compare with, and ties
  // in the choice of best go to the lower index.
  result.timed.push_back({inUseCandidate(kernel, path), 0, 0, false, true});
  for (const Candidate& c : candidates) result.timed.push_back({c, 0, 0, false, false});
  const std::string what = std::string(kernelName(kernel)) + " " + simdPathName(path);

  // Timed rounds: the clock, then every candidate, each round starting one
  // candidate further on.
  std::vector<std::vector<double>> cycles(result.timed.size());
  std::vector<std::vector<double>> seconds(result.timed.size());
  const std::size_t n = result.timed.size();
  for (std::size_t k = 0; k < n; ++k) benchmark::DoNotOptimize(timedBlock(result.timed[k].candidate));  // warm-up
  for (int r = 0; r < rounds; ++r) {
    if (r % 5 == 0) progress(what.c_str(), r, rounds);
    // Seconds for one cycle, measured anew in each round. Dividing by a clock taken moments before
    // keeps slow changes of frequency out of the cycle counts: 0.30 ns per term at 0.25 ns per
    // cycle is 1.2 cycles, and stays 1.2 if both grow by a tenth.
    const double cycle =
        secondsOf([] { return runProbe(Probe::ClockChain); }) / probeBlockCount(Probe::ClockChain);
    for (std::size_t i = 0; i < n; ++i) {
      // With three rows, round 0 runs 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1. No
      // row always comes straight after the clock probe or always after the same share of a round.
      const std::size_t k = (i + static_cast<std::size_t>(r)) % n;
      const double t = secondsOf([&] { return timedBlock(result.timed[k].candidate); }) / blockTerms;
      seconds[k].push_back(t);
      cycles[k].push_back(t / cycle);
    }
  }
  progress(what.c_str(), rounds, rounds);
  std::fprintf(stderr, ", checking against Baseline");
  std::fflush(stderr);

  // The checks, against Baseline computed once.
  std::vector<Candidate> all;
  // Includes the schedule in use, so its step edges are in the check lists too. Rows keep their
  // index k from here to the end.
  for (const Timed& t : result.timed) all.push_back(t.candidate);
  const std::vector<QuadCheck> quadCheck = kernel == TunedKernel::Lcg ? std::vector<QuadCheck>{} : quadChecks(kernel, path, all);
  const std::vector<int> lcgCheck = kernel == TunedKernel::Lcg ? lcgCounts(path, all) : std::vector<int>{};
  Reference reference;
  // For each kernel one of the two lists is empty, so only one of these loops does anything.
  for (const QuadCheck& q : quadCheck) reference.quad.push_back(baselineQuad(kernel, q.start, q.first, q.count));
  for (const int count : lcgCheck) {
    std::uint32_t state = lcg::initialSeed;
    reference.lcgSums.push_back(sampling::lcgBlockSum(0.0, state, count, KernelChoice{SimdPath::Baseline, 0}));
    reference.lcgStates.push_back(state);
  }
  for (std::size_t k = 0; k < n; ++k) {
    Timed& t = result.timed[k];
    // Cycles and nanoseconds are each a median of their own and may come from different rounds, so
    // dividing one by the other need not give the clock of any single round.
    t.cycles = median(cycles[k]);
    t.ns = median(seconds[k]) * 1e9;
    t.matches = matchesBaseline(t.candidate, quadCheck, lcgCheck, reference);
    // The schedule in use may iterate roots although the comparison failed on this CPU. It is then
    // still timed and shown, but cannot become best and so cannot reach the proposed entry.
    const bool allowed = !t.inUse || iteratedAllowed || !iteratesRoots(t.candidate.schedule);
    // The strict < keeps the earlier row on a tie, so a candidate must be faster than the schedule
    // in use to replace it.
    if (t.matches && allowed &&
        (result.best < 0 || t.cycles < result.timed[static_cast<std::size_t>(result.best)].cycles))
      result.best = static_cast<int>(k);
  }
  std::fprintf(stderr, "\n");
  return result;
}

// The date is in UTC, so near midnight it can differ from the local one. The text takes ten
// characters and the terminating zero, which fit in the 16.
std::string today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// The entry name for this CPU: the table's when it has one, otherwise one
// made of its vendor, family and model.
std::string entryName(const CpuIdentity& cpu) {
  // Index 0 is the table's default entry and also the answer for a CPU without one of its own.
  // Such a CPU gets a made-up name: GenuineIntel, family 6, model 85 gives intel-family6-model85.
  const int known = scheduleEntryFor(cpu);
  if (known != 0) return scheduleTable[known].name;
  const std::string vendor = cpu.vendor == "AuthenticAMD" ? "amd" : cpu.vendor == "GenuineIntel" ? "intel" : "cpu";
  return vendor + "-family" + std::to_string(cpu.family) + "-model" + std::to_string(cpu.model);
}

// Returns 2 so that a caller can write return usage(...) for a bad argument. For --help it is
// called with null and its result is dropped, as that ends with 0.
int usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "suite-tune: %s\n", message);
  std::fprintf(stderr, "usage: suite-tune [--quick] [--rounds N] [--out FILE]\n");
  return 2;
}

}  // namespace

static int tuneMain(int argc, char** argv) {
  bool quick = false;
  // 0 stands for not given. The default is filled in after the loop, so --quick has the same
  // effect before or after the other options.
  int rounds = 0;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--rounds" && i + 1 < argc) {
      // atoi gives 0 for text that does not begin with a number, and the test below turns that
      // away together with zero and negative values.
      rounds = std::atoi(argv[++i]);
      if (rounds < 1) return usage("--rounds takes a positive integer");
    } else if (arg == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      usage(nullptr);
      return 0;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (rounds == 0) rounds = quick ? 31 : 301;
  const auto started = std::chrono::steady_clock::now();
  const CpuIdentity cpu = cpuIdentity();
  const CpuInfo info = readCpuInfo();
  const std::string model = info.modelName.empty() ? "unknown x86-64" : info.modelName;
  std::printf("CPU: %s (%s family %d model %d)\n", model.c_str(), cpu.vendor.c_str(), cpu.family, cpu.model);
  std::printf("schedule in use: %s\n", scheduleDescription(scheduleInUse()).c_str());
  std::printf("%s search, %d rounds per kernel and path, %d threads for the root comparison\n",
              quick ? "quick" : "full", rounds, omp_get_max_threads());
  std::fflush(stdout);

  std::vector<SimdPath> paths;
  for (const SimdPath path : availableSimdPaths())
    if (path != SimdPath::Baseline) paths.push_back(path);
  if (paths.empty()) {
    std::printf("no vector path on this CPU: every kernel takes Baseline, nothing to tune\n");
    return 0;
  }

  // The exhaustive comparison of the iterated roots, before any is proposed.
  nlohmann::json json;
  json["cpu"] = {{"model_name", model}, {"vendor", cpu.vendor}, {"family", cpu.family}, {"model", cpu.model}};
  json["schedule_in_use"] = scheduleDescription(scheduleInUse());
  json["date"] = today();
  json["quick"] = quick;
  json["rounds"] = rounds;
  // Indexed by the numeric value of SimdPath, like comparedText, so both need a slot for each of
  // its values. A path this CPU lacks keeps its false.
  std::vector<bool> compared(3, false);
  std::string comparedText[3];
  for (const SimdPath path : paths) {
    std::fprintf(stderr, "  comparing the iterated roots with vsqrtpd on %s: every grid and sample argument, both "
                 "MXCSR settings ...",
                 simdPathName(path));
    std::fflush(stderr);
    // Has to run before any tune() call for this path: its outcome decides whether schedules with
    // iterated roots may be candidates at all.
    const RootComparison c = compareIteratedRoots(path);
    std::fprintf(stderr, " %.1f s\n", c.seconds);
    const auto p = static_cast<std::size_t>(path);
    compared[p] = c.passed();
    std::printf("root comparison on %s: %s (%lld grid and %lld sample mismatches, %.1f s)\n", simdPathName(path),
                c.passed() ? "passed" : "FAILED, the instruction's roots only", c.gridMismatches, c.sampleMismatches,
                c.seconds);
    if (c.passed()) {
      comparedText[p] = today() + ", ./suite tune's comparison of every grid and sample argument, both MXCSR settings";
    }
    json["root_comparison"][simdPathName(path)] = {{"grid_mismatches", c.gridMismatches},
                                                   {"sample_mismatches", c.sampleMismatches},
                                                   {"seconds", c.seconds},
                                                   {"passed", c.passed()}};
  }
  std::fflush(stdout);

  std::vector<KernelResult> results;
  for (const TunedKernel kernel : {TunedKernel::Strict, TunedKernel::Pair, TunedKernel::Lanes, TunedKernel::Lcg})
    for (const SimdPath path : paths)
      results.push_back(tune(kernel, path, quick, rounds, compared[static_cast<std::size_t>(path)]));

  std::printf("\nOne thread, cycles per term (median of %d interleaved rounds of %d terms, the clock an integer add "
              "chain):\n",
              rounds, blockTerms);
  std::printf("  %-18s %-30s %7s   %-30s %7s %8s\n", "kernel", "in use", "cyc", "best", "cyc", "best/use");
  for (const KernelResult& r : results) {
    const Timed& use = r.timed[0];
    const std::string name = std::string(kernelName(r.kernel)) + "/" + simdPathName(r.path);
    // Nothing passed, the schedule in use included, so there is no second time to print and no
    // ratio to form.
    if (r.best < 0) {
      std::printf("  %-18s %-30s %7.3f   %-30s\n", name.c_str(), scheduleText(use.candidate.schedule).c_str(), use.cycles,
                  "(no candidate matched Baseline)");
      continue;
    }
    const Timed& best = r.timed[static_cast<std::size_t>(r.best)];
    std::printf("  %-18s %-30s %7.3f   %-30s %7.3f %8.3f\n", name.c_str(), scheduleText(use.candidate.schedule).c_str(),
                use.cycles, scheduleText(best.candidate.schedule).c_str(), best.cycles, best.cycles / use.cycles);
    if (!use.matches) std::printf("    the schedule in use differs from Baseline here\n");
  }
  std::printf("\nEvery candidate (x: differs from Baseline, left out):\n");
  for (const KernelResult& r : results) {
    std::printf("  %s/%s:", kernelName(r.kernel), simdPathName(r.path));
    // Holds pointers into results, which must not grow or be reordered while they are in use.
    // Sorting pointers leaves timed itself in order, with the schedule in use still at index 0.
    std::vector<const Timed*> sorted;
    for (const Timed& t : r.timed)
      if (!t.inUse) sorted.push_back(&t);
    std::sort(sorted.begin(), sorted.end(), [](const Timed* a, const Timed* b) { return a->cycles < b->cycles; });
    for (const Timed* t : sorted)
      std::printf(" %s %.3f%s;", scheduleText(t->candidate.schedule).c_str(), t->cycles, t->matches ? "" : " x");
    std::printf("\n");
  }

  // The entry to paste: this CPU's winners on its paths, the default's
  // schedules on a path it lacks.
  const auto chosen = [&](TunedKernel kernel, SimdPath path) {
    // Falls through to the default entry both when the path was not searched and when no row could
    // be chosen on it, so each slot of the entry is filled.
    for (const KernelResult& r : results)
      if (r.kernel == kernel && r.path == path && r.best >= 0) return r.timed[static_cast<std::size_t>(r.best)].candidate.schedule;
    return onPath(schedulesOf(scheduleTable[0], kernel), path);
  };
  const std::string name = entryName(cpu);
  const std::string command = std::string("./suite tune") + (quick ? " --quick" : "") + ", one thread, " +
                              std::to_string(rounds) + " interleaved rounds";
  // The entry is written as positional C++ initialisers, so the order of the pieces has to follow
  // the order of the fields in the table's struct.
  std::string entry = "    {" + inQuotes(name) + ",\n     " +
                      inQuotes(model + " (family " + std::to_string(cpu.family) + " model " + std::to_string(cpu.model) + ")") +
                      ",\n     " + inQuotes(today()) + ",\n     " + inQuotes(command) + ",\n     " +
                      inQuotes(comparedText[static_cast<std::size_t>(SimdPath::Avx2)]) + ",\n     " +
                      inQuotes(comparedText[static_cast<std::size_t>(SimdPath::Avx512)]) + ",\n     " +
                      std::to_string(scheduleEntryFor(cpu) != 0 ? scheduleInUse().windowAvx2 : 0) + ", " +
                      std::to_string(scheduleEntryFor(cpu) != 0 ? scheduleInUse().windowAvx512 : 0) +
                      ",  // windows: ./suite bench --benchmark_filter=root_window\n";
  // In the same order as the kernels in the loop below, since line simply counts along. Adding a
  // kernel means extending both.
  const char* comments[] = {"strict", "pair", "lanes", "lcg"};
  int line = 0;
  for (const TunedKernel kernel : {TunedKernel::Strict, TunedKernel::Pair, TunedKernel::Lanes, TunedKernel::Lcg}) {
    // Each kernel gives one line with its Avx2 schedule and then its Avx512 one. Lcg has to come
    // last, because its line also closes the entry's outer brace.
    entry += "     {" + scheduleCode(chosen(kernel, SimdPath::Avx2)) + ", " + scheduleCode(chosen(kernel, SimdPath::Avx512)) +
             "}" + (kernel == TunedKernel::Lcg ? "}," : ",") + "  // " + comments[line++] + "\n";
  }
  std::printf("\nThe entry to paste into common/schedule_table.hpp");
  if (scheduleEntryFor(cpu) == 0) {
    std::printf(", with its key in scheduleKeys: {%s, %d, %d, <its index>}", inQuotes(cpu.vendor).c_str(), cpu.family,
                cpu.model);
  } else {
    std::printf(" (in place of %s's, whose measurement it repeats on this CPU)", name.c_str());
  }
  std::printf(":\n%s", entry.c_str());
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("(%.0f s)\n", total);

  if (!out.empty()) {
    for (const KernelResult& r : results) {
      // One object per kernel and path. The row in use goes under in_use and the rest into
      // candidates; best and best_cycles are absent when nothing was chosen, so a reader of the
      // file must allow for that.
      nlohmann::json k;
      k["kernel"] = kernelName(r.kernel);
      k["path"] = simdPathName(r.path);
      for (const Timed& t : r.timed) {
        nlohmann::json c = {{"schedule", scheduleText(t.candidate.schedule)},
                            {"code", scheduleCode(t.candidate.schedule)},
                            {"cycles", t.cycles},
                            {"ns", t.ns},
                            {"matches_baseline", t.matches}};
        if (t.inUse) {
          k["in_use"] = c;
        } else {
          k["candidates"].push_back(c);
        }
      }
      if (r.best >= 0) {
        k["best"] = scheduleText(r.timed[static_cast<std::size_t>(r.best)].candidate.schedule);
        k["best_cycles"] = r.timed[static_cast<std::size_t>(r.best)].cycles;
      }
      json["kernels"].push_back(k);
    }
    json["entry"] = entry;
    json["seconds"] = total;
    std::ofstream file(out);
    file << json.dump(2) << "\n";
    // Closing before the test flushes what is still buffered, so a disk that fills up at the very
    // end is noticed as well as a file that could not be opened.
    file.close();
    if (!file) {
      std::fprintf(stderr, "suite-tune: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  // Output to stdout is buffered, so a failed write may show only at this flush. Ending with 1
  // tells a script that the printed entry may be incomplete.
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
}

// Writes the schedule as a C++ expression for the table, using the short names of schedule_table
// where one fits. Instruction with 3 groups, 0 iterated and StepAhead has no short name and is
// spelled out as KernelSchedule{SqrtMethod::Instruction, RootSplit{3, 0}, IssueOrder::StepAhead}.
std::string scheduleCode(KernelSchedule s) {
  const bool beside = s.order == IssueOrder::Interleaved;
  if (s.root == SqrtMethod::Instruction && !beside) {
    if (s.split.groups == 2) return "schedule_table::instruction2";
    if (s.split.groups == 10) return "schedule_table::lcgInstruction10";
  }
  if (s.root == SqrtMethod::Mixed) {
    // The order is written only when it is Interleaved: 6 groups with 2 iterated give
    // schedule_table::mixed(6, 2), or schedule_table::mixed(6, 2, IssueOrder::Interleaved).
    return "schedule_table::mixed(" + std::to_string(s.split.groups) + ", " + std::to_string(s.split.iterated) +
           (beside ? ", IssueOrder::Interleaved)" : ")");
  }
  const char* root = s.root == SqrtMethod::Iterated ? "SqrtMethod::Iterated" : "SqrtMethod::Instruction";
  return std::string("KernelSchedule{") + root + ", RootSplit{" + std::to_string(s.split.groups) + ", " +
         std::to_string(s.split.iterated) + "}, " + (beside ? "IssueOrder::Interleaved" : "IssueOrder::StepAhead") + "}";
}

// The readable form for the report and the JSON, such as mixed {6, 2} interleaved. Best is shown
// as instruction, which agrees with scheduleCode, where anything neither Mixed nor Iterated is
// written as Instruction.
std::string scheduleText(KernelSchedule s) {
  std::string text;
  switch (s.root) {
    case SqrtMethod::Best:
    case SqrtMethod::Instruction:
      text = "instruction";
      break;
    case SqrtMethod::Iterated:
      text = "iterated";
      break;
    case SqrtMethod::Mixed:
      text = "mixed";
      break;
  }
  text += " {" + std::to_string(s.split.groups) + ", " + std::to_string(s.split.iterated) + "}";
  if (s.order == IssueOrder::Interleaved) text += " interleaved";
  return text;
}

// What the search can throw (a file that cannot be written, a JSON error)
// ends the tuner with one line.
int main(int argc, char** argv) {
  try {
    return tuneMain(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "suite-tune: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "suite-tune: an unknown error\n");
  }
  // Reached only after an exception. Bad arguments end with 2 instead, so a script can tell the
  // two apart.
  return 1;
}
