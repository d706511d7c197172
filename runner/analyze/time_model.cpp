/*
 * Predicts a program's time as a sum of measured costs, each multiplied by how often the slowest
 * thread pays it, and sets the prediction beside the timings. readCosts parses the probes' text,
 * medianOfRounds merges repeated rounds, and costsAt picks the costs of one runtime and team for
 * predictTime, which finds the program's formula by name. modelCellsOf and predictPairs then
 * attach the predictions to cells and pairs. A prediction that can't be made is NaN, and later
 * steps test for seconds > 0.0, which NaN fails, so it drops out without a special case.
 */
#include "analyze/time_model.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "analyze/cells.hpp"
#include "face_report.hpp"
#include "median.hpp"
#include "quad_kernels.hpp"
#include "sample_kernels.hpp"
#include "split.hpp"

namespace {

// ---- how often the slowest thread pays ----------------------------------------

// The largest block of the static schedule: thread 0's.
double mostOfBlocks(int n, int team) { return blockOf(n, team, 0).count; }

// The most iterations a thread runs under chunks dealt in turn: thread 0's,
// which gets the first chunk and any chunk left over.
double mostOfChunks(int n, int chunk, int team) { return chunkedIterations(n, chunk, team, 0); }

// ---- how far each probe is from the programs -----------------------------------

struct Conditions {
  // How unlike the program's conditions the probe's are: a larger number is further away, and
  // suspectedTerm blames the furthest probe first.
  int distance;
  const char* words;
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// new cost. A value that matches no case gets the largest distance and no words.
Conditions conditionsOf(Cost c) {
  switch (c) {
    case Cost::Start: return {1, "the probe process opens its team and ends; the program does its work in between"};
    case Cost::StrictBlocksTerm:
    case Cost::StrictChunksTerm:
    case Cost::PairTerm:
    case Cost::LaneTerm:
    case Cost::SampleTerm:
      return {1, "four spans of 262,144 terms inside each thread's share; the program sums all of it"};
    case Cost::AtomicAdd: return {1, "many adds per thread in a row; the program's threads add once each"};
    case Cost::Roll:
    case Cost::RollHoisted:
    case Cost::RollLocal:
      return {2, "1,048,576 rolls per thread into rows on lines of their own; the program's threads roll millions"};
    case Cost::Rand: return {2, "rand() called with nothing between the calls; the program computes a term between them"};
    case Cost::RandContended: return {2, "thousands of calls per thread; the program makes ten in all"};
    case Cost::SharedLine:
      return {3, "the probe's packed rows lie where its own table lies; the program's table may fall on the cache "
                 "lines otherwise (its address modulo 64)"};
    case Cost::SharedStep:
    case Cost::SharedStepAtOnce:
      return {3, "32,768 steps per thread with nothing between them; the program counts every roll between its steps"};
    case Cost::AtomicIncrement:
      return {3, "increments with nothing between them; the program steps the shared generator between them"};
    case Cost::Clock:
    case Cost::Step: return {1, ""};
  }
  return {3, ""};
}

// ---- the formulas --------------------------------------------------------------

// One term of a formula: how many times it pays a cost.
struct CountedCost {
  Cost cost;
  double count;
};

using Terms = std::vector<CountedCost>;

// The whole number of rolls, not one thread's share. Formulas with a shared step charge all of
// them at any team; the team then enters through the cost, which is measured at that team.
constexpr double rolls = tallyRolls;

// Every roll pays for the roll itself and for counting in a row that may share a cache line with
// another thread's. The padded twin's formula is the same sum without the SharedLine term.
Terms privateRows(Cost roll, double perThread) { return {{roll, perThread}, {Cost::SharedLine, perThread}, {Cost::Start, 1}}; }

// `text` is what readers see and `terms` is what is computed; nothing ties them together, so
// change both at once. `terms` is a plain function pointer, so its lambdas can't capture anything.
struct Formula {
  const char* program;
  const char* text;
  Terms (*terms)(int team);
};

// Looked up by program name, the first match winning. Block formulas charge the largest share: 10
// iterations on 4 threads count as 3, not 2.5, because the team waits for its slowest thread.
const Formula formulas[] = {
    {"tally-private-seed", "ceil(rolls/T) x (roll + shared-line count) + start",
     [](int t) { return privateRows(Cost::Roll, mostOfBlocks(tallyRolls, t)); }},
    {"tally-private-chunked", "most chunked rolls x (roll + shared-line count) + start",
     [](int t) { return privateRows(Cost::Roll, mostOfChunks(tallyRolls, rollChunk, t)); }},
    {"tally-stack-table", "ceil(rolls/T) x (roll + shared-line count) + start",
     [](int t) { return privateRows(Cost::Roll, mostOfBlocks(tallyRolls, t)); }},
    {"tally-shared-seed", "rolls x shared step(T) + start",
     [](int) { return Terms{{Cost::SharedStep, rolls}, {Cost::Start, 1}}; }},
    {"tally-local-seed", "most chunked rolls x (roll, local state + shared-line count) + start",
     [](int t) { return privateRows(Cost::RollLocal, mostOfChunks(tallyRolls, rollChunk, t)); }},
    {"tally-atomic", "rolls x (shared step(T) + atomic increment(T)) + start",
     [](int) { return Terms{{Cost::SharedStep, rolls}, {Cost::AtomicIncrement, rolls}, {Cost::Start, 1}}; }},
    {"quad-blocks", "ceil(points/T) x strict term + atomic add(T) + start",
     [](int t) { return Terms{{Cost::StrictBlocksTerm, mostOfBlocks(quadPoints, t)}, {Cost::AtomicAdd, 1}, {Cost::Start, 1}}; }},
    {"quad-chunked", "most chunked points x strict term in chunks + atomic add(T) + start",
     [](int t) {
       // Chunks can be less even than blocks: 10 points in chunks of 4 on 2 threads are dealt as
       // 4, 4 and 2, so thread 0 runs 6 where a block would give it 5.
       return Terms{{Cost::StrictChunksTerm, mostOfChunks(quadPoints, quadChunkSize, t)}, {Cost::AtomicAdd, 1}, {Cost::Start, 1}};
     }},
    {"quad-blocks-fast", "ceil(points/T) x two-accumulator term + atomic add(T) + start",
     [](int t) { return Terms{{Cost::PairTerm, mostOfBlocks(quadPoints, t)}, {Cost::AtomicAdd, 1}, {Cost::Start, 1}}; }},
    {"quad-lanes", "ceil(points/T) x four-lane term + atomic add(T) + start",
     [](int t) { return Terms{{Cost::LaneTerm, mostOfBlocks(quadPoints, t)}, {Cost::AtomicAdd, 1}, {Cost::Start, 1}}; }},
    {"sample-lcg", "ceil(samples/T) x generator sample + atomic add(T) + start",
     [](int t) {
       return Terms{{Cost::SampleTerm, mostOfBlocks(sampling::sampleCount, t)}, {Cost::AtomicAdd, 1}, {Cost::Start, 1}};
     }},
    {"sample-serial", "samples x rand + start",
     [](int) { return Terms{{Cost::Rand, static_cast<double>(sampling::sampleCount)}, {Cost::Start, 1}}; }},
    {"draw-ten", "start(T) + 10 x rand contended(T)",
     [](int) { return Terms{{Cost::Start, 1}, {Cost::RandContended, 10}}; }},
    // The twins.
    {"tally-private-seed-padded", "ceil(rolls/T) x roll + start",
     [](int t) { return Terms{{Cost::Roll, mostOfBlocks(tallyRolls, t)}, {Cost::Start, 1}}; }},
    {"tally-private-seed-hoisted", "ceil(rolls/T) x (roll, thread number hoisted + shared-line count) + start",
     [](int t) { return privateRows(Cost::RollHoisted, mostOfBlocks(tallyRolls, t)); }},
    {"tally-shared-seed-plain-cas", "rolls x shared step retried at once(T) + start",
     [](int) { return Terms{{Cost::SharedStepAtOnce, rolls}, {Cost::Start, 1}}; }},
    {"tally-atomic-local-counts", "rolls x shared step(T) + 6T atomic increments(T) + start",
     [](int t) {
       // The atomic increments grow with the team instead of the rolls: 24 for a team of 4.
       return Terms{{Cost::SharedStep, rolls}, {Cost::AtomicIncrement, 6.0 * t}, {Cost::Start, 1}};
     }},
};

// The result points into the static table, so it stays valid; null means the program has no
// formula.
const Formula* formulaOf(std::string_view program) {
  for (const Formula& f : formulas)
    if (program == f.program) return &f;
  return nullptr;
}

// Costs in seconds: the probes give nanoseconds, Start seconds.
double secondsPer(Cost c, double value) {
  if (c == Cost::Start) return value;
  // Packed rows no slower than padded ones cost nothing more: a difference
  // of two timings can come out below zero by noise alone.
  if (c == Cost::SharedLine && value < 0.0) return 0.0;
  // A cost of 2.5 ns paid 1,000,000,000 times thus adds 2.5 s.
  return value * 1e-9;
}

}  // namespace

// Reads lines of a key, a tab and a number. A line without a tab or with an unknown key is
// skipped, but a known key with a bad number ends the reading with an error, and the costs set
// before it stay set.
bool readCosts(std::string_view text, MachineCosts& costs, std::string& error) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack a newline. Adding 1 to npos would wrap to 0 and read the same text
    // forever, hence the separate case.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t tab = line.find('\t');
    Cost cost{};
    if (tab == std::string_view::npos || !costFromKey(line.substr(0, tab), cost)) continue;
    const std::string_view number = line.substr(tab + 1);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars stops at the first character it can't use and accepts "inf" and "nan", so the end
    // pointer and finiteness are checked too: "1.5x" is refused.
    if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(value)) {
      error = "a cost without a number: '" + std::string(line) + "'";
      return false;
    }
    costs.set(cost, value);
  }
  return true;
}

