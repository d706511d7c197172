// Speed of the suite's kernels against probes of this machine's limits,
// measured in one run so that the ratios hold even on a noisy machine.
//
// Probes: a chain of dependent double additions (the limit of every sum that
// adds its terms one at a time), square-root throughput (two doubles per
// sqrtpd, four per vsqrtpd: the limit of the relaxed quadrature), a chain of
// generator steps, and one rand() call. Each kernel runs on one thread over a
// block of terms and is reported per term; then the shared generator step is
// run by teams of several sizes and reported in rolls per second. After the
// benchmark table a summary gives every kernel's ratio to its probe.
#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lcg.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "shared_step.hpp"
#include "split.hpp"

// The probes and reference loops must not be inlined into their callers nor
// specialised for the constants they are called with. clang has no noipa: a
// function kept as used may neither be inlined away nor have its arguments
// folded in.
#if defined(__clang__)
#define BENCH_OPAQUE [[gnu::noinline, gnu::used]]
#else
#define BENCH_OPAQUE [[gnu::noipa]]
#endif

namespace {

constexpr int blockTerms = 1 << 20;     // terms per benchmark iteration
constexpr int sharedRolls = 1 << 22;    // rolls per iteration of a team
constexpr double kernelMinTime = 0.25;  // seconds per benchmark
constexpr double teamMinTime = 0.4;

// Asked while the program starts; the quadrature check sets up the CPU
// feature bits first.
bool haveAvx2() {
  return simdPathAvailable(SimdPath::Avx2);
}

// ---- probes ---------------------------------------------------------------

// Each addition waits for the one before it.
BENCH_OPAQUE double dependentAdds(double s, double a, int n) {
  for (int i = 0; i < n; ++i) s = s + a;
  return s;
}

// Square roots of independent values, two doubles per instruction; the sums
// that keep the results alive are split over two accumulators so that they
// never wait on each other. n is a multiple of 4.
BENCH_OPAQUE double sqrtThroughputSse2(int n) {
  __m128d x0 = _mm_setr_pd(0.125, 0.25);
  __m128d x1 = _mm_setr_pd(0.375, 0.5);
  const __m128d dx = _mm_set1_pd(1e-9);
  __m128d a0 = _mm_setzero_pd();
  __m128d a1 = _mm_setzero_pd();
  for (int k = 0; k < n; k += 4) {
    a0 = _mm_add_pd(a0, _mm_sqrt_pd(x0));
    a1 = _mm_add_pd(a1, _mm_sqrt_pd(x1));
    x0 = _mm_add_pd(x0, dx);
    x1 = _mm_add_pd(x1, dx);
  }
  const __m128d a = _mm_add_pd(a0, a1);
  return _mm_cvtsd_f64(a) + _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
}

// The same with four doubles per instruction. n is a multiple of 8.
BENCH_OPAQUE __attribute__((target("avx2"))) double sqrtThroughputAvx2(int n) {
  __m256d x0 = _mm256_setr_pd(0.125, 0.25, 0.375, 0.5);
  __m256d x1 = _mm256_setr_pd(0.625, 0.75, 0.875, 0.0625);
  const __m256d dx = _mm256_set1_pd(1e-9);
  __m256d a0 = _mm256_setzero_pd();
  __m256d a1 = _mm256_setzero_pd();
  for (int k = 0; k < n; k += 8) {
    a0 = _mm256_add_pd(a0, _mm256_sqrt_pd(x0));
    a1 = _mm256_add_pd(a1, _mm256_sqrt_pd(x1));
    x0 = _mm256_add_pd(x0, dx);
    x1 = _mm256_add_pd(x1, dx);
  }
  const __m256d a = _mm256_add_pd(a0, a1);
  const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
  return _mm_cvtsd_f64(h) + _mm_cvtsd_f64(_mm_unpackhi_pd(h, h));
}

// Each generator step waits for the one before it.
BENCH_OPAQUE std::uint32_t stepChain(std::uint32_t s, int n) {
  for (int i = 0; i < n; ++i) s = lcg::step(s);
  return s;
}

BENCH_OPAQUE unsigned randCalls(int n) {
  unsigned total = 0;
  for (int i = 0; i < n; ++i) total += static_cast<unsigned>(std::rand());
  return total;
}

// ---- straightforward loops, for reference ---------------------------------

// The quadrature as one would first write it: strict, one term at a time.
BENCH_OPAQUE double plainQuadLoop(int first, int count, double h) {
  double sum = 0.0;
  for (int i = first; i < first + count; ++i) {
    const double x = static_cast<double>(i) * h;
    sum = sum + std::sqrt(1.0 - x * x);
  }
  return sum;
}

// What the compiler's vectoriser makes of that loop when it may regroup the
// sum (an OpenMP simd reduction) and use four-double vectors.
BENCH_OPAQUE __attribute__((target("avx2"))) double vectorisedQuadLoop(int first, int count, double h) {
  double sum = 0.0;
#pragma omp simd reduction(+ : sum)
  for (int i = first; i < first + count; ++i) {
    const double x = static_cast<double>(i) * h;
    sum += std::sqrt(1.0 - x * x);
  }
  return sum;
}

// sample-lcg's loop, one value at a time.
BENCH_OPAQUE double plainLcgLoop(std::uint32_t& state, int count) {
  double sum = 0.0;
  std::uint32_t s = state;
  for (int i = 0; i < count; ++i) {
    s = lcg::step(s);
    sum = sum + sampling::lcgTerm(s);
  }
  state = s;
  return sum;
}

// sample-serial's loop, one value at a time.
BENCH_OPAQUE double plainSerialLoop(int count) {
  double sum = 0.0;
  for (int i = 0; i < count; ++i) sum = sum + sampling::randTerm(std::rand());
  return sum;
}

// sample-serial's own loop: rand() once per term, each term added as it is
// drawn.
double drawingSerialLoop(int count, SimdPath path) { return sampling::serialDrawSum(0.0, count, path); }

// ---- one block of work each ------------------------------------------------

// Every function below does one block of blockTerms terms (additions, square
// roots, steps, calls, rolls) and returns something to keep alive.

double dependentAddBlock() {
  static double s = 0.0;
  s = dependentAdds(s, 1e-9, blockTerms);
  return s;
}
double sqrtSse2Block() { return sqrtThroughputSse2(blockTerms); }
double sqrtAvx2Block() { return sqrtThroughputAvx2(blockTerms); }
double stepChainBlock() {
  static std::uint32_t s = lcg::initialSeed;
  s = stepChain(s, blockTerms);
  return s;
}
double randBlock() { return randCalls(blockTerms); }

// The quadrature block starts mid-grid; the cost of a term does not depend
// on where.
constexpr int quadFirst = quadPoints / 2;

double strictBaseline() { return strictSum(SimdPath::Baseline, 0.0, quadFirst, blockTerms, quadGridStep); }
double strictAvx2() { return strictSum(SimdPath::Avx2, 0.0, quadFirst, blockTerms, quadGridStep); }
double pairBaseline() { return pairSum(SimdPath::Baseline, quadFirst, blockTerms, quadGridStep); }
double pairAvx2() { return pairSum(SimdPath::Avx2, quadFirst, blockTerms, quadGridStep); }
double lanesBaseline() { return laneSum(SimdPath::Baseline, quadFirst, blockTerms, quadGridStep); }
double lanesAvx2() { return laneSum(SimdPath::Avx2, quadFirst, blockTerms, quadGridStep); }
double plainQuad() { return plainQuadLoop(quadFirst, blockTerms, quadGridStep); }
double vectorisedQuad() { return vectorisedQuadLoop(quadFirst, blockTerms, quadGridStep); }

std::uint32_t lcgState = lcg::initialSeed;
double lcgBaseline() { return sampling::lcgBlockSum(0.0, lcgState, blockTerms, SimdPath::Baseline); }
double lcgAvx2() { return sampling::lcgBlockSum(0.0, lcgState, blockTerms, SimdPath::Avx2); }
double plainLcg() { return plainLcgLoop(lcgState, blockTerms); }
double serialBaseline() { return drawingSerialLoop(blockTerms, SimdPath::Baseline); }
double serialAvx2() { return drawingSerialLoop(blockTerms, SimdPath::Avx2); }
double plainSerial() { return plainSerialLoop(blockTerms); }

using Work = double (*)();

double secondsOf(Work block) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(block());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times `kernel` and, right after it in every iteration, `reference`, so
// that both see the same state of a shared, noisy machine; the benchmark's
// own time is the kernel's. Counters: ns per term of each, and their ratio.
void againstReference(benchmark::State& state, Work kernel, Work reference) {
  double kernelSeconds = 0.0;
  double referenceSeconds = 0.0;
  while (state.KeepRunning()) {
    const double k = secondsOf(kernel);
    referenceSeconds += reference != nullptr ? secondsOf(reference) : 0.0;
    kernelSeconds += k;
    state.SetIterationTime(k);
  }
  const double terms = static_cast<double>(state.iterations()) * blockTerms;
  state.counters["ns"] = kernelSeconds * 1e9 / terms;
  if (reference != nullptr) {
    state.counters["ref_ns"] = referenceSeconds * 1e9 / terms;
    state.counters["ratio"] = kernelSeconds / referenceSeconds;
  }
}

// ---- the shared generator step in a team ------------------------------------

// The state all threads of a team step, as in tally-shared-seed and
// tally-atomic.
std::uint32_t sharedSeed = lcg::initialSeed;

// The compare-and-swap loop as one would first write it: retry at once
// after every failure. It shows what the waits of lcg::stepShared save.
std::uint32_t plainCasStep(std::uint32_t& state) {
  std::atomic_ref<std::uint32_t> shared(state);
  std::uint32_t current = shared.load(std::memory_order_relaxed);
  while (!shared.compare_exchange_weak(current, lcg::step(current), std::memory_order_relaxed)) {
  }
  return lcg::step(current);
}

// Bare shared steps: each thread steps the shared state for its block of
// the rolls and counts the faces in counters of its own. Returns the team
// size the region ran.
template <std::uint32_t (*stepOnce)(std::uint32_t&)>
int sharedStepRolls(int team) {
  int ran = 0;
#pragma omp parallel num_threads(team) shared(ran)
  {
    const Block split = blockOf(sharedRolls, omp_get_num_threads(), omp_get_thread_num());
    std::uint32_t faces[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < split.count; ++i) ++faces[stepOnce(sharedSeed) % 6];
    benchmark::DoNotOptimize(faces);
#pragma omp single nowait
    ran = omp_get_num_threads();
  }
  return ran;
}

// tally-atomic's roll: a shared step, then an atomic increment of one of six
// counters that the whole team shares. Returns the team size the region
// ran, or 0 when an increment was lost.
int atomicRolls(int team) {
  int ran = 0;
  std::uint32_t counters[6] = {0, 0, 0, 0, 0, 0};
#pragma omp parallel num_threads(team) shared(ran, counters)
  {
    const Block split = blockOf(sharedRolls, omp_get_num_threads(), omp_get_thread_num());
    for (int i = 0; i < split.count; ++i) {
      const unsigned face = lcg::stepShared(sharedSeed) % 6;
#pragma omp atomic update
      ++counters[face];
    }
#pragma omp single nowait
    ran = omp_get_num_threads();
  }
  std::uint32_t total = 0;
  for (std::uint32_t c : counters) total += c;
  return total == static_cast<std::uint32_t>(sharedRolls) ? ran : 0;
}

using Rolls = int (*)(int team);

// Each iteration runs the rolls on one thread and then on the whole team,
// so that the ratio of the two compares like with like; the benchmark's own
// time is the team's. The one-thread run waits until the idle threads of the
// previous team have stopped spinning (the runtime spins some milliseconds
// before it puts them to sleep): spinning cores lower the clock of the one
// that works, and the one-thread time would look worse than it is.
void teamAgainstOne(benchmark::State& state, Rolls rolls) {
  const int team = static_cast<int>(state.range(0));
  double oneSeconds = 0.0;
  double teamSeconds = 0.0;
  while (state.KeepRunning()) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    const int one = rolls(1);
    auto middle = std::chrono::steady_clock::now();
    const int ran = rolls(team);
    auto end = std::chrono::steady_clock::now();
    if (one != 1 || ran != team) {
      state.SkipWithError(ran == 0 || one == 0 ? "an increment was lost" : "the runtime did not grant the team");
      break;
    }
    oneSeconds += std::chrono::duration<double>(middle - start).count();
    const double t = std::chrono::duration<double>(end - middle).count();
    teamSeconds += t;
    state.SetIterationTime(t);
  }
  const double total = static_cast<double>(state.iterations()) * sharedRolls;
  state.counters["ns"] = teamSeconds * 1e9 / total;
  state.counters["one_ns"] = oneSeconds * 1e9 / total;
  state.counters["ratio"] = teamSeconds / oneSeconds;
}

