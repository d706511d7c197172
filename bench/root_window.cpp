#include "root_window.hpp"

#include <immintrin.h>

#include <string>
#include <utility>
#include <vector>

#include "median.hpp"
#include "probes.hpp"
#include "simd_path.hpp"

namespace {

// Sixteen roots keep the square-root unit busy for about 120 cycles a step
// on current cores, longer than the largest gap takes on the other units.
constexpr int rootsPerStep = 16;
constexpr int stepsPerBlock = 16384;
constexpr double windowMinTime = 0.3;
// The instructions between two steps' roots, in the order of the rows.
constexpr int gaps[] = {0, 32, 64, 96, 112, 128, 144, 160, 192, 224, 256, 288, 320, 352, 384, 448};

// `steps` loop steps of `roots` vsqrtpd of one ready argument and `gap`
// vpaddd of two ready ones, each writing a register of its own width that
// nothing reads (so no instruction waits for another); the loop's own
// counter runs beside them on the integer units.
template <int roots, int gap>
BENCH_OPAQUE __attribute__((target(SIMD_TARGET_AVX2))) double rootStepsYmm(int steps) {
  const __m256d x = _mm256_set1_pd(2.0);
  const __m256i a = _mm256_set1_epi32(1);
  const __m256i b = _mm256_set1_epi32(2);
  for (int i = 0; i < steps; ++i) {
    asm volatile(".rept %c[roots]\n\tvsqrtpd %[x], %%ymm0\n\t.endr\n\t.rept %c[gap]\n\tvpaddd %[a], %[b], %%ymm1\n\t.endr"
                 :
                 : [x] "x"(x), [a] "x"(a), [b] "x"(b), [roots] "i"(roots), [gap] "i"(gap)
                 : "xmm0", "xmm1");
  }
  return _mm256_cvtsd_f64(x);
}

template <int roots, int gap>
BENCH_OPAQUE __attribute__((target(SIMD_TARGET_AVX512))) double rootStepsZmm(int steps) {
  const __m512d x = _mm512_set1_pd(2.0);
  const __m512i a = _mm512_set1_epi32(1);
  const __m512i b = _mm512_set1_epi32(2);
  for (int i = 0; i < steps; ++i) {
    asm volatile(".rept %c[roots]\n\tvsqrtpd %[x], %%zmm0\n\t.endr\n\t.rept %c[gap]\n\tvpaddd %[a], %[b], %%zmm1\n\t.endr"
                 :
                 : [x] "v"(x), [a] "v"(a), [b] "v"(b), [roots] "i"(roots), [gap] "i"(gap)
                 : "xmm0", "xmm1");
  }
  return _mm512_cvtsd_f64(x);
}

using Steps = double (*)(int);

// One row: the step with its gap, the roots alone, the gap alone.
struct WindowRow {
  Steps withGap;
  Steps rootsAlone;
  Steps gapAlone;
};

template <int gap>
WindowRow ymmRow() {
  return {rootStepsYmm<rootsPerStep, gap>, rootStepsYmm<rootsPerStep, 0>, rootStepsYmm<0, gap>};
}
template <int gap>
WindowRow zmmRow() {
  return {rootStepsZmm<rootsPerStep, gap>, rootStepsZmm<rootsPerStep, 0>, rootStepsZmm<0, gap>};
}

template <std::size_t... k>
std::vector<WindowRow> ymmRows(std::index_sequence<k...> /*gaps*/) {
  return {ymmRow<gaps[k]>()...};
}
template <std::size_t... k>
std::vector<WindowRow> zmmRows(std::index_sequence<k...> /*gaps*/) {
  return {zmmRow<gaps[k]>()...};
}

constexpr auto gapIndices = std::make_index_sequence<sizeof gaps / sizeof gaps[0]>{};

// In every iteration: the step with its gap, the clock, the roots alone and
// the gap alone; each per step in cycles of the clock measured in the same
// iteration, medians over the iterations.
void windowRow(benchmark::State& state, WindowRow row) {
  std::vector<double> cycles;
  std::vector<double> bounds;
  std::vector<double> ratios;
  while (state.KeepRunning()) {
    const double t = secondsOf([&] { return row.withGap(stepsPerBlock); });
    const double cycle = secondsOf([] { return runProbe(Probe::ClockChain); }) / probeBlockCount(Probe::ClockChain);
    const double roots = secondsOf([&] { return row.rootsAlone(stepsPerBlock); });
    const double gap = secondsOf([&] { return row.gapAlone(stepsPerBlock); });
    const double bound = roots > gap ? roots : gap;
    cycles.push_back(t / stepsPerBlock / cycle);
    bounds.push_back(bound / stepsPerBlock / cycle);
    ratios.push_back(t / bound);
    state.SetIterationTime(t);
  }
  if (cycles.empty()) return;
  state.counters["cyc"] = median(cycles);
  state.counters["bound_cyc"] = median(bounds);
  state.counters["x_bound"] = median(ratios);
}

std::string rowName(const char* width, int gap) {
  return std::string("probe/root_window/") + width + "/" + std::to_string(gap);
}

double counterOf(const Measurements& measured, const std::string& name, const char* counter) {
  const auto run = measured.find(name);
  if (run == measured.end()) return 0.0;
  const auto found = run->second.counters.find(counter);
  return found == run->second.counters.end() ? 0.0 : median(found->second);
}

}  // namespace

