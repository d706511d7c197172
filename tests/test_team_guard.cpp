// The check the programs make before they open their parallel region, held
// against what the OpenMP runtime itself does with the same settings. A team
// that would start must run and print its correct report; a team that cannot
// start is refused with "<program>: cannot start a team of N threads:
// <reason>" and status 2, where the runtime would end with its own message.
//
// draw-ten-unguarded is draw-ten without the check: it shows whether a team
// really starts under the settings and limits of a case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "pinned_reports.hpp"
#include "program_runner.hpp"
#include "tally_reference.hpp"
#include "tested_runtime.hpp"

namespace {

constexpr long long mibInKib = 1024;
constexpr long long gibInKib = 1024 * mibInKib;
const char* const unguarded = "draw-ten-unguarded";
const char* const creationFailed = "\nlibgomp: Thread creation failed: Resource temporarily unavailable\n";

// A value of /proc/meminfo in KiB; -1 when absent.
long long memInfoKib(const std::string& field) {
  for (const std::string& line : linesOf(readFile("/proc/meminfo")))
    if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1);
  return -1;
}

long long overcommitMode() {
  const std::string mode = readFile("/proc/sys/vm/overcommit_memory");
  return mode.empty() ? -1 : std::atoll(mode.c_str());
}

// Memory and swap together, the most one writable mapping may take under
// the kernel's default overcommit heuristic.
long long memoryAndSwapKib() { return memInfoKib("MemTotal") + memInfoKib("SwapTotal"); }

// A size in KiB as the refusals write it: in the largest unit that divides it.
std::string sizeText(long long kibs) {
  if (kibs % gibInKib == 0) return std::to_string(kibs / gibInKib) + "G";
  if (kibs % mibInKib == 0) return std::to_string(kibs / mibInKib) + "M";
  return std::to_string(kibs) + "K";
}

std::string refusal(const std::string& program, int team, const std::string& reason) {
  return program + ": cannot start a team of " + std::to_string(team) + " threads: " + reason + "\n";
}

// draw-ten's report for a team of `team` threads (0: any team), from a run
// that ended normally.
void expectDrawReport(const ProgramRun& run, int team, const std::string& context) {
  EXPECT_EQ(run.exitStatus, 0) << context << ": " << run.err;
  expectDrawTenReport(run.out, team, context);
}

// libgomp's count of the 15-minute load average under dynamic adjustment:
// the average plus 0.1, truncated.
long loadCount() {
  double averages[3];
  if (getloadavg(averages, 3) != 3) return -1;
  return static_cast<long>(averages[2] + 0.1);
}

// strace on PATH; empty when there is none.
std::string stracePath() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string candidate = (folder.empty() ? "." : folder) + "/strace";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// What one run under strace opened: every path an open call named (tried,
// whether or not it succeeded), in order, with the run itself.
struct TracedRun {
  ProgramRun run;
  std::vector<std::string> opened;
};

TracedRun traced(const std::string& strace, const std::string& program, const std::vector<std::string>& settings) {
  const std::string folder = temporaryDirectory();
  const std::string log = folder + "/trace";
  const Launch l = launchProgram(strace, childEnvironment(settings), 600.0,
                                 {"-f", "-qq", "-o", log, "-e", "trace=open,openat,openat2", programPath(program)});
  TracedRun t{ProgramRun{l.out, l.err, l.exitStatus, l.signal}, {}};
  // "<pid> openat(AT_FDCWD, \"<path>\", ...": the first quoted text of the call.
  for (const std::string& line : linesOf(readFile(log))) {
    if (line.find("open") == std::string::npos) continue;
    const std::size_t start = line.find('"');
    const std::size_t end = start == std::string::npos ? start : line.find('"', start + 1);
    if (end != std::string::npos) t.opened.push_back(line.substr(start + 1, end - start - 1));
  }
  std::remove(log.c_str());
  rmdir(folder.c_str());
  return t;
}

bool underProcOrSys(const std::string& path) { return path.rfind("/proc/", 0) == 0 || path.rfind("/sys/", 0) == 0; }

