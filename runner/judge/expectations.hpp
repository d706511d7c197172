#pragma once

#include <span>
#include <string>
#include <vector>

#include "plan/catalogue.hpp"

// What every program must print for the team it ran with, computed here
// from the generator, the schedules and the summation kernels the programs
// themselves are built from; nothing is a pasted constant.

// The form of what a run is held to.
enum class ExpectedForm {
  Exact,      // the whole output is `text`
  PiChoices,  // one pi line, one of `lines` (the order of the atomic adds decides which)
  PiRange,    // one pi line whose value lies in [low, high]
  DrawTen     // ten lines: the values of `values` (the first ten of rand()), each block in draw order
};

struct Expectation {
  ExpectedForm form = ExpectedForm::Exact;
  std::string text;
  std::vector<std::string> lines;
  double low = 0.0;
  double high = 0.0;
  std::vector<int> values;
  int team = 1;
};

struct ExpectationRequest {
  const ProgramInfo* program;
  int team;
};

// The expectations of several runs at once. The expensive ones (10^9-term
// sums) are split into independent pieces and computed on `workers` threads;
// equal requests are computed once.
std::vector<Expectation> expectationsFor(std::span<const ExpectationRequest> requests, int workers);

// Rough cost of computing the expectation, in generator steps or terms, so a
// caller can tell the user when a check takes a while.
double expectationCost(const ExpectationRequest& request);

// The report line of a pi program for `value`, in the programs' own format.
std::string piLine(double value);

// The first `count` values of the system generator rand() as an unseeded
// program sees them, drawn from a private state so the caller's rand() is
// left alone.
std::vector<int> firstRandValues(int count);
