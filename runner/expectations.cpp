/*
 * Works out what each program of the suite must print and judges real output against it.
 * expectationsFor merges equal requests into plans, addTasks splits each plan into independent
 * computations, runTasks shares them among threads, and finish turns the results into an
 * Expectation. Tallies give one exact text. The pi programs add partial sums in an order that can
 * vary, so their result is one line, a set of lines or a range. judgeOutput then picks the judge
 * that fits the kind of check.
 */
#include "expectations.hpp"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "face_report.hpp"
#include "lcg.hpp"
#include "pi_report.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "split.hpp"

namespace {

// Other functions choose by these names, and several treat the last case as the default: an
// unlisted tally counts as chunked, an unlisted quadrature as four lanes, an unlisted pi value as
// the serial one. A new row needs its own branch there, and in addTasks if it is a sampling
// program.
constexpr ProgramInfo programList[] = {
    {"tally-private-seed", Family::Tally, TeamRule::Fixed, "own generator per thread, one block each"},
    {"tally-private-chunked", Family::Tally, TeamRule::Fixed, "own generator per thread, chunks dealt in turn"},
    {"tally-stack-table", Family::Tally, TeamRule::Fixed, "tally table in main's frame"},
    {"tally-shared-seed", Family::Tally, TeamRule::Fixed, "one generator stepped by the whole team"},
    {"tally-local-seed", Family::Tally, TeamRule::Fixed, "generator state in a variable of each thread"},
    {"tally-atomic", Family::Tally, TeamRule::Default, "shared generator, atomic counters"},
    {"quad-blocks", Family::Quadrature, TeamRule::Default, "strict sums, one block per thread"},
    {"quad-chunked", Family::Quadrature, TeamRule::Default, "strict sums, chunks dealt in turn"},
    {"quad-blocks-fast", Family::Quadrature, TeamRule::Default, "relaxed sums, two accumulators"},
    {"quad-lanes", Family::Quadrature, TeamRule::Default, "relaxed sums, four SIMD lanes"},
    {"sample-lcg", Family::Sampling, TeamRule::Default, "own generator per thread, same samples"},
    {"sample-serial", Family::Sampling, TeamRule::Serial, "serial baseline with rand()"},
    {"draw-ten", Family::Draw, TeamRule::Default, "rand() shared by a parallel loop"},
};

constexpr int quadStrictBlocks = 0;
constexpr int quadStrictChunks = 1;
constexpr int quadPairs = 2;
constexpr int quadLanes = 3;

// ---- tallies -----------------------------------------------------------------

using Totals = std::array<unsigned, faceCount>;

// Face totals of the first n values from the starting seed, summed over
// every n of `lengths`, in one pass over the sequence.
Totals summedPrefixTallies(std::vector<int> lengths) {
  // Every thread starts from the same seed, so each tally is a prefix of one sequence, and in
  // ascending order the prefixes extend one another. For lengths 2, 2 and 3, two values are drawn
  // and the counts added twice, then a third is drawn and the counts added once more.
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

// Roll counts of the threads of a tally program with a team of `team`.
std::vector<int> tallyRows(std::string_view program, int team) {
  std::vector<int> rows;
  if (program == "tally-shared-seed" || program == "tally-atomic") {
    // Every step of the shared generator is indivisible, so the team draws
    // the first 60,000,000 values in some order, whatever its size.
    rows.push_back(tallyRolls);
  } else if (program == "tally-private-seed" || program == "tally-stack-table") {
    for (int t = 0; t < team; ++t) rows.push_back(blockOf(tallyRolls, team, t).count);
  } else {
    // Chunked, each thread's generator starting at the family's seed.
    for (int t = 0; t < team; ++t) rows.push_back(chunkedIterations(tallyRolls, rollChunk, team, t));
  }
  return rows;
}

// The sum is added in unsigned arithmetic, which wraps instead of overflowing, and is then printed
// as a signed 32-bit number.
std::string tallyReport(std::string_view program, const Totals& totals) {
  std::string text = faceReport(totals);
  if (program == "tally-atomic") {
    std::uint32_t sum = 0;
    for (unsigned t : totals) sum += t;
    text += "Sum=" + std::to_string(static_cast<std::int32_t>(sum)) + "\n";
  }
  return text;
}

// ---- pi programs -------------------------------------------------------------

int quadArrangement(std::string_view program) {
  if (program == "quad-blocks") return quadStrictBlocks;
  if (program == "quad-chunked") return quadStrictChunks;
  if (program == "quad-blocks-fast") return quadPairs;
  return quadLanes;
}

// The partial sum of thread t of a quadrature program.
double quadPartial(int arrangement, int team, int t) {
  const double h = quadGridStep;
  if (arrangement == quadStrictChunks) {
    double partial = 0.0;
    // Thread t takes chunks t, t + team, t + 2 team and so on. The running partial is passed into
    // each strictSum call, because summing the chunks separately and adding them afterwards would
    // round differently.
    for (int k = t; k < chunkCount(quadPoints, quadChunkSize); k += team) {
      const Block chunk = chunkAt(quadPoints, quadChunkSize, k);
      partial = strictSum(partial, chunk.first, chunk.count, h);
    }
    return partial;
  }
  const Block block = blockOf(quadPoints, team, t);
  if (arrangement == quadStrictBlocks) return strictSum(0.0, block.first, block.count, h);
  if (arrangement == quadPairs) return pairSum(block.first, block.count, h);
  return laneSum(block.first, block.count, h);
}

// The printed value formed from the shared sum.
double piValue(std::string_view program, double sum) {
  // The conversion from the shared sum to the printed number depends on the program. piExpectation
  // applies it to every reachable sum, or to both ends of the bounds; the latter relies on a
  // larger sum never giving a smaller value.
  const double h = quadGridStep;
  if (program == "quad-blocks" || program == "quad-chunked") return strictPrintedValue(sum, h);
  if (program == "quad-blocks-fast" || program == "quad-lanes") return relaxedPrintedValue(sum, h);
  if (program == "sample-lcg") return sampling::lcgPrintedValue(sum);
  return sampling::serialPrintedValue(sum);
}

// sample-serial's sum over the first 10^9 values of rand(), by the program's
// own loop drawing from a private state of rand()'s algorithm.
int drawPrivateRand(void* data) {
  std::int32_t value = 0;
  random_r(static_cast<random_data*>(data), &value);
  return value;
}

// Draws from a private generator state, so other tasks running at the same time cannot disturb the
// sequence. With seed 1 and a 128-byte state, random_r yields the values glibc's unseeded rand()
// does. The random_data must be zeroed before initstate_r, and the buffer must live as long as it
// is used.
double serialSum() {
  char stateBuffer[128] = {};
  random_data data{};
  initstate_r(1, stateBuffer, sizeof stateBuffer, &data);
  return sampling::serialDrawSum(0.0, sampling::sampleCount, sampling::DrawSource{drawPrivateRand, &data},
                                 sampling::bestSamplePath());
}

// Pi lines a set of partial sums can lead to.
Expectation piExpectation(std::string_view program, const std::vector<double>& partials, int team) {
  Expectation e;
  e.team = team;
  const std::vector<double> sums = reachableSums(partials);
  // An empty result means too many orders to follow, not that no sum exists; the check then falls
  // back to a range from rounding bounds.
  if (sums.empty()) {
    double low = 0.0;
    double high = 0.0;
    sumBounds(partials, low, high);
    e.check = Check::PiRange;
    // Each end is moved outward by one double.
    e.low = std::nextafter(piValue(program, low), -INFINITY);
    e.high = std::nextafter(piValue(program, high), INFINITY);
    return e;
  }
  for (double s : sums) {
    const std::string line = piLine(piValue(program, s));
    // Different sums can round to the same printed value, so a line is kept once. If a single line
    // remains, the output does not depend on the order and is compared exactly.
    if (std::find(e.lines.begin(), e.lines.end(), line) == e.lines.end()) e.lines.push_back(line);
  }
  if (e.lines.size() == 1) {
    e.check = Check::Exact;
    e.text = e.lines.front();
    e.lines.clear();
  } else {
    e.check = Check::PiChoices;
  }
  return e;
}

// ---- computing many expectations ----------------------------------------------

struct Task {
  // A relative weight used only to order the tasks.
  double cost;
  std::function<void()> work;
};

void runTasks(std::vector<Task>& tasks, int workers) {
  // Longest first, so the long sums do not start last.
  std::sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) { return a.cost > b.cost; });
  // Each fetch of the counter hands one index to one thread, so no task runs twice and none is
  // skipped. The tasks need no lock because each writes to its own plan or its own element of one.
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < tasks.size(); i = next++) tasks[i].work();
  };
  // The calling thread works too: 4 workers and 10 tasks start 3 extra threads. With one worker or
  // fewer, or no tasks, nothing is started and the caller does it all.
  const int extra = std::max(0, std::min(workers, static_cast<int>(tasks.size())) - 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < extra; ++i) threads.emplace_back(drain);
  drain();
  // The results may be read only after these joins.
  for (auto& t : threads) t.join();
}

