#pragma once

#include <string>

// The verdict on one run.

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