// The paths under /proc and /sys of `run` that `control` did not open.
std::vector<std::string> procAndSysBeyond(const TracedRun& run, const TracedRun& control) {
  std::vector<std::string> beyond;
  for (const std::string& path : run.opened)
    if (underProcOrSys(path) && std::find(control.opened.begin(), control.opened.end(), path) == control.opened.end())
      beyond.push_back(path);
  return beyond;
}

std::string joined(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& p : paths) text += " " + p;
  return text;
}

// Why strace cannot show the opens here (not installed, or ptrace refused,
// as in some containers); nothing when it can.
std::optional<std::string> straceUnusable(const std::string& strace) {
  if (strace.empty()) return "strace is not installed";
  const Launch probe = launchProgram(strace, childEnvironment({}), 60.0, {"-qq", "-o", "/dev/null", "/bin/true"});
  if (probe.exitStatus != 0) return "strace cannot trace here (ptrace not permitted?): " + probe.err;
  return std::nullopt;
}

}  // namespace

// Under OMP_DYNAMIC=true libgomp starts at most one thread per processor
// the process may run on, so a setting of 100,000 threads is no reason to
// refuse: the program runs and prints the right report for the team it got.
// tally-atomic's report does not depend on the team; on two processors
// quad-blocks runs one or two threads, which print the same line; a 64 KiB
// stack limit would refuse a planned team of 300 but not the team granted.
TEST(TeamGuard, DynamicTeamsShrinkInsteadOfBeingRefused) {
  const std::vector<std::string> dynamic = {"OMP_DYNAMIC=true", "OMP_NUM_THREADS=100000"};

  const ProgramRun atomic = runProgram("tally-atomic", dynamic);
  EXPECT_EQ(atomic.exitStatus, 0) << atomic.err;
  EXPECT_EQ(atomic.err, "");
  EXPECT_EQ(atomic.out, expectedTally(TallyPlan::Shared, 1) + pinned::atomicSumLine);

  const ProgramRun quad = runLaunched("quad-blocks", dynamic, {"--cpus", "2"});
  EXPECT_EQ(quad.exitStatus, 0) << quad.err;
  EXPECT_EQ(quad.err, "");
  EXPECT_EQ(quad.out, pinned::strictOneThread);

  const ProgramRun draw =
      runLaunched("draw-ten", {"OMP_DYNAMIC=true", "OMP_NUM_THREADS=300"}, {"--stack-kib", "64", "--cpus", "2"});
  EXPECT_EQ(draw.err, "");
  expectDrawReport(draw, 0, "draw-ten, dynamic, 300 threads, 64 KiB stack");
  // Without dynamic adjustment the same plan is refused.
  const ProgramRun planned = runLaunched("draw-ten", {"OMP_NUM_THREADS=300"}, {"--stack-kib", "64"});
  EXPECT_EQ(planned.exitStatus, 2) << planned.err;
}

// Settings beyond what an int holds, under dynamic adjustment. libgomp
// compares their low 32 bits with the processor count, so 2147483648 and
// 4294967295 are shrunk like any large setting and run. A setting whose low
// 32 bits are 0 makes libgomp plan a default team of 0 threads, dynamic
// adjustment or not, and the runtime then fails (the unguarded control dies):
// it stays refused. A program that asks for 8 threads itself gets one
// thread there, since the processor count is capped by that setting.
TEST(TeamGuard, SettingsBeyondAnIntUnderDynamicTeams) {
  if (testedRuntime != OpenMpRuntime::Gomp)
    GTEST_SKIP() << "LLVM's runtime reads these settings as one thread: BigTeams.SettingsBeyondAnIntUnderLibomp";
  for (const char* value : {"2147483648", "4294967295"}) {
    const ProgramRun run = runProgram("draw-ten", {"OMP_DYNAMIC=true", std::string("OMP_NUM_THREADS=") + value});
    EXPECT_EQ(run.err, "") << value;
    expectDrawReport(run, 0, std::string("draw-ten, dynamic, OMP_NUM_THREADS=") + value);
  }
  const std::vector<std::string> zero = {"OMP_DYNAMIC=true", "OMP_NUM_THREADS=4294967296"};
  const ProgramRun control = runProgram(unguarded, zero);
  EXPECT_TRUE(control.exitStatus != 0 || control.signal != 0) << control.out;
  const ProgramRun draw = runProgram("draw-ten", zero);
  EXPECT_EQ(draw.exitStatus, 2) << draw.err;
  EXPECT_EQ(draw.err.rfind("draw-ten: cannot start a team of 2147483647 threads: ", 0), 0u) << draw.err;
  const ProgramRun tally = runProgram("tally-private-seed", zero);
  EXPECT_EQ(tally.exitStatus, 0) << tally.err;
  EXPECT_EQ(tally.out, expectedTally(TallyPlan::Blocks, 1));
}

