/*
 * Compares a program's output with its expectation and words the result. judgeOutput picks the
 * check by the form of the expectation: byte equality, a pi report, or the draw of ten values.
 * Each check splits the output into lines and stops at the first thing wrong, which it names by
 * line number with the text quoted. Splitting hides whether the last line was ended, so the checks
 * look at the final newline separately. Only byte equality gives PassExact; the other checks give
 * PassInvariants.
 */
#include "judge/verdict.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pi_report.hpp"
#include "split.hpp"

namespace {

// A final newline adds no empty line: "a\nb\n" and "a\nb" both give two lines, while "a\n\n" gives
// "a" and "". The views point into `text`, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // escaped as control characters. As written they pass through unchanged, and a tab becomes
    // \x09.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
      q += escaped;
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string lineNumber(std::size_t index) { return "line " + std::to_string(index + 1); }

Verdict fail(std::string detail) { return Verdict{Outcome::Fail, std::move(detail)}; }

// The output must consist of whole lines.
bool endsWithNewline(std::string_view output) { return !output.empty() && output.back() == '\n'; }

Verdict judgeExact(std::string_view expected, std::string_view output) {
  if (output == expected) return Verdict{Outcome::PassExact, "exact output"};
  const auto want = splitLines(expected);
  const auto got = splitLines(output);
  for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i)
    if (want[i] != got[i]) return fail(lineNumber(i) + ": expected " + quoted(want[i]) + ", got " + quoted(got[i]));
  if (got.size() < want.size()) return fail("missing " + lineNumber(got.size()) + ": expected " + quoted(want[got.size()]));
  if (got.size() > want.size()) return fail("extra " + lineNumber(want.size()) + ": " + quoted(got[want.size()]));
  // All lines agree but the bytes do not, so the two texts can differ only in the final newline.
  return fail("the last line does not end with a newline");
}

