#pragma once

#include <string>
#include <string_view>

#include "judge/expectations.hpp"
#include "model/verdict.hpp"

// The verdict on one run, and the comparison of what a program printed with
// its expectation.

// "pass", "fail" or "timeout", as in the CSV and JSON files.
const char* outcomeWord(Outcome outcome);
// "exact", "invariants", or "" for a run that did not pass.
const char* passWord(Outcome outcome);
// The verdict column of the tables: "pass (exact)", "pass (invariants)",
// "FAIL", "TIMEOUT".
const char* tableWord(Outcome outcome);

// Compares what a program printed with its expectation.
Verdict judgeOutput(const Expectation& expected, std::string_view output);
