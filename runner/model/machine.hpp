#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ProgramInfo;

// The machine the runs are made on and the builds of the programs they are
// made with, as plain data.

struct Machine {
  std::string cpuModel;  // "model name" of /proc/cpuinfo
  int cores = 1;         // processors this process may run on
  // The schedule table's entry this CPU's kernels take, as the header names
  // it: "zen5 (measured 2026-12-31)".
  std::string schedule{};
};

// The OpenMP runtime a build of the programs uses.
enum class Runtime {
  Gomp,  // GCC's libgomp
  Llvm   // LLVM's libomp
};
const char* runtimeName(Runtime runtime);
// False for a word that is not a runtime name.
bool runtimeFromName(std::string_view word, Runtime& runtime);

// What a build folder's bin/suite-build.txt says about the build.
struct BuildInfo {
  std::string compiler;   // "GNU 12.2.0"
  std::string buildType;  // "Release"
  Runtime runtime = Runtime::Gomp;
  // "" when the file does not say.
  std::string openmpLibrary{};  // the runtime's library file the build linked
  std::string openmpVersion{};  // its version: "libgomp1 12.2.0-14"
  std::string openmpSpec{};     // the OpenMP version the compiler implements, as _OPENMP: "201511"
  std::string compileFlags{};   // the flags every program is compiled with
};

// One build of the programs: which runtime, where its programs are, and what
// its suite-build.txt says.
struct ProgramBuild {
  Runtime runtime = Runtime::Gomp;
  std::string binDir;
  BuildInfo info;
  // The user's variants built with this build's compiler and flags, each
  // with its executable (plan/variant_build.hpp).
  std::vector<std::pair<const ProgramInfo*, std::string>> variants = {};
};

struct LoadAverage {
  double one = -1.0;  // runnable threads over 1, 5 and 15 minutes; -1 unknown
  double five = -1.0;
  double fifteen = -1.0;
};

// What a sweep records about the machine it ran on, beside the machine's
// model and core count: the load, the kernel, the host, the vector
// instructions and the clock governor.
struct SweepEnvironment {
  std::string hostName;
  std::string kernelRelease;  // uname -r
  std::string cpuModel;
  int cores = 1;
  std::vector<std::string> vectorFlags;
  std::string governor;  // "" when not shown
  LoadAverage load;      // when gathered
};
