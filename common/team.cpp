#include "team.hpp"

#include <omp.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

// What each runtime leaves to the programs. libgomp ends cleanly, with its
// own message and status 1, when it cannot create a team's threads
// ("Thread creation failed: Resource temporarily unavailable") or allocate
// one ("Out of memory allocating ..."); it crashes on two settings only,
// which the guard refuses. LLVM's runtime aborts whenever a thread cannot be
// created (Error #34, SIGABRT), so under it the guard checks the team
// against the system's limits first; and it reads some OMP_NUM_THREADS values
// into an undefined team, which the guard refuses before main.

#if defined(KMP_VERSION_MAJOR)
#include <dirent.h>
#include <errno.h>  // program_invocation_short_name
#include <pthread.h>
#include <unistd.h>

#include "openmp/grammar.hpp"

namespace {

// How many more threads this process can start, and which limit decides it.
struct ThreadCapacity {
  long threads;        // further threads the system lets this process create
  const char* reason;  // the limit that sets `threads`, for messages
};

// Reads the first integer of a file under /proc; -1 when it cannot.
long readNumber(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  long value = -1;
  if (std::fscanf(file, "%ld", &value) != 1) value = -1;
  std::fclose(file);
  return value;
}

// Number of scheduling entities (threads) on the system now: the fourth
// field of /proc/loadavg is "running/total".
long systemThreads() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return -1;
  double load[3];
  long running = 0;
  long total = -1;
  if (std::fscanf(file, "%lf %lf %lf %ld/%ld", &load[0], &load[1], &load[2], &running, &total) != 5) total = -1;
  std::fclose(file);
  return total;
}

// Number of memory mappings of this process.
long ownMappings() {
  std::FILE* file = std::fopen("/proc/self/maps", "r");
  if (file == nullptr) return -1;
  long lines = 0;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    if (c == '\n') ++lines;
  std::fclose(file);
  return lines;
}

// Number of tasks (the threads of all processes) whose real user is `user`,
// as far as /proc shows them; the process limit counts exactly these. -1 when
// /proc cannot be listed.
long userTasks(uid_t user) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  long tasks = 0;
  for (const dirent* entry = readdir(proc); entry != nullptr; entry = readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/%s/status", entry->d_name);
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) continue;  // the process has ended meanwhile
    // "Uid:" (real, effective, ...) comes before "Threads:".
    char line[256];
    long realUser = -1;
    long threads = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
      if (std::sscanf(line, "Uid: %ld", &realUser) == 1) continue;
      if (std::sscanf(line, "Threads: %ld", &threads) == 1) break;
    }
    std::fclose(file);
    if (realUser == static_cast<long>(user)) tasks += threads;
  }
  closedir(proc);
  return tasks;
}

void lower(ThreadCapacity& capacity, long threads, const char* reason) {
  if (threads < capacity.threads) capacity = ThreadCapacity{threads < 0 ? 0 : threads, reason};
}

// MemTotal and SwapTotal of /proc/meminfo in KiB, in one pass; false when
// either is absent.
bool memoryAndSwapKib(long& total, long& swap) {
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return false;
  total = -1;
  swap = -1;
  char line[256];
  while ((total < 0 || swap < 0) && std::fgets(line, sizeof line, file) != nullptr) {
    if (std::sscanf(line, "MemTotal: %ld", &total) == 1) continue;
    if (std::sscanf(line, "SwapTotal: %ld", &swap) == 1) continue;
  }
  std::fclose(file);
  return total >= 0 && swap >= 0;
}

// "100G", "8M", "20K" or "12345 bytes": the largest unit that divides the size.
void formatSize(char* text, std::size_t size, unsigned long long bytes) {
  const struct {
    unsigned shift;
    const char* unit;
  } units[] = {{30, "G"}, {20, "M"}, {10, "K"}};
  for (const auto& u : units) {
    if (bytes != 0 && bytes % (1ull << u.shift) == 0) {
      std::snprintf(text, size, "%llu%s", bytes >> u.shift, u.unit);
      return;
    }
  }
  std::snprintf(text, size, "%llu bytes", bytes);
}

// The stack every thread the runtime starts gets, and where that size comes
// from, for messages.
struct ThreadStack {
  unsigned long long bytes;
  unsigned long long guard;  // the inaccessible page(s) below it, mapped with it
  const char* source;
};

// `stackLimit`: this process's RLIMIT_STACK, or none (nullptr) when it
// cannot be read.
ThreadStack threadStack(const rlimit* stackLimit) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const char* source =
      stackLimit != nullptr && stackLimit->rlim_cur == RLIM_INFINITY ? "the C library's default" : "ulimit -s";
  // The runtime says what it uses itself.
  const std::size_t bytes = kmp_get_stacksize_s();
  if (std::getenv("OMP_STACKSIZE") != nullptr) source = "OMP_STACKSIZE";
  std::size_t guard = 0;
  pthread_attr_getguardsize(&attributes, &guard);
  pthread_attr_destroy(&attributes);
  return ThreadStack{bytes, guard, source};
}

