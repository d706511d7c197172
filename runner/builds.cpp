#include "builds.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <utility>

#include "affinity.hpp"
#include "check.hpp"
#include "launch.hpp"

namespace {

std::string ownDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<std::size_t>(n));
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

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
  if (s.bind.empty() && s.places.empty() && s.waitPolicy.empty()) return "";
  const std::vector<std::string> env = programEnvironment(s, "1");
  for (const ProgramBuild& b : builds) {
    const std::string probe = b.binDir + "/draw-ten";
    if (access(probe.c_str(), X_OK) != 0) continue;
    Launch l = launchProgram(probe, env, 60.0);
    // The lines about the threads' places are the runtime answering, not
    // complaining.
    if (s.showAffinity) l.err = takeAffinityLines(l.err).rest;
    if (l.started && l.err.empty()) continue;
    std::string settings;
    for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"OMP_PROC_BIND", &s.bind},
                                      {"OMP_PLACES", &s.places}, {"OMP_WAIT_POLICY", &s.waitPolicy}})
      if (!value->empty()) settings += std::string(settings.empty() ? "" : " ") + name + "='" + *value + "'";
    return std::string("the ") + runtimeName(b.runtime) + " runtime rejects " + settings + ": " +
           firstNonEmptyLine(l.err.empty() ? l.failure : l.err);
  }
  return "";
}

}  // namespace

FoundBuilds findBuilds(const Request& request, const Settings& settings) {
  FoundBuilds found;
  const BuildInfo own = ownBuild();
  const std::string here = ownDirectory();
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
    b.binDir = !named.empty() ? named : isOwn ? ownDir : here + sibling;
    if (char* real = realpath(b.binDir.c_str(), nullptr)) {
      b.binDir = real;
      std::free(real);
    }
    BuildInfo fallback = own;
    fallback.runtime = r;
    if (!isOwn) fallback.compiler = "unknown";
    b.info = buildInfoOf(b.binDir, fallback);
    for (const ProgramInfo* p : settings.programs) {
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
