#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the runner records and writes: the machine, the rows of a sweep, its
// summary, the CSV and JSON forms, the gnuplot script and aligned tables.

struct Machine {
  std::string cpuModel;   // "model name" of /proc/cpuinfo
  int cores = 1;          // processors this process may run on
  std::string compiler;   // the compiler the suite was built with
  std::string buildType;  // CMAKE_BUILD_TYPE of the build
  std::string procBind;   // OMP_PROC_BIND given to the programs, "" when unset
  std::string places;     // OMP_PLACES given to the programs, "" when unset
};

// The machine this process runs on; procBind and places are left empty.
Machine describeMachine();

// Processors this process may run on (the runtime's default team size).
int availableCores();

// One timed run of a sweep.
struct SweepRow {
  std::string program;
  std::string family;
  int team = 1;
  int run = 1;           // 1 .. repeats
  double seconds = 0.0;  // wall time
  std::string verdict;   // "pass", "fail" or "timeout"
  std::string detail;    // what was checked, or why it failed
};

// Median time per program and team.
struct SweepSummary {
  std::string program;
  int team = 1;
  double median = 0.0;
  double speedup = 0.0;     // median at one thread / median at this team; 0 when unknown
  double efficiency = 0.0;  // speedup / team
  int runs = 0;
  int passed = 0;
};

double median(std::vector<double> values);

// One summary line per (program, team), in the order the rows first name them.
std::vector<SweepSummary> summarize(const std::vector<SweepRow>& rows);

// Field quoting of RFC 4180: a field holding a comma, a double quote, a
// carriage return or a newline is put in double quotes, its quotes doubled.
std::string csvField(std::string_view text);
// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);
// A gnuplot single-quoted string literal, quotes included.
std::string gnuplotQuote(std::string_view text);

// The machine's fields as JSON members, without the enclosing braces.
std::string machineJson(const Machine& machine);

std::string sweepCsv(const std::vector<SweepRow>& rows, const Machine& machine);
std::string sweepJson(const std::vector<SweepRow>& rows, const std::vector<SweepSummary>& summary, const Machine& machine);

// A gnuplot script that draws one plot of a summary as SVG on standard
// output: speed-up against team size (with the ideal line), or median time.
// The title names the core count and the runs per point.
enum class Plot { Speedup, Time };
std::string gnuplotScript(const std::vector<SweepSummary>& summary, Plot plot, int cores, int repeats);

// A team-size list such as "1,2,4,8": positive sizes up to maxTeamSize, each
// once; returned sorted. False, with a message in `error`, for anything else.
inline constexpr int maxTeamSize = 1024;
bool parseTeamList(std::string_view text, std::vector<int>& teams, std::string& error);

// 1, 2, 4, ... up to `cores`, and `cores` itself.
std::vector<int> defaultTeams(int cores);

// Columns padded to their widest cell; columns whose flag is set are
// right-aligned.
std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned);

// Number formatting for tables and files.
std::string fixed(double value, int decimals);

// Writes each (name, content) into `directory` under a temporary name, and
// only when every one is written renames them all into place. On failure
// nothing is left behind and `error` says why.
bool writeFilesTogether(const std::string& directory, const std::vector<std::pair<std::string, std::string>>& files,
                        std::string& error);

// Makes sure `directory` exists (creating it, but not its parents) and that
// files can be created in it.
bool prepareDirectory(const std::string& directory, std::string& error);
