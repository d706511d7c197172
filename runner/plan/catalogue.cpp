/*
 * Holds the table of programs and answers the questions the planning asks of a row. Suite programs
 * and twins sit in constant arrays; variants join a static deque through addVariant. Lookups hand
 * out pointers to the stored rows, which stay valid until the program ends, and a variant is
 * recognised by the address of its row. A name must belong to one row only across the three
 * groups, since the lookups stop at the first match; addVariant refuses a variant that would break
 * this.
 */
#include "plan/catalogue.hpp"

#include <climits>
#include <deque>
#include <iterator>

#include "face_report.hpp"

namespace {

using A = Arrangement;
using F = Family;
using P = Printed;
using T = TeamRule;
constexpr FloatingPoint strict = FloatingPoint::Strict;
constexpr FloatingPoint relaxed = FloatingPoint::Relaxed;

// The order of the rows is the order of suitePrograms and the numbering of catalogueIndex, so
// moving a row changes both.
constexpr ProgramInfo programList[] = {
    {"tally-private-seed", F::Tally, T::Fixed, A::TallyBlocks, P::Faces, strict, "own generator per thread, one block each"},
    {"tally-private-chunked", F::Tally, T::Fixed, A::TallyChunks, P::Faces, strict, "own generator per thread, chunks dealt in turn"},
    {"tally-stack-table", F::Tally, T::Fixed, A::TallyBlocks, P::Faces, strict, "tally table in main's frame"},
    {"tally-shared-seed", F::Tally, T::Fixed, A::TallyShared, P::Faces, strict, "one generator stepped by the whole team"},
    {"tally-local-seed", F::Tally, T::Fixed, A::TallyChunks, P::Faces, strict, "generator state in a variable of each thread"},
    {"tally-atomic", F::Tally, T::Default, A::TallyShared, P::FacesAndSum, relaxed, "shared generator, atomic counters"},
    {"quad-blocks", F::Quadrature, T::Default, A::QuadStrictBlocks, P::StrictPi, strict, "strict sums, one block per thread"},
    {"quad-chunked", F::Quadrature, T::Default, A::QuadStrictChunks, P::StrictPi, strict, "strict sums, chunks dealt in turn"},
    {"quad-blocks-fast", F::Quadrature, T::Default, A::QuadPairs, P::RelaxedPi, relaxed, "relaxed sums, two accumulators"},
    {"quad-lanes", F::Quadrature, T::Default, A::QuadLanes, P::RelaxedPi, relaxed, "relaxed sums, four SIMD lanes"},
    {"sample-lcg", F::Sampling, T::Default, A::LcgCopies, P::LcgPi, relaxed, "own generator per thread, same samples"},
    {"sample-serial", F::Sampling, T::Serial, A::SerialRand, P::SerialPi, strict, "serial baseline with rand()"},
    {"draw-ten", F::Draw, T::Default, A::SharedRand, P::TenRandValues, strict, "rand() shared by a parallel loop"},
};

// The twins, each beside the program it is a twin of.
constexpr ProgramInfo twinList[] = {
    {"tally-private-seed-padded", F::Tally, T::Fixed, A::TallyBlocks, P::Faces, strict, "twin: each row on a cache line of its own"},
    {"tally-private-seed-hoisted", F::Tally, T::Fixed, A::TallyBlocks, P::Faces, strict, "twin: thread number asked once, not per roll"},
    {"tally-shared-seed-plain-cas", F::Tally, T::Fixed, A::TallyShared, P::Faces, strict, "twin: compare-and-swap retried without a wait"},
    {"tally-atomic-local-counts", F::Tally, T::Default, A::TallyShared, P::FacesAndSum, relaxed, "twin: counts of each thread's own, added once"},
};
// Entry i names the program that row i of twinList is a twin of; programOfTwin relies on the
// shared position. The assertion below compares only the lengths, so a twin that is added or moved
// needs the same done here.
constexpr const char* twinOfList[] = {"tally-private-seed", "tally-private-seed", "tally-shared-seed", "tally-atomic"};
static_assert(std::size(twinList) == std::size(twinOfList));

// The variants of this invocation. A deque keeps every row where it was
// put, so that the pointers handed out stay valid.
struct VariantRow {
  // `row` points into `name` and `phrase`, and `entry` points at `row`. A copied or moved
  // VariantRow would still point into the old one, so rows are built in place and stay there.
  std::string name;
  std::string phrase;
  ProgramInfo row;
  VariantOf entry;
};
// The deque is created on the first call and shared by every function below. Rows are only ever
// appended.
std::deque<VariantRow>& variantRows() {
  static std::deque<VariantRow> rows;
  return rows;
}

}  // namespace

std::span<const ProgramInfo> suitePrograms() { return programList; }

