#include "machine_costs.hpp"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "atomic_add.hpp"
#include "face_report.hpp"
#include "lcg.hpp"
#include "median.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "shared_step.hpp"
#include "split.hpp"

// The probes and their loops must not be inlined into their callers nor
// specialised for the constants they are called with.
#if defined(__clang__)
#define COST_OPAQUE [[gnu::noinline, gnu::used]]
#else
#define COST_OPAQUE [[gnu::noipa]]
#endif

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The most threads a probe's rows hold; larger teams are refused.
constexpr int mostThreads = 256;

// ---- one thread -----------------------------------------------------------------

// Dependent integer additions, four per loop step, written out so that no
// compiler folds them: one cycle each on every x86-64 core.
COST_OPAQUE std::uint64_t integerAddChain(std::uint64_t x, int n) {
  for (int i = 0; i < n; i += 4) asm volatile("add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0" : "+r"(x));
  return x;
}

COST_OPAQUE std::uint32_t stepChain(std::uint32_t s, int n) {
  for (int i = 0; i < n; ++i) {
    s = lcg::step(s);
    asm volatile("" : "+r"(s));  // one step at a time, no jump-ahead
  }
  return s;
}

COST_OPAQUE unsigned randCalls(int n) {
  unsigned total = 0;
  for (int i = 0; i < n; ++i) total += static_cast<unsigned>(std::rand());
  return total;
}

volatile std::uint64_t keptInteger = 0;
volatile double keptDouble = 0.0;

// ---- the team --------------------------------------------------------------------

