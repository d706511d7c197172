/*
 * Turns finished launches into verdicts. judgeRuns goes over the runs twice: first to pick out
 * those that ended normally and gather a request for each, then to judge these by their output and
 * the others by how they ended. The expectations are computed in one batch between the two passes.
 * The runtime's warning about a smaller team matters twice: it is the one text a normal run may
 * leave on standard error, and it becomes a note on a passed run.
 */
#include "judge/runs.hpp"

#include <cstdio>
#include <cstring>

#include "execute/launch.hpp"
#include "execute/progress.hpp"
#include "judge/expectations.hpp"
#include "judge/verdict.hpp"
#include "plan/catalogue.hpp"

// The result is compared with standard error byte for byte, so each space and both line ends
// count.
std::string llvmSmallerTeamWarning(int asked, int granted) {
  return "OMP: Warning #96: Cannot form a team with " + std::to_string(asked) + " threads, using " + std::to_string(granted) +
         " instead.\n"
         "OMP: Hint Consider unsetting KMP_DEVICE_THREAD_LIMIT (KMP_ALL_THREADS), KMP_TEAMS_THREAD_LIMIT, and "
         "OMP_THREAD_LIMIT (if any are set).\n";
}

namespace {

// The one text the run may print on standard error and still be judged by
// its output: the runtime's warning that it granted the team the run is
// judged for. "" when there is none (libgomp says nothing there).
std::string knownRuntimeWarning(const RunRecord& r) {
  if (r.team >= r.asked) return "";
  switch (r.runtime) {
    case Runtime::Gomp: return "";
    case Runtime::Llvm: return llvmSmallerTeamWarning(r.asked, r.team);
  }
  return "";
}

}  // namespace

std::string runtimeWarningOf(const RunRecord& r) {
  // The verdict is read here, so it must be set before the call.
  if (!r.verdict.passed() || r.launch.err.empty() || r.launch.err != knownRuntimeWarning(r)) return "";
  std::string line = firstNonEmptyLine(r.launch.err);
  // The search starts at the '#' because the first ": " of the line follows "OMP"; cutting there
  // would keep "Warning #96: ". A line without a '#' stays whole.
  if (const std::size_t colon = line.find(": ", line.find('#')); colon != std::string::npos) line.erase(0, colon + 2);
  if (!line.empty() && line.back() == '.') line.pop_back();
  return line;
}

bool endedNormally(const Launch& l, const std::string& knownWarning) {
  return l.started && !l.timedOut && !l.outputCapped && !l.interrupted && l.signal == 0 && l.exitStatus == 0 &&
         (l.err.empty() || l.err == knownWarning);
}

Verdict judgeEnding(const Launch& l) {
  const auto fail = [](std::string detail) { return Verdict{Outcome::Fail, std::move(detail)}; };
  const std::string message = firstNonEmptyLine(l.err);
  if (!l.started) return fail("could not be started: " + l.failure);
  // A run killed at the limit can carry a signal too, so this test comes before the one for
  // signals.
  if (l.timedOut) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", l.seconds);
    return Verdict{Outcome::Timeout, std::string("killed at the time limit after ") + seconds + " s"};
  }
  if (l.outputCapped)
    return fail("printed more than " + std::to_string(LaunchRequest{}.captureLimit) + " bytes on one stream, so it was stopped");
  if (l.interrupted) return fail("stopped with the runner");
  if (l.signal != 0) return fail("ended by signal " + std::to_string(l.signal) + " (" + strsignal(l.signal) + ")");
  if (l.exitStatus != 0) return fail("exit status " + std::to_string(l.exitStatus) + (message.empty() ? "" : ": " + message));
  if (!l.err.empty()) return fail("wrote to standard error: " + (message.empty() ? "empty lines" : message));
  // judgeRuns does not get here: a launch that passes all the tests above counts as normal there
  // and is judged by its output.
  return fail("ended normally");
}

int failedRuns(const Results& results) {
  int failed = 0;
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) ++failed;
  return failed;
}

void judgeRuns(std::vector<RunRecord>& runs) {
  std::vector<ExpectationRequest> requests;
  // One entry per run, while `requests` has one per normal run only.
  std::vector<bool> normal;
  double cost = 0;
  for (const RunRecord& r : runs) {
    normal.push_back(endedNormally(r.launch, knownRuntimeWarning(r)));
    if (normal.back()) {
      // A twin prints what its program prints.
      const ProgramInfo* twinned = programOfTwin(*r.program);
      requests.push_back({twinned != nullptr ? twinned : r.program, r.team});
      cost += expectationCost(requests.back());
    }
  }
  if (cost > 1e8) showProgress("computing the expected outputs ...");
  const std::vector<Expectation> expected = expectationsFor(requests, availableCores());
  endProgress();
  // Counts normal runs only. With runs normal, failed, normal there are two expectations, and
  // runs[2] takes expected[1].
  std::size_t next = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    RunRecord& r = runs[i];
    r.verdict = normal[i] ? judgeOutput(expected[next++], r.launch.out) : judgeEnding(r.launch);
    if (const std::string warning = runtimeWarningOf(r); !warning.empty()) r.verdict.detail += "; runtime warning: " + warning;
  }
}
