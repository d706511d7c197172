// What each program's start-up leaves for main, looked at from inside the
// built program: tests/startup_probe.cpp, loaded with LD_PRELOAD, reports
// the floating-point control register main starts with, or fills the stack
// main's frame will take with a pattern before the program starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plan/catalogue.hpp"
#include "program_runner.hpp"
#include "relaxed_fp.hpp"
#include "tally_reference.hpp"
#include "tested_runtime.hpp"

namespace {

// The probe at `path`, reached by a path the loader can take. The loader
// splits LD_PRELOAD at blanks and colons and LD_LIBRARY_PATH at colons, and
// a build folder's path may hold either: the probe is linked into a fresh
// folder of a plain name and preloaded by that full path.
class LoadableProbe {
 public:
  explicit LoadableProbe(const std::string& path) : folder_(temporaryDirectory()) {
    std::filesystem::create_symlink(std::filesystem::absolute(path), folder_ + "/startup_probe.so");
  }
  ~LoadableProbe() { std::filesystem::remove_all(folder_); }
  LoadableProbe(const LoadableProbe&) = delete;
  LoadableProbe& operator=(const LoadableProbe&) = delete;

  // The settings that load the probe into a program, in `mode`.
  std::vector<std::string> settings(const std::string& mode) const {
    return {"LD_PRELOAD=" + folder_ + "/startup_probe.so", "STARTUP_PROBE=" + mode};
  }

 private:
  std::string folder_;
};

// MXCSR as the program's main finds it, -1 when the probe did not report.
long mxcsrAtMain(const std::string& program, const std::string& probe = STARTUP_PROBE) {
  const LoadableProbe loadable(probe);
  std::vector<std::string> settings = loadable.settings("mxcsr");
  settings.emplace_back("OMP_NUM_THREADS=2");
  const ProgramRun run = runProgram(program, settings);
  const std::string prefix = "mxcsr=";
  EXPECT_EQ(run.exitStatus, 0) << program << ": " << run.err;
  EXPECT_EQ(run.err, "") << program;
  if (run.out.size() != prefix.size() + 5 || run.out.rfind(prefix, 0) != 0 || run.out.back() != '\n') {
    ADD_FAILURE() << program << ": the probe printed \"" << run.out << "\"";
    return -1;
  }
  return std::strtol(run.out.c_str() + prefix.size(), nullptr, 16);
}

}  // namespace

// The relaxed programs switch the processor to flush-to-zero and
// denormals-are-zero before main runs; the strict ones leave the default.
// Their results cannot show it (no term, partial or sum is ever subnormal),
// so the register is read where main starts: after every constructor the
// program links, whatever links it (the start-up object, or a fast-math
// start file that a strict program must not get). A symbol found by nm
// would show neither that the code runs nor what it sets.
TEST(StartUp, OnlyTheRelaxedProgramsFlushSubnormalsToZero) {
  if (addressSanitizer) GTEST_SKIP() << "the probe cannot be loaded before the sanitizer's runtime";
  for (const ProgramInfo& p : suitePrograms()) {
    const long expected = p.floatingPoint == FloatingPoint::Relaxed ? relaxedMxcsrBits : 0;
    EXPECT_EQ(mxcsrAtMain(p.name) & relaxedMxcsrBits, expected) << p.name;
  }
}

// tally-stack-table counts into a table in main's frame, which must be
// cleared first: whatever lay on the stack before would otherwise be counted.
// With the stack under main's frame filled with a pattern beforehand, the
// report must still be the one computed for the team, both for a full team
// and for one of three threads, whose five absent rows must add nothing.
TEST(StartUp, TallyStackTableStartsFromAClearedTable) {
  if (addressSanitizer) GTEST_SKIP() << "the probe cannot be loaded before the sanitizer's runtime";
  const struct {
    std::string setting;
    int team;
  } cases[] = {{"OMP_NUM_THREADS=2", tallyThreads}, {"OMP_THREAD_LIMIT=3", 3}};
  const LoadableProbe probe(STARTUP_PROBE);
  for (const auto& c : cases) {
    std::vector<std::string> settings = probe.settings("dirty-stack");
    settings.push_back(c.setting);
    const ProgramRun run = runProgram("tally-stack-table", settings);
    EXPECT_EQ(run.exitStatus, 0) << c.setting << ": " << run.err;
    // LLVM's runtime tells of the smaller team; libgomp says nothing.
    const bool cut = c.team < tallyThreads && testedRuntime == OpenMpRuntime::Llvm;
    EXPECT_EQ(run.err, cut ? libompSmallerTeamWarning(tallyThreads, c.team) : "") << c.setting;
    EXPECT_EQ(run.out, expectedTally(TallyPlan::Blocks, c.team)) << c.setting;
  }
}

// A checkout whose path holds a blank or a colon, which the loader reads as
// separators: the probe still loads from a folder named so, into a strict
// and a relaxed program, and reports.
TEST(StartUp, TheProbeLoadsFromAFolderWithABlankOrAColon) {
  if (addressSanitizer) GTEST_SKIP() << "the probe cannot be loaded before the sanitizer's runtime";
  for (const char* name : {"build folder", "check:out", "a: b"}) {
    const std::filesystem::path folder = std::filesystem::path(temporaryDirectory()) / name;
    std::filesystem::create_directory(folder);
    const std::filesystem::path probe = folder / std::filesystem::path(STARTUP_PROBE).filename();
    std::filesystem::copy_file(STARTUP_PROBE, probe);
    EXPECT_EQ(mxcsrAtMain("quad-blocks", probe.string()) & relaxedMxcsrBits, 0) << name;
    EXPECT_EQ(mxcsrAtMain("quad-lanes", probe.string()) & relaxedMxcsrBits, relaxedMxcsrBits) << name;
    std::filesystem::remove_all(folder.parent_path());
  }
}