// "pi=" then the value right-aligned in 20 characters with 17 decimals; for
// a value between 0 and 10 that is one blank, a digit, the point and 17
// digits. Gives the value read back.
bool readPiLine(std::string_view line, double& value) {
  // "pi=" and a field of 20 make 23 characters. The digit, the point and 17 decimals fill 19 of
  // the field, which leaves the one blank tested here.
  if (line.size() != 23 || line.substr(0, 4) != "pi= ") return false;
  if (line[4] < '0' || line[4] > '9' || line[5] != '.') return false;
  for (std::size_t i = 6; i < line.size(); ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  // strtod needs a terminated string, which a view does not promise, hence the copy.
  value = std::strtod(std::string(line.substr(4)).c_str(), nullptr);
  return true;
}

Verdict judgePi(const Expectation& e, std::string_view output) {
  const auto got = splitLines(output);
  if (got.empty()) return fail("missing line 1: expected a pi report");
  double value = 0.0;
  if (!readPiLine(got[0], value)) return fail("line 1 is not a pi report (\"pi=%20.17lf\"): " + quoted(got[0]));
  // The format prints each double one way: a line that is not that print
  // of the value it reads as came from no program, whatever range holds it.
  char printed[64];
  // Doubles between 2 and 4 lie about 4.4e-16 apart, but the last decimal counts steps of 1e-17,
  // so some 44 different lines read back as the same double. Printing the value again and
  // comparing accepts only one of them.
  std::snprintf(printed, sizeof printed, PI_REPORT_FORMAT, value);
  const std::string_view canonical(printed, std::string_view(printed).find('\n'));
  if (canonical != got[0])
    return fail("line 1: " + quoted(got[0]) + " is not what \"pi=%20.17lf\" prints for any value (the nearest double prints " +
                quoted(canonical) + ")");
  if (got.size() > 1) return fail("extra line 2: " + quoted(got[1]));
  if (!endsWithNewline(output)) return fail("the last line does not end with a newline");
  // The entries of e.lines end with a newline, so one is added for the search; the list in the
  // failure message cuts it off again.
  const std::string line = std::string(got[0]) + "\n";
  std::string team = "a team of ";
  team += std::to_string(e.team);
  if (e.form == ExpectedForm::PiChoices) {
    if (std::find(e.lines.begin(), e.lines.end(), line) != e.lines.end())
      return Verdict{Outcome::PassInvariants, "one of the " + std::to_string(e.lines.size()) + " values " + team + " can print"};
    std::string detail = "line 1: " + quoted(got[0]) + " is none of the values " + team + " can print:";
    for (const auto& l : e.lines) {
      detail += ' ';
      detail += quoted(std::string_view(l).substr(0, l.size() - 1));
    }
    return fail(detail);
  }
  char bounds[96];
  std::snprintf(bounds, sizeof bounds, "[%.17f, %.17f]", e.low, e.high);
  // Both bounds belong to the range.
  if (value >= e.low && value <= e.high) return Verdict{Outcome::PassInvariants, std::string("within the rounding bounds ") + bounds};
  return fail("line 1: " + quoted(got[0]) + " lies outside the rounding bounds " + bounds + " of " + team);
}

// Ten lines, each one of the first ten values of rand(), each used once,
// and within every thread's block in the order drawn.
Verdict judgeDraw(const Expectation& e, std::string_view output) {
  const auto got = splitLines(output);
  const std::size_t count = e.values.size();
  // For each output line, the index in e.values it was matched with, or -1 before a match.
  std::vector<int> position(got.size(), -1);
  std::vector<bool> used(count, false);
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i >= count) return fail("extra " + lineNumber(i) + ": " + quoted(got[i]));
    const std::string_view s = got[i];
    // One spelling per number: "0" is accepted, "07" is not. The limit of 10 characters also keeps
    // stoll below from overflowing.
    bool digits = !s.empty() && s.size() <= 10 && (s.size() == 1 || s[0] != '0');
    for (char c : s) digits = digits && c >= '0' && c <= '9';
    if (!digits) return fail(lineNumber(i) + " is not a non-negative decimal integer: " + quoted(s));
    const long long v = std::stoll(std::string(s));
    // A value that occurs twice in e.values can be printed twice: the first line showing it takes
    // the lower index, the next line the higher one.
    for (std::size_t k = 0; k < count; ++k)
      if (!used[k] && e.values[k] == v) {
        used[k] = true;
        position[i] = static_cast<int>(k);
        break;
      }
    if (position[i] < 0) return fail(lineNumber(i) + ": " + quoted(s) + " is not one of the first ten values of rand() still unused");
  }
  if (got.size() < count) return fail("missing " + lineNumber(got.size()) + ": expected ten lines");
  if (!endsWithNewline(output)) return fail("the last line does not end with a newline");
  for (int t = 0; t < e.team; ++t) {
    const Block block = blockOf(static_cast<int>(count), e.team, t);
    for (int i = block.first + 1; i < block.first + block.count; ++i)
      if (position[i] < position[i - 1])
        return fail(lineNumber(i) + ": thread " + std::to_string(t) + " drew slot " + std::to_string(i + 1) +
                    " before slot " + std::to_string(i));
  }
  return Verdict{Outcome::PassInvariants, "the first ten values of rand(), each thread's in order"};
}

}  // namespace

const char* outcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::PassExact:
    case Outcome::PassInvariants: return "pass";
    case Outcome::Fail: return "fail";
    case Outcome::Timeout: return "timeout";
  }
  return "";
}

const char* passWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::PassExact: return "exact";
    case Outcome::PassInvariants: return "invariants";
    case Outcome::Fail:
    case Outcome::Timeout: return "";
  }
  return "";
}

const char* tableWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::PassExact: return "pass (exact)";
    case Outcome::PassInvariants: return "pass (invariants)";
    case Outcome::Fail: return "FAIL";
    case Outcome::Timeout: return "TIMEOUT";
  }
  return "";
}

Verdict judgeOutput(const Expectation& expected, std::string_view output) {
  switch (expected.form) {
    case ExpectedForm::Exact: return judgeExact(expected.text, output);
    case ExpectedForm::PiChoices:
    case ExpectedForm::PiRange: return judgePi(expected, output);
    case ExpectedForm::DrawTen: return judgeDraw(expected, output);
  }
  // A form outside the enumerators fails the run instead of letting it pass unchecked.
  return fail("unknown check");
}
