// The check the programs make before they open their parallel region, held
// against what the OpenMP runtime itself does with the same settings. A team
// that would start must run and print its correct report. Where the runtime
// would crash (libgomp on a team whose start data overflow the main thread's
// stack and on a setting whose low 32 bits are 0; LLVM's runtime whenever a
// thread cannot be created, and on OMP_NUM_THREADS values it cannot read)
// the guard refuses first, with "<program>: cannot start a team of N
// threads: <reason>" and status 2. Where the runtime ends cleanly with its
// own message (libgomp's "Thread creation failed", "Out of memory") the
// program prints exactly what the runtime alone prints.
//
// draw-ten-unguarded is draw-ten without the guard: it shows what the
// runtime alone does under the settings and limits of a case.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pinned_reports.hpp"
#include "plan/catalogue.hpp"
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

std::string refusal(const std::string& program, int team, const std::string& reason) {
  return program + ": cannot start a team of " + std::to_string(team) + " threads: " + reason + "\n";
}

// draw-ten's report for a team of `team` threads (0: any team), from a run
// that ended normally.
void expectDrawReport(const ProgramRun& run, int team, const std::string& context) {
  EXPECT_EQ(run.exitStatus, 0) << context << ": " << run.err;
  expectDrawTenReport(run.out, team, context);
}

