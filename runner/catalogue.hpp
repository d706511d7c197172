#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The programs of the suite, one row each. Everything else that differs
// between programs (the expectation, the tables, the team a run gets, which
// programs a sweep can time) is decided from these rows with a switch on
// their enums, so a new program or a new kind of program is a compiler
// warning wherever it needs a decision.

enum class Family { Tally, Quadrature, Sampling, Draw };

// How a program's team size is decided.
enum class TeamRule {
  Fixed,    // asks for 8 threads (capped by the thread limit)
  Default,  // the runtime's default: OMP_NUM_THREADS, capped by the thread limit
  Serial    // no parallel region: always one thread
};

// Where the generator state lives and how the work is shared out.
enum class Arrangement {
  TallyBlocks,       // own generator per thread from the start seed, one contiguous block each
  TallyChunks,       // own generator per thread from the start seed, chunks dealt in turn
  TallyShared,       // every roll steps the one shared generator
  QuadStrictBlocks,  // strict sums, one block per thread
  QuadStrictChunks,  // strict sums, chunks dealt in turn, each thread's sum continued across its chunks
  QuadPairs,         // two accumulators per block
  QuadLanes,         // four lane sums per block
  LcgCopies,         // every thread steps its own copy of the generator from the start seed
  SerialRand,        // one thread calling rand()
  SharedRand         // ten rand() calls shared out by a parallel loop
};

// What the program prints.
enum class Printed {
  Faces,         // six lines "face total"
  FacesAndSum,   // the same and "Sum=<total>"
  StrictPi,      // pi line of (4.0 * sum) * h
  RelaxedPi,     // pi line of sum * (4.0 * h)
  LcgPi,         // pi line of sum * 4e-9
  SerialPi,      // pi line of (sum * 4.0) / 1e9
  TenRandValues  // ten lines, values of rand()
};

enum class FloatingPoint {
  Strict,  // the processor's default rounding and subnormals
  Relaxed  // flush-to-zero and denormals-are-zero set before main
};

struct ProgramInfo {
  const char* name;
  Family family;
  TeamRule team;
  Arrangement arrangement;
  Printed printed;
  FloatingPoint floatingPoint;
  const char* demonstrates;  // one short phrase for the tables
};

// The programs in the order they are listed and run.
std::span<const ProgramInfo> suitePrograms();
// nullptr for a name that is not one of them.
const ProgramInfo* findProgram(std::string_view name);

// The twins (experiments/): each is a program of the suite with one change
// that prints what that program prints. A twin's row is its program's with
// its own name and phrase, and it is judged against its program's expected
// output. Twins are not programs of the suite: no family or "all" selects
// them, only their names.
std::span<const ProgramInfo> twinPrograms();
// nullptr for a name that is not a twin's.
const ProgramInfo* findTwin(std::string_view name);
// The program of the suite `program` is a twin of; nullptr for a program
// that is no twin.
const ProgramInfo* programOfTwin(const ProgramInfo& program);
// A program of the suite or a twin; nullptr for neither.
const ProgramInfo* findProgramOrTwin(std::string_view name);

// A program's place in the catalogue, from 0, the twins after the suite's
// programs; the number of rows for a program that is not in it.
std::size_t catalogueIndex(const ProgramInfo& program);

const char* familyName(Family family);
// False for a word that is not a family name.
bool familyFromName(std::string_view word, Family& family);
const char* floatingPointName(FloatingPoint fp);

// True when the team follows OMP_NUM_THREADS, so that a sweep can time it.
bool followsTeamSetting(const ProgramInfo& program);

// The team a program runs with when the team setting (OMP_NUM_THREADS, or
// the core count when unset) is `threads` and the thread limit is
// `threadLimit` (0: no limit). The same rule as plannedTeamSize().
int teamSizeOf(const ProgramInfo& program, long threads, long threadLimit);