const char* formulaText(std::string_view program) {
  const Formula* f = formulaOf(program);
  return f == nullptr ? "" : f->text;
}

// Every term is recorded with its count and conditions even when its cost is missing, so a report
// can show the whole formula.
Prediction predictTime(const ProgramInfo& program, int team, const MachineCosts& costs) {
  Prediction p;
  const Formula* f = formulaOf(program.name);
  if (f == nullptr || team < 1) {
    p.seconds = std::numeric_limits<double>::quiet_NaN();
    p.missing = "no formula";
    return p;
  }
  for (const CountedCost& counted : f->terms(team)) {
    Term t;
    t.cost = counted.cost;
    t.count = counted.count;
    const Conditions c = conditionsOf(counted.cost);
    t.distance = c.distance;
    t.conditions = c.words;
    // A missing cost doesn't end the loop: `missing` collects the names of all absent costs,
    // separated by commas, and the total becomes NaN afterwards.
    if (!costs.has(counted.cost)) {
      p.missing += (p.missing.empty() ? "" : ", ") + std::string(costKey(counted.cost));
      t.seconds = std::numeric_limits<double>::quiet_NaN();
    } else {
      t.seconds = counted.count * secondsPer(counted.cost, costs[counted.cost]);
    }
    p.terms.push_back(t);
  }
  if (!p.missing.empty()) {
    p.seconds = std::numeric_limits<double>::quiet_NaN();
    return p;
  }
  for (const Term& t : p.terms) p.seconds += t.seconds;
  // The strict comparison keeps the earlier of two equal terms. Terms of 3 s, 1 s and 0.5 s make
  // the first dominant, with a share of 3/4.5, about 0.67.
  for (std::size_t i = 0; i < p.terms.size(); ++i)
    if (p.terms[i].seconds > p.terms[p.dominant].seconds) p.dominant = i;
  p.share = p.seconds > 0.0 ? p.terms[p.dominant].seconds / p.seconds : 0.0;
  return p;
}

