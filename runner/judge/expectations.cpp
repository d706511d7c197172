#include "judge/expectations.hpp"

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "face_report.hpp"
#include "judge/reachable_sums.hpp"
#include "lcg.hpp"
#include "pi_report.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "split.hpp"

namespace {

// ---- tallies -----------------------------------------------------------------

using Totals = std::array<unsigned, faceCount>;

// Face totals of the first n values from the starting seed, summed over
// every n of `lengths`, in one pass over the sequence.
Totals summedPrefixTallies(std::vector<int> lengths) {
  std::sort(lengths.begin(), lengths.end());
  Totals counts{};
  Totals totals{};
  std::uint32_t state = lcg::initialSeed;
  int drawn = 0;
  for (int n : lengths) {
    for (; drawn < n; ++drawn) {
      state = lcg::step(state);
      ++counts[faceOf(state)];
    }
    for (int f = 0; f < faceCount; ++f) totals[f] += counts[f];
  }
  return totals;
}

// ---- pi programs -------------------------------------------------------------

// The partial sum of thread t of a quadrature program.
double quadPartial(Arrangement arrangement, int team, int t) {
  const double h = quadGridStep;
  const Block block = blockOf(quadPoints, team, t);
  switch (arrangement) {
    case Arrangement::QuadStrictChunks: return chunkedStrictSum(team, t, h);
    case Arrangement::QuadStrictBlocks: return strictSum(0.0, block.first, block.count, h);
    case Arrangement::QuadPairs: return pairSum(block.first, block.count, h);
    case Arrangement::QuadLanes: return laneSum(block.first, block.count, h);
    case Arrangement::TallyBlocks:
    case Arrangement::TallyChunks:
    case Arrangement::TallyShared:
    case Arrangement::LcgCopies:
    case Arrangement::SerialRand:
    case Arrangement::SharedRand: break;
  }
  return NAN;
}

// The iterations thread t of a quadrature program adds.
int quadIterations(Arrangement arrangement, int team, int t) {
  return arrangement == Arrangement::QuadStrictChunks ? chunkedIterations(quadPoints, quadChunkSize, team, t)
                                                      : blockOf(quadPoints, team, t).count;
}

// The printed value formed from the shared sum.
double piValue(Printed printed, double sum) {
  switch (printed) {
    case Printed::StrictPi: return strictPrintedValue(sum, quadGridStep);
    case Printed::RelaxedPi: return relaxedPrintedValue(sum, quadGridStep);
    case Printed::LcgPi: return sampling::lcgPrintedValue(sum);
    case Printed::SerialPi: return sampling::serialPrintedValue(sum);
    case Printed::Faces:
    case Printed::FacesAndSum:
    case Printed::TenRandValues: break;
  }
  return NAN;
}

// A private state of rand()'s algorithm, so the caller's rand() is left
// alone.
struct PrivateRand {
  char stateBuffer[128] = {};
  random_data data{};
};

// Sets `r` to the state of an unseeded rand(), which starts as if seeded
// with 1.
void startPrivateRand(PrivateRand& r) { initstate_r(1, r.stateBuffer, sizeof r.stateBuffer, &r.data); }

int drawPrivateRand(void* data) {
  std::int32_t value = 0;
  random_r(static_cast<random_data*>(data), &value);
  return value;
}

// sample-serial's sum over the first 10^9 values of rand(), by the program's
// own loop drawing from a private state of rand()'s algorithm.
double sampleSerialSum() {
  PrivateRand r;
  startPrivateRand(r);
  return sampling::serialDrawSum(0.0, sampling::sampleCount, sampling::DrawSource{drawPrivateRand, &r.data},
                                 sampling::bestSamplePath());
}

// Pi lines a set of partial sums can lead to.
Expectation piExpectation(Printed printed, const std::vector<double>& partials, int team) {
  Expectation e;
  e.team = team;
  const std::vector<double> sums = reachableSums(partials);
  if (sums.empty()) {
    double low = 0.0;
    double high = 0.0;
    sumBounds(partials, low, high);
    e.form = ExpectedForm::PiRange;
    e.low = std::nextafter(piValue(printed, low), -INFINITY);
    e.high = std::nextafter(piValue(printed, high), INFINITY);
    return e;
  }
  for (double s : sums) {
    const std::string line = piLine(piValue(printed, s));
    if (std::find(e.lines.begin(), e.lines.end(), line) == e.lines.end()) e.lines.push_back(line);
  }
  if (e.lines.size() == 1) {
    e.form = ExpectedForm::Exact;
    e.text = e.lines.front();
    e.lines.clear();
  } else {
    e.form = ExpectedForm::PiChoices;
  }
  return e;
}

// The face report (FACE_LINE_FORMAT per face) of six totals.
std::string faceReport(std::span<const unsigned> totals) {
  std::string text;
  for (std::size_t f = 0; f < totals.size(); ++f) {
    char line[32];
    std::snprintf(line, sizeof line, FACE_LINE_FORMAT, static_cast<int>(f), totals[f]);
    text += line;
  }
  return text;
}

// ---- computing many expectations ----------------------------------------------

// Rough costs of one sample of the LCG programs and of one rand() draw, in
// the units of the other costs (a generator step, a quadrature term).
constexpr double lcgSampleCost = 3.0;
constexpr double randDrawCost = 6.0;

struct Task {
  double cost;
  std::function<void()> work;
};

void runTasks(std::vector<Task>& tasks, int workers) {
  // Longest first, so the long sums do not start last.
  std::sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) { return a.cost > b.cost; });
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < tasks.size(); i = next++) tasks[i].work();
  };
  const int extra = std::max(0, std::min(workers, static_cast<int>(tasks.size())) - 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < extra; ++i) threads.emplace_back(drain);
  drain();
  for (auto& t : threads) t.join();
}

