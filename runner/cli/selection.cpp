#include "cli/selection.hpp"

#include <algorithm>
#include <cctype>

#include "cli/suggest.hpp"
#include "plan/catalogue.hpp"
#include "plan/pairs.hpp"

namespace {

// Every name a word on the command line may give: the programs, the twins,
// the variants, the families, "all" and, for explain, the pairs.
std::vector<std::string> knownNames(bool withPairs) {
  std::vector<std::string> names;
  for (const ProgramInfo& p : suitePrograms()) names.emplace_back(p.name);
  for (const ProgramInfo& p : twinPrograms()) names.emplace_back(p.name);
  for (const VariantOf& v : variantPrograms()) names.emplace_back(v.program->name);
  for (Family f : {Family::Tally, Family::Quadrature, Family::Sampling, Family::Draw}) names.emplace_back(familyName(f));
  names.emplace_back("all");
  if (withPairs)
    for (const ProgramPair& p : programPairs()) names.emplace_back(p.name);
  return names;
}

// The name of a variant: its file's name without the folders and the last
// extension.
std::string variantName(const std::string& file) {
  std::string name = file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// Each --variant joins the catalogue as a twin of its --of program.
std::string addVariants(Request& r, std::vector<const ProgramInfo*>& added) {
  for (const VariantRequest& v : r.variants) {
    if (v.of.empty()) return "--variant " + v.file + " needs --of PROGRAM, the program it is a variant of";
    const ProgramInfo* of = findProgram(v.of);
    if (of == nullptr) {
      std::vector<std::string> programs;
      for (const ProgramInfo& p : suitePrograms()) programs.emplace_back(p.name);
      return "--of " + v.of + ": not a program of the suite" + didYouMean(v.of, programs);
    }
    if (r.command == Command::Sweep && !followsTeamSetting(*of))
      return std::string(of->name) + " does not take its team from OMP_NUM_THREADS, so sweep cannot time a variant of it";
    const std::string name = variantName(v.file);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.' || c == '+';
    });
    if (!plain)
      return "--variant " + v.file + ": the variant is named after its file, which wants a plain name (letters, digits, - _ . +)";
    const ProgramInfo* row = addVariant(name, v.file, *of);
    if (row == nullptr)
      return "--variant " + v.file + ": the name " + name + " is taken by a program, a twin or another variant; rename the file";
    if (std::find(added.begin(), added.end(), row) != added.end()) return "--variant " + v.file + " is given twice";
    added.push_back(row);
  }
  return "";
}

}  // namespace

// The programs the words name: every program of the suite when there is
// none; for sweep only those whose team follows OMP_NUM_THREADS. A twin is
// run only when named, after the suite's programs. The variants come last;
// with variants and no word, each variant's program runs beside it.
std::string selectPrograms(Request& r, const std::vector<std::string>& words) {
  const bool sweep = r.command == Command::Sweep;
  std::vector<const ProgramInfo*> variants;
  if (std::string error = addVariants(r, variants); !error.empty()) return error;
  std::vector<bool> chosen(suitePrograms().size(), words.empty() && variants.empty());
  for (const ProgramInfo* v : variants) chosen[catalogueIndex(*programOfTwin(*v))] = true;
  std::vector<bool> twins(twinPrograms().size(), false);
  for (const std::string& w : words) {
    Family family{};
    const bool all = w == "all";
    const bool isFamily = familyFromName(w, family);
    const ProgramInfo* named = findProgramOrTwin(w);
    if (!all && !isFamily && named == nullptr) return "unknown program or family '" + w + "'" + didYouMean(w, knownNames(false));
    for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
      const ProgramInfo& p = suitePrograms()[i];
      if (all || (isFamily && p.family == family) || named == &p) chosen[i] = true;
    }
    for (std::size_t i = 0; i < twinPrograms().size(); ++i)
      if (named == &twinPrograms()[i]) twins[i] = true;
    if (sweep && named != nullptr && !followsTeamSetting(*named))
      return std::string(named->name) + " does not take its team from OMP_NUM_THREADS, so sweep cannot time it";
  }
  for (std::size_t i = 0; i < suitePrograms().size(); ++i) {
    const ProgramInfo& p = suitePrograms()[i];
    if (chosen[i] && (!sweep || followsTeamSetting(p))) r.programs.push_back(&p);
  }
  for (std::size_t i = 0; i < twinPrograms().size(); ++i)
    if (twins[i]) r.programs.push_back(&twinPrograms()[i]);
  for (const ProgramInfo* v : variants)
    if (std::find(r.programs.begin(), r.programs.end(), v) == r.programs.end()) r.programs.push_back(v);
  if (r.programs.empty()) return "the selection holds no program that sweep can time";
  return "";
}

// The pairs the words name (every pair when there is none), and their
// programs, each once, in the order of the pairs; then each variant beside
// its program (with variants and no word, only those).
std::string selectPairs(Request& r, const std::vector<std::string>& words) {
  std::vector<const ProgramInfo*> variants;
  if (std::string error = addVariants(r, variants); !error.empty()) return error;
  std::vector<bool> chosen(programPairs().size(), words.empty() && variants.empty());
  for (const std::string& w : words) {
    const std::vector<const ProgramPair*> selected = pairsSelected(w);
    Family family{};
    if (selected.empty()) {
      if (familyFromName(w, family) || findProgramOrTwin(w) != nullptr) return "no pair holds " + w + " (see suite-runner --help)";
      return "unknown pair, program or family '" + w + "'" + didYouMean(w, knownNames(true));
    }
    for (const ProgramPair* p : selected) chosen[static_cast<std::size_t>(p - programPairs().data())] = true;
  }
  for (std::size_t i = 0; i < programPairs().size(); ++i) {
    if (!chosen[i]) continue;
    const ProgramPair& pair = programPairs()[i];
    r.pairs.push_back(&pair);
    for (const char* name : {pair.programA, pair.programB}) {
      const ProgramInfo* p = findProgramOrTwin(name);
      if (p != nullptr && std::find(r.programs.begin(), r.programs.end(), p) == r.programs.end()) r.programs.push_back(p);
    }
  }
  for (const ProgramInfo* v : variants) {
    const ProgramPair& pair = variantPair(*v);
    r.pairs.push_back(&pair);
    for (const ProgramInfo* p : {programOfTwin(*v), v})
      if (std::find(r.programs.begin(), r.programs.end(), p) == r.programs.end()) r.programs.push_back(p);
  }
  return "";
}

