/*
 * Turns the resource use of a finished run into a RunCost and decides whether its threads spent so
 * much CPU waiting that a note is due. cpuBurnNote takes the program's traits and the one-thread
 * CPU time through BurnFacts, estimates what the work needed, and words the likely cause from the
 * runtime, the wait policy and the shared state.
 */
#include "execute/cost.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

}  // namespace

RunCost runCostOf(const rusage& usage, double wallSeconds, int team) {
  RunCost c;
  c.userSeconds = secondsOf(usage.ru_utime);
  c.systemSeconds = secondsOf(usage.ru_stime);
  c.cpuSeconds = c.userSeconds + c.systemSeconds;
  // 6 s of CPU in 2 s of wall time with a team of 4 give 0.75.
  if (wallSeconds > 0.0 && team > 0) c.utilisation = c.cpuSeconds / (wallSeconds * team);
  c.voluntarySwitches = usage.ru_nvcsw;
  c.involuntarySwitches = usage.ru_nivcsw;
  c.minorFaults = usage.ru_minflt;
  c.maxRssKiB = usage.ru_maxrss;  // Linux reports kilobytes
  return c;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// an arrangement is added; the return after it only serves values outside the enum.
bool workIsSerial(const ProgramInfo& program) {
  switch (program.arrangement) {
    case Arrangement::TallyShared:
    case Arrangement::SerialRand:
    case Arrangement::SharedRand: return true;
    case Arrangement::TallyBlocks:
    case Arrangement::TallyChunks:
    case Arrangement::QuadStrictBlocks:
    case Arrangement::QuadStrictChunks:
    case Arrangement::QuadPairs:
    case Arrangement::QuadLanes:
    case Arrangement::LcgCopies: return false;
  }
  return false;
}

// Narrower than workIsSerial(): the rand() arrangements are serial too but do not count as
// stepping a shared state.
bool stepsSharedState(const ProgramInfo& program) {
  switch (program.arrangement) {
    case Arrangement::TallyShared: return true;
    case Arrangement::TallyBlocks:
    case Arrangement::TallyChunks:
    case Arrangement::QuadStrictBlocks:
    case Arrangement::QuadStrictChunks:
    case Arrangement::QuadPairs:
    case Arrangement::QuadLanes:
    case Arrangement::LcgCopies:
    case Arrangement::SerialRand:
    case Arrangement::SharedRand: return false;
  }
  return false;
}

// Blanks around the word and its case do not matter, so " Passive " matches; an empty or blank
// setting does not.
bool waitPolicyIsPassive(const std::string& setting) {
  const std::size_t first = setting.find_first_not_of(" \t");
  const std::size_t last = setting.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  const std::string word = setting.substr(first, last - first + 1);
  return word.size() == 7 && std::equal(word.begin(), word.end(), "passive",
                                         [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string cpuBurnNote(const RunCost& cost, double wallSeconds, int team, const BurnFacts& facts) {
  if (team <= 1 || !(wallSeconds > 0.0)) return "";
  // Threads beyond the cores cannot add CPU time: a team of 8 on 4 cores counts as 4.
  const int running = facts.cores > 0 && facts.cores < team ? facts.cores : team;
  const double available = wallSeconds * running;
  // The most CPU the work can have taken; unknown: negative.
  double work = -1.0;
  if (facts.workCpuSeconds > 0.0) work = facts.workCpuSeconds;
  if (facts.serialWork) work = work < 0.0 ? wallSeconds : std::min(work, wallSeconds);
  if (work < 0.0) return "";
  const double burned = cost.cpuSeconds - work;
  // Both limits must be reached. In 1 s on 4 cores, 3.6 s of CPU for 2 s of work burns 1.6 s, a
  // share of 0.4, so the note is due.
  if (burned < burnedSecondsForNote || burned / available < burnedShareForNote) return "";
  char text[400];
  std::snprintf(text, sizeof text,
                "threads burned CPU while they waited: %.3f s of CPU in %.3f s with a team of %d (utilisation %.2f), "
                "where the work needs %s%.3f s",
                cost.cpuSeconds, wallSeconds, team, cost.utilisation, facts.serialWork ? "at most " : "about ", work);
  std::string note = text;
  // The most CPU LLVM's runtime can spin away: every thread but the one
  // still working, 200 ms each (no longer than the run).
  const double llvmSpin = (running - 1) * std::min(wallSeconds, llvmSpinSeconds);
  // In that example 3 idle threads can spin 0.6 s at most, so 1.6 s is more than LLVM's runtime
  // explains.
  const bool llvmCanSpinIt = facts.runtime == Runtime::Llvm && burned <= llvmSpin;
  const bool runtimeCanBeCause = !facts.passiveWait && (facts.runtime == Runtime::Llvm ? llvmCanSpinIt : !facts.sharedState);
  if (facts.sharedState)
    note += "; the program steps one shared state, so this is its own contention: threads waiting for the shared "
            "generator spin in its compare-and-swap";
  if (facts.passiveWait) {
    note += "; --wait-policy passive is in force, so the runtime's idle threads sleep: this is not the runtime's waiting";
    return note;
  }
  if (llvmCanSpinIt) note += "; LLVM's runtime keeps idle threads spinning for 200 ms";
  else if (facts.runtime == Runtime::Llvm && !facts.sharedState)
    note += "; more than LLVM's runtime can spin in 200 ms per idle thread, so most of it is the program's own";
  // Left out when the shared state already accounts for the waiting outside LLVM, or when the burn
  // exceeds LLVM's spin limit.
  if (runtimeCanBeCause)
    note += "; under --wait-policy passive the runtime's idle threads sleep, so CPU that stays is the program's own";
  return note;
}
