// The cost of OpenMP's constructs themselves, per team size: opening and
// closing a parallel region, a barrier, an atomic add of a double that the
// whole team shares, and the shared generator step that the whole team
// contends for. Each is timed as a batch of constructs against a reference
// loop, the same loop with the construct taken out, in the same iteration
// (the two taking turns at going first), and reported as the difference per
// construct. All of it runs inside one process whose team is already
// started, so the start of the process and of its first team are in none of
// them; that is what sets a team's cost apart from a process's.
//
// Rows: constructs/<construct>/team:<n>, for teams of 1, 2, 4, 8, 15 and
// the processor count, as far as the processors go (a team larger than the
// machine measures the scheduler, not the construct). Counter "ns": the
// median over the iterations of (construct - reference) / constructs per
// thread; the label gives both medians.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analyze/spread.hpp"
#include "atomic_add.hpp"
#include "constructs.hpp"
#include "lcg.hpp"
#include "median.hpp"
#include "rows.hpp"
#include "output.hpp"
#include "probes.hpp"
#include "reporting.hpp"
#include "shared_step.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The work a region or a loop step does besides its construct: a call the
// compiler cannot see into or remove.
BENCH_OPAQUE void step(int& value) { benchmark::DoNotOptimize(value); }

// Every timed function runs `count` constructs (per thread, for those inside
// a region) and returns the seconds they took, or a negative number when the
// runtime did not grant the team.
using Timed = double (*)(int team, int count);

double parallelRegions(int team, int count) {
  int granted = team;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
#pragma omp parallel num_threads(team) shared(granted)
    {
      int value = i;
      step(value);
      if (omp_get_thread_num() == 0 && omp_get_num_threads() != team) granted = 0;
    }
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

// The body of the region, called by one thread without the region.
double parallelReference(int, int count) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < count; ++i) {
    int value = i;
    step(value);
  }
  return secondsSince(start);
}