// Lowers `capacity` to the threads whose stacks memory can take. Only what
// is certain to fail counts: the stacks alone, never the runtime's other
// allocations, so that a team which would start is never refused.
void lowerForStacks(ThreadCapacity& capacity, const rlimit* stackLimit) {
  static char reason[160];
  const long page = sysconf(_SC_PAGESIZE);
  const ThreadStack stack = threadStack(stackLimit);
  if (page <= 0 || stack.bytes == 0) return;
  char size[40];
  formatSize(size, sizeof size, stack.bytes);

  // Under the kernel's default overcommit heuristic (vm.overcommit_memory=0)
  // no single writable mapping may exceed memory and swap together; a stack
  // of at least one page more can never be mapped.
  long total = -1;
  long swap = -1;
  if (readNumber("/proc/sys/vm/overcommit_memory") == 0 && memoryAndSwapKib(total, swap) && total > 0 &&
      stack.bytes / static_cast<unsigned long long>(page) >
          (static_cast<unsigned long long>(total) + static_cast<unsigned long long>(swap)) * 1024 /
              static_cast<unsigned long long>(page)) {
    std::snprintf(reason, sizeof reason, "a thread stack of %s does not fit in memory and swap (%s)", size,
                  stack.source);
    lower(capacity, 0, reason);
    return;
  }

  // Every stack and its guard take address space: at most the address space
  // limit, and at most the 47 bits of addresses that mmap hands out on
  // x86-64, less what is mapped already.
  const unsigned long long perThread =
      stack.bytes / static_cast<unsigned long long>(page) * static_cast<unsigned long long>(page) + stack.guard;
  // The first field of /proc/self/statm: the pages this process has mapped.
  const long mappedPages = readNumber("/proc/self/statm");
  if (mappedPages < 0) return;
  const unsigned long long used = static_cast<unsigned long long>(mappedPages) * static_cast<unsigned long long>(page);
  unsigned long long space = 1ull << 47;
  const char* limitName = "the process address space";
  rlimit addressSpace{};
  if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY &&
      addressSpace.rlim_cur < space) {
    space = addressSpace.rlim_cur;
    limitName = "ulimit -v";
  }
  const unsigned long long left = space > used ? space - used : 0;
  const unsigned long long threads = left / perThread;
  if (threads < static_cast<unsigned long long>(capacity.threads)) {
    std::snprintf(reason, sizeof reason, "their stacks of %s each need more address space than is left (%s, %s)",
                  size, limitName, stack.source);
    lower(capacity, static_cast<long>(threads), reason);
  }
}

// Threads this process can start beyond reasonable doubt, by what getrlimit
// and sysconf say without a file being read: a team within this bound is
// not checked against the limits under /proc and /sys, which a program would
// otherwise read on every start. Each part is one of threadCapacity's
// limits, taken where it cannot bind:
// - the process limit (not for root): half of it, the other half left to
//   the user's other tasks, which only /proc can count;
// - kernel.pid_max, kernel.threads-max and vm.max_map_count, and what the
//   whole system already takes of them: an eighth of the smallest value the
//   kernel sets them to by default, that is of 32768 thread ids, of one
//   thread per 128 KiB of memory (8 kernel stacks of 16 KiB) and of 65530
//   mappings at two a thread;
// - the thread stacks: none when one stack is larger than memory (swap
//   would have to be read); otherwise half the address space (47 bits, or
//   ulimit -v) in stacks and their guard pages, the other half left to the
//   program's own mappings.
long plainCapacity(const rlimit* stackLimit) {
  unsigned long long bound = LONG_MAX;
  const auto cap = [&bound](unsigned long long threads) {
    if (threads < bound) bound = threads;
  };
  rlimit processes{};
  if (getuid() != 0 && geteuid() != 0 && getrlimit(RLIMIT_NPROC, &processes) == 0 &&
      processes.rlim_cur != RLIM_INFINITY)
    cap(processes.rlim_cur / 2);

  const long page = sysconf(_SC_PAGESIZE);
  const long pages = sysconf(_SC_PHYS_PAGES);
  if (page <= 0 || pages <= 0) return 0;
  const unsigned long long memory = static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page);
  const unsigned long long defaultPidMax = 32768;
  const unsigned long long defaultThreadsMax = memory / (128ull * 1024);
  const unsigned long long defaultMappings = 65530;
  cap(std::min({defaultPidMax, defaultThreadsMax, defaultMappings / 2}) / 8);

  const ThreadStack stack = threadStack(stackLimit);
  if (stack.bytes == 0 || stack.bytes > memory) return 0;
  const unsigned long long perThread =
      stack.bytes / static_cast<unsigned long long>(page) * static_cast<unsigned long long>(page) + stack.guard;
  unsigned long long space = 1ull << 47;
  rlimit addressSpace{};
  if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY && addressSpace.rlim_cur < space)
    space = addressSpace.rlim_cur;
  cap(space / 2 / perThread);
  return static_cast<long>(bound);
}