// One distinct expectation and the pieces it is built from.
struct Plan {
  ExpectationRequest request;
  std::vector<double> partials;
  Totals totals{};
};

// Roll counts of the rows of a tally, each from the start seed.
std::vector<int> tallyRows(std::vector<int> rows, Arrangement arrangement, int team) {
  for (int t = 0; t < team; ++t)
    rows.push_back(arrangement == Arrangement::TallyBlocks ? blockOf(tallyRolls, team, t).count
                                                           : chunkedIterations(tallyRolls, rollChunk, team, t));
  return rows;
}

// The pieces of work a plan needs, each with its cost.
void addTasks(Plan& plan, std::vector<Task>& tasks) {
  const int team = plan.request.team;
  const Arrangement arrangement = plan.request.program->arrangement;
  const auto tally = [&](std::vector<int> rows) {
    const double cost = *std::max_element(rows.begin(), rows.end());
    tasks.push_back({cost, [&plan, rows] { plan.totals = summedPrefixTallies(rows); }});
  };
  switch (arrangement) {
    case Arrangement::TallyBlocks:
    case Arrangement::TallyChunks: tally(tallyRows({}, arrangement, team)); return;
    case Arrangement::TallyShared:
      // Every step of the shared generator is indivisible, so the team draws
      // the first 60,000,000 values in some order, whatever its size.
      tally({tallyRolls});
      return;
    case Arrangement::QuadStrictBlocks:
    case Arrangement::QuadStrictChunks:
    case Arrangement::QuadPairs:
    case Arrangement::QuadLanes:
      plan.partials.assign(static_cast<std::size_t>(team), 0.0);
      for (int t = 0; t < team; ++t) {
        const int cost = quadIterations(arrangement, team, t);
        if (cost == 0) continue;
        tasks.push_back({static_cast<double>(cost),
                         [&plan, arrangement, team, t] { plan.partials[t] = quadPartial(arrangement, team, t); }});
      }
      return;
    case Arrangement::LcgCopies: {
      // Every thread sums a prefix of the one sequence: blocks of q + 1 for
      // the first r threads, of q for the others.
      const int q = sampling::sampleCount / team;
      const int r = sampling::sampleCount % team;
      tasks.push_back({static_cast<double>(q) * lcgSampleCost, [&plan, q, r, team] {
                         std::uint32_t state = lcg::initialSeed;
                         const double shorter = sampling::lcgBlockSum(0.0, state, q);
                         const double longer = r > 0 ? sampling::lcgBlockSum(shorter, state, 1) : shorter;
                         for (int t = 0; t < team; ++t) plan.partials.push_back(t < r ? longer : shorter);
                       }});
      return;
    }
    case Arrangement::SerialRand:
      tasks.push_back({static_cast<double>(sampling::sampleCount) * randDrawCost, [&plan] { plan.partials = {sampleSerialSum()}; }});
      return;
    case Arrangement::SharedRand: return;
  }
}

