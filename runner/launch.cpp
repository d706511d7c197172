/*
 * Runs one child process at a time and collects its output, ending and wall time. Both public
 * functions go through launch, which forks, learns over a separate pipe whether exec worked, then
 * feeds and drains the other pipes with poll until both outputs end, and finally reaps the child.
 * The child leads its own process group, so a kill at the deadline also reaches the processes it
 * started there. The group's number is kept in a global for the signal handler.
 */
#include "launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace {

// The process group of the child being waited for, so that a signal that
// ends the runner ends the child too.
volatile sig_atomic_t childGroup = 0;

void forwardAndDie(int sig) {
  // The test matters: with 0, kill would signal the runner's own group.
  if (childGroup > 0) kill(-childGroup, SIGKILL);
  // With the default action restored, the raised signal ends the runner itself, so its parent sees
  // a death by that signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

void installForwarding() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {};
    action.sa_handler = forwardAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

// The monotonic clock does not jump when the system time is set, so neither the deadline nor the
// measured time shifts.
double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The -1 makes a second call harmless and also makes poll skip the entry.
void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The pointers lead into `strings`, which must stay alive and unchanged until exec. The null at
// the end is what exec stops at.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The common part: fork, wire the pipes, exec, collect until both output
// pipes are at their end, kill at the deadline, reap.
Launch launch(std::vector<std::string> argv, const std::vector<std::string>* env, const std::string& directory,
              const std::string* input, double timeoutSeconds) {
  Launch result;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  int execPipe[2] = {-1, -1};  // carries errno when exec fails; closed by a successful exec
  // Close-on-exec drops the child's original descriptors at exec, while the copies dup2 makes on
  // 0, 1 and 2 stay open.
  const bool pipesMade = pipe2(outPipe, O_CLOEXEC) == 0 && pipe2(errPipe, O_CLOEXEC) == 0 &&
                         pipe2(execPipe, O_CLOEXEC) == 0 && (input == nullptr || pipe2(inPipe, O_CLOEXEC) == 0);
  if (!pipesMade) {
    result.failure = std::string("cannot create a pipe: ") + std::strerror(errno);
    for (int* p : {outPipe, errPipe, inPipe, execPipe}) {
      closeIfOpen(p[0]);
      closeIfOpen(p[1]);
    }
    return result;
  }
  std::vector<std::string> envCopy = env != nullptr ? *env : std::vector<std::string>{};
  std::vector<char*> argp = pointers(argv);
  std::vector<char*> envp = pointers(envCopy);

  installForwarding();
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) {
    result.failure = std::string("cannot fork: ") + std::strerror(errno);
    for (int* p : {outPipe, errPipe, inPipe, execPipe}) {
      closeIfOpen(p[0]);
      closeIfOpen(p[1]);
    }
    return result;
  }
  if (pid == 0) {
    // Its own process group: a time limit ends it with everything it started.
    setpgid(0, 0);
    // An ignored signal stays ignored across exec, so SIGPIPE, which main ignores, must be put
    // back for the child.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
    int in = input != nullptr ? inPipe[0] : open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(127);
    int code = 0;
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      code = errno;
    } else {
      if (env != nullptr) {
        execve(argp[0], argp.data(), envp.data());
      } else {
        execvp(argp[0], argp.data());
      }
      code = errno;
    }
    (void)!write(execPipe[1], &code, sizeof code);
    // _exit skips the runner's exit handlers and does not flush its copied stdio buffers a second
    // time.
    _exit(127);
  }
  // Called in parent and child alike, since either may run first and the group must exist before a
  // kill.
  setpgid(pid, pid);
  childGroup = pid;
  // The parent must give up its write ends, or the reads would never see the end of a pipe.
  closeIfOpen(outPipe[1]);
  closeIfOpen(errPipe[1]);
  closeIfOpen(execPipe[1]);
  closeIfOpen(inPipe[0]);

  int code = 0;
  ssize_t got = 0;
  // Blocks until exec closes the pipe (0 bytes, started) or the child sends an errno (a whole int,
  // not started).
  do got = read(execPipe[0], &code, sizeof code);
  while (got < 0 && errno == EINTR);
  closeIfOpen(execPipe[0]);
  result.started = got != static_cast<ssize_t>(sizeof code);
  if (!result.started) result.failure = std::strerror(code);

  const std::string feed = input != nullptr ? *input : std::string();
  std::size_t written = 0;
  if (feed.empty()) closeIfOpen(inPipe[1]);
  pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
  const double deadline = start + timeoutSeconds;
  char buffer[8192];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    int waitMs = -1;
    if (!result.timedOut) {
      const double left = deadline - now();
      if (left <= 0) {
        kill(-pid, SIGKILL);
        result.timedOut = true;
      } else {
        // The cast rounds down, so 0.4 ms left would give 0 and a busy loop; adding 1 makes poll
        // wait past the deadline.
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
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        closeIfOpen(fds[i].fd);
      }
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      // The reader gone (POLLERR, POLLHUP) or a failed write: stop feeding.
      bool done = (fds[2].revents & POLLOUT) == 0;
      if (!done) {
        const ssize_t n = write(fds[2].fd, feed.data() + written, feed.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // Closing after the last byte gives the child its end of input. A failed write returns
        // here only while SIGPIPE is ignored.
        done = written >= feed.size() || (n < 0 && errno != EINTR && errno != EAGAIN);
      }
      if (done) {
        closeIfOpen(fds[2].fd);
        inPipe[1] = -1;
      }
    }
  }
  for (pollfd& p : fds) closeIfOpen(p.fd);
  // A child that closed its output early may still be running: keep the
  // time limit while waiting for it.
  int status = 0;
  for (;;) {
    // After a kill the wait may block; before it, the child is polled every millisecond so that
    // the deadline still holds.
    const pid_t done = waitpid(pid, &status, result.timedOut ? 0 : WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) break;
    if (done == 0 && now() >= deadline) {
      kill(-pid, SIGKILL);
      result.timedOut = true;
    } else if (done == 0) {
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  result.seconds = now() - start;
  // Cleared after reaping, because the system may reuse the number for another group.
  childGroup = 0;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

Launch launchProgram(const std::string& path, const std::vector<std::string>& env, double timeoutSeconds,
                     const std::vector<std::string>& args) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  return launch(argv, &env, "", nullptr, timeoutSeconds);
}

Launch launchTool(const std::vector<std::string>& argv, const std::string& directory, const std::string& input,
                  double timeoutSeconds) {
  return launch(argv, nullptr, directory, &input, timeoutSeconds);
}
