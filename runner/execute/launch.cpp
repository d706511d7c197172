/*
 * Runs one child process at a time and collects its output, exit state, resource use and running
 * time. launch() makes the pipes, forks, learns from the exec pipe whether the program started,
 * moves data with poll until both outputs close, and reaps the child with wait4. The signal
 * handlers share childGroup, requestedStop and stoppedNanoseconds with it: they kill or pause the
 * child's group at once, and the loops in launch() see the request afterwards. That needs an
 * earlier call of handleRunnerSignals(). launchProgram and launchTool only fill in a request.
 */
#include "execute/launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

// The process group of the child being waited for (0: none), the stop
// signal received, and the time spent stopped, all shared with the signal
// handlers.
volatile sig_atomic_t childGroup = 0;
volatile sig_atomic_t requestedStop = 0;
// A handler may add to this while launch() reads it, so it is atomic. It must also be lock-free: a
// handler that waited for a lock held by the code it interrupted would never return.
std::atomic<long long> stoppedNanoseconds{0};
static_assert(std::atomic<long long>::is_always_lock_free);

long long nowNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

double secondsBetween(long long from, long long to) { return static_cast<double>(to - from) * 1e-9; }

// sa_flags stays 0, without SA_RESTART, so a signal makes a blocked poll return with EINTR and the
// loop in launch() gets to look at requestedStop.
void setHandler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Kills the whole group from inside the handler, so the child ends even while launch() is blocked.
// Putting the default action back for all four signals is what lets the next one end the runner.
void onEndingSignal(int sig) {
  requestedStop = sig;
  if (childGroup > 0) kill(-childGroup, SIGKILL);
  for (int s : endingSignals) setHandler(s, SIG_DFL);
}

void onTerminalStop(int) {
  const int savedErrno = errno;
  const long long stoppedAt = nowNanoseconds();
  const pid_t group = childGroup;
  // The child gets SIGSTOP, which it cannot catch or ignore, before the runner stops itself.
  if (group > 0) kill(-group, SIGSTOP);
  setHandler(SIGTSTP, SIG_DFL);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs. Without unblocking it, the raise below would
  // stay pending and the runner would not stop here.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // the runner stops here until SIGCONT
  setHandler(SIGTSTP, onTerminalStop);
  if (group > 0) kill(-group, SIGCONT);
  // The monotonic clock goes on while the process is stopped, so the length of the pause is added
  // up here for launch() to subtract.
  stoppedNanoseconds += nowNanoseconds() - stoppedAt;
  errno = savedErrno;
}

// Resets the descriptor to -1, so a second call does nothing and cannot close a number that has
// been handed out again.
void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The argv and envp arrays exec wants; exec never writes through them.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (const std::string& s : strings) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

struct Pipes {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int in[2] = {-1, -1};
  int exec[2] = {-1, -1};  // carries errno when exec fails; closed by a successful exec
  void closeAll() {
    for (int* p : {out, err, in, exec}) {
      closeIfOpen(p[0]);
      closeIfOpen(p[1]);
    }
  }
};

// In the child: wire the descriptors and exec; never returns.
[[noreturn]] void becomeChild(const LaunchRequest& r, Pipes& p, std::vector<char*>& argv, std::vector<char*>* envp,
                              pid_t runner) {
  // Die with the runner, even when it is killed; if it died already before
  // this line, the parent is some other process now.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != runner) _exit(127);
  // Parent and child both call setpgid, because either may run first after the fork. Whichever
  // comes first, the group exists before the child execs and before the parent signals it.
  setpgid(0, 0);
  // An ignored signal stays ignored across exec, so the defaults are restored for the program.
  // This comes before the mask is cleared, or a pending signal would run the runner's handler in
  // the child.
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP}) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  // The mask is inherited through fork and exec; the program would otherwise start with the
  // signals launch() blocked.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int in = !r.input.empty() ? p.in[0] : open("/dev/null", O_RDONLY);
  // dup2 makes copies without the close-on-exec flag. Descriptors 0, 1 and 2 thus survive exec
  // while the pipes' own descriptors close.
  const bool wired = in >= 0 && dup2(in, 0) >= 0 && dup2(p.out[1], 1) >= 0 && dup2(p.err[1], 2) >= 0;
  int code = EIO;
  if (wired) {
    if (envp != nullptr) execve(argv[0], argv.data(), envp->data());
    else execvp(argv[0], argv.data());
    code = errno;
  }
  (void)!write(p.exec[1], &code, sizeof code);
  // _exit skips the exit handlers and stdio buffers copied from the runner, which would otherwise
  // run or be flushed a second time.
  _exit(127);
}

}  // namespace