// One distinct expectation and the pieces it is built from.
struct Plan {
  // Tasks hold references to their plan, so a plan must stay at the same address until runTasks
  // returns.
  ExpectationRequest request;
  std::vector<double> partials;
  Totals totals{};
  Expectation result;
};

// Queues the costly part of one plan; the program must be in programList, as the lookup is not
// checked. A draw program queues nothing, since finish computes its ten values directly.
void addTasks(Plan& plan, std::vector<Task>& tasks) {
  const std::string& program = plan.request.program;
  const int team = plan.request.team;
  const ProgramInfo* info = findProgram(program);
  if (info->family == Family::Tally) {
    const std::vector<int> rows = tallyRows(program, team);
    // The cost is the longest row alone, because one pass up to it serves all rows. `rows` is
    // captured by value, as it is gone when the task runs.
    tasks.push_back({static_cast<double>(*std::max_element(rows.begin(), rows.end())),
                     [&plan, rows] { plan.totals = summedPrefixTallies(rows); }});
  } else if (info->family == Family::Quadrature) {
    // Sized before any task runs: the threads write to different elements, and growing the vector
    // meanwhile would move them.
    plan.partials.assign(static_cast<std::size_t>(team), 0.0);
    const int arrangement = quadArrangement(program);
    for (int t = 0; t < team; ++t) {
      const double cost = arrangement == quadStrictChunks
                              ? static_cast<double>(chunkedIterations(quadPoints, quadChunkSize, team, t))
                              : static_cast<double>(blockOf(quadPoints, team, t).count);
      // A thread without points adds nothing and keeps the 0.0 assigned above.
      if (cost == 0) continue;
      tasks.push_back({cost, [&plan, arrangement, team, t] { plan.partials[t] = quadPartial(arrangement, team, t); }});
    }
  } else if (program == "sample-lcg") {
    // Every thread sums a prefix of the one sequence: blocks of q + 1 for the
    // first r threads, of q for the others.
    const int q = sampling::sampleCount / team;
    // For 1,000,000,000 samples and a team of 3, q is 333,333,333 and r is 1: thread 0 has the
    // longer block, threads 1 and 2 the shorter.
    const int r = sampling::sampleCount % team;
    tasks.push_back({static_cast<double>(q) * 3.0, [&plan, q, r, team] {
                       std::uint32_t state = lcg::initialSeed;
                       // Only two different sums occur. The longer one continues from the shorter
                       // one's sum and generator state by a single value, so the sequence is
                       // walked once instead of once per thread.
                       const double shorter = sampling::lcgBlockSum(0.0, state, q);
                       const double longer = r > 0 ? sampling::lcgBlockSum(shorter, state, 1) : shorter;
                       for (int t = 0; t < team; ++t) plan.partials.push_back(t < r ? longer : shorter);
                     }});
  } else if (program == "sample-serial") {
    // One task for the whole sum, as each draw depends on the generator state left by the one
    // before.
    tasks.push_back({static_cast<double>(sampling::sampleCount) * 6.0, [&plan] { plan.partials = {serialSum()}; }});
  }
}

