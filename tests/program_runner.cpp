#include "program_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>

std::string programPath(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

namespace {

std::vector<std::string> childEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("OMP_", 0) == 0 || entry.rfind("GOMP_", 0) == 0) continue;
    env.push_back(entry);
  }
  for (const auto& s : settings) env.push_back(s);
  return env;
}

void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

}  // namespace

ProgramRun runProgram(const std::string& name, const std::vector<std::string>& settings, StdoutMode mode,
                      const std::vector<std::string>& args) {
  const std::string path = programPath(name);
  std::vector<std::string> env = childEnvironment(settings);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore{path};
  for (const auto& a : args) argStore.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outPipe[2] = {-1, -1};
  int errPipe[2];
  if (pipe(errPipe) != 0) fail("pipe");
  if ((mode == StdoutMode::Capture || mode == StdoutMode::PipeClosed) && pipe(outPipe) != 0) fail("pipe");

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(errPipe[1], 2);
    close(errPipe[0]);
    close(errPipe[1]);
    switch (mode) {
      case StdoutMode::Capture:
      case StdoutMode::PipeClosed:
        dup2(outPipe[1], 1);
        close(outPipe[0]);
        close(outPipe[1]);
        break;
      case StdoutMode::DevFull: {
        const int fd = open("/dev/full", O_WRONLY);
        dup2(fd, 1);
        close(fd);
        break;
      }
      case StdoutMode::Closed:
        close(1);
        break;
    }
    execve(path.c_str(), argv.data(), envp.data());
    _exit(127);
  }

  close(errPipe[1]);
  if (outPipe[1] >= 0) close(outPipe[1]);
  if (mode == StdoutMode::PipeClosed) {
    close(outPipe[0]);
    outPipe[0] = -1;
  }

  ProgramRun run;
  // Read both pipes until both are at their end.
  pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
  int openPipes = outPipe[0] >= 0 ? 2 : 1;
  char buffer[4096];
  while (openPipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? run.err : run.out).append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openPipes;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) fail("waitpid");
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string temporaryDirectory() {
  char name[] = "/tmp/suite-test-XXXXXX";
  const char* made = mkdtemp(name);
  return made != nullptr ? made : "";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<int> firstTenRandValues() {
  std::srand(1);  // the state rand() starts from when never seeded
  std::vector<int> values;
  for (int i = 0; i < 10; ++i) values.push_back(std::rand());
  return values;
}

std::string piReportLine(double value) {
  char line[64];
  std::snprintf(line, sizeof line, "pi=%20.17lf\n", value);
  return line;
}