Expectation finish(const Plan& plan) {
  const int team = plan.request.team;
  Expectation e;
  e.team = team;
  switch (plan.request.program->printed) {
    case Printed::Faces: e.text = faceReport(plan.totals); return e;
    case Printed::FacesAndSum: {
      std::uint32_t sum = 0;
      for (unsigned t : plan.totals) sum += t;
      e.text = faceReport(plan.totals) + "Sum=" + std::to_string(static_cast<std::int32_t>(sum)) + "\n";
      return e;
    }
    case Printed::StrictPi:
    case Printed::RelaxedPi:
    case Printed::LcgPi:
    case Printed::SerialPi: return piExpectation(plan.request.program->printed, plan.partials, team);
    case Printed::TenRandValues:
      e.values = firstRandValues(10);
      if (team == 1) {
        for (int v : e.values) e.text += std::to_string(v) + "\n";
      } else {
        e.form = ExpectedForm::DrawTen;
      }
      return e;
  }
  return e;
}

}  // namespace

std::vector<Expectation> expectationsFor(std::span<const ExpectationRequest> requests, int workers) {
  std::map<std::pair<const ProgramInfo*, int>, std::size_t> index;
  std::vector<std::unique_ptr<Plan>> plans;
  std::vector<std::size_t> planOf;
  for (const auto& r : requests) {
    const auto key = std::make_pair(r.program, r.team);
    auto found = index.find(key);
    if (found == index.end()) {
      found = index.emplace(key, plans.size()).first;
      plans.push_back(std::make_unique<Plan>());
      plans.back()->request = r;
    }
    planOf.push_back(found->second);
  }
  std::vector<Task> tasks;
  for (auto& plan : plans) addTasks(*plan, tasks);
  runTasks(tasks, workers);
  std::vector<Expectation> results;
  for (std::size_t p : planOf) results.push_back(finish(*plans[p]));
  return results;
}

double expectationCost(const ExpectationRequest& request) {
  switch (request.program->arrangement) {
    case Arrangement::TallyBlocks:
    case Arrangement::TallyChunks:
    case Arrangement::TallyShared: return tallyRolls;
    case Arrangement::QuadStrictBlocks:
    case Arrangement::QuadStrictChunks:
    case Arrangement::QuadPairs:
    case Arrangement::QuadLanes: return quadPoints;
    case Arrangement::LcgCopies: return lcgSampleCost * sampling::sampleCount / request.team;
    case Arrangement::SerialRand: return randDrawCost * sampling::sampleCount;
    case Arrangement::SharedRand: return 10;
  }
  return 0.0;
}

std::string piLine(double value) {
  char line[64];
  std::snprintf(line, sizeof line, PI_REPORT_FORMAT, value);
  return line;
}

std::vector<int> firstRandValues(int count) {
  PrivateRand r;
  startPrivateRand(r);
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(drawPrivateRand(&r.data));
  return values;
}