// Assembles the final expectation from a plan; the plan's tasks must have finished.
Expectation finish(const Plan& plan) {
  const std::string& program = plan.request.program;
  const int team = plan.request.team;
  const ProgramInfo* info = findProgram(program);
  Expectation e;
  e.team = team;
  if (info->family == Family::Tally) {
    e.text = tallyReport(program, plan.totals);
    return e;
  }
  if (info->family == Family::Draw) {
    e.values = firstRandValues(10);
    // One thread prints the values in the order drawn, so the text is fixed. With more threads the
    // order varies, and only the values and the order within each block can be checked.
    if (team == 1) {
      for (int v : e.values) e.text += std::to_string(v) + "\n";
    } else {
      e.check = Check::DrawTen;
    }
    return e;
  }
  return piExpectation(program, plan.partials, team);
}

// ---- judging -------------------------------------------------------------------

std::vector<std::string_view> splitLines(std::string_view text) {
  // "a\nb" and "a\nb\n" give the same two lines, so whether the last newline is there has to be
  // checked separately.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Control characters are written as hexadecimal escapes, a tab as \x09, so that a message stays on
// one line and stray bytes can be seen.
std::string quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      q += escaped;
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string lineNumber(std::size_t index) { return "line " + std::to_string(index + 1); }

// The first flag says whether the output passes. The second is set only by judgeExact, for output
// equal byte for byte.
Verdict fail(std::string detail) { return Verdict{false, false, std::move(detail)}; }

// The output must consist of whole lines.
bool endsWithNewline(std::string_view output) { return !output.empty() && output.back() == '\n'; }

Verdict judgeExact(std::string_view expected, std::string_view output) {
  if (output == expected) return Verdict{true, true, "exact output"};
  const auto want = splitLines(expected);
  const auto got = splitLines(output);
  // Reports the first line that differs; only if all shared lines agree are the line counts
  // compared.
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
    if (want[i] != got[i]) return fail(lineNumber(i) + ": expected " + quoted(want[i]) + ", got " + quoted(got[i]));
  if (got.size() < want.size()) return fail("missing " + lineNumber(got.size()) + ": expected " + quoted(want[got.size()]));
  if (got.size() > want.size()) return fail("extra " + lineNumber(want.size()) + ": " + quoted(got[want.size()]));
  // Same lines and same count, yet not equal: the final newline is the only difference left.
  return fail("the last line does not end with a newline");
}

// "pi=" then the value right-aligned in 20 characters with 17 decimals; for
// a value between 0 and 10 that is one blank, a digit, the point and 17
// digits. Gives the value read back.
bool readPiLine(std::string_view line, double& value) {
  // 23 characters are "pi= " (4), one digit, the point and 17 decimals. The strict form is checked
  // by hand because strtod alone would also accept exponents, signs or trailing text.
  if (line.size() != 23 || line.substr(0, 4) != "pi= ") return false;
  if (line[4] < '0' || line[4] > '9' || line[5] != '.') return false;
  for (std::size_t i = 6; i < line.size(); ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  value = std::strtod(std::string(line.substr(4)).c_str(), nullptr);
  return true;
}

Verdict judgePi(const Expectation& e, std::string_view output) {
  const auto got = splitLines(output);
  if (got.empty()) return fail("missing line 1: expected a pi report");
  double value = 0.0;
  if (!readPiLine(got[0], value)) return fail("line 1 is not a pi report (\"pi=%20.17lf\"): " + quoted(got[0]));
  if (got.size() > 1) return fail("extra line 2: " + quoted(got[1]));
  if (!endsWithNewline(output)) return fail("the last line does not end with a newline");
  // The stored choices end with the newline that splitLines removed here, so it is put back before
  // the comparison.
  const std::string line = std::string(got[0]) + "\n";
  const std::string team = "a team of " + std::to_string(e.team);
  if (e.check == Check::PiChoices) {
    if (std::find(e.lines.begin(), e.lines.end(), line) != e.lines.end())
      return Verdict{true, false, "one of the " + std::to_string(e.lines.size()) + " values " + team + " can print"};
    std::string detail = "line 1: " + quoted(got[0]) + " is none of the values " + team + " can print:";
    for (const auto& l : e.lines) detail += " " + quoted(std::string_view(l).substr(0, l.size() - 1));
    return fail(detail);
  }
  char bounds[96];
  std::snprintf(bounds, sizeof bounds, "[%.17f, %.17f]", e.low, e.high);
  // Both ends of the range count as inside.
  if (value >= e.low && value <= e.high) return Verdict{true, false, std::string("within the rounding bounds ") + bounds};
  return fail("line 1: " + quoted(got[0]) + " lies outside the rounding bounds " + bounds + " of " + team);
}

// Ten lines, each one of the first ten values of rand(), each used once,
// and within every thread's block in the order drawn.
Verdict judgeDraw(const Expectation& e, std::string_view output) {
  const auto got = splitLines(output);
  const std::size_t count = e.values.size();
  // position[i] is the place in rand()'s sequence of the value on output line i, -1 while
  // unmatched.
  std::vector<int> position(got.size(), -1);
  std::vector<bool> used(count, false);
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i >= count) return fail("extra " + lineNumber(i) + ": " + quoted(got[i]));
    const std::string_view s = got[i];
    // At most ten digits, which keeps stoll in range, and no leading zero except for "0" itself.
    bool digits = !s.empty() && s.size() <= 10 && (s.size() == 1 || s[0] != '0');
    for (char c : s) digits = digits && c >= '0' && c <= '9';
    if (!digits) return fail(lineNumber(i) + " is not a non-negative decimal integer: " + quoted(s));
    const long long v = std::stoll(std::string(s));
    for (std::size_t k = 0; k < count; ++k)
      if (!used[k] && e.values[k] == v) {
        used[k] = true;
        position[i] = static_cast<int>(k);
        break;
      }
    if (position[i] < 0) return fail(lineNumber(i) + ": " + quoted(s) + " is not one of the first ten values of rand() still unused");
  }
  if (got.size() < count) return fail("missing " + lineNumber(got.size()) + ": expected ten lines");
  if (!endsWithNewline(output)) return fail("the last line does not end with a newline");
  for (int t = 0; t < e.team; ++t) {
    const Block block = blockOf(static_cast<int>(count), e.team, t);
    for (int i = block.first + 1; i < block.first + block.count; ++i)
      if (position[i] < position[i - 1])
        return fail(lineNumber(i) + ": thread " + std::to_string(t) + " drew slot " + std::to_string(i + 1) +
                    " before slot " + std::to_string(i));
  }
  return Verdict{true, false, "the first ten values of rand(), each thread's in order"};
}

}  // namespace