// Runs body(thread, team) in one region of `team` threads; the region's
// seconds, or -1 when the runtime granted another team.
template <class Body>
double regionSeconds(int team, Body body) {
  int granted = 0;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team) shared(granted)
  {
    body(omp_get_thread_num(), omp_get_num_threads());
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

// The median of `repetitions` timings of `timed` after one warm-up; -1 when
// any of them fails.
template <class Timed>
double medianOf(Timed timed) {
  if (timed() < 0.0) return -1.0;
  std::vector<double> times;
  for (int r = 0; r < costRepetitions; ++r) {
    const double t = timed();
    if (t < 0.0) return -1.0;
    times.push_back(t);
  }
  return median(times);
}

// The kernels' spans: four of this many terms spread over what each thread
// of the program sums, so that every thread works where its program's
// thread would.
constexpr int spanTerms = 1 << 18;
constexpr int spansPerThread = 4;

// The first term of span k of a stretch of `count` terms from `first`.
int spanStart(int first, int count, int k) {
  if (count <= spanTerms) return first;
  const long long room = static_cast<long long>(count) - spanTerms;
  return first + static_cast<int>(room * k / (spansPerThread - 1));
}

enum class Kernel { StrictBlocks, StrictChunks, Pairs, Lanes };

double kernelSpans(Kernel kernel, int thread, int team) {
  const SimdPath path = bestQuadPath();
  const double h = quadGridStep;
  double sum = 0.0;
  for (int k = 0; k < spansPerThread; ++k) {
    if (kernel == Kernel::StrictChunks) {
      // Span k lies in the thread's k-th chunk (its last when it has fewer).
      const int chunks = chunkCount(quadPoints, quadChunkSize);
      int chunk = thread + k * team;
      while (chunk >= chunks && chunk - team >= 0) chunk -= team;
      if (chunk >= chunks) return sum;
      const Block c = chunkAt(quadPoints, quadChunkSize, chunk);
      sum = strictSum(path, sum, c.first + (c.count - spanTerms) / 2, spanTerms, h);
      continue;
    }
    const Block b = blockOf(quadPoints, team, thread);
    const int first = spanStart(b.first, b.count, k);
    switch (kernel) {
      case Kernel::StrictBlocks: sum = strictSum(path, sum, first, spanTerms, h); break;
      case Kernel::Pairs: sum += pairSum(path, first, spanTerms, h); break;
      case Kernel::Lanes: sum += laneSum(path, first, spanTerms, h); break;
      case Kernel::StrictChunks: break;
    }
  }
  return sum;
}

double kernelTermNs(Kernel kernel, int team) {
  const double s = medianOf([&] {
    return regionSeconds(team, [&](int t, int n) { keptDouble = kernelSpans(kernel, t, n); });
  });
  return s < 0.0 ? s : s * 1e9 / (spansPerThread * spanTerms);
}

double sampleTermNs(int team) {
  const double s = medianOf([&] {
    return regionSeconds(team, [&](int, int) {
      std::uint32_t state = lcg::initialSeed;
      keptDouble = sampling::lcgBlockSum(0.0, state, spansPerThread * spanTerms, sampling::bestSamplePath());
    });
  });
  return s < 0.0 ? s : s * 1e9 / (spansPerThread * spanTerms);
}

// ---- the tallies' rolls ------------------------------------------------------------

constexpr int rollsPerThread = 1 << 20;

std::uint32_t seed = lcg::initialSeed;
#pragma omp threadprivate(seed)

// As the programs have it: a function of the file, which the compiler may
// inline into the loop.
std::uint32_t randUint() {
  seed = lcg::step(seed);
  return seed;
}

// Rows on cache lines of their own, and rows packed one after another as in
// the tallies' table.
struct alignas(64) PaddedRow {
  std::uint32_t faces[faceCount];
};
PaddedRow paddedRows[mostThreads];
std::uint32_t packedRows[mostThreads][faceCount];

// The tallies' loop: the thread number asked on every roll, as the programs
// write it (a compiler may move the call out of the loop, as it may in the
// programs).
template <bool packed>
COST_OPAQUE double rollsIntoRows(int team) {
  int granted = 0;
  const int rolls = rollsPerThread * team;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team)
  {
#pragma omp for schedule(static) nowait
    for (int i = 0; i < rolls; ++i) {
      const std::uint32_t v = randUint();
      const int t = omp_get_thread_num();
      if constexpr (packed) {
        ++packedRows[t][faceOf(v)];
      } else {
        ++paddedRows[t].faces[faceOf(v)];
      }
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

COST_OPAQUE double hoistedRolls(int team) {
  int granted = 0;
  const int rolls = rollsPerThread * team;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team)
  {
    const int t = omp_get_thread_num();
#pragma omp for schedule(static) nowait
    for (int i = 0; i < rolls; ++i) {
      const std::uint32_t v = randUint();
      ++paddedRows[t].faces[faceOf(v)];
    }
    if (t == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

COST_OPAQUE double localStateRolls(int team) {
  int granted = 0;
  const int rolls = rollsPerThread * team;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team)
  {
    std::uint32_t state = lcg::initialSeed;
#pragma omp for schedule(static) nowait
    for (int i = 0; i < rolls; ++i) {
      state = lcg::step(state);
      const int t = omp_get_thread_num();
      ++paddedRows[t].faces[faceOf(state)];
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

// The packed rows' time per roll less the padded rows', the two taking
// turns at going first; the median of the differences.
double sharedLineNs(int team) {
  if (rollsIntoRows<true>(team) < 0.0 || rollsIntoRows<false>(team) < 0.0) return -1.0;
  std::vector<double> differences;
  for (int r = 0; r < costRepetitions; ++r) {
    double packed = 0.0;
    double padded = 0.0;
    if (r % 2 == 0) {
      packed = rollsIntoRows<true>(team);
      padded = rollsIntoRows<false>(team);
    } else {
      padded = rollsIntoRows<false>(team);
      packed = rollsIntoRows<true>(team);
    }
    if (packed < 0.0 || padded < 0.0) return -1.0;
    differences.push_back((packed - padded) * 1e9 / rollsPerThread);
  }
  return median(differences);
}

// ---- shared state ---------------------------------------------------------------------

constexpr int sharedStepsPerThread = 1 << 15;
std::uint32_t sharedSeed = lcg::initialSeed;

template <bool atOnce>
double sharedStepNs(int team) {
  const double s = medianOf([&] {
    return regionSeconds(team, [&](int, int) {
      std::uint32_t v = 0;
      for (int i = 0; i < sharedStepsPerThread; ++i) {
        if constexpr (atOnce) {
          v += lcg::stepSharedAtOnce(sharedSeed);
        } else {
          v += lcg::stepShared(sharedSeed);
        }
      }
      keptInteger = v;
    });
  });
  return s < 0.0 ? s : s * 1e9 / (static_cast<double>(sharedStepsPerThread) * team);
}

std::uint32_t sharedCounters[faceCount];

double atomicIncrementNs(int team) {
  const double s = medianOf([&] {
    return regionSeconds(team, [&](int thread, int) {
      unsigned face = static_cast<unsigned>(thread) % faceCount;
      for (int i = 0; i < sharedStepsPerThread; ++i) {
#pragma omp atomic update
        ++sharedCounters[face];
        face = face + 1 == faceCount ? 0 : face + 1;
      }
    });
  });
  return s < 0.0 ? s : s * 1e9 / (static_cast<double>(sharedStepsPerThread) * team);
}

constexpr int addsPerThread = 1 << 12;

double atomicAddNs(int team) {
  double sum = 0.0;
  const double s = medianOf([&] {
    return regionSeconds(team, [&](int, int) {
      for (int i = 0; i < addsPerThread; ++i) atomicAdd(sum, 1.0);
    });
  });
  return s < 0.0 ? s : s * 1e9 / addsPerThread;
}

constexpr int randCallsPerThread = 1 << 14;

double randContendedNs(int team) {
  const double s = medianOf([&] {
    return regionSeconds(team, [&](int, int) { keptInteger = randCalls(randCallsPerThread); });
  });
  return s < 0.0 ? s : s * 1e9 / (static_cast<double>(randCallsPerThread) * team);
}

template <class F>
double oneThreadNs(int count, F f) {
  const double s = medianOf([&] {
    const Clock::time_point start = Clock::now();
    f(count);
    return secondsSince(start);
  });
  return s * 1e9 / count;
}

}  // namespace

bool costDependsOnTeam(Cost cost) {
  switch (cost) {
    case Cost::Clock:
    case Cost::Step:
    case Cost::Rand: return false;
    case Cost::RandContended:
    case Cost::StrictBlocksTerm:
    case Cost::StrictChunksTerm:
    case Cost::PairTerm:
    case Cost::LaneTerm:
    case Cost::SampleTerm:
    case Cost::Roll:
    case Cost::RollHoisted:
    case Cost::RollLocal:
    case Cost::SharedLine:
    case Cost::SharedStep:
    case Cost::SharedStepAtOnce:
    case Cost::AtomicIncrement:
    case Cost::AtomicAdd:
    case Cost::Start: return true;
  }
  return false;
}

double measureCost(Cost cost, int team) {
  if (team < 1 || team > mostThreads) return -1.0;
  const auto perRoll = [&](double seconds) { return seconds < 0.0 ? seconds : seconds * 1e9 / rollsPerThread; };
  switch (cost) {
    case Cost::Clock: return oneThreadNs(1 << 22, [](int n) { keptInteger = integerAddChain(keptInteger, n); });
    case Cost::Step:
      return oneThreadNs(1 << 20, [](int n) { keptInteger = stepChain(static_cast<std::uint32_t>(keptInteger), n); });
    case Cost::Rand: return oneThreadNs(1 << 18, [](int n) { keptInteger = randCalls(n); });
    case Cost::RandContended: return randContendedNs(team);
    case Cost::StrictBlocksTerm: return kernelTermNs(Kernel::StrictBlocks, team);
    case Cost::StrictChunksTerm: return kernelTermNs(Kernel::StrictChunks, team);
    case Cost::PairTerm: return kernelTermNs(Kernel::Pairs, team);
    case Cost::LaneTerm: return kernelTermNs(Kernel::Lanes, team);
    case Cost::SampleTerm: return sampleTermNs(team);
    case Cost::Roll: return perRoll(medianOf([&] { return rollsIntoRows<false>(team); }));
    case Cost::RollHoisted: return perRoll(medianOf([&] { return hoistedRolls(team); }));
    case Cost::RollLocal: return perRoll(medianOf([&] { return localStateRolls(team); }));
    case Cost::SharedLine: return sharedLineNs(team);
    case Cost::SharedStep: return sharedStepNs<false>(team);
    case Cost::SharedStepAtOnce: return sharedStepNs<true>(team);
    case Cost::AtomicIncrement: return atomicIncrementNs(team);
    case Cost::AtomicAdd: return atomicAddNs(team);
    case Cost::Start: return -1.0;
  }
  return -1.0;
}
