// bin/suite-build.txt describes the build whose programs sit beside it; the
// runner labels every result with it, so it must name the compiler that
// built them and the OpenMP runtime they really run on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_runner.hpp"
#include "tested_runtime.hpp"

namespace {

#define SUITE_STRINGIFY2(x) #x
#define SUITE_STRINGIFY(x) SUITE_STRINGIFY2(x)

// The compiler of this test, which is the compiler of the programs.
std::string thisCompiler() {
#if defined(__clang__)
  return "Clang " SUITE_STRINGIFY(__clang_major__) "." SUITE_STRINGIFY(__clang_minor__) "." SUITE_STRINGIFY(
      __clang_patchlevel__);
#else
  return "GNU " SUITE_STRINGIFY(__GNUC__) "." SUITE_STRINGIFY(__GNUC_MINOR__) "." SUITE_STRINGIFY(__GNUC_PATCHLEVEL__);
#endif
}

std::vector<std::string> buildDescription() { return linesOf(readFile(programPath("suite-build.txt"))); }

}  // namespace

TEST(BuildDescription, NamesCompilerBuildTypeAndRuntime) {
  const std::vector<std::string> lines = buildDescription();
  ASSERT_EQ(lines.size(), 7u) << readFile(programPath("suite-build.txt"));
  EXPECT_EQ(lines[0], "compiler=" + thisCompiler());
  // The optimised build types leave assertions out; only Debug keeps them.
  ASSERT_EQ(lines[1].rfind("build_type=", 0), 0u) << lines[1];
  const std::string buildType = lines[1].substr(11);
#if defined(NDEBUG)
  EXPECT_TRUE(buildType == "Release" || buildType == "RelWithDebInfo" || buildType == "MinSizeRel") << buildType;
#else
  EXPECT_TRUE(buildType == "Debug" || buildType.empty()) << buildType;
#endif
  EXPECT_EQ(lines[2], "openmp=" + std::string(testedRuntimeName));
}

// Then the runtime's library, which the programs load (the file is there and
// named for the runtime), its version, the OpenMP version the compiler
// implements (the _OPENMP this test is compiled with) and the compile flags,
// which hold the flags the printed digits depend on.
TEST(BuildDescription, NamesTheRuntimesLibraryVersionAndTheFlags) {
  const std::vector<std::string> lines = buildDescription();
  ASSERT_EQ(lines.size(), 7u);
  ASSERT_EQ(lines[3].rfind("openmp_library=/", 0), 0u) << lines[3];
  const std::string library = lines[3].substr(15);
  EXPECT_EQ(access(library.c_str(), R_OK), 0) << library;
  const std::string file = library.substr(library.rfind('/') + 1);
  EXPECT_EQ(file.rfind(testedRuntime == OpenMpRuntime::Llvm ? "libomp." : "libgomp.", 0), 0u) << file;
  ASSERT_EQ(lines[4].rfind("openmp_version=", 0), 0u) << lines[4];
  const std::string version = lines[4].substr(15);
  EXPECT_FALSE(version.empty());
  EXPECT_NE(version, "unknown");
  EXPECT_EQ(lines[5], "openmp_spec=" SUITE_STRINGIFY(_OPENMP));
  ASSERT_EQ(lines[6].rfind("cxx_flags=", 0), 0u) << lines[6];
  for (const char* flag : {" -ffp-contract=off", " -std=c++20", " -fopenmp"})
    EXPECT_NE((" " + lines[6].substr(10)).find(flag), std::string::npos) << flag << ": " << lines[6];
  EXPECT_EQ(lines[6].find("-ffast-math"), std::string::npos) << lines[6];
}

// Asked to show their settings, the two runtimes name their own variables:
// libgomp its GOMP_SPINCOUNT, libomp its KMP_BLOCKTIME. The program must run
// on the runtime the description names.
TEST(BuildDescription, TheProgramsRunTheRuntimeItNames) {
  const std::vector<std::string> lines = buildDescription();
  ASSERT_EQ(lines.size(), 7u);
  const bool llvm = lines[2] == "openmp=llvm";
  ASSERT_TRUE(llvm || lines[2] == "openmp=gomp") << lines[2];
  const ProgramRun run = runProgram("draw-ten", {"OMP_DISPLAY_ENV=verbose", "OMP_NUM_THREADS=2"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(linesOf(run.out).size(), 10u) << run.out;
  EXPECT_EQ(run.err.find("GOMP_SPINCOUNT") != std::string::npos, !llvm) << run.err;
  EXPECT_EQ(run.err.find("KMP_BLOCKTIME") != std::string::npos, llvm) << run.err;
}
