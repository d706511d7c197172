/*
 * Keeps a fixed table of program pairs and looks them up by pair name, program or family, handing
 * out pointers into the table that stay valid for the whole run. Pairs for a user's variants are
 * made on demand and kept in a separate store, so the lookups by word never return them.
 */
#include "plan/pairs.hpp"

#include <deque>
#include <string>

#include "plan/catalogue.hpp"

namespace {

constexpr ProgramPair pairList[] = {
    {"padded-rows", "tally-private-seed", "tally-private-seed-padded",
     "each thread's row of the tally table on a cache line of its own", true, true},
    {"hoisted-thread-number", "tally-private-seed", "tally-private-seed-hoisted",
     "the thread number asked once before the loop, not once per roll", true, true},
    {"plain-cas", "tally-shared-seed", "tally-shared-seed-plain-cas",
     "the shared step's compare-and-swap retried at once, without the growing wait", true, true},
    {"local-counts", "tally-atomic", "tally-atomic-local-counts",
     "each thread counts in counters of its own and adds them once, not an atomic increment per roll", true, true},
    {"stack-table", "tally-private-seed", "tally-stack-table",
     "the tally table in main's frame instead of static storage", false, true},
    {"local-state", "tally-private-chunked", "tally-local-seed",
     "each thread's generator state in a variable of the region instead of a threadprivate seed", false, true},
    {"shared-generator", "tally-private-chunked", "tally-shared-seed",
     "one generator stepped by the whole team instead of one per thread", false, false},
    {"chunks", "quad-blocks", "quad-chunked",
     "chunks of 10,000,000 dealt in turn instead of one block per thread", false, false},
    {"strict-relaxed", "quad-blocks", "quad-blocks-fast",
     "relaxed floating point, summed in two accumulators, instead of strict in-order sums", false, false},
    {"lanes", "quad-blocks-fast", "quad-lanes",
     "four lane sums instead of two accumulators", false, false},
};

// Owns the text that `pair` points into, so a row has to stay where it was built.
struct VariantPairRow {
  const ProgramInfo* variant = nullptr;
  std::string change;
  ProgramPair pair{};
};

}  // namespace

const ProgramPair& variantPair(const ProgramInfo& variant) {
  // A deque, because emplace_back leaves its existing elements in place: references returned
  // earlier, and the pointers into `change`, stay good as rows are added. A vector would move them
  // when it grew.
  static std::deque<VariantPairRow> rows;
  // Matched by address, not by name: a copy of the same ProgramInfo would get a row of its own.
  for (const VariantPairRow& r : rows)
    if (r.variant == &variant) return r.pair;
  const VariantOf* entry = variantEntry(variant);
  VariantPairRow& r = rows.emplace_back();
  r.variant = &variant;
  r.change = "your variant, " + (entry != nullptr ? entry->source : std::string(variant.name));
  // Built only after r.change has its final text, since c_str() would not survive a later
  // assignment. Without a catalogue entry the variant's own name stands on both sides.
  r.pair = ProgramPair{variant.name, entry != nullptr ? entry->of->name : variant.name, variant.name, r.change.c_str(), true,
                       true};
  return r.pair;
}

std::span<const ProgramPair> programPairs() { return pairList; }

const ProgramPair* findPair(std::string_view name) {
  for (const ProgramPair& p : pairList)
    if (name == p.name) return &p;
  return nullptr;
}

std::vector<const ProgramPair*> pairsSelected(std::string_view word) {
  std::vector<const ProgramPair*> selected;
  Family family{};
  const bool isFamily = familyFromName(word, family);
  for (const ProgramPair& p : pairList) {
    // One test per pair, so a pair is listed once however many ways it matches.
    // "tally-shared-seed" gives plain-cas, where it is program A, and shared-generator, where it
    // is program B.
    const ProgramInfo* a = findProgram(p.programA);
    const bool chosen = word == "all" || word == p.name || word == p.programA || word == p.programB ||
                        (isFamily && a != nullptr && a->family == family);
    if (chosen) selected.push_back(&p);
  }
  return selected;
}
