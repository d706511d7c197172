/*
 * Turns the runtimes asked for into folders of programs that can be run. For each runtime in turn,
 * findBuilds settles a folder, reads the build's description with a fallback drawn from ownBuild,
 * and checks the executables and the runtime. The first failure ends the search with its message.
 * probeSettings starts programs only after all the folders have passed, so a missing program is
 * reported before a rejected setting. executableOf builds its paths by the same folder-and-name
 * rule as that check, variants apart.
 */
#include "plan/builds.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>

#include "execute/launch.hpp"
#include "execute/text_file.hpp"
#include "openmp/affinity.hpp"
#include "plan/catalogue.hpp"
#include "plan/settings.hpp"

#ifndef SUITE_COMPILER
// These three values can be set when the file is compiled; each guard supplies one only when it is
// not. ownBuild reads them.
#define SUITE_COMPILER "unknown"
#endif
#ifndef SUITE_BUILD_TYPE
#define SUITE_BUILD_TYPE ""
#endif
#ifndef SUITE_OPENMP
#define SUITE_OPENMP "gomp"
#endif

std::string runnerDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length, and one
  // byte less than the buffer is offered.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<std::size_t>(n));
  const std::size_t slash = p.rfind('/');
  // For example, /opt/suite/bin/runner gives /opt/suite/bin. A slash at position 0 is a case of
  // its own because substr(0, 0) would give an empty path instead of the root.
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

namespace {

std::string missingProgram(const ProgramInfo& p, const ProgramBuild& b, bool isOwn) {
  const std::string name = p.name;
  if (isOwn) return "program " + name + " not found in " + b.binDir + " (build the suite first)";
  switch (b.runtime) {
    case Runtime::Gomp:
      return "program " + name + " of the gomp runtime not found in " + b.binDir +
             " (build the release preset: cmake --preset release && cmake --build --preset release)";
    case Runtime::Llvm:
      return "program " + name + " of the llvm runtime not found in " + b.binDir +
             " (build the clang preset: cmake --preset clang && cmake --build --preset clang)";
  }
  return "program " + name + " not found in " + b.binDir;
}

// The runtime decides what it accepts: a setting it rejects makes every
// program print a warning and run with the default. Asks each build's
// draw-ten (the quickest program) under the settings and refuses them when
// the runtime complains; without that program the settings pass through
// and the runs show what the runtime did.
std::string probeSettings(const Settings& s, const std::vector<ProgramBuild>& builds) {
  for (const OpenMpCombination& openmp : s.combinations) {
    // A combination that sets none of the three gives this probe nothing to test, so no program is
    // started for it.
    if (openmp.bind.empty() && openmp.places.empty() && openmp.waitPolicy.empty()) continue;
    const std::vector<std::string> env = programEnvironment(s, openmp, "1");
    for (const ProgramBuild& b : builds) {
      const std::string probe = b.binDir + "/draw-ten";
      if (access(probe.c_str(), X_OK) != 0) continue;
      Launch l = launchProgram(probe, env, 60.0);
      // The lines about the threads' places are the runtime answering, not
      // complaining.
      if (s.showAffinity) l.err = takeAffinityLines(l.err).rest;
      if (l.started && l.err.empty()) continue;
      // Names only the settings this combination gives, for example OMP_PROC_BIND='close'
      // OMP_PLACES='cores', with a space before each but the first.
      std::string settings;
      for (const auto& [name, value] :
           {std::pair<const char*, const std::string*>{"OMP_PROC_BIND", &openmp.bind},
            {"OMP_PLACES", &openmp.places}, {"OMP_WAIT_POLICY", &openmp.waitPolicy}})
        if (!value->empty()) settings += std::string(settings.empty() ? "" : " ") + name + "='" + *value + "'";
      // The first complaint ends the probe. The program's error text is quoted when there is some;
      // otherwise the launch's own failure text stands in.
      return std::string("the ") + runtimeName(b.runtime) + " runtime rejects " + settings + ": " +
             firstNonEmptyLine(l.err.empty() ? l.failure : l.err);
    }
  }
  return "";
}

}  // namespace

// Variants are matched by the address of their catalogue row, so `program` has to be that row
// itself; a copy of it would fall through to the folder path.
std::string executableOf(const ProgramBuild& build, const ProgramInfo& program) {
  for (const auto& [variant, path] : build.variants)
    if (variant == &program) return path;
  return build.binDir + "/" + program.name;
}

FoundBuilds findBuilds(const Settings& settings) {
  const Request& request = settings.request;
  FoundBuilds found;
  const BuildInfo own = ownBuild();
  const std::string here = runnerDirectory();
  for (Runtime r : settings.runtimes) {
    ProgramBuild b;
    b.runtime = r;
    const bool isOwn = r == own.runtime;
    // --bin-dir names the folder of the runner's own runtime; the other
    // runtime's build is the sibling build folder of its preset, unless
    // named.
    const std::string ownDir = !request.binDir.empty() ? request.binDir : here;
    const std::string& named = r == Runtime::Gomp ? request.gompBinDir : request.llvmBinDir;
    const char* sibling = r == Runtime::Gomp ? "/../../release/bin" : "/../../clang/bin";
    // A folder named for the runtime wins, even over --bin-dir. The sibling folder is relative to
    // the runner's own folder, not to --bin-dir.
    b.binDir = !named.empty() ? named : isOwn ? ownDir : here + sibling;
    // realpath allocates its result, which is freed once copied. A path it cannot resolve stays as
    // written.
    if (char* real = realpath(b.binDir.c_str(), nullptr)) {
      b.binDir = real;
      std::free(real);
    }
    // The fallback carries runtime r, so a folder whose description is absent or names no runtime
    // passes the runtime check below. The runner's compiler is not assumed for another runtime's
    // build.
    BuildInfo fallback = own;
    fallback.runtime = r;
    if (!isOwn) fallback.compiler = "unknown";
    b.info = buildInfoOf(b.binDir, fallback);
    for (const ProgramInfo* p : request.programs) {
      // A variant has an executable of its own, found through the build's variants, so it is not
      // looked for in the folder.
      if (variantEntry(*p) != nullptr) continue;
      const std::string path = b.binDir + "/" + p->name;
      if (access(path.c_str(), X_OK) != 0) {
        found.error = missingProgram(*p, b, isOwn);
        return found;
      }
    }
    if (b.info.runtime != r) {
      found.error = "the programs in " + b.binDir + " are built with " + runtimeName(b.info.runtime) + ", not " + runtimeName(r);
      return found;
    }
    found.builds.push_back(std::move(b));
  }
  found.error = probeSettings(settings, found.builds);
  return found;
}

BuildInfo ownBuild() {
  BuildInfo b;
  b.compiler = SUITE_COMPILER;
  b.buildType = *SUITE_BUILD_TYPE != '\0' ? SUITE_BUILD_TYPE : "none";
  runtimeFromName(SUITE_OPENMP, b.runtime);
  return b;
}

BuildInfo parseBuildInfo(std::string_view text, const BuildInfo& fallback) {
  BuildInfo b = fallback;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline `end` is npos: the line is then all that is left, and the text is
    // emptied so that the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The split is at the first equals sign: "cxx_flags=-O2 -std=c++20" gives the key cxx_flags
    // and keeps the second sign in the value.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    // A key with nothing after it counts as a missing field and keeps the fallback's value.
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
