/*
 * Gathers facts about the machine and about how the programs were built. The runner's own build
 * comes from macros with defaults, and a build folder's from its text file, laid over a fallback.
 * Whatever the file leaves out or gives in an unknown form keeps the fallback's value.
 */
#include "machine.hpp"

#include "cpu_info.hpp"
#include "files.hpp"
#include "launch.hpp"

#ifndef SUITE_COMPILER
#define SUITE_COMPILER "unknown"
#endif
#ifndef SUITE_BUILD_TYPE
#define SUITE_BUILD_TYPE ""
#endif
#ifndef SUITE_OPENMP
#define SUITE_OPENMP "gomp"
#endif

Machine describeMachine() {
  Machine m;
  m.cores = availableCores();
  m.cpuModel = readCpuInfo().modelName;
  if (m.cpuModel.empty()) m.cpuModel = "unknown";
  return m;
}

const char* runtimeName(Runtime runtime) {
  switch (runtime) {
    case Runtime::Gomp: return "gomp";
    case Runtime::Llvm: return "llvm";
  }
  return "";
}

// `runtime` is left alone for an unknown word. ownBuild and parseBuildInfo ignore the result and
// rely on this to keep the value they had.
bool runtimeFromName(std::string_view word, Runtime& runtime) {
  for (Runtime r : {Runtime::Gomp, Runtime::Llvm})
    if (word == runtimeName(r)) {
      runtime = r;
      return true;
    }
  return false;
}

BuildInfo ownBuild() {
  BuildInfo b;
  b.compiler = SUITE_COMPILER;
  // Tests the first character of the literal, so an empty build type reads "none".
  b.buildType = *SUITE_BUILD_TYPE != '\0' ? SUITE_BUILD_TYPE : "none";
  runtimeFromName(SUITE_OPENMP, b.runtime);
  return b;
}

BuildInfo parseBuildInfo(std::string_view text, const BuildInfo& fallback) {
  BuildInfo b = fallback;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the first '=' splits the line, so "cxx_flags=-O2 -std=c++20" keeps "-O2 -std=c++20"
    // whole.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // A key with nothing after the '=' counts as absent; of repeated keys, the last usable one
    // wins.
    if (value.empty()) continue;
    if (key == "compiler") b.compiler = value;
    else if (key == "build_type") b.buildType = value;
    else if (key == "openmp") runtimeFromName(value, b.runtime);
    else if (key == "openmp_library") b.openmpLibrary = value;
    else if (key == "openmp_version") b.openmpVersion = value;
    else if (key == "openmp_spec") b.openmpSpec = value;
    else if (key == "cxx_flags") b.compileFlags = value;
  }
  return b;
}

BuildInfo buildInfoOf(const std::string& binDir, const BuildInfo& fallback) {
  std::string text;
  std::string error;
  if (!readTextFile(binDir + "/suite-build.txt", text, error)) return fallback;
  return parseBuildInfo(text, fallback);
}
