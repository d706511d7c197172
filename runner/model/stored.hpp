#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A results document read back from its JSON as plain data: what the column
// list that wrote it gives back (store/columns.hpp), of each run and of the
// document. A figure the file does not hold, or holds as something other
// than what the runner writes there, is left absent.

struct StoredRun {
  std::string program;   // "" when not given as text
  std::string runtime;   // ""
  std::string compiler;  // ""
  int team = 0;          // 0 unless a whole number from 1 to 1,000,000
  std::string settings;  // the label of its OpenMP settings' combination; "" when not given
  std::optional<double> seconds;  // a finite number
  std::optional<std::string> verdict;  // when given as text
  bool marksWarmup = false;  // the run carries the warm-up field
  bool warmup = false;       // and it is true
  std::optional<double> cpuSeconds;
  std::optional<double> userSeconds;
  std::optional<double> systemSeconds;
};

struct StoredResults {
  // The version of the document's layout; 0 for the documents written
  // before it was recorded, -1 when it is given but not a whole number.
  long long format = 0;
  bool commandGiven = false;           // settings.command is there
  std::optional<std::string> command;  // and is text
  std::string started;   // "" when not recorded
  std::string cpuModel;  // ""
  int cores = 0;         // 0 when not recorded
  std::optional<bool> complete;
  std::size_t summaryLines = 0;  // the elements of "summary", 0 without one
  std::vector<StoredRun> runs;   // one per element of "runs", in file order
};
