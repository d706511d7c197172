#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/program.hpp"

// The programs of the suite, one row each. Everything else that differs
// between programs (the expectation, the tables, the team a run gets, which
// programs a sweep can time) is decided from these rows with a switch on
// their enums, so a new program or a new kind of program is a compiler
// warning wherever it needs a decision.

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
// The program of the suite `program` is a twin or a variant of; nullptr for
// a program that is neither.
const ProgramInfo* programOfTwin(const ProgramInfo& program);
// A program of the suite, a twin or a variant; nullptr for none.
const ProgramInfo* findProgramOrTwin(std::string_view name);

// The user's variants (--variant FILE --of PROGRAM): programs the user
// wrote, each built from its own file and run as a twin of a program of the
// suite, judged against that program's expected output. A variant's row is
// its program's with the variant's own name and phrase. They join the
// catalogue for one invocation of the runner, as its command line is read.
struct VariantOf {
  const ProgramInfo* program = nullptr;  // the variant's row
  const ProgramInfo* of = nullptr;       // the program of the suite it is a variant of
  std::string source;                    // the file, as the user named it
};
// Adds the variant `name` of `of` built from `source`, or finds the one
// added before with that name, source and program; nullptr when the name is
// taken by a program, a twin or another variant.
const ProgramInfo* addVariant(const std::string& name, const std::string& source, const ProgramInfo& of);
// The variants added so far, in the order they were added.
std::vector<VariantOf> variantPrograms();
// The entry of a variant; nullptr for a program that is no variant.
const VariantOf* variantEntry(const ProgramInfo& program);

// A program's place in the catalogue, from 0, the twins after the suite's
// programs and the variants after the twins; the number of rows for a
// program that is not in it.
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