// One region, in which every thread steps and waits at a barrier `count`
// times; the reference is the same region without the barriers, so the
// region's own opening and closing cancel out.
template <bool withBarrier>
double regionWithSteps(int team, int count) {
  int granted = 0;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team) shared(granted)
  {
    for (int i = 0; i < count; ++i) {
      int value = i;
      step(value);
      if constexpr (withBarrier) {
#pragma omp barrier
      }
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

// Every thread adds 1.0 to one shared double `count` times, with the
// compare-and-swap add the quadratures use for their partial sums; the
// reference adds to a double of each thread's own. Also checks that no add
// was lost.
template <bool shared>
double addsToADouble(int team, int count) {
  double sum = 0.0;
  int granted = 0;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team) shared(sum, granted)
  {
    double own = 0.0;
    for (int i = 0; i < count; ++i) {
      if constexpr (shared) {
        atomicAdd(sum, 1.0);
      } else {
        own += 1.0;
        benchmark::DoNotOptimize(own);
      }
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
    if constexpr (!shared) atomicAdd(sum, own);
  }
  const double seconds = secondsSince(start);
  return granted == team && sum == static_cast<double>(team) * count ? seconds : -1.0;
}

std::uint32_t sharedSeed = lcg::initialSeed;

// Every thread steps the one shared generator `count` times, as the
// shared-generator tallies do; the reference steps a generator of each
// thread's own.
template <bool shared>
double generatorSteps(int team, int count) {
  int granted = 0;
  const Clock::time_point start = Clock::now();
#pragma omp parallel num_threads(team) shared(granted)
  {
    std::uint32_t own = lcg::initialSeed;
    for (int i = 0; i < count; ++i) {
      if constexpr (shared) {
        own = lcg::stepShared(sharedSeed);
      } else {
        own = lcg::step(own);
      }
      benchmark::DoNotOptimize(own);
    }
    if (omp_get_thread_num() == 0) granted = omp_get_num_threads();
  }
  const double seconds = secondsSince(start);
  return granted == team ? seconds : -1.0;
}

struct Construct {
  const char* name;
  int perBatch;  // constructs per thread in one timed batch
  Timed construct;
  Timed reference;
};

const Construct constructs[] = {
    {"constructs/parallel_region", 200, parallelRegions, parallelReference},
    {"constructs/barrier", 1000, regionWithSteps<true>, regionWithSteps<false>},
    {"constructs/atomic_add_double", 20000, addsToADouble<true>, addsToADouble<false>},
    {"constructs/shared_step", 1 << 16, generatorSteps<true>, generatorSteps<false>},
};

std::string nanoseconds(double ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", ns);
  return text;
}

void constructAgainstReference(benchmark::State& state, const Construct* c) {
  const int team = static_cast<int>(state.range(0));
  // Start the team, so that no iteration pays for creating its threads.
  if (c->construct(team, 1) < 0.0) {
    state.SkipWithError("the runtime did not grant the team");
    return;
  }
  std::vector<double> net;
  std::vector<double> constructNs;
  std::vector<double> referenceNs;
  bool constructFirst = true;
  while (state.KeepRunning()) {
    double withConstruct = 0.0;
    double without = 0.0;
    if (constructFirst) {
      withConstruct = c->construct(team, c->perBatch);
      without = c->reference(team, c->perBatch);
    } else {
      without = c->reference(team, c->perBatch);
      withConstruct = c->construct(team, c->perBatch);
    }
    constructFirst = !constructFirst;
    if (withConstruct < 0.0 || without < 0.0) {
      state.SkipWithError("the runtime did not grant the team, or an add was lost");
      break;
    }
    state.SetIterationTime(withConstruct);
    constructNs.push_back(withConstruct * 1e9 / c->perBatch);
    referenceNs.push_back(without * 1e9 / c->perBatch);
    net.push_back(constructNs.back() - referenceNs.back());
  }
  state.counters["ns"] = median(net);
  state.SetLabel("construct " + nanoseconds(median(constructNs)) + " ns - loop " + nanoseconds(median(referenceNs)) +
                 " ns");
}

// Registered while the program starts, as the library's BENCHMARK macros do.
[[maybe_unused]] const bool constructsRegistered = [] {
  for (const Construct& c : constructs) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(c.name, constructAgainstReference, &c);
    b->ArgName("team")->UseManualTime()->Unit(benchmark::kMillisecond);
    for (int team : rowTeams()) b->Arg(team);
  }
  return true;
}();

// ---- the rows in the summary, and several builds side by side ----------------

// One construct row: ns per construct (per thread inside a region).
struct ConstructRow {
  double net = 0.0;        // the median of the differences
  double construct = 0.0;  // the median of the construct's times
  double loop = 0.0;       // the median of the reference loop's times
  std::vector<double> nets;  // each repetition's net time (--benchmark_repetitions); one without repetitions
};

// Rows by construct (its name without "constructs/") and team, in the
// order of `constructs` and then of the team.
using ConstructRows = std::map<std::pair<int, int>, ConstructRow>;

int constructIndex(const std::string& shortName) {
  for (std::size_t i = 0; i < std::size(constructs); ++i)
    if (shortName == constructs[i].name + std::strlen("constructs/")) return static_cast<int>(i);
  return -1;
}

const char* shortNameOf(int index) { return constructs[index].name + std::strlen("constructs/"); }

// The rows that ran: the median of the counter over the repetitions, and
// the two medians of the label.
ConstructRows rowsOf(const Measurements& measured) {
  ConstructRows rows;
  for (std::size_t i = 0; i < std::size(constructs); ++i) {
    for (int team : rowTeams()) {
      const auto run = measured.find(std::string(constructs[i].name) + "/team:" + std::to_string(team));
      if (run == measured.end()) continue;
      const auto ns = run->second.counters.find("ns");
      if (ns == run->second.counters.end()) continue;
      ConstructRow row;
      row.net = median(ns->second);
      row.nets = ns->second;
      if (std::sscanf(run->second.label.c_str(), "construct %lf ns - loop %lf ns", &row.construct, &row.loop) != 2) {
        row.construct = row.loop = 0.0;
      }
      rows[{static_cast<int>(i), team}] = row;
    }
  }
  return rows;
}

constexpr const char* rowsSignature = "suite-bench construct rows";

// The bootstrap of the side-by-side ratio: a fixed seed, so that the same
// rows give the same interval.
constexpr int ratioSeed = 1;

// "0.507 [0.480, 0.531]" from the repetitions of both rows; "0.507 (single
// run)" when a build ran each row once; "-" without a ratio of two net
// times above zero.
std::string ratioText(const ConstructRow* first, const ConstructRow* second) {
  if (first == nullptr || second == nullptr) return "-";
  const RatioEstimate e = ratioOfMedians(second->nets, first->nets, ratioSeed);
  if (!(e.ratio > 0.0)) return "-";
  char text[96];
  if (e.hasInterval) std::snprintf(text, sizeof text, "%.3f [%.3f, %.3f]", e.ratio, e.low, e.high);
  else if (std::min(first->nets.size(), second->nets.size()) == 1) std::snprintf(text, sizeof text, "%.3f (single run)", e.ratio);
  else std::snprintf(text, sizeof text, "%.3f (%zu runs, no interval)", e.ratio, std::min(first->nets.size(), second->nets.size()));
  return text;
}

// The rows of a file written by writeConstructRows, and its CPU line.
bool readRows(const std::string& path, ConstructRows& rows, std::string& cpu, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  if (!std::getline(in, line) || line != rowsSignature) {
    error = path + " holds no construct rows of suite-bench";
    return false;
  }
  while (std::getline(in, line)) {
    if (line.rfind("cpu\t", 0) == 0) {
      cpu = line.substr(4);
      continue;
    }
    std::istringstream fields(line);
    std::string name;
    int team = 0;
    ConstructRow row;
    if (!(fields >> name >> team >> row.net >> row.construct >> row.loop) || constructIndex(name) < 0 || team < 1) {
      error = path + " holds a line that is not a construct row: '" + line + "'";
      return false;
    }
    // Then each repetition's net time, when the build ran more than one.
    for (double net = 0.0; fields >> net;) row.nets.push_back(net);
    if (!fields.eof()) {
      error = path + " holds a line that is not a construct row: '" + line + "'";
      return false;
    }
    if (row.nets.empty()) row.nets.push_back(row.net);
    rows[{constructIndex(name), team}] = row;
  }
  return true;
}

}  // namespace

