#pragma once

#include <string>
#include <string_view>

// Facts about the machine and about the builds of the programs.

struct Machine {
  std::string cpuModel;  // "model name" of /proc/cpuinfo
  int cores = 1;         // processors this process may run on
};

// The machine this process runs on.
Machine describeMachine();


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

// The build the runner itself belongs to.
BuildInfo ownBuild();

// The build of the programs in `binDir`, from its suite-build.txt
// (lines "compiler=<id> <version>", "build_type=<type>",
// "openmp=gomp|llvm", "openmp_library=", "openmp_version=", "openmp_spec=",
// "cxx_flags="); a field the file lacks, or the whole file when it is
// missing, comes from `fallback`.
BuildInfo buildInfoOf(const std::string& binDir, const BuildInfo& fallback);

// The fields of a suite-build.txt text.
BuildInfo parseBuildInfo(std::string_view text, const BuildInfo& fallback);
