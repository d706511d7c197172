#include "team.hpp"

#include <dirent.h>
#include <omp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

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

  // The OpenMP runtime sets up the start data of every new thread on the
  // stack of the thread that starts the team; allow 256 bytes per thread.
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
    lower(capacity, static_cast<long>(stack.rlim_cur / 256), "the main thread's stack is too small to start them (ulimit -s)");
  return capacity;
}

void requireTeam(const char* program, int team) {
  const ThreadCapacity capacity = threadCapacity();
  // The calling thread is part of the team and exists already.
  if (team - 1 <= capacity.threads) return;
  std::fprintf(stderr, "%s: cannot start a team of %d threads: %s\n", program, team, capacity.reason);
  std::exit(2);
}