// ---- registration ---------------------------------------------------------

// The goals hold for the path the programs take on an AVX2 machine. On the
// baseline path two square roots per instruction, not the additions, bound
// the strict and sampled sums, so those rows are shown against that probe
// and held to no goal.
struct Comparison {
  const char* name;       // benchmark name: area/kernel/path
  Work kernel;
  const char* reference;  // what bounds it, for the summary
  Work referenceBlock;
  double goal;            // largest acceptable ratio; 0 when there is none
  bool needsAvx2;
};

const Comparison comparisons[] = {
    {"probe/dependent_add", dependentAddBlock, "", nullptr, 0.0, false},
    {"probe/sqrt_sse2", sqrtSse2Block, "", nullptr, 0.0, false},
    {"probe/sqrt_avx2", sqrtAvx2Block, "", nullptr, 0.0, true},
    {"probe/step_chain", stepChainBlock, "", nullptr, 0.0, false},
    {"probe/rand", randBlock, "", nullptr, 0.0, false},
    {"quad/strict/baseline", strictBaseline, "sqrt sse2", sqrtSse2Block, 0.0, false},
    {"quad/strict/avx2", strictAvx2, "dependent add", dependentAddBlock, 1.10, true},
    {"quad/plain_loop", plainQuad, "dependent add", dependentAddBlock, 0.0, false},
    {"quad/pair/baseline", pairBaseline, "sqrt sse2", sqrtSse2Block, 1.05, false},
    {"quad/pair/avx2", pairAvx2, "sqrt avx2", sqrtAvx2Block, 1.05, true},
    {"quad/lanes/baseline", lanesBaseline, "sqrt sse2", sqrtSse2Block, 1.05, false},
    {"quad/lanes/avx2", lanesAvx2, "sqrt avx2", sqrtAvx2Block, 1.05, true},
    {"quad/vectorised_loop", vectorisedQuad, "sqrt avx2", sqrtAvx2Block, 0.0, true},
    // "No slower than the vectorised loop": both run at the square-root
    // unit's limit, so the ratio sits at 1.00 and 2% is the noise between
    // two alternating timings.
    {"quad/pair/avx2/vs_vectorised", pairAvx2, "vectorised loop", vectorisedQuad, 1.02, true},
    {"quad/lanes/avx2/vs_vectorised", lanesAvx2, "vectorised loop", vectorisedQuad, 1.02, true},
    {"sample_lcg/baseline", lcgBaseline, "sqrt sse2", sqrtSse2Block, 0.0, false},
    {"sample_lcg/avx2", lcgAvx2, "dependent add", dependentAddBlock, 1.15, true},
    {"sample_lcg/plain_loop", plainLcg, "dependent add", dependentAddBlock, 0.0, false},
    {"sample_serial/baseline", serialBaseline, "rand", randBlock, 0.0, false},
    {"sample_serial/avx2", serialAvx2, "rand", randBlock, 1.10, true},
    {"sample_serial/plain_loop", plainSerial, "rand", randBlock, 0.0, false},
};

