// bin/suite-build.txt describes the build whose programs sit beside it; the
// runner labels every result with it, so it must name the compiler that
// built them and the OpenMP runtime they really run on.
#include <gtest/gtest.h>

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
  ASSERT_EQ(lines.size(), 3u) << readFile(programPath("suite-build.txt"));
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

// Asked to show their settings, the two runtimes name their own variables:
// libgomp its GOMP_SPINCOUNT, libomp its KMP_BLOCKTIME. The program must run
// on the runtime the description names.
TEST(BuildDescription, TheProgramsRunTheRuntimeItNames) {
  const std::vector<std::string> lines = buildDescription();
  ASSERT_EQ(lines.size(), 3u);
  const bool llvm = lines[2] == "openmp=llvm";
  ASSERT_TRUE(llvm || lines[2] == "openmp=gomp") << lines[2];
  const ProgramRun run = runProgram("draw-ten", {"OMP_DISPLAY_ENV=verbose", "OMP_NUM_THREADS=2"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(linesOf(run.out).size(), 10u) << run.out;
  EXPECT_EQ(run.err.find("GOMP_SPINCOUNT") != std::string::npos, !llvm) << run.err;
  EXPECT_EQ(run.err.find("KMP_BLOCKTIME") != std::string::npos, llvm) << run.err;
}