// Under dynamic adjustment the guard checks the team libgomp will start:
// the processors less the 15-minute load average (plus 0.1, truncated). With
// L that load count and L + 2 processors, libgomp starts 2 threads. Thread
// stacks of 1 GiB and an address space limit decide what fits: with room for
// one more stack the program runs, although L + 2 threads would not fit; with
// room for none it is refused as a team of 2, which one thread would not be.
TEST(TeamGuard, DynamicTeamIsTheProcessorsLessTheLoad) {
  // LLVM's runtime counts the threads running at that moment instead; the
  // guard then checks a team of one (DynamicTeamsShrinkInsteadOfBeingRefused).
  if (testedRuntime != OpenMpRuntime::Gomp) GTEST_SKIP() << "the load rule is libgomp's";
  if (addressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limits here";
  const long load = loadCount();
  if (load < 0) GTEST_SKIP() << "no load average";
  const long cpus = load + 2;
  if (cpus > availableCores()) GTEST_SKIP() << "the load average leaves fewer than 2 of the processors";
  const std::vector<std::string> settings = {"OMP_DYNAMIC=true", "OMP_NUM_THREADS=100000", "OMP_STACKSIZE=1G"};
  const auto run = [&](long long limitKib) {
    return runLaunched("draw-ten", settings,
                  {"--cpus", std::to_string(cpus), "--address-space-kib", std::to_string(limitKib)});
  };
  // The program's own mappings take a few MiB, far below half a GiB.
  const ProgramRun fits = run(gibInKib + gibInKib / 2);
  const ProgramRun refused = run(gibInKib / 2);
  if (loadCount() != load) GTEST_SKIP() << "the load average moved during the test";
  EXPECT_EQ(fits.err, "") << cpus << " processors, load " << load;
  expectDrawReport(fits, 2, "dynamic team of 2, room for one more stack");
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err, refusal("draw-ten", 2,
                                 "their stacks of 1G each need more address space than is left "
                                 "(ulimit -v, OMP_STACKSIZE)"));
  EXPECT_EQ(refused.out, "");
}

// An address space limit (ulimit -v) that holds two more stacks of 1 GiB
// and not a byte of a third: the smallest limit under which a team of 3
// starts is found for the unguarded control and for the program. The program
// runs at its own smallest limit and is refused 4 KiB below it, where the
// control ends in libgomp's message; the two limits agree within the few
// pages by which the two builds differ.
TEST(TeamGuard, AnAddressSpaceLimitIsMetToThePage) {
  if (addressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limits here";
  // LLVM's runtime maps more of its own near the edge and fails there in
  // other ways (Error #179, pthread_getattr_np): the page-exact edge is
  // libgomp's. StackSizesUnderLlvmsRuntime holds the guard's rule there.
  if (testedRuntime != OpenMpRuntime::Gomp) GTEST_SKIP() << "the edge to the page is libgomp's";
  const std::vector<std::string> settings = {"OMP_NUM_THREADS=3", "OMP_STACKSIZE=1G"};
  const auto run = [&](const char* program, long long limitKib) {
    return runLaunched(program, settings, {"--address-space-kib", std::to_string(limitKib)});
  };
  // The stacks alone need 2 GiB and two guard pages; the programs' own
  // mappings are far below 1 GiB.
  const auto smallestLimit = [&](const char* program) {
    long long low = 2 * gibInKib;   // too small
    long long high = 3 * gibInKib;  // enough
    EXPECT_EQ(run(program, high).exitStatus, 0) << program;
    while (high - low > 4) {
      const long long middle = (low + high) / 2 / 4 * 4;
      (run(program, middle).exitStatus == 0 ? high : low) = middle;
    }
    return high;
  };
  const long long control = smallestLimit(unguarded);
  const long long guarded = smallestLimit("draw-ten");
  EXPECT_LE(std::llabs(guarded - control), 64) << "KiB: the guard's limit " << guarded << ", the runtime's " << control;

  const ProgramRun failing = run(unguarded, control - 4);
  EXPECT_EQ(failing.exitStatus, 1);
  EXPECT_EQ(failing.err, creationFailed);
  const ProgramRun works = run("draw-ten", guarded);
  EXPECT_EQ(works.err, "");
  expectDrawReport(works, 3, "team of 3 at the smallest limit");
  const ProgramRun refused = run("draw-ten", guarded - 4);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err, refusal("draw-ten", 3,
                                 "their stacks of 1G each need more address space than is left "
                                 "(ulimit -v, OMP_STACKSIZE)"));
  EXPECT_EQ(refused.out, "");
}