std::vector<Row> rootWindowRows() {
  std::vector<Row> rows;
  const auto add = [&rows](const char* width, const std::vector<WindowRow>& steps) {
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const WindowRow row = steps[k];
      rows.push_back({rowName(width, gaps[k]), [row](benchmark::State& state) { windowRow(state, row); }, windowMinTime, {}});
    }
  };
  if (simdPathAvailable(SimdPath::Avx2)) add("ymm", ymmRows(gapIndices));
  if (simdPathAvailable(SimdPath::Avx512)) add("zmm", zmmRows(gapIndices));
  return rows;
}

void printRootWindowSummary(const Measurements& measured, std::FILE* out) {
  for (const char* width : {"ymm", "zmm"}) {
    bool header = false;
    int window = -1;           // the largest N up to which every row is within 10% of its bound
    bool beyond = false;       // a row more than 10% above its bound was seen
    int rootsBind = 0;         // the largest N whose bound is the roots'
    for (const int gap : gaps) {
      const std::string name = rowName(width, gap);
      const double cyc = counterOf(measured, name, "cyc");
      if (cyc == 0.0) continue;
      if (!header) {
        std::fprintf(out,
                     "\nRoot window, %s: steps of %d vsqrtpd with N vector-writing instructions before the next "
                     "step's,\ncycles per step against the larger of the roots alone and the N alone:\n",
                     width, rootsPerStep);
        std::fprintf(out, "  %6s %9s %9s %8s\n", "N", "cyc", "bound", "x bound");
        header = true;
      }
      const double ratio = counterOf(measured, name, "x_bound");
      const double bound = counterOf(measured, name, "bound_cyc");
      const double rootsAlone = counterOf(measured, rowName(width, 0), "bound_cyc");
      std::fprintf(out, "  %6d %9.1f %9.1f %8.3f\n", gap, cyc, bound, ratio);
      if (!beyond && ratio <= 1.10) window = gap;
      if (ratio > 1.10) beyond = true;
      if (bound <= rootsAlone * 1.02) rootsBind = gap;
    }
    if (!header) continue;
    if (window < 0) {
      std::fprintf(out, "  window: below %d (every row more than 10%% above its bound)\n", gaps[1]);
    } else if (!beyond) {
      std::fprintf(out, "  window: at least %d (every row within 10%% of its bound; beyond %d the N alone bind)\n",
                   window < rootsBind ? window : rootsBind, rootsBind);
    } else {
      std::fprintf(out, "  window: %d (the largest N up to which every row is within 10%% of its bound)\n", window);
    }
  }
}