void handleRunnerSignals() {
  for (int sig : endingSignals) setHandler(sig, onEndingSignal);
  setHandler(SIGTSTP, onTerminalStop);
}

int stopRequest() { return requestedStop; }

Launch launch(const LaunchRequest& r) {
  Launch result;
  if (requestedStop != 0) {
    result.interrupted = true;
    result.failure = "the runner was asked to stop";
    return result;
  }
  Pipes p;
  const bool pipesMade = pipe2(p.err, O_CLOEXEC) == 0 && pipe2(p.exec, O_CLOEXEC) == 0 && pipe2(p.out, O_CLOEXEC) == 0 &&
                         (r.input.empty() || pipe2(p.in, O_CLOEXEC) == 0);
  if (!pipesMade) {
    result.failure = std::string("cannot create a pipe: ") + std::strerror(errno);
    p.closeAll();
    return result;
  }
  // Built before the fork, so the child has nothing to allocate between fork and exec. The
  // pointers refer to the strings in `r`, which must stay unchanged until then.
  std::vector<char*> argp = pointers(r.argv);
  std::vector<char*> envp = r.environment != nullptr ? pointers(*r.environment) : std::vector<char*>{nullptr};

  const pid_t runner = getpid();
  const long long start = nowNanoseconds();
  const long long stoppedAtStart = stoppedNanoseconds;
  // The runner's signals wait until the child's group is known to the
  // handlers: a stop or an ending signal that arrives while the child is
  // already running but childGroup is not yet set would miss the child.
  sigset_t handled;
  sigset_t previous;
  sigemptyset(&handled);
  for (int sig : endingSignals) sigaddset(&handled, sig);
  sigaddset(&handled, SIGTSTP);
  sigprocmask(SIG_BLOCK, &handled, &previous);
  const pid_t pid = fork();
  // Saved at once, since the calls before the error message is formed may change errno.
  const int forkErrno = errno;
  if (pid == 0) becomeChild(r, p, argp, r.environment != nullptr ? &envp : nullptr, runner);
  if (pid > 0) {
    setpgid(pid, pid);
    childGroup = pid;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) {
    result.failure = std::string("cannot fork: ") + std::strerror(forkErrno);
    p.closeAll();
    return result;
  }
  // The runner has to drop its copies of the write ends. While one is open, the reads below would
  // not see end of file, even after the child has gone.
  closeIfOpen(p.out[1]);
  closeIfOpen(p.err[1]);
  closeIfOpen(p.exec[1]);
  closeIfOpen(p.in[0]);

  int code = 0;
  ssize_t got = 0;
  do got = read(p.exec[0], &code, sizeof code);
  while (got < 0 && errno == EINTR);
  closeIfOpen(p.exec[0]);
  // A whole int in the pipe is the errno of a failed exec. End of file with nothing read means
  // exec closed the write end, so the program is running.
  result.started = got != static_cast<ssize_t>(sizeof code);
  if (!result.started) result.failure = std::strerror(code);

  // Time running, not counting the time spent stopped.
  const auto running = [&] { return secondsBetween(start, nowNanoseconds()) - secondsBetween(stoppedAtStart, stoppedNanoseconds); };
  bool killed = false;
  const auto killChild = [&] {
    if (!killed) kill(-pid, SIGKILL);
    killed = true;
  };
  std::size_t written = 0;
  // poll skips entries with a negative descriptor. An input pipe that was not made, or any pipe
  // closed later, therefore stays in the array without effect.
  pollfd fds[3] = {{p.out[0], POLLIN, 0}, {p.err[0], POLLIN, 0}, {p.in[1], POLLOUT, 0}};
  char buffer[8192];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (requestedStop != 0 && !result.interrupted) {
      result.interrupted = true;
      killChild();
    }
    int waitMs = -1;
    if (!killed) {
      const double left = r.timeoutSeconds - running();
      if (left <= 0) {
        result.timedOut = true;
        killChild();
      } else {
        // Rounded up to at least 1 ms: with 0.0004 s left the cast gives 0, and poll would return
        // at once over and over until the limit. After a kill the wait is unlimited, as the pipes'
        // end is then awaited.
        waitMs = static_cast<int>(left * 1000.0) + 1;
      }
    }
    const int ready = poll(fds, 3, waitMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        std::string& kept = i == 0 ? result.out : result.err;
        // With a limit of 1048576 bytes, 1048000 kept and 8192 read, room is 576: that much is
        // appended and the child is killed as capped. Output of exactly the limit is not capped.
        // After a kill, reading goes on to the end of the pipe.
        const std::size_t room = r.captureLimit - kept.size();
        kept.append(buffer, std::min(room, static_cast<std::size_t>(n)));
        if (static_cast<std::size_t>(n) > room && !killed) {
          result.outputCapped = true;
          killChild();
        }
      } else if (n == 0 || errno != EINTR) {
        closeIfOpen(fds[i].fd);
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      // The reader gone (POLLERR, POLLHUP) or a failed write: stop feeding.
      bool done = (fds[2].revents & POLLOUT) == 0;
      if (!done) {
        const ssize_t n = write(fds[2].fd, r.input.data() + written, r.input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        done = written >= r.input.size() || (n < 0 && errno != EINTR && errno != EAGAIN);
      }
      if (done) closeIfOpen(fds[2].fd);
    }
  }
  // Also closes an input pipe not fully written, so a child still reading sees the end of its
  // input.
  for (pollfd& f : fds) closeIfOpen(f.fd);
  // A child that closed its output early may still be running: keep the
  // time limit and the stop request while waiting for it.
  int status = 0;
  for (;;) {
    // After a kill wait4 may block, as the end is near. Before it, WNOHANG and the 1 ms pause let
    // the loop keep checking the limit and the stop request.
    const pid_t done = wait4(pid, &status, killed ? 0 : WNOHANG, &result.usage);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (done != 0) continue;
    if (requestedStop != 0) {
      result.interrupted = true;
      killChild();
    } else if (running() >= r.timeoutSeconds) {
      result.timedOut = true;
      killChild();
    } else {
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  result.seconds = running();
  // The child has been reaped and its number may go to another process, so later signals must not
  // be sent to this group.
  childGroup = 0;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A process bound to 2 of 8 processors gets 2. The online count is the fallback when the mask
  // cannot be read, for instance because the machine has more CPUs than cpu_set_t holds.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

std::vector<std::string> environmentWithoutOpenMpSettings() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // rfind from position 0 tests for a prefix only, so MY_OMP_X=1 is kept.
    if (entry.rfind("OMP_", 0) == 0 || entry.rfind("GOMP_", 0) == 0 || entry.rfind("KMP_", 0) == 0) continue;
    env.push_back(entry);
  }
  return env;
}

Launch launchProgram(const std::string& path, const std::vector<std::string>& env, double timeoutSeconds,
                     const std::vector<std::string>& args) {
  LaunchRequest r;
  r.argv = {path};
  r.argv.insert(r.argv.end(), args.begin(), args.end());
  // Only the address is stored; `env` outlives the request because launch() returns after the
  // child has ended.
  r.environment = &env;
  r.timeoutSeconds = timeoutSeconds;
  return launch(r);
}

Launch launchTool(const std::vector<std::string>& argv, const std::string& input, double timeoutSeconds) {
  LaunchRequest r;
  r.argv = argv;
  r.input = input;
  r.timeoutSeconds = timeoutSeconds;
  r.captureLimit = std::size_t{64} << 20;  // a plot, not a program's report
  return launch(r);
}

// Returns the line untrimmed and without its newline: "\n \nerror\nmore" gives "error".
std::string firstNonEmptyLine(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos) return line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}