// The thread stack size as libgomp reads it: OMP_STACKSIZE, else
// GOMP_STACKSIZE, a number with an optional unit B, K, M or G in either case
// and spaces around (K when no unit is given); an invalid or too small value
// is warned about and the C library's default (from ulimit -s) is kept. Under
// the kernel's default overcommit heuristic a stack larger than memory and
// swap together can never be mapped; the unguarded control shows for each
// case whether a team of 2 really starts.
TEST(TeamGuard, StackSizesAsTheRuntimeReadsThem) {
  if (testedRuntime != OpenMpRuntime::Gomp) GTEST_SKIP() << "libgomp's reading; StackSizesUnderLlvmsRuntime";
  if (overcommitMode() != 0) GTEST_SKIP() << "vm.overcommit_memory is not the default heuristic";
  const long long total = memoryAndSwapKib();
  if (total <= 0 || total >= 4096 * gibInKib) GTEST_SKIP() << "memory and swap not below 4 TiB";
  const std::string invalid = "\nlibgomp: Invalid value for environment variable OMP_STACKSIZE\n";
  const std::string tooSmall = "\nlibgomp: Stack size less than minimum of 16k\n";
  struct Case {
    std::vector<std::string> settings;
    std::vector<std::string> options;  // for hostile_launch
    std::string warning;               // libgomp's, on standard error
    std::string size;                  // the size and its source in the refusal; empty: the team starts
    std::string source;
  };
  const std::vector<Case> cases = {
      {{"OMP_STACKSIZE=4096G"}, {}, "", "4096G", "OMP_STACKSIZE"},
      {{"OMP_STACKSIZE=4194304M"}, {}, "", "4096G", "OMP_STACKSIZE"},
      {{"OMP_STACKSIZE= 4096 g "}, {}, "", "4096G", "OMP_STACKSIZE"},
      {{"OMP_STACKSIZE=4398046511104b"}, {}, "", "4096G", "OMP_STACKSIZE"},
      {{"OMP_STACKSIZE=4294967296"}, {}, "", "4096G", "OMP_STACKSIZE"},
      {{"OMP_STACKSIZE=4398046511105B"}, {}, "", "4398046511105 bytes", "OMP_STACKSIZE"},
      {{"OMP_STACKSIZE=4096X"}, {}, invalid, "", ""},
      {{"OMP_STACKSIZE=4096G x"}, {}, invalid, "", ""},
      {{"OMP_STACKSIZE="}, {}, invalid, "", ""},
      {{"OMP_STACKSIZE=-4096G"}, {}, invalid, "", ""},
      {{"OMP_STACKSIZE=18014398509481984K"}, {}, invalid, "", ""},  // 2^64 bytes
      {{"OMP_STACKSIZE=1K"}, {}, tooSmall, "", ""},
      {{"GOMP_STACKSIZE=4096G"}, {}, "", "4096G", "GOMP_STACKSIZE"},
      {{"OMP_STACKSIZE=abc", "GOMP_STACKSIZE=4096G"}, {}, invalid, "4096G", "GOMP_STACKSIZE"},
      {{"OMP_STACKSIZE=8M", "GOMP_STACKSIZE=4096G"}, {}, "", "", ""},
      // At the edge: a stack of exactly memory and swap still maps, one page more does not.
      {{"OMP_STACKSIZE=" + std::to_string(total) + "K"}, {}, "", "", ""},
      {{"OMP_STACKSIZE=" + std::to_string(total + 4) + "k"}, {}, "", sizeText(total + 4), "OMP_STACKSIZE"},
      // The C library's default thread stack follows the stack limit.
      {{}, {"--stack-kib", std::to_string(4096 * gibInKib)}, "", "4096G", "ulimit -s"},
  };
  for (const Case& c : cases) {
    std::string context;
    for (const std::string& s : c.settings) context += s + " ";
    for (const std::string& o : c.options) context += o + " ";
    std::vector<std::string> settings = c.settings;
    settings.emplace_back("OMP_NUM_THREADS=2");
    const ProgramRun control = runLaunched(unguarded, settings, c.options);
    const ProgramRun run = runLaunched("draw-ten", settings, c.options);
    if (c.size.empty()) {
      EXPECT_EQ(control.exitStatus, 0) << context << control.err;
      EXPECT_EQ(run.err, c.warning) << context;
      expectDrawReport(run, 2, context);
    } else {
      EXPECT_EQ(control.exitStatus, 1) << context;
      EXPECT_EQ(control.err, c.warning + creationFailed) << context;
      EXPECT_EQ(run.exitStatus, 2) << context;
      EXPECT_EQ(run.err, c.warning + refusal("draw-ten", 2,
                                             "a thread stack of " + c.size + " does not fit in memory and swap (" +
                                                 c.source + ")"))
          << context;
      EXPECT_EQ(run.out, "") << context;
    }
  }
}