// 2, 4, 8, 15 and the number of processors here.
std::vector<int> teamSizes() {
  std::vector<int> teams = {2, 4, 8, 15, omp_get_num_procs()};
  std::sort(teams.begin(), teams.end());
  teams.erase(std::unique(teams.begin(), teams.end()), teams.end());
  return teams;
}

// Every benchmark is registered while the program starts, as the library's
// own BENCHMARK macros do. (Registered from main, each would be reported as a
// leak by the static analyser, which does not see that the library keeps
// them until the process ends.)
const bool registered = [] {
  const bool avx2 = haveAvx2();
  for (const Comparison& c : comparisons) {
    if (c.needsAvx2 && !avx2) continue;
    benchmark::RegisterBenchmark(c.name, againstReference, c.kernel, c.referenceBlock)
        ->MinTime(kernelMinTime)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  const std::pair<const char*, Rolls> teamRuns[] = {{"shared_step", sharedStepRolls<lcg::stepShared>},
                                                    {"atomic_roll", atomicRolls},
                                                    {"plain_cas", sharedStepRolls<plainCasStep>}};
  for (const auto& [name, rolls] : teamRuns) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(name, teamAgainstOne, rolls);
    b->MinTime(teamMinTime)->UseManualTime()->Unit(benchmark::kMillisecond)->ArgName("team");
    for (int team : teamSizes()) b->Arg(team);
  }
  return true;
}();

