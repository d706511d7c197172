/*
 * Test helpers that launch a suite program, gather its two output streams and exit state, and
 * compare the text with values computed in the test process. Every launch ends in the capturing
 * branch of runProgram; a run that needs another standard output or launcher options is first
 * rewritten as a hostile_launch command line. The report checks split that text into lines and
 * compare it with the C library's own rand() sequence.
 */
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "execute/text_file.hpp"
#include "pi_report.hpp"
#include "split.hpp"

std::string programPath(const std::string& name) { return std::string(SUITE_BIN_DIR) + "/" + name; }

std::vector<std::string> childEnvironment(const std::vector<std::string>& settings) {
  std::vector<std::string> env = environmentWithoutOpenMpSettings();
  for (const auto& s : settings) env.push_back(s);
  return env;
}

namespace {

// hostile_launch's --stdout value for `mode`; nullptr for a captured output.
const char* stdoutOption(StdoutMode mode) {
  switch (mode) {
    case StdoutMode::Capture: return nullptr;
    case StdoutMode::DevFull: return "full";
    case StdoutMode::Closed: return "closed";
    case StdoutMode::PipeClosed: return "no-reader";
  }
  // Reached only by a value outside the enumerators, which would otherwise run off the end of the
  // function.
  return nullptr;
}

}  // namespace

ProgramRun runProgram(const std::string& name, const std::vector<std::string>& settings, StdoutMode mode,
                      const std::vector<std::string>& args) {
  // The nested call asks for Capture, so the recursion stops after one level. What comes back is
  // then the launcher's own run, which the program takes over through exec; status 126 can mean
  // that the set-up failed.
  if (mode != StdoutMode::Capture) {
    std::vector<std::string> launched = {"--stdout", stdoutOption(mode), "--", name};
    launched.insert(launched.end(), args.begin(), args.end());
    return runProgram("hostile_launch", settings, StdoutMode::Capture, launched);
  }
  const std::vector<std::string> env = childEnvironment(settings);
  LaunchRequest request;
  request.argv = {programPath(name)};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  // The request holds only a pointer, so env has to stay alive until launch returns.
  request.environment = &env;
  // The tests' own time limits (CTest's) decide; this one only keeps a
  // runaway child from outliving them.
  request.timeoutSeconds = 3600.0;
  const Launch l = launch(request);
  // Only a failed start throws. A program that ran and failed is returned, for the test to judge.
  if (!l.started) throw std::runtime_error("cannot run " + name + ": " + l.failure);
  return ProgramRun{l.out, l.err, l.exitStatus, l.signal};
}

ProgramRun runLaunched(const std::string& name, const std::vector<std::string>& settings,
                       const std::vector<std::string>& options, StdoutMode mode) {
  if (options.empty()) return runProgram(name, settings, mode);
  std::vector<std::string> args = options;
  // The launcher stops reading options at --, so --stdout has to be added before it.
  if (const char* target = stdoutOption(mode)) args.insert(args.end(), {"--stdout", target});
  args.emplace_back("--");
  args.push_back(name);
  return runProgram("hostile_launch", settings, StdoutMode::Capture, args);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline opens no extra line, but empty lines inside are kept: "a\n\nb\n" gives "a", ""
  // and "b".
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

std::string clangBinDir() { return std::string(SUITE_BIN_DIR) + "/../../clang/bin"; }

std::string temporaryDirectory() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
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

std::string drawTenLines() {
  std::string text;
  for (const int v : firstTenRandValues()) text += std::to_string(v) + "\n";
  return text;
}

void expectDrawTenReport(const std::string& out, int team, const std::string& context) {
  static const std::vector<int> first = firstTenRandValues();
  const std::vector<std::string> lines = linesOf(out);
  ASSERT_EQ(lines.size(), 10u) << context << ":\n" << out;
  ASSERT_EQ(out.back(), '\n') << context;
  std::vector<int> drawn;
  for (const std::string& l : lines) {
    const bool digits = !l.empty() && std::all_of(l.begin(), l.end(), [](char c) { return c >= '0' && c <= '9'; });
    // Checked before std::stoi, which would throw on an empty line and accept "7x" as 7. A failed
    // ASSERT leaves only this function, so the caller goes on.
    ASSERT_TRUE(digits && (l == "0" || l[0] != '0')) << context << ": " << l;
    drawn.push_back(std::stoi(l));
  }
  std::vector<int> sortedDrawn = drawn;
  std::vector<int> sortedFirst = first;
  std::sort(sortedDrawn.begin(), sortedDrawn.end());
  std::sort(sortedFirst.begin(), sortedFirst.end());
  ASSERT_EQ(sortedDrawn, sortedFirst) << context << ": not the first ten values of rand()";
  // The search always succeeds, since the sorted lists were just found equal.
  const auto position = [&](int slot) {
    return std::find(first.begin(), first.end(), drawn[static_cast<std::size_t>(slot)]) - first.begin();
  };
  for (int t = 0; t < team; ++t) {
    const Block b = blockOf(10, team, t);
    // Starts at the block's second slot: a block of 3 from slot 4 compares 4 with 5 and 5 with 6,
    // and a block of one compares nothing.
    for (int i = b.first + 1; i < b.first + b.count; ++i)
      EXPECT_LT(position(i - 1), position(i)) << context << ": slots " << i - 1 << " and " << i << " of thread " << t;
  }
}

std::string piReportLine(double value) {
  char line[64];
  std::snprintf(line, sizeof line, PI_REPORT_FORMAT, value);
  return line;
}