// Among the terms with at least suspectShare of the predicted time, takes the one whose probe is
// furthest from the program, and the longer one at equal distance. A large term with a close probe
// can thus lose to a smaller one with a distant probe. The pointer leads into p.terms and lasts no
// longer than they do.
const Term* suspectedTerm(const Prediction& p) {
  // Written as a negation so that NaN is turned away along with zero.
  if (!(p.seconds > 0.0)) return nullptr;
  const Term* suspect = nullptr;
  for (const Term& t : p.terms) {
    if (t.seconds / p.seconds < suspectShare) continue;
    if (suspect == nullptr || t.distance > suspect->distance ||
        (t.distance == suspect->distance && t.seconds > suspect->seconds))
      suspect = &t;
  }
  return suspect;
}

// Both limits count as a hit, and the negation makes a NaN ratio a miss.
bool modelMisses(double ratio) { return !(ratio >= modelLow && ratio <= modelHigh); }

// The prediction is repeated once per measured run so that both sides reach minimumRunsForInterval
// together: three runs can have an interval, two can't.
RatioEstimate measuredOverPredicted(const std::vector<double>& measured, double predicted, std::uint64_t seed) {
  // A side of equal values resamples to its own median every time, so the
  // interval is the measured median's alone.
  return ratioOfMedians(measured, std::vector<double>(measured.size(), predicted), seed);
}

std::string dominantText(const Prediction& p) {
  // Covers a prediction with missing costs as well, since its seconds are NaN.
  if (p.terms.empty() || !(p.seconds > 0.0)) return "-";
  char share[16];
  std::snprintf(share, sizeof share, " %.0f%%", 100.0 * p.share);
  return costWords(p.terms[p.dominant].cost) + std::string(share);
}

