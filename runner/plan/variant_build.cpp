/*
 * Turns a user's source file into an executable for each build, reusing an earlier product when it
 * is still current. For each variant the source is read once; each build then supplies its recipe
 * text, which is parsed, hashed together with the source into a folder name, and made into one
 * compiler command. The product is recorded in the build's list of variants only when it is in
 * place under its final name. Failures travel upwards as a single line of text, and an empty
 * string means success.
 */
#include "plan/variant_build.hpp"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "execute/launch.hpp"
#include "execute/progress.hpp"
#include "execute/text_file.hpp"
#include "plan/catalogue.hpp"

namespace fs = std::filesystem;

bool parseVariantRecipe(std::string_view text, VariantRecipe& recipe, std::string& error) {
  // Cleared first, so a recipe used before does not add its flags and libraries to this one. After
  // a failure it holds what was read up to the bad line.
  recipe = VariantRecipe{};
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // Split at the first '=' only, so a value may hold more of them: "flag=-std=c++20" gives the
    // key "flag" and the value "-std=c++20".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      error = "a line without '=': " + std::string(line);
      return false;
    }
    const std::string_view key = line.substr(0, equals);
    const std::string value(line.substr(equals + 1));
    // The compiler and the relaxed object are single values, where a later line replaces an
    // earlier one; the other keys add to their lists in the order of the lines.
    if (key == "compiler") recipe.compiler = value;
    else if (key == "flag") recipe.flags.push_back(value);
    else if (key == "include") recipe.includes.push_back(value);
    else if (key == "relaxed") recipe.relaxedObject = value;
    else if (key == "library") recipe.libraries.push_back(value);
    else if (key == "link") recipe.links.push_back(value);
    else {
      error = "an unknown key: " + std::string(key);
      return false;
    }
  }
  // Also catches a "compiler=" line with nothing after it.
  if (recipe.compiler.empty()) {
    error = "no compiler named";
    return false;
  }
  return true;
}

std::string contentKey(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Through unsigned char, because a plain char may be signed: a byte of 0x80 or more would then
    // be sign-extended and flip the upper bits of the hash too.
    hash ^= static_cast<unsigned char>(c);
    // Unsigned, so the overflow wraps modulo 2^64, as the hash needs.
    hash *= 0x100000001b3ULL;
  }
  // Sixteen digits and the terminating null. Leading zeros are printed, so every key has the same
  // length.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::vector<std::string> variantCommand(const VariantRecipe& recipe, const std::string& source, const std::string& name,
                                        bool relaxed, const std::string& output) {
  std::vector<std::string> argv = {recipe.compiler};
  argv.insert(argv.end(), recipe.flags.begin(), recipe.flags.end());
  for (const std::string& dir : recipe.includes) argv.push_back("-I" + dir);
  // The quotes are part of the argument, so PROGRAM_NAME expands to a string literal.
  argv.push_back("-DPROGRAM_NAME=\"" + name + "\"");
  argv.push_back(source);
  if (relaxed && !recipe.relaxedObject.empty()) argv.push_back(recipe.relaxedObject);
  argv.push_back("-o");
  argv.push_back(output);
  // The archives in a group, so that their order does not matter.
  argv.push_back("-Wl,--start-group");
  argv.insert(argv.end(), recipe.libraries.begin(), recipe.libraries.end());
  argv.push_back("-Wl,--end-group");
  // After the archives, so that a library named here can supply what they leave undefined.
  argv.insert(argv.end(), recipe.links.begin(), recipe.links.end());
  return argv;
}

std::string firstCompileError(const std::string& log) {
  std::string first;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    start = end + 1;
    // The blanks around the word keep a mention such as "-Werror" from counting. An error found
    // later still wins over the first line that holds anything, which is only the fallback.
    if (line.find(" error: ") != std::string::npos || line.find(" fatal error: ") != std::string::npos) return line;
    if (first.empty() && line.find_first_not_of(" \t\r") != std::string::npos) first = line;
  }
  return first;
}

namespace {

bool writeLog(const std::string& path, const std::string& text, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) {
    error = "cannot open " + path;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Closed even after a short write, and its result counts: buffered text may reach the disk only
  // here, so a full disk can show up as late as this.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) error = "cannot write " + path;
  return written && closed;
}

// The newest modification time among `paths` that exist.
fs::file_time_type newestOf(const std::vector<std::string>& paths) {
  // Stays at the minimum when none of the paths can be read, and no executable is older than that.
  fs::file_time_type newest = fs::file_time_type::min();
  for (const std::string& p : paths) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(p, ec);
    if (!ec && t > newest) newest = t;
  }
  return newest;
}

