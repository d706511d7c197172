#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"
#include "model/run.hpp"
#include "model/verdict.hpp"

// The judgement that turns the launches of run, sweep and explain into
// verdicts.

// What LLVM's runtime prints on standard error, once, when the thread limit
// gives a parallel region that asks for `asked` threads a team of `granted`.
// The team it runs with is the one the runner judges the output for, so the
// warning is the runtime's choice to speak, not a fault.
std::string llvmSmallerTeamWarning(int asked, int granted);

// For a passed run that printed its known runtime warning, that warning
// without the runtime's prefix ("Cannot form a team with 8 threads, using 3
// instead"); "" otherwise.
std::string runtimeWarningOf(const RunRecord& r);

// The verdict on how a launch ended, for a run that did not end normally;
// a run that did (status 0, nothing on standard error but `knownWarning`
// exactly) is judged by what it printed.
bool endedNormally(const Launch& l, const std::string& knownWarning = "");
Verdict judgeEnding(const Launch& l);

// Sets the verdict of every run: computes the expectations of the runs that
// ended normally (on every core, after all timing is done), then judges.
void judgeRuns(std::vector<RunRecord>& runs);

// The runs whose verdict is not a pass.
int failedRuns(const Results& results);