// Merges entries of the same runtime and team, in order of first appearance. Probe seconds and
// round counts are summed, while each cost becomes the median over its rounds.
std::vector<CostsAtTeam> medianOfRounds(const std::vector<CostsAtTeam>& rounds) {
  std::vector<CostsAtTeam> combined;
  // Runs parallel to `combined`: members[i] holds the entries behind combined[i], as pointers into
  // `rounds`, so both lists must grow together.
  std::vector<std::vector<const CostsAtTeam*>> members;
  for (const CostsAtTeam& r : rounds) {
    std::size_t i = 0;
    while (i < combined.size() && !(combined[i].runtime == r.runtime && combined[i].team == r.team)) ++i;
    if (i == combined.size()) {
      CostsAtTeam c;
      c.runtime = r.runtime;
      c.team = r.team;
      // Starts from zero because the members' own counts are added below, the first member's
      // included.
      c.rounds = 0;
      combined.push_back(c);
      members.emplace_back();
    }
    combined[i].probeSeconds += r.probeSeconds;
    combined[i].rounds += r.rounds;
    members[i].push_back(&r);
  }
  for (std::size_t i = 0; i < combined.size(); ++i)
    for (const CostName& name : costNames) {
      std::vector<double> values;
      for (const CostsAtTeam* r : members[i])
        if (r->costs.has(name.cost)) values.push_back(r->costs[name.cost]);
      // The median is over the rounds that have the cost: 10, 14 and 11 from three of four rounds
      // give 11. A cost that no round has stays unset, and predictTime then reports it as missing.
      if (!values.empty()) combined[i].costs.set(name.cost, median(values));
    }
  return combined;
}

// The team must match exactly; no cost is estimated from neighbouring teams. The pointer leads
// into `costs`, which has to outlive it.
const MachineCosts* costsAt(const std::vector<CostsAtTeam>& costs, Runtime runtime, int team) {
  for (const CostsAtTeam& c : costs)
    if (c.runtime == runtime && c.team == team) return &c.costs;
  return nullptr;
}

// Gives one cell per summary line, in the same order. The spread comes from the summary but the
// times are read again from `runs`, so both must describe the same runs.
std::vector<ModelCell> modelCellsOf(const std::vector<Summary>& summary, const std::vector<RunRecord>& runs,
                                    const std::vector<CostsAtTeam>& costs, std::uint64_t seed) {
  const CellGroups groups = groupByCell(runs);
  std::vector<ModelCell> cells;
  for (const Summary& s : summary) {
    ModelCell c;
    c.program = s.program;
    c.runtime = s.runtime;
    c.team = s.team;
    const MachineCosts* at = costsAt(costs, s.runtime, s.team);
    if (at != nullptr) c.prediction = predictTime(*s.program, s.team, *at);
    else {
      c.prediction.seconds = std::numeric_limits<double>::quiet_NaN();
      c.prediction.missing = "no costs measured at this team";
    }
    const std::vector<double> measured = secondsOf(runs, runsWithATime(runs, groups.find(cellKeyOf(s))));
    c.measured = s.spread;
    // Without a usable prediction or any timed run, the ratio, the miss and the suspect keep their
    // defaults.
    if (c.prediction.seconds > 0.0 && !measured.empty()) {
      c.measuredOverPredicted = measuredOverPredicted(measured, c.prediction.seconds, seed);
      c.misses = modelMisses(c.measuredOverPredicted.ratio);
      // The suspect is stored as an index into the terms, since a pointer would not follow the
      // cell when it is copied.
      if (c.misses)
        if (const Term* t = suspectedTerm(c.prediction); t != nullptr)
          c.suspected = static_cast<int>(t - c.prediction.terms.data());
    }
    cells.push_back(std::move(c));
  }
  return cells;
}

// Prices both programs at the row's team and divides B by A, the same direction as the measured
// ratio, so the two can be compared directly.
void predictPairs(std::vector<PairResult>& pairs, const std::vector<CostsAtTeam>& costs) {
  for (PairResult& p : pairs) {
    const MachineCosts* at = costsAt(costs, p.runtime, p.team);
    if (at == nullptr || p.a == nullptr || p.b == nullptr) continue;
    const double a = predictTime(*p.a, p.team, *at).seconds;
    const double b = predictTime(*p.b, p.team, *at).seconds;
    // A NaN on either side fails the test and leaves predictedRatio as it was.
    if (a > 0.0 && b > 0.0) p.predictedRatio = b / a;
  }
}