// x86-64 hands out 47 bits of addresses: 128 TiB. 9000 stacks of 16 GiB
// (144 TiB) never fit, whatever the limits; the refusal comes before any
// thread starts.
TEST(TeamGuard, StacksBeyondTheAddressSpaceAreRefused) {
  if (overcommitMode() == 0 && memoryAndSwapKib() < 16 * gibInKib)
    GTEST_SKIP() << "a stack of 16 GiB exceeds memory and swap here";
  const ProgramRun run = runProgram("draw-ten", {"OMP_NUM_THREADS=9000", "OMP_STACKSIZE=16G"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, refusal("draw-ten", 9000,
                             "their stacks of 16G each need more address space than is left "
                             "(the process address space, OMP_STACKSIZE)"));
  EXPECT_EQ(run.out, "");
}

// Under LLVM's runtime the guard takes the stack size the runtime itself
// reports: a stack no memory can hold is refused where the unguarded control
// ends in the runtime's "Error #34" and an abort; an ordinary one runs.
TEST(TeamGuard, StackSizesUnderLlvmsRuntime) {
  if (testedRuntime != OpenMpRuntime::Llvm) GTEST_SKIP() << "libgomp's reading: StackSizesAsTheRuntimeReadsThem";
  if (overcommitMode() != 0) GTEST_SKIP() << "vm.overcommit_memory is not the default heuristic";
  const long long total = memoryAndSwapKib();
  if (total <= 0 || total >= 4096 * gibInKib) GTEST_SKIP() << "memory and swap not below 4 TiB";
  const std::vector<std::string> huge = {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=4096G"};
  const ProgramRun control = runProgram(unguarded, huge);
  EXPECT_NE(control.exitStatus, 0) << control.err;
  EXPECT_EQ(control.err.rfind("OMP: Error #34: System unable to allocate necessary resources for OMP thread:", 0), 0u)
      << control.err;
  const ProgramRun refused = runProgram("draw-ten", huge);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.err, refusal("draw-ten", 2, "a thread stack of 4096G does not fit in memory and swap (OMP_STACKSIZE)"));
  EXPECT_EQ(refused.out, "");
  const ProgramRun works = runProgram("draw-ten", {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=8M"});
  EXPECT_EQ(works.err, "");
  expectDrawReport(works, 2, "OMP_STACKSIZE=8M");
}

// LLVM's runtime cannot read some OMP_NUM_THREADS values (other characters
// than digits, commas and blanks, blanks between digits, no digit at all):
// without the check they end in an assertion inside the runtime, "Out of
// heap memory" or a team of arbitrary size, in default teams and in the
// tallies that ask for 8 alike. The check refuses them in one line before
// the first call into the runtime; values it reads run as usual. libgomp
// reads every value (a warning and its default team for the invalid ones:
// the hardening tests), so this holds only for LLVM's runtime.
TEST(TeamGuard, SettingsLlvmsRuntimeCannotReadAreRefused) {
  if (testedRuntime != OpenMpRuntime::Llvm) GTEST_SKIP() << "libgomp reads every value";
  for (const char* value : {"-3", "+5", "abc", "", "1e3", "3 4", "3,abc"}) {
    for (const char* name : {"draw-ten", "tally-private-seed", "quad-blocks"}) {
      const std::string context = std::string(name) + " OMP_NUM_THREADS=\"" + value + "\"";
      const ProgramRun run = runProgram(name, {std::string("OMP_NUM_THREADS=") + value});
      EXPECT_EQ(run.exitStatus, 2) << context << ": " << run.err;
      EXPECT_EQ(run.err, std::string(name) + ": cannot start a team: the OpenMP runtime cannot read OMP_NUM_THREADS=\"" +
                             value + "\"\n")
          << context;
      EXPECT_EQ(run.out, "") << context;
    }
  }
  for (const char* value : {" 3 ", "\t3", "3,", "3,,2", ",3"}) {
    const std::string context = std::string("tally-private-seed OMP_NUM_THREADS=\"") + value + "\"";
    const ProgramRun run = runProgram("tally-private-seed", {std::string("OMP_NUM_THREADS=") + value});
    EXPECT_EQ(run.exitStatus, 0) << context << ": " << run.err;
    EXPECT_EQ(run.err, "") << context;
    EXPECT_EQ(run.out, expectedTally(TallyPlan::Blocks, tallyThreads)) << context;
  }
}

// The guard reads the limits under /proc and /sys only for a team beyond
// what getrlimit and sysconf show to be plainly within reach: at the
// default team and at 8 threads no program opens a file there beyond those
// the OpenMP runtime opens for itself (libgomp reads
// /sys/devices/system/cpu/possible to size its processor sets), which
// draw-ten-unguarded, the same runtime without the guard, shows under the
// same settings. A team of 100,000 does read them, and is refused.
TEST(TeamGuard, ReadsNoFileForTeamsPlainlyWithinReach) {
  if (addressSanitizer) GTEST_SKIP() << "AddressSanitizer's runtime reads /proc/self/maps itself";
  const std::string strace = stracePath();
  if (const auto why = straceUnusable(strace)) GTEST_SKIP() << *why;
  const std::string runtimeLibrary = testedRuntime == OpenMpRuntime::Gomp ? "libgomp.so" : "libomp.so";
  for (const std::vector<std::string>& settings : {std::vector<std::string>{}, {"OMP_NUM_THREADS=8"}}) {
    const std::string context = settings.empty() ? "default team" : settings[0];
    const TracedRun control = traced(strace, unguarded, settings);
    ASSERT_EQ(control.run.exitStatus, 0) << context << ": " << control.run.err;
    const bool seesTheRuntime = std::any_of(control.opened.begin(), control.opened.end(), [&](const std::string& p) {
      return p.find(runtimeLibrary) != std::string::npos;
    });
    ASSERT_TRUE(seesTheRuntime) << context << ": the trace does not show " << runtimeLibrary << " being opened:"
                                << joined(control.opened);
    for (const ProgramInfo& p : suitePrograms()) {
      // sample-serial has no team: one run shows it.
      if (p.team == TeamRule::Serial && !settings.empty()) continue;
      const TracedRun t = traced(strace, p.name, settings);
      EXPECT_EQ(t.run.exitStatus, 0) << p.name << ", " << context << ": " << t.run.err;
      EXPECT_EQ(joined(procAndSysBeyond(t, control)), "") << p.name << ", " << context;
    }
  }
  const TracedRun control = traced(strace, unguarded, {});
  const TracedRun huge = traced(strace, "draw-ten", {"OMP_NUM_THREADS=100000"});
  EXPECT_EQ(huge.run.exitStatus, 2) << huge.run.err;
  EXPECT_NE(joined(procAndSysBeyond(huge, control)), "") << "a team of 100000 was refused without reading a limit";
}