// A case the guard leaves to the runtime: the program ends exactly as the
// unguarded control does, with the same status and standard error (and,
// when it ran, its report).
void expectAsTheRuntimeAlone(const ProgramRun& run, const ProgramRun& control, const std::string& context) {
  EXPECT_EQ(run.exitStatus, control.exitStatus) << context << ": " << run.err;
  EXPECT_EQ(run.signal, control.signal) << context;
  EXPECT_EQ(run.err, control.err) << context;
  if (control.exitStatus == 0) expectDrawReport(run, 0, context);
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

namespace {

// How a run ends: its exit status or the signal it died by, and its
// standard error, exactly or (for the runtime's long messages) its start.
// A run that ends with status 0 prints draw-ten's report for `team` threads
// (0: any team). An undefined ending is one the runtime leaves to chance
// after a warning: only the warning is held.
struct Ending {
  int status;  // -1: killed by `signal`
  int signal;
  std::string err;
  bool errIsStart = false;
  int team = 0;
  bool undefined = false;
};

Ending runs(int team, const std::string& err = "") { return {0, 0, err, false, team}; }
Ending runsAfter(int team, const std::string& errStart) { return {0, 0, errStart, true, team}; }
Ending refused(int team, const std::string& reason) { return {2, 0, refusal("draw-ten", team, reason), false, 0}; }
Ending fails(const std::string& err) { return {1, 0, err, false, 0}; }
Ending failsWithStart(const std::string& err) { return {1, 0, err, true, 0}; }
Ending dies(int signal, const std::string& errStart) { return {-1, signal, errStart, true, 0}; }
Ending killedBy(int signal) { return {-1, signal, "", false, 0}; }
Ending undefinedAfter(const std::string& warning) { return {0, 0, warning, true, 0, true}; }

void expectEnding(const ProgramRun& run, const Ending& e, const std::string& context) {
  if (e.undefined) {
    EXPECT_EQ(run.err.rfind(e.err, 0), 0u) << context << ": " << run.err;
    return;
  }
  EXPECT_EQ(run.exitStatus, e.status) << context << ": " << run.err;
  EXPECT_EQ(run.signal, e.signal) << context << ": " << run.err;
  if (e.errIsStart) {
    EXPECT_EQ(run.err.rfind(e.err, 0), 0u) << context << ": " << run.err;
  } else {
    EXPECT_EQ(run.err, e.err) << context;
  }
  if (e.status == 0) {
    expectDrawTenReport(run.out, e.team, context);
  } else {
    EXPECT_EQ(run.out, "") << context;
  }
}

// One hostile case: the settings, the launcher's options (hostile_launch),
// where standard output goes and the program's arguments, and how draw-ten
// ends with the guard and how draw-ten-unguarded, the same program without
// it, ends alone. A case with arguments takes no launcher options.
struct HostileCase {
  const char* what;
  bool applies;  // under the runtime tested and on this machine
  std::vector<std::string> settings;
  std::vector<std::string> launcher;
  Ending guarded;
  Ending alone;
  StdoutMode stdoutMode = StdoutMode::Capture;
  std::vector<std::string> args = {};
};

ProgramRun runCase(const std::string& program, const HostileCase& c) {
  if (!c.args.empty()) return runProgram(program, c.settings, c.stdoutMode, c.args);
  return runLaunched(program, c.settings, c.launcher, c.stdoutMode);
}

void expectEachCase(const std::vector<HostileCase>& cases) {
  for (const HostileCase& c : cases) {
    if (!c.applies) continue;
    EXPECT_TRUE(c.args.empty() || c.launcher.empty()) << c.what << ": arguments and launcher options together";
    std::string context = c.what;
    for (const std::string& s : c.settings) context += " " + s;
    for (const std::string& o : c.launcher) context += " " + o;
    for (const std::string& a : c.args) context += " " + a;
    expectEnding(runCase("draw-ten", c), c.guarded, context + ", with the guard");
    expectEnding(runCase(unguarded, c), c.alone, context + ", without it");
  }
}

const char* const llvmCannotCreate = "OMP: Error #34: System unable to allocate necessary resources for OMP thread:";
const char* const libompLimitTooLarge =
    "OMP: Warning #80: OMP_THREAD_LIMIT=\"4294967296\": value too large.\n"
    "OMP: Info #106: OMP_THREAD_LIMIT value \"2147483647\" will be used.\n";
const char* const libompStackTooSmall =
    "OMP: Warning #80: OMP_STACKSIZE=\"1K\": value too small.\n"
    "OMP: Info #107: OMP_STACKSIZE value \"16k\" will be used.\n";

}  // namespace

// Every hostile case of the team guard, under the runtime that meets it:
// what draw-ten prints with the guard and what draw-ten-unguarded, the same
// program without it, prints under the same settings and limits. The guard
// refuses only where the runtime alone would crash (a signal, no clear
// message); where the runtime ends with a clear message of its own and a
// status, the guarded program ends the same way.
TEST(TeamGuard, EachCaseWithAndWithoutTheGuard) {
  if (addressSanitizer) GTEST_SKIP() << "AddressSanitizer changes how the unguarded control dies";
  const bool gomp = testedRuntime == OpenMpRuntime::Gomp;
  const bool root = geteuid() == 0;
  const bool hugeStacksFail = overcommitMode() == 0 && memoryAndSwapKib() > 0 && memoryAndSwapKib() < 4096 * gibInKib;
  const bool addressSpaceFails = overcommitMode() != 0 || memoryAndSwapKib() >= 16 * gibInKib;
  rlimit stack{};
  const bool stackLimited = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY;
  const bool stackCanBeLifted = stackLimited && stack.rlim_max == RLIM_INFINITY;
  // libgomp's team of 2^31 threads takes 448 GiB in one allocation, which
  // the default overcommit heuristic refuses below that much memory and swap.
  const bool teamAllocationFails = overcommitMode() == 0 && memoryAndSwapKib() > 0 && memoryAndSwapKib() < 448 * gibInKib;
  const std::string user = std::to_string(3100000 + getpid() % 100000);
  const std::vector<HostileCase> cases = {
      // libgomp sets up every new thread's start data on the main thread's
      // stack and dies by SIGSEGV when they do not fit (from 441 threads in
      // 64 KiB); LLVM's runtime keeps them elsewhere.
      {"start data beyond the main thread's stack", gomp, {"OMP_NUM_THREADS=500"}, {"--stack-kib", "64"},
       refused(500, "the main thread's stack is too small to start them (ulimit -s)"), dies(SIGSEGV, "")},
      {"start data beyond the main thread's stack", !gomp, {"OMP_NUM_THREADS=500"}, {"--stack-kib", "64"},
       runs(500), runs(500)},
      // Low 32 bits 0: libgomp plans a team of no thread and its allocator
      // aborts, dynamic adjustment or not. LLVM's runtime reads it as too small.
      {"OMP_NUM_THREADS with low 32 bits 0", gomp, {"OMP_NUM_THREADS=4294967296"}, {},
       refused(2147483647, "libgomp starts teams with the low 32 bits of OMP_NUM_THREADS, which are 0 here"),
       dies(SIGABRT, "Fatal glibc error: malloc assertion failure")},
      {"OMP_NUM_THREADS with low 32 bits 0, dynamic", gomp, {"OMP_NUM_THREADS=4294967296", "OMP_DYNAMIC=true"}, {},
       refused(2147483647, "libgomp starts teams with the low 32 bits of OMP_NUM_THREADS, which are 0 here"),
       dies(SIGABRT, "Fatal glibc error: malloc assertion failure")},
      {"OMP_NUM_THREADS with low 32 bits 0", !gomp, {"OMP_NUM_THREADS=4294967296"}, {},
       runs(1, libompTooSmallWarning("4294967296")), runs(1, libompTooSmallWarning("4294967296"))},
      // Beyond an int: libgomp asks for the team's 448 GiB first and, where
      // that cannot be had, says so cleanly. Whether it can be had depends on
      // memory, swap and the overcommit mode (where it can, the start data
      // then overflow the stack), so the guard does not predict it: its one
      // rule for libgomp, the start data against a limited stack, refuses
      // first. Under an unlimited stack that rule cannot bind, and libgomp
      // speaks.
      {"OMP_NUM_THREADS beyond an int", gomp && stackLimited && teamAllocationFails, {"OMP_NUM_THREADS=2147483648"}, {},
       refused(2147483647, "the main thread's stack is too small to start them (ulimit -s)"),
       failsWithStart("\nlibgomp: Out of memory allocating ")},
      {"OMP_NUM_THREADS beyond an int, unlimited stack", gomp && stackCanBeLifted && teamAllocationFails,
       {"OMP_NUM_THREADS=2147483648"}, {"--stack-kib", "unlimited"},
       failsWithStart("\nlibgomp: Out of memory allocating "), failsWithStart("\nlibgomp: Out of memory allocating ")},
      // The process limit of an unprivileged user: libgomp says it cannot
      // create the threads; LLVM's runtime aborts.
      {"the process limit", gomp && root, {"OMP_NUM_THREADS=16"}, {"--user", user, "--nproc", "10"},
       fails(creationFailed), fails(creationFailed)},
      {"the process limit", !gomp && root, {"OMP_NUM_THREADS=16"}, {"--user", user, "--nproc", "10"},
       refused(16, "the process limit (ulimit -u) is reached"), dies(SIGABRT, llvmCannotCreate)},
      // More threads than the machine has thread ids (kernel.pid_max, 32768
      // by default). Under the usual 8 MiB stack libgomp's start data for
      // 100000 threads overflow it before any thread is created. The kernel's
      // limits are the whole machine's, so without the guard LLVM's runtime
      // would take every free thread id before it aborts: the two runs meet
      // a process limit instead, at which that runtime fails the same way.
      {"a team beyond the thread ids", gomp, {"OMP_NUM_THREADS=100000"}, {"--stack-kib", "8192"},
       refused(100000, "the main thread's stack is too small to start them (ulimit -s)"), dies(SIGSEGV, "")},
      {"a team beyond the thread ids, under a process limit", !gomp && root, {"OMP_NUM_THREADS=100000"},
       {"--user", user, "--nproc", "64"}, refused(100000, "the process limit (ulimit -u) is reached"),
       dies(SIGABRT, llvmCannotCreate)},
      // A thread stack larger than memory and swap.
      {"a stack beyond memory and swap", gomp && hugeStacksFail, {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=4096G"}, {},
       fails(creationFailed), fails(creationFailed)},
      {"a stack beyond memory and swap", !gomp && hugeStacksFail, {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=4096G"}, {},
       refused(2, "a thread stack of 4096G does not fit in memory and swap (OMP_STACKSIZE)"),
       dies(SIGABRT, llvmCannotCreate)},
      // Stacks beyond an address space limit.
      {"stacks beyond ulimit -v", gomp, {"OMP_NUM_THREADS=3", "OMP_STACKSIZE=1G"}, {"--address-space-kib", "1572864"},
       fails(creationFailed), fails(creationFailed)},
      {"stacks beyond ulimit -v", !gomp, {"OMP_NUM_THREADS=3", "OMP_STACKSIZE=1G"}, {"--address-space-kib", "1572864"},
       refused(3, "their stacks of 1G each need more address space than is left (ulimit -v, OMP_STACKSIZE)"),
       dies(SIGABRT, llvmCannotCreate)},
      // Stacks beyond the 128 TiB of x86-64.
      {"stacks beyond the address space", gomp && addressSpaceFails, {"OMP_NUM_THREADS=9000", "OMP_STACKSIZE=16G"}, {},
       fails(creationFailed), fails(creationFailed)},
      {"stacks beyond the address space", !gomp && addressSpaceFails, {"OMP_NUM_THREADS=9000", "OMP_STACKSIZE=16G"}, {},
       refused(9000, "their stacks of 16G each need more address space than is left "
                     "(the process address space, OMP_STACKSIZE)"),
       dies(SIGABRT, llvmCannotCreate)},
      // A plan far beyond the machine under dynamic adjustment: both runtimes
      // shrink it.
      {"dynamic adjustment of 100000 threads", true, {"OMP_NUM_THREADS=100000", "OMP_DYNAMIC=true"}, {"--cpus", "2"},
       runs(0), runs(0)},
      // A value LLVM's runtime cannot read: an assertion and an abort in its
      // first call (SettingsLlvmsRuntimeCannotReadAreRefused has the rest).
      // libgomp warns and uses its default team (the hardening tests).
      {"OMP_NUM_THREADS empty", !gomp, {"OMP_NUM_THREADS="}, {},
       {2, 0, "draw-ten: cannot start a team: the OpenMP runtime cannot read OMP_NUM_THREADS=\"\"\n"},
       dies(SIGABRT, "Assertion failure at kmp_settings.cpp")},
  };
  expectEachCase(cases);
}

// The settings of the hostile cases that the guard has no part in, with
// and without it, under the runtime that reads them: team sizes, thread
// limits, places, binding, wait policy, dynamic teams and stack sizes. Each
// runtime says itself what it makes of them, and the guarded program ends as
// the unguarded one, but for the OMP_NUM_THREADS values LLVM's runtime cannot
// read: there, without the guard, the runtime warns and then starts a team
// of a size it never set (under the 4 GiB of address space given here an
// abort after "Out of heap memory" or an assertion; without a limit it can
// take gigabytes first), and the guard refuses before main.
TEST(TeamGuard, TeamSettingsWithAndWithoutTheGuard) {
  if (addressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limit here";
  const bool gomp = testedRuntime == OpenMpRuntime::Gomp;
  const std::string gompInvalid = "\nlibgomp: Invalid value for environment variable ";
  const std::vector<std::string> bounded = {"--address-space-kib", std::to_string(4 * gibInKib)};
  const auto unreadable = [](const std::string& value) {
    return Ending{2, 0, "draw-ten: cannot start a team: the OpenMP runtime cannot read OMP_NUM_THREADS=\"" + value + "\"\n"};
  };
  const auto invalidSymbols = [](const std::string& value) {
    return undefinedAfter("OMP: Warning #234: OMP_NUM_THREADS: Invalid symbols found. Check the value \"" + value + "\".\n");
  };
  const std::vector<HostileCase> cases = {
      // Team sizes: a number, blanks around it, a list.
      {"a team size", true, {"OMP_NUM_THREADS=3"}, {}, runs(3), runs(3)},
      {"a team size between blanks", true, {"OMP_NUM_THREADS= 3 "}, {}, runs(3), runs(3)},
      {"a list of team sizes", true, {"OMP_NUM_THREADS=4,2"}, {}, runs(4), runs(4)},
      // Values libgomp rejects: its warning and its default team.
      {"a team size with a plus", gomp, {"OMP_NUM_THREADS=+5"}, {}, runs(5), runs(5)},
      {"a team size of 0", gomp, {"OMP_NUM_THREADS=0"}, {}, runs(0, gompInvalid + "OMP_NUM_THREADS\n"),
       runs(0, gompInvalid + "OMP_NUM_THREADS\n")},
      {"a negative team size", gomp, {"OMP_NUM_THREADS=-3"}, {}, runs(0, gompInvalid + "OMP_NUM_THREADS\n"),
       runs(0, gompInvalid + "OMP_NUM_THREADS\n")},
      {"a team size that is no number", gomp, {"OMP_NUM_THREADS=abc"}, {}, runs(0, gompInvalid + "OMP_NUM_THREADS\n"),
       runs(0, gompInvalid + "OMP_NUM_THREADS\n")},
      {"an empty team size", gomp, {"OMP_NUM_THREADS="}, {}, runs(0, gompInvalid + "OMP_NUM_THREADS\n"),
       runs(0, gompInvalid + "OMP_NUM_THREADS\n")},
      {"a team size in exponent form", gomp, {"OMP_NUM_THREADS=1e3"}, {}, runs(0, gompInvalid + "OMP_NUM_THREADS\n"),
       runs(0, gompInvalid + "OMP_NUM_THREADS\n")},
      // LLVM's runtime raises 0, and a setting beyond an int, to one thread;
      // the rest it cannot read (the empty value: EachCaseWithAndWithoutTheGuard).
      {"a team size of 0", !gomp, {"OMP_NUM_THREADS=0"}, {}, runs(1, libompTooSmallWarning("0")),
       runs(1, libompTooSmallWarning("0"))},
      {"a team size beyond an int", !gomp, {"OMP_NUM_THREADS=2147483648"}, {},
       runs(1, libompTooSmallWarning("2147483648")), runs(1, libompTooSmallWarning("2147483648"))},
      {"a team size with a plus", !gomp, {"OMP_NUM_THREADS=+5"}, bounded, unreadable("+5"), invalidSymbols("+5")},
      {"a negative team size", !gomp, {"OMP_NUM_THREADS=-3"}, bounded, unreadable("-3"), invalidSymbols("-3")},
      {"a team size that is no number", !gomp, {"OMP_NUM_THREADS=abc"}, bounded, unreadable("abc"),
       invalidSymbols("abc")},
      {"a team size in exponent form", !gomp, {"OMP_NUM_THREADS=1e3"}, bounded, unreadable("1e3"),
       invalidSymbols("1e3")},
      {"two team sizes without a comma", !gomp, {"OMP_NUM_THREADS=3 4"}, bounded, unreadable("3 4"),
       undefinedAfter("OMP: Warning #235: OMP_NUM_THREADS: Spaces between digits are not allowed \"3 4\".\n")},
      // Thread limits: libgomp caps silently; LLVM's runtime says so.
      {"a thread limit", gomp, {"OMP_NUM_THREADS=8", "OMP_THREAD_LIMIT=3"}, {}, runs(3), runs(3)},
      {"a thread limit", !gomp, {"OMP_NUM_THREADS=8", "OMP_THREAD_LIMIT=3"}, {}, runs(3, libompSmallerTeamWarning(8, 3)),
       runs(3, libompSmallerTeamWarning(8, 3))},
      {"a thread limit beyond 32 bits", gomp, {"OMP_NUM_THREADS=4", "OMP_THREAD_LIMIT=4294967296"}, {}, runs(4),
       runs(4)},
      {"a thread limit beyond 32 bits", !gomp, {"OMP_NUM_THREADS=4", "OMP_THREAD_LIMIT=4294967296"}, {},
       runs(4, libompLimitTooLarge), runs(4, libompLimitTooLarge)},
      // Places, binding and wait policy the runtime rejects: its warning, its default.
      {"places that do not parse", gomp, {"OMP_NUM_THREADS=2", "OMP_PLACES={"}, {},
       runs(2, gompInvalid + "OMP_PLACES\n"), runs(2, gompInvalid + "OMP_PLACES\n")},
      {"places that do not parse", !gomp, {"OMP_NUM_THREADS=2", "OMP_PLACES={"}, {},
       runs(2, "OMP: Warning #250: OMP_PLACES: syntax error, using \"cores\".\n"),
       runs(2, "OMP: Warning #250: OMP_PLACES: syntax error, using \"cores\".\n")},
      {"a binding that does not parse", gomp, {"OMP_NUM_THREADS=2", "OMP_PROC_BIND=false,close"}, {},
       runs(2, gompInvalid + "OMP_PROC_BIND\n"), runs(2, gompInvalid + "OMP_PROC_BIND\n")},
      {"a binding that does not parse", !gomp, {"OMP_NUM_THREADS=2", "OMP_PROC_BIND=false,close"}, {},
       runs(2, "OMP: Warning #81: OMP_PROC_BIND: extra trailing characters ignored: \",close\".\n"),
       runs(2, "OMP: Warning #81: OMP_PROC_BIND: extra trailing characters ignored: \",close\".\n")},
      {"an empty wait policy", gomp, {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY="}, {},
       runs(2, gompInvalid + "OMP_WAIT_POLICY\n"), runs(2, gompInvalid + "OMP_WAIT_POLICY\n")},
      {"an empty wait policy", !gomp, {"OMP_NUM_THREADS=2", "OMP_WAIT_POLICY="}, {},
       runs(2, "OMP: Warning #42: OMP_WAIT_POLICY: \"\" is an invalid value; ignored.\n"),
       runs(2, "OMP: Warning #42: OMP_WAIT_POLICY: \"\" is an invalid value; ignored.\n")},
      // Dynamic teams: the team the runtime grants.
      {"dynamic adjustment", true, {"OMP_NUM_THREADS=4", "OMP_DYNAMIC=true"}, {}, runs(0), runs(0)},
      // Stack sizes the runtime rejects: its warning, its default stack
      // (libgomp's whole reading: StackSizesAreLeftToLibgomp).
      {"a stack size in no unit", gomp, {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=4096X"}, {},
       runs(2, gompInvalid + "OMP_STACKSIZE\n"), runs(2, gompInvalid + "OMP_STACKSIZE\n")},
      {"a stack size in no unit", !gomp, {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=4096X"}, {},
       runsAfter(2, "OMP: Warning #80: OMP_STACKSIZE=\"4096X\": bad unit.\n"),
       runsAfter(2, "OMP: Warning #80: OMP_STACKSIZE=\"4096X\": bad unit.\n")},
      {"a stack size below the least", gomp, {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=1K"}, {},
       runs(2, "\nlibgomp: Stack size less than minimum of 16k\n"),
       runs(2, "\nlibgomp: Stack size less than minimum of 16k\n")},
      {"a stack size below the least", !gomp, {"OMP_NUM_THREADS=2", "OMP_STACKSIZE=1K"}, {},
       runs(2, libompStackTooSmall), runs(2, libompStackTooSmall)},
  };
  expectEachCase(cases);
}

// Standard output that cannot be written and arguments: the guard has no
// part in them, and the program ends alike with it and without it, under
// either runtime.
TEST(TeamGuard, OutputsAndArgumentsWithAndWithoutTheGuard) {
  const std::vector<std::string> two = {"OMP_NUM_THREADS=2"};
  const std::vector<HostileCase> cases = {
      {"standard output on a full disk", true, two, {}, fails("draw-ten: write error: No space left on device\n"),
       fails("draw-ten: write error: No space left on device\n"), StdoutMode::DevFull},
      {"standard output closed", true, two, {}, fails("draw-ten: write error: Bad file descriptor\n"),
       fails("draw-ten: write error: Bad file descriptor\n"), StdoutMode::Closed},
      {"a pipe without a reader", true, two, {}, killedBy(SIGPIPE), killedBy(SIGPIPE), StdoutMode::PipeClosed},
      {"a pipe without a reader, SIGPIPE ignored", true, two, {"--ignore-sigpipe"},
       fails("draw-ten: write error: Broken pipe\n"), fails("draw-ten: write error: Broken pipe\n"),
       StdoutMode::PipeClosed},
      {"arguments", true, {"OMP_NUM_THREADS=1"}, {}, runs(1), runs(1), StdoutMode::Capture, {"--help", "x", "y"}},
  };
  expectEachCase(cases);
}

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
  // Without dynamic adjustment libgomp would set up the start data of 299
  // threads on that stack: the same plan is refused there. LLVM's runtime
  // keeps them elsewhere and starts the team.
  const ProgramRun planned = runLaunched("draw-ten", {"OMP_NUM_THREADS=300"}, {"--stack-kib", "64"});
  if (testedRuntime == OpenMpRuntime::Gomp) {
    EXPECT_EQ(planned.exitStatus, 2) << planned.err;
  } else {
    EXPECT_EQ(planned.err, "");
    expectDrawReport(planned, 300, "draw-ten, 300 threads, 64 KiB stack");
  }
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

// An address space limit (ulimit -v) that holds two more stacks of 1 GiB
// and not a byte of a third: the smallest limit under which a team of 3
// starts is found for the unguarded control and for the program. libgomp
// says itself that the team cannot start ("Thread creation failed", status
// 1), so the guard looks at no stack: the two limits agree within the few
// pages by which the two builds differ, and below them both end alike.
TEST(TeamGuard, AnAddressSpaceLimitIsLeftToLibgomp) {
  if (addressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than the limits here";
  // LLVM's runtime aborts there: StacksBeyondTheAddressSpace and
  // EachCaseWithAndWithoutTheGuard hold its refusal.
  if (testedRuntime != OpenMpRuntime::Gomp) GTEST_SKIP() << "libgomp's own message";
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
  EXPECT_LE(std::llabs(guarded - control), 64) << "KiB: the program's limit " << guarded << ", the runtime's " << control;

  const ProgramRun works = run("draw-ten", guarded);
  EXPECT_EQ(works.err, "");
  expectDrawReport(works, 3, "team of 3 at the smallest limit");
  const long long below = std::min(guarded, control) - 4;
  const ProgramRun failing = run("draw-ten", below);
  EXPECT_EQ(failing.exitStatus, 1);
  EXPECT_EQ(failing.err, creationFailed);
  EXPECT_EQ(failing.out, "");
  expectAsTheRuntimeAlone(failing, run(unguarded, below), "4 KiB below both limits");
}

// The thread stack size as libgomp reads it: OMP_STACKSIZE, else
// GOMP_STACKSIZE, a number with an optional unit B, K, M or G in either case
// and spaces around (K when no unit is given); an invalid or too small value
// is warned about and the C library's default (from ulimit -s) is kept. Under
// the kernel's default overcommit heuristic a stack larger than memory and
// swap together can never be mapped. libgomp says so itself ("Thread creation
// failed", status 1), so the guard reads no stack size: for every case the
// program prints what the unguarded control prints, a team of 2 or libgomp's
// message after its warnings.
TEST(TeamGuard, StackSizesAreLeftToLibgomp) {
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
    bool starts;                       // the team of 2 starts
  };
  const std::vector<Case> cases = {
      {{"OMP_STACKSIZE=4096G"}, {}, "", false},
      {{"OMP_STACKSIZE=4194304M"}, {}, "", false},
      {{"OMP_STACKSIZE= 4096 g "}, {}, "", false},
      {{"OMP_STACKSIZE=4398046511104b"}, {}, "", false},
      {{"OMP_STACKSIZE=4294967296"}, {}, "", false},
      {{"OMP_STACKSIZE=4398046511105B"}, {}, "", false},
      {{"OMP_STACKSIZE=4096X"}, {}, invalid, true},
      {{"OMP_STACKSIZE=4096G x"}, {}, invalid, true},
      {{"OMP_STACKSIZE="}, {}, invalid, true},
      {{"OMP_STACKSIZE=-4096G"}, {}, invalid, true},
      {{"OMP_STACKSIZE=18014398509481984K"}, {}, invalid, true},  // 2^64 bytes
      {{"OMP_STACKSIZE=1K"}, {}, tooSmall, true},
      {{"GOMP_STACKSIZE=4096G"}, {}, "", false},
      {{"OMP_STACKSIZE=abc", "GOMP_STACKSIZE=4096G"}, {}, invalid, false},
      {{"OMP_STACKSIZE=8M", "GOMP_STACKSIZE=4096G"}, {}, "", true},
      // At the edge: a stack of exactly memory and swap still maps, one page more does not.
      {{"OMP_STACKSIZE=" + std::to_string(total) + "K"}, {}, "", true},
      {{"OMP_STACKSIZE=" + std::to_string(total + 4) + "k"}, {}, "", false},
      // The C library's default thread stack follows the stack limit.
      {{}, {"--stack-kib", std::to_string(4096 * gibInKib)}, "", false},
  };
  for (const Case& c : cases) {
    std::string context;
    for (const std::string& s : c.settings) context += s + " ";
    for (const std::string& o : c.options) context += o + " ";
    std::vector<std::string> settings = c.settings;
    settings.emplace_back("OMP_NUM_THREADS=2");
    const ProgramRun control = runLaunched(unguarded, settings, c.options);
    const ProgramRun run = runLaunched("draw-ten", settings, c.options);
    if (c.starts) {
      EXPECT_EQ(run.err, c.warning) << context;
      expectDrawReport(run, 2, context);
    } else {
      EXPECT_EQ(run.exitStatus, 1) << context;
      EXPECT_EQ(run.err, c.warning + creationFailed) << context;
      EXPECT_EQ(run.out, "") << context;
    }
    expectAsTheRuntimeAlone(run, control, context);
  }
}

// x86-64 hands out 47 bits of addresses: 128 TiB. 9000 stacks of 16 GiB
// (144 TiB) never fit, whatever the limits. libgomp says so after it has
// started the threads that fit; LLVM's runtime would abort, so there the
// refusal comes before any thread starts.
TEST(TeamGuard, StacksBeyondTheAddressSpace) {
  if (overcommitMode() == 0 && memoryAndSwapKib() < 16 * gibInKib)
    GTEST_SKIP() << "a stack of 16 GiB exceeds memory and swap here";
  const std::vector<std::string> settings = {"OMP_NUM_THREADS=9000", "OMP_STACKSIZE=16G"};
  const ProgramRun run = runProgram("draw-ten", settings);
  if (testedRuntime == OpenMpRuntime::Gomp) {
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, creationFailed);
    expectAsTheRuntimeAlone(run, runProgram(unguarded, settings), "9000 stacks of 16 GiB");
  } else {
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, refusal("draw-ten", 9000,
                               "their stacks of 16G each need more address space than is left "
                               "(the process address space, OMP_STACKSIZE)"));
  }
  EXPECT_EQ(run.out, "");
}

// Under LLVM's runtime the guard takes the stack size the runtime itself
// reports: a stack no memory can hold is refused where the unguarded control
// ends in the runtime's "Error #34" and an abort; an ordinary one runs.
TEST(TeamGuard, StackSizesUnderLlvmsRuntime) {
  if (testedRuntime != OpenMpRuntime::Llvm) GTEST_SKIP() << "libgomp's reading: StackSizesAreLeftToLibgomp";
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
// without the check they end, in the program's first call into the runtime,
// in its warning and then an undefined team size: an abort after "Out of
// heap memory" (having touched gigabytes first, at times), an assertion, or
// a team of some arbitrary size, in default teams and in the tallies that
// ask for 8 alike. (EachCaseWithAndWithoutTheGuard runs the control on the
// empty value only, whose assertion comes before any allocation.) The check refuses
// them in one line before the first call into the runtime; values it reads
// run as usual. libgomp reads every value (a warning and its default team
// for the invalid ones: the hardening tests), so this holds only for LLVM's
// runtime.
TEST(TeamGuard, SettingsLlvmsRuntimeCannotReadAreRefused) {
  if (testedRuntime != OpenMpRuntime::Llvm) GTEST_SKIP() << "libgomp reads every value";
  for (const char* value : {"-3", "+5", "abc", "", "1e3", "3 4", "3,abc"}) {
    const std::string setting = std::string("OMP_NUM_THREADS=") + value;
    for (const char* name : {"draw-ten", "tally-private-seed", "quad-blocks"}) {
      const std::string context = std::string(name) + " OMP_NUM_THREADS=\"" + value + "\"";
      const ProgramRun run = runProgram(name, {setting});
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

// The guard reads the limits under /proc and /sys only under LLVM's runtime
// and only for a team beyond what getrlimit and sysconf show to be plainly
// within reach: at the default team and at 8 threads no program opens a file
// there beyond those the OpenMP runtime opens for itself (libgomp reads
// /sys/devices/system/cpu/possible to size its processor sets), which
// draw-ten-unguarded, the same runtime without the guard, shows under the
// same settings. A team of 100,000 is refused: under libgomp by the stack
// limit alone, without a file; under LLVM's runtime after reading them.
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
  rlimit stack{};
  const bool stackLimited = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY;
  if (testedRuntime == OpenMpRuntime::Gomp && stackLimited) {
    EXPECT_EQ(huge.run.err, refusal("draw-ten", 100000, "the main thread's stack is too small to start them (ulimit -s)"));
    EXPECT_EQ(joined(procAndSysBeyond(huge, control)), "");
  } else {
    EXPECT_NE(joined(procAndSysBeyond(huge, control)), "") << "a team of 100000 was refused without reading a limit";
  }
}