// ---- results and summary --------------------------------------------------

// The counters of every run, by benchmark name (function name and
// arguments); repetitions give several values of each.
std::map<std::string, std::map<std::string, std::vector<double>>> measured;

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, counters in columns.
  RecordingReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      for (const auto& [counter, value] : run.counters) measured[name][counter].push_back(value.value);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The median over the repetitions of one counter; 0 when it did not run.
double counterOf(const std::string& name, const char* counter) {
  const auto run = measured.find(name);
  if (run == measured.end()) return 0.0;
  const auto found = run->second.find(counter);
  if (found == run->second.end() || found->second.empty()) return 0.0;
  std::vector<double> values = found->second;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void printSummary() {
  std::printf("\nOne thread, ns per term (per call or step for the probes, per sample for sample_serial):\n");
  std::printf("  %-30s %8s   %-16s %8s %7s  %s\n", "kernel", "ns", "against", "ns", "ratio", "goal");
  for (const Comparison& c : comparisons) {
    const double ns = counterOf(c.name, "ns");
    if (ns == 0.0) continue;
    std::printf("  %-30s %8.3f", c.name, ns);
    if (c.referenceBlock != nullptr)
      std::printf("   %-16s %8.3f %7.3f", c.reference, counterOf(c.name, "ref_ns"), counterOf(c.name, "ratio"));
    if (c.goal > 0.0) std::printf("  <= %.2f %s", c.goal, counterOf(c.name, "ratio") <= c.goal ? "met" : "missed");
    std::printf("\n");
  }

  bool header = false;
  for (const char* kind : {"shared_step", "atomic_roll", "plain_cas"}) {
    for (int team : teamSizes()) {
      const std::string name = std::string(kind) + "/team:" + std::to_string(team);
      const double ns = counterOf(name, "ns");
      if (ns == 0.0) continue;
      if (!header) {
        std::printf("\nShared generator step, team against one thread in the same iterations\n"
                    "(ratio: time per roll of the team over that of one thread):\n");
        std::printf("  %-12s %5s %14s %14s %7s\n", "kind", "team", "M rolls/s", "1 thread", "ratio");
        header = true;
      }
      const double ratio = counterOf(name, "ratio");
      std::printf("  %-12s %5d %14.1f %14.1f %7.3f", kind, team, 1e3 / ns, 1e3 / counterOf(name, "one_ns"), ratio);
      const bool reference = std::string(kind) == "plain_cas";  // held to no goal
      if (!reference && (team == 8 || team == omp_get_max_threads())) std::printf("  <= 1.25 %s", ratio <= 1.25 ? "met" : "missed");
      std::printf("\n");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!registered) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printSummary();
  return 0;
}
