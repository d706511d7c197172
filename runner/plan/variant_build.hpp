#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/machine.hpp"
#include "model/program.hpp"

// Building a user's variant of a program (--variant FILE --of PROGRAM) the
// way a build builds its programs: that build's compiler and flags, its
// shared headers and libraries, as its bin/suite-variant.txt lists them
// (cmake/VariantBuild.cmake writes it). The product goes under the build's
// folder, bin/variants/<key>/<name>, the key drawn from the file's content
// and the recipe, so that an edited file is built again and an unchanged one
// is not; the user's file is read where it is and never copied.

struct VariantRecipe {
  std::string compiler;
  std::vector<std::string> flags;
  std::vector<std::string> includes;
  std::string relaxedObject;  // linked into a variant of a relaxed program
  std::vector<std::string> libraries;
  std::vector<std::string> links;
};

// Reads suite-variant.txt; false, with the reason, when it names no
// compiler or holds a line that is not "key=value" of a known key.
bool parseVariantRecipe(std::string_view text, VariantRecipe& recipe, std::string& error);

// FNV-1a, 64 bits, of `bytes`, as 16 hexadecimal digits.
std::string contentKey(std::string_view bytes);

// The compiler's whole command line: compile `source` and link it into
// `output`, with PROGRAM_NAME defined as `name`.
std::vector<std::string> variantCommand(const VariantRecipe& recipe, const std::string& source, const std::string& name,
                                        bool relaxed, const std::string& output);

// The first line of a compiler's output that reports an error ("file:line:
// column: error: ..."), else its first line that holds anything; "" for an
// empty output.
std::string firstCompileError(const std::string& log);

// Builds every variant among `programs` with each of `builds` (or finds it
// built), and records its executable in that build. "" when all are built;
// otherwise one line: a file that cannot be read, a build that cannot build
// variants, or the first error of a file that does not compile and where
// its whole log is.
std::string buildVariants(const std::vector<const ProgramInfo*>& programs, std::vector<ProgramBuild>& builds);