void printConstructSummary(const Measurements& measured, std::FILE* out) {
  const ConstructRows rows = rowsOf(measured);
  if (rows.empty()) return;
  std::fprintf(out,
               "\nConstructs, ns per construct (per thread inside a region), in a team already started: the\n"
               "construct's time, the same loop's without it, and the difference (net):\n");
  std::fprintf(out, "  %-20s %5s %12s %12s %12s\n", "construct", "team", "construct", "loop", "net");
  for (const auto& [key, row] : rows) {
    std::fprintf(out, "  %-20s %5d %12.1f %12.1f %12.1f\n", shortNameOf(key.first), key.second, row.construct, row.loop,
                 row.net);
  }
}

std::string takeConstructRowsOut(int& argc, char** argv) {
  const std::string flag = "--construct_rows_out=";
  std::string path;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind(flag, 0) == 0) {
      path = argument.substr(flag.size());
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  argv[argc] = nullptr;
  return path;
}

bool writeConstructRows(const Measurements& measured, const std::string& cpu, const std::string& path,
                        std::string& error) {
  std::string text = std::string(rowsSignature) + "\ncpu\t" + cpu + "\n";
  char line[160];
  for (const auto& [key, row] : rowsOf(measured)) {
    std::snprintf(line, sizeof line, "%s\t%d\t%.3f\t%.3f\t%.3f", shortNameOf(key.first), key.second, row.net,
                  row.construct, row.loop);
    text += line;
    if (row.nets.size() > 1)
      for (double net : row.nets) {
        std::snprintf(line, sizeof line, "\t%.3f", net);
        text += line;
      }
    text += "\n";
  }
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = "write error on " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  const bool written = std::fputs(text.c_str(), file) >= 0 && std::fflush(file) == 0;
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "write error on " + path + ": " + std::strerror(writeErrno != 0 ? writeErrno : errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

bool comparesConstructRows(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--compare_construct_rows") == 0) return true;
  return false;
}

int compareConstructRows(int argc, char** argv) {
  const auto refuse = [](const std::string& line) {
    std::fprintf(stderr, "suite-bench: %s\n", line.c_str());
    return 2;
  };
  std::vector<std::string> names;
  std::vector<ConstructRows> builds;
  std::string cpu;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--compare_construct_rows" || argument.rfind("--benchmark_", 0) == 0) continue;
    const std::size_t equals = argument.find('=');
    if (equals == 0 || equals == std::string::npos || equals + 1 == argument.size())
      return refuse("--compare_construct_rows takes NAME=FILE arguments, not '" + argument + "'");
    ConstructRows rows;
    std::string error;
    if (!readRows(argument.substr(equals + 1), rows, cpu, error)) return refuse(error);
    names.push_back(argument.substr(0, equals));
    builds.push_back(std::move(rows));
  }
  if (names.size() < 2) return refuse("--compare_construct_rows needs the rows of two builds or more, as NAME=FILE");

  // Every row that one of the builds ran, in order.
  std::map<std::pair<int, int>, bool> keys;
  for (const ConstructRows& rows : builds)
    for (const auto& [key, row] : rows) keys[key] = true;
  if (keys.empty()) return 0;

  const ReportOptions options = readReportOptions(argc, argv);
  std::FILE* out = options.format == "console" ? stdout : stderr;
  std::string heading;
  for (std::size_t b = 0; b < names.size(); ++b) heading += (b == 0 ? "" : b + 1 == names.size() ? " and " : ", ") + names[b];
  std::fprintf(out, "\nConstructs under %s, net ns per construct (per thread inside a region): the\n"
               "construct's time minus the same loop's without it%s%s:\n",
               heading.c_str(), cpu.empty() ? "" : ", on ", cpu.c_str());
  std::fprintf(out, "  %-20s %5s", "construct", "team");
  for (const std::string& name : names) std::fprintf(out, " %12s", name.c_str());
  const bool ratio = names.size() == 2;
  const std::string ratioName = ratio ? names[1] + "/" + names[0] + " [95%]" : "";
  if (ratio) std::fprintf(out, "  %s", ratioName.c_str());
  std::fprintf(out, "\n");
  bool single = false;
  for (const auto& [key, unused] : keys) {
    std::fprintf(out, "  %-20s %5d", shortNameOf(key.first), key.second);
    std::vector<const ConstructRow*> row;
    for (const ConstructRows& rows : builds) {
      const auto found = rows.find(key);
      row.push_back(found == rows.end() ? nullptr : &found->second);
      if (found == rows.end()) std::fprintf(out, " %12s", "-");
      else std::fprintf(out, " %12.1f", found->second.net);
    }
    if (ratio) {
      const std::string shown = ratioText(row[0], row[1]);
      single = single || shown.find("(single run") != std::string::npos;
      std::fprintf(out, "  %s", shown.c_str());
    }
    std::fprintf(out, "\n");
  }
  if (ratio)
    std::fprintf(out, "%s: the ratio of the median net times over each build's repetitions, with a 95%% bootstrap\n"
                 "interval (seed %d)%s\n",
                 ratioName.c_str(), ratioSeed,
                 single ? "; a row run once gives none: --benchmark_repetitions=5 repeats every row" : "");
  return finishOutput("suite-bench");
}
