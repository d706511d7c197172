#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

// The machine's costs that suite-costs measures and the time model reads:
// one name per cost, the key it is printed under and what it is. Shared by
// the probe program, the bench and the runner, so that the three agree on
// every name.

enum class Cost {
  Clock,              // ns per cycle: dependent integer additions, one thread
  Step,               // ns per dependent generator step, one thread
  Rand,               // ns per rand() call in a process with no other thread yet
  RandContended,      // ns of the team per rand() call, every thread calling
  StrictBlocksTerm,   // ns per term of the strict kernel inside each thread's block, the team summing at once
  StrictChunksTerm,   // the same inside each thread's chunks of 10,000,000
  PairTerm,           // ns per term of the two-accumulator kernel, the team summing at once
  LaneTerm,           // ns per term of the four-lane kernel
  SampleTerm,         // ns per sample of the generator's sampling kernel
  Roll,               // ns per roll of a thread: its own generator, the thread number, a count into a row of its own line
  RollHoisted,        // the same with the thread number asked once before the loop
  RollLocal,          // the same with the generator state in a variable of the region
  SharedLine,         // ns per roll more when the team's rows are packed into shared cache lines
  SharedStep,         // ns of the team per step of one shared generator (the backoff step)
  SharedStepAtOnce,   // the same with the compare-and-swap retried at once
  AtomicIncrement,    // ns of the team per atomic increment of six shared counters
  AtomicAdd,          // ns per thread for a compare-and-swap add to one shared double, the team adding at once
  Start               // seconds of a process of this build that opens a team and ends (timed by the runner)
};

struct CostName {
  Cost cost;
  const char* key;    // as suite-costs prints it and the files name it
  const char* words;  // as the model's terms name it
};

inline constexpr CostName costNames[] = {
    {Cost::Clock, "clock_ns", "clock"},
    {Cost::Step, "step_ns", "generator step"},
    {Cost::Rand, "rand_ns", "rand"},
    {Cost::RandContended, "rand_contended_ns", "rand contended"},
    {Cost::StrictBlocksTerm, "strict_blocks_term_ns", "strict term"},
    {Cost::StrictChunksTerm, "strict_chunks_term_ns", "strict term in chunks"},
    {Cost::PairTerm, "pair_term_ns", "two-accumulator term"},
    {Cost::LaneTerm, "lane_term_ns", "four-lane term"},
    {Cost::SampleTerm, "sample_term_ns", "generator sample"},
    {Cost::Roll, "roll_ns", "roll"},
    {Cost::RollHoisted, "roll_hoisted_ns", "roll, thread number hoisted"},
    {Cost::RollLocal, "roll_local_ns", "roll, local state"},
    {Cost::SharedLine, "shared_line_ns", "shared-line count"},
    {Cost::SharedStep, "shared_step_ns", "shared step"},
    {Cost::SharedStepAtOnce, "shared_step_at_once_ns", "shared step retried at once"},
    {Cost::AtomicIncrement, "atomic_increment_ns", "atomic increment"},
    {Cost::AtomicAdd, "atomic_add_ns", "atomic add"},
    {Cost::Start, "start_seconds", "process and team start"},
};
inline constexpr std::size_t costCount = std::size(costNames);

constexpr std::size_t costIndex(Cost cost) { return static_cast<std::size_t>(cost); }
constexpr const char* costKey(Cost cost) { return costNames[costIndex(cost)].key; }
constexpr const char* costWords(Cost cost) { return costNames[costIndex(cost)].words; }

// False for a key that is no cost's.
constexpr bool costFromKey(std::string_view key, Cost& cost) {
  for (const CostName& c : costNames)
    if (key == c.key) {
      cost = c.cost;
      return true;
    }
  return false;
}

// The table is in the order of the enum, so that costIndex finds each row.
constexpr bool costNamesInOrder() {
  for (std::size_t i = 0; i < costCount; ++i)
    if (costIndex(costNames[i].cost) != i) return false;
  return true;
}
static_assert(costNamesInOrder());
