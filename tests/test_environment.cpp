// What a sweep records of the machine: the load, the vector instructions,
// the clock governor, the host and kernel.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "execute/environment.hpp"

TEST(Environment, LoadAverageFromProcLoadavg) {
  LoadAverage load;
  ASSERT_TRUE(parseLoadAverage("0.52 1.07 12.30 2/345 6789\n", load));
  // Compared exactly: the parsed text must give the same double as the literal.
  EXPECT_EQ(load.one, 0.52);
  EXPECT_EQ(load.five, 1.07);
  EXPECT_EQ(load.fifteen, 12.30);
  // One object serves all four bad inputs, so a value stored by a failed parse would still show in
  // the later rounds. `one` is -1.0 before any successful parse, which no real load can be.
  LoadAverage untouched;
  for (const char* bad : {"", "0.5 1.0", "abc 1 2", "-1 0 0"}) {
    EXPECT_FALSE(parseLoadAverage(bad, untouched)) << bad;
    EXPECT_EQ(untouched.one, -1.0) << bad;
  }
  // The live load is unknown, so only its sign is checked: a reading that failed would leave -1.
  const LoadAverage now = currentLoadAverage();
  EXPECT_GE(now.one, 0.0);
  EXPECT_GE(now.fifteen, 0.0);
}

// Two processors, listed as the kernel lists them: only the first one's
// flags are read, and only the vector instruction sets among them.
TEST(Environment, VectorFlagsOfTheFirstProcessor) {
  const std::string cpuinfo =
      "processor\t: 0\n"
      "model name\t: AMD EPYC\n"
      "flags\t\t: fpu sse sse2 ht ssse3 fma cx16 sse4_1 sse4_2 popcnt avx f16c avx2 avx512f avx512dq "
      "avx512_vnni avx_vnni sha_ni\n"
      "\n"
      "processor\t: 1\n"
      "flags\t\t: fpu sse sse2 amx_tile\n";
  // In the order of the flags line, not sorted: fma stands before sse4_1. Flags such as ht, popcnt
  // and sha_ni drop out, and amx_tile of processor 1 must not appear.
  const std::vector<std::string> expected = {"sse",    "sse2",    "ssse3",    "fma",         "sse4_1",  "sse4_2",
                                             "avx",    "f16c",    "avx2",     "avx512f",     "avx512dq", "avx512_vnni",
                                             "avx_vnni"};
  EXPECT_EQ(vectorFlagsOf(parseCpuInfo(cpuinfo)), expected);
  // No flags line and a CpuInfo that was never filled both give an empty list, not an error.
  EXPECT_TRUE(vectorFlagsOf(parseCpuInfo("processor\t: 0\nmodel name\t: x\n")).empty());
  EXPECT_TRUE(vectorFlagsOf(CpuInfo{}).empty());
}

TEST(Environment, ClockGovernorWhereTheMachineShowsOne) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("governor-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "cpu0" / "cpufreq");
  // The directory is there but the governor file is not: an empty string. Once the file exists its
  // newline is cut off, and after remove_all even a missing root gives the empty string again.
  EXPECT_EQ(clockGovernor(dir.string()), "");
  std::ofstream(dir / "cpu0" / "cpufreq" / "scaling_governor") << "performance\n";
  EXPECT_EQ(clockGovernor(dir.string()), "performance");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(clockGovernor(dir.string()), "");
}

TEST(Environment, GatheredFromThisMachine) {
  Machine machine;
  // Made-up values, so that the checks below show the model and cores come from the caller's
  // Machine and are not read again from the system.
  machine.cpuModel = "a model named by the caller";
  machine.cores = 3;
  const SweepEnvironment e = sweepEnvironment(machine);
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(e.hostName, names.nodename);
  EXPECT_EQ(e.kernelRelease, names.release);
  EXPECT_EQ(e.cpuModel, machine.cpuModel);
  EXPECT_EQ(e.cores, 3);
  // Every x86-64 processor has SSE2.
  EXPECT_NE(std::find(e.vectorFlags.begin(), e.vectorFlags.end(), "sse2"), e.vectorFlags.end());
  EXPECT_EQ(e.governor, clockGovernor());
  EXPECT_GE(e.load.one, 0.0);
}
