#include "program_runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "files.hpp"
#include "pi_report.hpp"

std::string programPath(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

std::vector<std::string> childEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> env = environmentWithoutOpenMpSettings();
  for (const auto& s : settings) env.push_back(s);
  return env;
}

ProgramRun runProgram(const std::string& name, const std::vector<std::string>& settings, StdoutMode mode,
                      const std::vector<std::string>& args) {
  const std::vector<std::string> env = childEnvironment(settings);
  LaunchRequest request;
  request.argv = {programPath(name)};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.environment = &env;
  request.stdoutTarget = mode;
  // The tests' own time limits (CTest's) decide; this one only keeps a
  // runaway child from outliving them.
  request.timeoutSeconds = 3600.0;
  const Launch l = launch(request);
  if (!l.started) throw std::runtime_error("cannot run " + name + ": " + l.failure);
  return ProgramRun{l.out, l.err, l.exitStatus, l.signal};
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
  std::string content;
  std::string error;
  return readTextFile(path, content, error) ? content : "";
}

std::vector<int> firstTenRandValues() {
  std::srand(1);  // the state rand() starts from when never seeded
  std::vector<int> values;
  for (int i = 0; i < 10; ++i) values.push_back(std::rand());
  return values;
}

std::string piReportLine(double value) {
  char line[64];
  std::snprintf(line, sizeof line, PI_REPORT_FORMAT, value);
  return line;
}
