// Starts a program of the suite in a hostile environment that a plain
// fork-and-exec from a test cannot set up: a small stack limit, an address
// space limit, only a few cores, SIGPIPE ignored, an unprivileged user
// with a process limit, or a standard output that cannot be written.
//
//   hostile_launch [--stack-kib N|unlimited] [--address-space-kib N] [--cpus N] [--ignore-sigpipe]
//                  [--user UID --nproc N [--hold N]] [--stdout full|closed|no-reader]
//                  -- <program> [argument...]
//
// --hold starts that many idle processes of the user first, which count
// against its process limit like the shell and editor of a real user; they
// end with the program. --stack-kib unlimited lifts the stack limit, which
// needs a hard limit that is unlimited too. --stdout gives the program /dev/full (every write
// fails with ENOSPC), no descriptor 1 at all, or a pipe whose reading end
// is closed before the program starts.
//
// The program is looked up beside this launcher unless its path begins
// with a slash. A launcher that cannot set
// up what it was asked for exits with status 126 after a message, so that a
// test never mistakes a broken set-up for the program's own failure.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void quit(const char* what) {
  std::fprintf(stderr, "hostile_launch: %s: %s\n", what, std::strerror(errno));
  std::exit(126);
}

long number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0) {
    std::fprintf(stderr, "hostile_launch: not a count: %s\n", text);
    std::exit(126);
  }
  return value;
}

void lowerLimit(int resource, long value, const char* what) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) quit(what);
  limit.rlim_cur = static_cast<rlim_t>(value);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  if (setrlimit(resource, &limit) != 0) quit(what);
}

void liftStackLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) quit("getrlimit RLIMIT_STACK");
  if (limit.rlim_max != RLIM_INFINITY) {
    std::fprintf(stderr, "hostile_launch: the hard stack limit is not unlimited\n");
    std::exit(126);
  }
  limit.rlim_cur = RLIM_INFINITY;
  if (setrlimit(RLIMIT_STACK, &limit) != 0) quit("setrlimit RLIMIT_STACK");
}

// Keeps the first `count` CPUs of the current affinity mask.
void keepCpus(long count) {
  cpu_set_t current;
  if (sched_getaffinity(0, sizeof current, &current) != 0) quit("sched_getaffinity");
  cpu_set_t kept;
  CPU_ZERO(&kept);
  long taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &current)) {
      CPU_SET(cpu, &kept);
      ++taken;
    }
  }
  if (taken == 0 || sched_setaffinity(0, sizeof kept, &kept) != 0) quit("sched_setaffinity");
}

// Directory of this launcher, with its trailing slash.
std::string ownDirectory() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) quit("readlink /proc/self/exe");
  const std::string self(path, static_cast<std::size_t>(length));
  return self.substr(0, self.rfind('/') + 1);
}

// Descriptor 1 as --stdout asks: /dev/full, closed, or the writing end of
// a pipe that has no reader.
void replaceStdout(const char* target) {
  if (std::strcmp(target, "closed") == 0) {
    close(1);
    return;
  }
  int fd = -1;
  if (std::strcmp(target, "full") == 0) {
    fd = open("/dev/full", O_WRONLY);
    if (fd < 0) quit("open /dev/full");
  } else {
    int ends[2];
    if (pipe(ends) != 0) quit("pipe");
    close(ends[0]);
    fd = ends[1];
  }
  if (dup2(fd, 1) < 0) quit("dup2");
  if (fd != 1) close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  long user = -1;
  long processes = -1;
  long held = 0;
  const char* target = nullptr;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--stack-kib") == 0 && hasValue && std::strcmp(argv[i + 1], "unlimited") == 0) {
      ++i;
      liftStackLimit();
    } else if (std::strcmp(argv[i], "--stack-kib") == 0 && hasValue) {
      lowerLimit(RLIMIT_STACK, number(argv[++i]) * 1024, "setrlimit RLIMIT_STACK");
    } else if (std::strcmp(argv[i], "--address-space-kib") == 0 && hasValue) {
      lowerLimit(RLIMIT_AS, number(argv[++i]) * 1024, "setrlimit RLIMIT_AS");
    } else if (std::strcmp(argv[i], "--cpus") == 0 && hasValue) {
      keepCpus(number(argv[++i]));
    } else if (std::strcmp(argv[i], "--ignore-sigpipe") == 0) {
      if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) quit("signal SIGPIPE");
    } else if (std::strcmp(argv[i], "--user") == 0 && hasValue) {
      user = number(argv[++i]);
    } else if (std::strcmp(argv[i], "--nproc") == 0 && hasValue) {
      processes = number(argv[++i]);
    } else if (std::strcmp(argv[i], "--hold") == 0 && hasValue) {
      held = number(argv[++i]);
    } else if (std::strcmp(argv[i], "--stdout") == 0 && hasValue &&
               (std::strcmp(argv[i + 1], "full") == 0 || std::strcmp(argv[i + 1], "closed") == 0 ||
                std::strcmp(argv[i + 1], "no-reader") == 0)) {
      target = argv[++i];
    } else {
      std::fprintf(stderr, "hostile_launch: unknown option %s\n", argv[i]);
      return 126;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "hostile_launch: no program named after --\n");
    return 126;
  }
  if (processes >= 0) lowerLimit(RLIMIT_NPROC, processes, "setrlimit RLIMIT_NPROC");
  if (user >= 0) {
    // Group first: once the user id is dropped the group can no longer change.
    if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(user)) != 0 || setuid(static_cast<uid_t>(user)) != 0)
      quit("dropping to the unprivileged user");
  }
  const pid_t launcher = getpid();
  for (long k = 0; k < held; ++k) {
    const pid_t child = fork();
    if (child < 0) quit("fork");
    if (child == 0) {
      // Idle until the program (this process after exec) ends; the
      // standard descriptors are closed so that readers of the program's
      // output see its end when the program ends.
      close(0);
      close(1);
      close(2);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != launcher) _exit(0);
      for (;;) pause();
    }
  }
  if (target != nullptr) replaceStdout(target);
  const std::string program = argv[i + 1][0] == '/' ? std::string(argv[i + 1]) : ownDirectory() + argv[i + 1];
  argv[i + 1] = const_cast<char*>(program.c_str());
  execv(program.c_str(), argv + i + 1);
  quit(program.c_str());
}