const ProgramInfo* addVariant(const std::string& name, const std::string& source, const ProgramInfo& of) {
  // Asking again with the same source and the same program row gives back the existing variant, so
  // repeating a request is harmless; the same name with either one different is refused.
  for (const VariantRow& v : variantRows())
    if (v.name == name)
      return v.entry.source == source && v.entry.of == &of ? v.entry.program : nullptr;
  if (findProgram(name) != nullptr || findTwin(name) != nullptr) return nullptr;
  // The row is filled only after it is in the deque, because the pointers taken below must refer
  // to its final place.
  VariantRow& v = variantRows().emplace_back();
  v.name = name;
  v.phrase = std::string("your variant of ") + of.name;
  // The copy brings the program's family, team rule and expectations, and also its name and
  // phrase, so those two are replaced after it.
  v.row = of;
  v.row.name = v.name.c_str();
  v.row.demonstrates = v.phrase.c_str();
  v.entry = VariantOf{&v.row, &of, source};
  return &v.row;
}

// The list is a copy, but the pointers in its entries still lead to the stored rows.
std::vector<VariantOf> variantPrograms() {
  std::vector<VariantOf> list;
  for (const VariantRow& v : variantRows()) list.push_back(v.entry);
  return list;
}

// Compares addresses, not names: a copy of a variant's row is not recognised as a variant.
const VariantOf* variantEntry(const ProgramInfo& program) {
  for (const VariantRow& v : variantRows())
    if (&v.row == &program) return &v.entry;
  return nullptr;
}

std::span<const ProgramInfo> twinPrograms() { return twinList; }

const ProgramInfo* findTwin(std::string_view name) {
  for (const ProgramInfo& p : twinList)
    if (name == p.name) return &p;
  return nullptr;
}

const ProgramInfo* programOfTwin(const ProgramInfo& program) {
  // Variants come first because they carry their program directly; twins are found by name and go
  // through twinOfList.
  if (const VariantOf* v = variantEntry(program)) return v->of;
  for (std::size_t i = 0; i < std::size(twinList); ++i)
    if (std::string_view(twinList[i].name) == program.name) return findProgram(twinOfList[i]);
  return nullptr;
}

const ProgramInfo* findProgramOrTwin(std::string_view name) {
  if (const ProgramInfo* p = findProgram(name)) return p;
  if (const ProgramInfo* t = findTwin(name)) return t;
  for (const VariantRow& v : variantRows())
    if (v.name == name) return &v.row;
  return nullptr;
}

const ProgramInfo* findProgram(std::string_view name) {
  for (const ProgramInfo& p : programList)
    if (name == p.name) return &p;
  return nullptr;
}

// Suite programs and twins are matched by name, variants by address. With 13 programs and 4 twins,
// the third twin gets 13 + 2 = 15 and the first variant 13 + 4 + 0 = 17. A row found nowhere runs
// all three counters to their ends, which gives the total.
std::size_t catalogueIndex(const ProgramInfo& program) {
  std::size_t i = 0;
  while (i < std::size(programList) && std::string_view(programList[i].name) != program.name) ++i;
  if (i < std::size(programList)) return i;
  std::size_t t = 0;
  while (t < std::size(twinList) && std::string_view(twinList[t].name) != program.name) ++t;
  if (t < std::size(twinList)) return i + t;
  std::size_t v = 0;
  while (v < variantRows().size() && &variantRows()[v].row != &program) ++v;
  return i + t + v;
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

// Compares with the words familyName gives, so the two directions cannot disagree. `family` is
// left untouched when no word matches. A new family has to be added to this list by hand, as no
// switch covers it.
bool familyFromName(std::string_view word, Family& family) {
  for (Family f : {Family::Tally, Family::Quadrature, Family::Sampling, Family::Draw})
    if (word == familyName(f)) {
      family = f;
      return true;
    }
  return false;
}

const char* floatingPointName(FloatingPoint fp) {
  switch (fp) {
    case FloatingPoint::Strict: return "strict";
    case FloatingPoint::Relaxed: return "relaxed";
  }
  return "";
}

bool followsTeamSetting(const ProgramInfo& program) {
  switch (program.team) {
    case TeamRule::Default: return true;
    case TeamRule::Fixed:
    case TeamRule::Serial: return false;
  }
  return false;
}

int teamSizeOf(const ProgramInfo& program, long threads, long threadLimit) {
  long wanted = threads;
  switch (program.team) {
    // A serial program has a team of one whatever the setting and the limit; a fixed one ignores
    // the setting but is still cut by the limit.
    case TeamRule::Serial: return 1;
    case TeamRule::Fixed: wanted = tallyThreads; break;
    case TeamRule::Default: break;
  }
  // With 8 threads wanted, a limit of 4 gives 4, while a limit of 0 or of 16 gives 8. The result
  // is capped below before it is narrowed to int.
  const long team = threadLimit > 0 && threadLimit < wanted ? threadLimit : wanted;
  return team > INT_MAX ? INT_MAX : static_cast<int>(team);
}