std::span<const ProgramInfo> suitePrograms() { return programList; }

// Points into the static table, so the result stays valid; nullptr when the name is unknown.
const ProgramInfo* findProgram(std::string_view name) {
  for (const ProgramInfo& p : programList)
    if (name == p.name) return &p;
  return nullptr;
}

const char* familyName(Family family) {
  switch (family) {
    case Family::Tally: return "tally";
    case Family::Quadrature: return "quadrature";
    case Family::Sampling: return "sampling";
    case Family::Draw: return "draw";
  }
  return "";
}

// Goes through familyName, so the two directions cannot disagree. `family` is left unchanged for
// an unknown word.
bool familyFromName(std::string_view word, Family& family) {
  for (Family f : {Family::Tally, Family::Quadrature, Family::Sampling, Family::Draw})
    if (word == familyName(f)) {
      family = f;
      return true;
    }
  return false;
}

// A serial program has one thread whatever is asked, and a fixed one takes tallyThreads in place
// of `threads`. The limit then caps either of the other rules: 8 threads with a limit of 4 give 4,
// and a limit of 0 or less means no cap.
int teamSizeOf(const ProgramInfo& program, int threads, int threadLimit) {
  int wanted = threads;
  if (program.team == TeamRule::Serial) return 1;
  if (program.team == TeamRule::Fixed) wanted = tallyThreads;
  return threadLimit > 0 && threadLimit < wanted ? threadLimit : wanted;
}

