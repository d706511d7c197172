#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The thirteen programs of the suite, and what each of them must print for
// the team it ran with. Every expectation is computed here from the generator,
// the schedules and the summation kernels the programs themselves are built
// from; nothing is a pasted constant.

enum class Family { Tally, Quadrature, Sampling, Draw };

// How a program's team size is decided.
enum class TeamRule {
  Fixed,    // asks for 8 threads (capped by the thread limit)
  Default,  // the runtime's default: OMP_NUM_THREADS, capped by the thread limit
  Serial    // no parallel region: always one thread
};

struct ProgramInfo {
  const char* name;
  Family family;
  TeamRule team;
  const char* demonstrates;  // one short phrase for the tables
};

// The programs in the order they are listed and run.
std::span<const ProgramInfo> suitePrograms();
// nullptr for a name that is not one of them.
const ProgramInfo* findProgram(std::string_view name);

const char* familyName(Family family);
// False for a word that is not a family name.
bool familyFromName(std::string_view word, Family& family);

// The team a program runs with when OMP_NUM_THREADS gives `threads` (its
// first element, or the core count when unset) and OMP_THREAD_LIMIT gives
// `threadLimit` (0: no limit). The same rule as plannedTeamSize().
int teamSizeOf(const ProgramInfo& program, int threads, int threadLimit);

// What a run is checked against.
enum class Check {
  Exact,      // the whole output is `text`
  PiChoices,  // one pi line, one of `lines` (the order of the atomic adds decides which)
  PiRange,    // one pi line whose value lies in [low, high]
  DrawTen     // ten lines: the values of `values` (the first ten of rand()), each block in draw order
};

struct Expectation {
  Check check = Check::Exact;
  std::string text;
  std::vector<std::string> lines;
  double low = 0.0;
  double high = 0.0;
  std::vector<int> values;
  int team = 1;
};

struct Verdict {
  bool pass = false;
  bool exact = false;  // passed by comparison with the exact output
  std::string detail;  // why it failed; what was checked when it passed
};

// Compares what a program printed with its expectation.
Verdict judgeOutput(const Expectation& expected, std::string_view output);

struct ExpectationRequest {
  std::string program;
  int team;
};

// The expectations of several runs at once. The expensive ones (10^9-term
// sums) are split into independent pieces and computed on `workers` threads;
// equal requests are computed once.
std::vector<Expectation> expectationsFor(std::span<const ExpectationRequest> requests, int workers);

// Rough cost of computing the expectation, in generator steps or terms, so a
// caller can tell the user when a check takes a while.
double expectationCost(const ExpectationRequest& request);

// ---- pieces, exposed for the tests ------------------------------------------

// "pi=%20.17lf\n" of a value.
std::string piLine(double value);

// Every value the shared sum can end with when `partials` are added to 0.0
// one after another in any order, sorted. Empty when there are too many
// orders to follow (then use sumBounds).
std::vector<double> reachableSums(std::span<const double> partials);

// Bounds that hold for the shared sum whatever the order of the additions.
void sumBounds(std::span<const double> partials, double& low, double& high);

// The face report ("%d %u\n" per face) of six totals.
std::string faceReport(std::span<const unsigned> totals);

// The first `count` values of the system generator rand() as an unseeded
// program sees them, drawn from a private state so the caller's rand() is
// left alone.
std::vector<int> firstRandValues(int count);