// How many more threads this process can start, and which limit decides it:
// thread ids, task and process limits, mappings, and the memory and address
// space the new threads' stacks take.
ThreadCapacity threadCapacity() {
  ThreadCapacity capacity{LONG_MAX, "no limit"};
  const long running = systemThreads();

  // Every thread takes a task slot and a thread id from the whole system.
  const long threadsMax = readNumber("/proc/sys/kernel/threads-max");
  if (threadsMax > 0 && running >= 0) lower(capacity, threadsMax - running, "the system's thread limit (kernel.threads-max) is reached");
  const long pidMax = readNumber("/proc/sys/kernel/pid_max");
  if (pidMax > 0 && running >= 0) lower(capacity, pidMax - running, "no thread ids left (kernel.pid_max)");

  // Per-user process limit: it counts every task of the real user, this
  // process's included, and is not enforced for root.
  rlimit processes{};
  if (getuid() != 0 && geteuid() != 0 && getrlimit(RLIMIT_NPROC, &processes) == 0 &&
      processes.rlim_cur != RLIM_INFINITY) {
    const long tasks = userTasks(getuid());
    lower(capacity, static_cast<long>(processes.rlim_cur) - (tasks > 0 ? tasks : 1),
          "the process limit (ulimit -u) is reached");
  }

  // Each thread's stack is one mapping plus its guard page.
  const long maxMappings = readNumber("/proc/sys/vm/max_map_count");
  const long mappings = ownMappings();
  if (maxMappings > 0 && mappings >= 0) lower(capacity, (maxMappings - mappings) / 2, "too many memory mappings for the thread stacks (vm.max_map_count)");


  rlimit stack{};
  const bool stackKnown = getrlimit(RLIMIT_STACK, &stack) == 0;
  lowerForStacks(capacity, stackKnown ? &stack : nullptr);
  return capacity;
}

// Decided from the text alone, before anything calls into the runtime: a
// program with threadprivate variables starts LLVM's runtime from its static
// initialisers, so this runs before them (constructor priority 101). The
// program's name is the one it was started by. Without it the runtime warns
// and then aborts in its first call ("Out of heap memory", an assertion).
__attribute__((constructor(101))) void refuseUnreadableTeamSetting() {
  const char* value = std::getenv("OMP_NUM_THREADS");
  if (value == nullptr || readableByLlvm(value)) return;
  std::fprintf(stderr, "%s: cannot start a team: the OpenMP runtime cannot read OMP_NUM_THREADS=\"%s\"\n",
               program_invocation_short_name, value);
  std::exit(2);
}

}  // namespace
#endif

namespace {

[[noreturn]] void refuse(const char* program, int team, const char* reason) {
  std::fprintf(stderr, "%s: cannot start a team of %d threads: %s\n", program, team, reason);
  std::exit(2);
}

}  // namespace

int plannedTeamSize(int requested) {
  int wanted = requested > 0 ? requested : omp_get_max_threads();
  // libgomp keeps the nthreads setting as an unsigned long, starts teams with
  // its low 32 bits, and omp_get_max_threads() returns it cut to int. Low
  // bits of 2^31 or more read as negative: a team larger than an int counts,
  // which the thread limit may still cap. Low bits of 0 read as 0, and the
  // runtime fails on that setting whatever the limit, so it counts as such a
  // team without the cap.
  if (wanted == 0) return INT_MAX;
  if (wanted < 0) wanted = INT_MAX;
  const int limit = omp_get_thread_limit();
  return wanted < limit ? wanted : limit;
}

void requireTeam(const char* program, int team) {
  // The calling thread is part of the team and exists already, so a team of
  // one starts no thread and needs no limit read.
  if (team <= 1) return;
#if defined(KMP_VERSION_MAJOR)
  // Under dynamic adjustment LLVM's runtime starts as many threads as are
  // idle at that moment: the guard assumes the smallest team, one thread.
  if (omp_get_dynamic() != 0) return;
  rlimit stackLimit{};
  const bool stackKnown = getrlimit(RLIMIT_STACK, &stackLimit) == 0;
  if (team - 1 <= plainCapacity(stackKnown ? &stackLimit : nullptr)) return;
  const ThreadCapacity capacity = threadCapacity();
  if (team - 1 > capacity.threads) refuse(program, team, capacity.reason);
#else
  // A setting whose low 32 bits are 0: libgomp plans a default team of no
  // thread and crashes in its allocator, dynamic adjustment or not.
  // plannedTeamSize() counts it as INT_MAX.
  if (omp_get_max_threads() == 0 && team == INT_MAX)
    refuse(program, team, "libgomp starts teams with the low 32 bits of OMP_NUM_THREADS, which are 0 here");
  // Under dynamic adjustment libgomp starts at most one thread per processor
  // the process may run on.
  if (omp_get_dynamic() != 0) team = std::min(team, omp_get_num_procs());
  // libgomp sets up the start data of every new thread on the stack of the
  // thread that starts the team, and dies by SIGSEGV, without a word, when
  // they do not fit (here from 441 threads under a stack limit of 64 KiB).
  // 256 bytes a thread, twice what it takes, leaves room for the rest of the
  // stack.
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(team - 1) > stack.rlim_cur / 256)
    refuse(program, team, "the main thread's stack is too small to start them (ulimit -s)");
#endif
}
