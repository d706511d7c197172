#pragma once

#include <string>
#include <string_view>

#include "expectations.hpp"

// The verdict on one run, and the comparison of what a program printed with
// its expectation.

enum class Outcome {
  PassExact,       // the output equals the one exact expectation
  PassInvariants,  // the output is one of those the team can print
  Fail,            // wrong output, a failure status, a signal, a message on standard error
  Timeout          // killed at the time limit
};

struct Verdict {
  Outcome outcome = Outcome::Fail;
  std::string detail;  // why it failed; what was checked when it passed

  bool passed() const { return outcome == Outcome::PassExact || outcome == Outcome::PassInvariants; }
  bool operator==(const Verdict&) const = default;
};

// "pass", "fail" or "timeout", as in the CSV and JSON files.
const char* outcomeWord(Outcome outcome);
// "exact", "invariants", or "" for a run that did not pass.
const char* checkWord(Outcome outcome);
// The verdict column of the tables: "pass (exact)", "pass (invariants)",
// "FAIL", "TIMEOUT".
const char* tableWord(Outcome outcome);

// Compares what a program printed with its expectation.
Verdict judgeOutput(const Expectation& expected, std::string_view output);