Verdict judgeOutput(const Expectation& expected, std::string_view output) {
  switch (expected.check) {
    case Check::Exact: return judgeExact(expected.text, output);
    case Check::PiChoices:
    case Check::PiRange: return judgePi(expected, output);
    case Check::DrawTen: return judgeDraw(expected, output);
  }
  return fail("unknown check");
}

std::vector<Expectation> expectationsFor(std::span<const ExpectationRequest> requests, int workers) {
  // Maps program and team to a plan, so equal requests are computed once. Requests A/4, B/4, A/4
  // make two plans with planOf 0, 1, 0, and the results come back in the order of the requests.
  std::map<std::pair<std::string, int>, std::size_t> index;
  // Held by pointer, because the tasks refer to the plans and a growing vector would move plans
  // stored directly in it.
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

// An estimate in the units of the tasks' costs, but for a whole request: quadrature counts all its
// points, however many threads share them. The factors 3 and 6 are those of addTasks and should
// change with them. For sample-lcg with a team of 4 and 1,000,000,000 samples it gives
// 750,000,000. Unknown programs cost 0.
double expectationCost(const ExpectationRequest& request) {
  const ProgramInfo* info = findProgram(request.program);
  if (info == nullptr) return 0.0;
  switch (info->family) {
    case Family::Tally: return tallyRolls;
    case Family::Quadrature: return quadPoints;
    case Family::Sampling:
      return request.program == "sample-serial" ? 6.0 * sampling::sampleCount : 3.0 * sampling::sampleCount / request.team;
    case Family::Draw: return 10;
  }
  return 0.0;
}

// Uses the report format macro from pi_report.hpp, so expected lines follow any change to it.
std::string piLine(double value) {
  char line[64];
  std::snprintf(line, sizeof line, PI_REPORT_FORMAT, value);
  return line;
}

// Finds every value a shared sum can end with when the partials are added to 0.0 one at a time in
// any order. An empty result means the limits below were exceeded; no partials at all give the
// single sum 0.0.
std::vector<double> reachableSums(std::span<const double> partials) {
  // Equal partial sums are interchangeable, so the state of a partly done
  // sum is how many of each distinct value have been added so far.
  std::vector<double> values(partials.begin(), partials.end());
  std::sort(values.begin(), values.end());
  std::vector<double> distinct;
  std::vector<int> copies;
  for (double v : values) {
    if (!distinct.empty() && distinct.back() == v) {
      ++copies.back();
    } else {
      distinct.push_back(v);
      copies.push_back(1);
    }
  }
  constexpr double stateLimit = 1 << 16;
  constexpr std::size_t valueLimit = 4096;
  double states = 1.0;
  // A value with c copies can have been added 0 to c times, hence c + 1. Sixteen distinct values
  // give 65536 states, which is still accepted; seventeen are not. The product is a double, so a
  // large team cannot overflow it.
  for (int c : copies) states *= c + 1;
  if (states > stateLimit) return {};
  std::vector<std::size_t> radix(distinct.size());
  std::size_t r = 1;
  for (std::size_t j = 0; j < distinct.size(); ++j) {
    // States are numbered in mixed radix. For partials a, a, b the copies are 2 and 1, the radices
    // 1 and 3, and there are 6 states: state 4 means one a and one b added, state 5 means all of
    // them.
    radix[j] = r;
    r *= static_cast<std::size_t>(copies[j]) + 1;
  }
  std::vector<std::vector<double>> reach(r);
  reach[0] = {0.0};
  // Adding a partial always leads to a higher state number, so a state's list is complete by the
  // time the loop reaches it.
  for (std::size_t s = 0; s < r; ++s) {
    auto& here = reach[s];
    std::sort(here.begin(), here.end());
    // Many orders give the same rounded sum; removing duplicates keeps the lists short and makes
    // the limit count distinct values.
    here.erase(std::unique(here.begin(), here.end()), here.end());
    if (here.size() > valueLimit) return {};
    for (std::size_t j = 0; j < distinct.size(); ++j) {
      // Reads this value's digit of the state number; when all its copies have been added, there
      // is nothing more to add.
      const std::size_t added = (s / radix[j]) % (static_cast<std::size_t>(copies[j]) + 1);
      if (added == static_cast<std::size_t>(copies[j])) continue;
      auto& there = reach[s + radix[j]];
      for (double v : here) there.push_back(v + distinct[j]);
    }
    // Frees a list that is no longer needed. The last is kept, as it is the answer.
    if (s + 1 < r) std::vector<double>().swap(here);
  }
  return reach[r - 1];
}

void sumBounds(std::span<const double> partials, double& low, double& high) {
  // Recursive summation of n terms in any order is off the exact sum by at
  // most (n - 1) u / (1 - (n - 1) u) times the sum of their magnitudes.
  long double exact = 0.0L;
  long double magnitude = 0.0L;
  for (double p : partials) {
    exact += p;
    magnitude += std::fabs(p);
  }
  const long double n = static_cast<long double>(partials.size());
  // The unit roundoff of double, the type the programs add in; the bound itself is computed in
  // long double.
  const long double u = 0x1p-53L;
  const long double gamma = (n - 1) * u / (1 - (n - 1) * u);
  // For 4 partials gamma is about 3.3e-16. For a single one it is 0, and only the small second
  // term remains.
  const long double slack = gamma * magnitude * 1.01L + magnitude * 0x1p-60L;
  // Converting to double can round towards the inside, so each end takes one more step outward.
  low = std::nextafter(static_cast<double>(exact - slack), -INFINITY);
  high = std::nextafter(static_cast<double>(exact + slack), INFINITY);
}

std::string faceReport(std::span<const unsigned> totals) {
  std::string text;
  // One line per face, its index from 0 and its total, such as "0 123".
  for (std::size_t f = 0; f < totals.size(); ++f) text += std::to_string(f) + " " + std::to_string(totals[f]) + "\n";
  return text;
}

std::vector<int> firstRandValues(int count) {
  // An unseeded rand() starts as if seeded with 1.
  char stateBuffer[128] = {};
  random_data data{};
  initstate_r(1, stateBuffer, sizeof stateBuffer, &data);
  std::vector<int> values;
  for (int i = 0; i < count; ++i) {
    // random_r stores its result through a 32-bit pointer and returns only a status.
    std::int32_t value = 0;
    random_r(&data, &value);
    values.push_back(value);
  }
  return values;
}