// Builds one variant with one build into its keyed folder; "" or the one line.
std::string buildOne(const VariantOf& variant, ProgramBuild& build, const std::string& source) {
  const std::string name = variant.program->name;
  const std::string recipePath = build.binDir + "/suite-variant.txt";
  std::string recipeText;
  std::string error;
  if (!readTextFile(recipePath, recipeText, error))
    return std::string("the ") + runtimeName(build.runtime) + " build in " + build.binDir +
           " cannot build variants: it has no suite-variant.txt (build it again: ./suite build)";
  VariantRecipe recipe;
  if (!parseVariantRecipe(recipeText, recipe, error)) return recipePath + ": " + error;
  const bool relaxed = variant.program->floatingPoint == FloatingPoint::Relaxed;
  // The null characters mark where one part ends, so that text moved from the end of one part to
  // the start of the next gives a different key. The source's content is hashed but not its path:
  // an unchanged file that was moved finds its earlier product.
  const std::string key =
      contentKey(source + '\0' + recipeText + '\0' + name + '\0' + (relaxed ? "relaxed" : "strict"));
  const std::string folder = build.binDir + "/variants/" + key;
  const std::string executable = folder + "/" + name;
  const std::string logPath = folder + "/compile.log";
  // Built before, and not older than what it links: taken as it is.
  std::vector<std::string> inputs = recipe.libraries;
  inputs.push_back(recipePath);
  if (relaxed) inputs.push_back(recipe.relaxedObject);
  std::error_code ec;
  if (access(executable.c_str(), X_OK) == 0) {
    const fs::file_time_type built = fs::last_write_time(executable, ec);
    // The key covers the source and the recipe's text, not the content of the libraries the recipe
    // names, so a rebuilt library shows only by its time. Equal times count as current.
    if (!ec && built >= newestOf(inputs)) {
      build.variants.emplace_back(variant.program, executable);
      return "";
    }
  }
  fs::create_directories(folder, ec);
  // The error code decides, not the return value, which is false as well when the folder already
  // exists.
  if (ec) return "cannot make the variant's folder " + folder + ": " + ec.message();
  // Built under a name of this process's own and moved into place, so that
  // two runners building the same file never see half a program.
  const std::string partial = executable + ".partial-" + std::to_string(getpid());
  showProgress(std::string("building variant ") + name + " (" + runtimeName(build.runtime) + ") ...");
  LaunchRequest compile;
  compile.argv = variantCommand(recipe, variant.source, name, relaxed, partial);
  // A named variable, because the request keeps only a pointer to it and it has to live until
  // launch returns.
  const std::vector<std::string> env = environmentWithoutOpenMpSettings();
  compile.environment = &env;
  compile.timeoutSeconds = 600.0;
  compile.captureLimit = std::size_t{16} << 20;
  const Launch l = launch(compile);
  // Before the returns below, so that progress is ended whatever the outcome.
  endProgress();
  std::string command;
  for (const std::string& a : compile.argv) command += (command.empty() ? "" : " ") + a;
  const std::string log = command + "\n" + l.out + l.err;
  std::string logError;
  // A log that cannot be written does not fail the build; it only changes what the message says
  // about where to look.
  writeLog(logPath, log, logError);
  const std::string where = logError.empty() ? " (the whole log: " + logPath + ")" : " (the log could not be written: " + logError + ")";
  const std::string compiler = std::string(runtimeName(build.runtime)) + ", " + build.info.compiler;
  // Tested first, since an exit status means nothing for a compiler that never ran.
  if (!l.started) return "variant " + variant.source + ": the compiler " + recipe.compiler + " could not be started: " + l.failure;
  if (l.interrupted) return "variant " + variant.source + ": the build was stopped";
  if (l.timedOut || l.signal != 0 || l.exitStatus != 0) {
    // Its error is ignored: the compile failure is what the user needs to hear.
    fs::remove(partial, ec);
    const std::string first = firstCompileError(l.out + l.err);
    return "variant " + variant.source + " does not compile (" + compiler + "): " +
           (first.empty() ? std::string("the compiler ended with status ") + std::to_string(l.exitStatus) : first) + where;
  }
  // Both names are in the same folder, so this is a rename within one file system, which replaces
  // an earlier executable in one step.
  fs::rename(partial, executable, ec);
  if (ec) return "cannot put the variant's program in place at " + executable + ": " + ec.message();
  build.variants.emplace_back(variant.program, executable);
  return "";
}

}  // namespace

// Stops at the first failure. Variants built before it stay recorded in their builds, so `builds`
// may be partly filled when the result is not empty.
std::string buildVariants(const std::vector<const ProgramInfo*>& programs, std::vector<ProgramBuild>& builds) {
  for (const ProgramInfo* p : programs) {
    const VariantOf* variant = variantEntry(*p);
    // Programs of the suite itself have no variant entry and need no building here.
    if (variant == nullptr) continue;
    std::string source;
    std::string error;
    if (!readTextFile(variant->source, source, error)) return "--variant: " + error;
    for (ProgramBuild& b : builds)
      if (std::string failure = buildOne(*variant, b, source); !failure.empty()) return failure;
  }
  return "";
}
