#pragma once

#include <vector>

#include "catalogue.hpp"
#include "machine.hpp"
#include "median.hpp"

// Medians of the timed runs and the speed-up against one thread.

struct RunRecord;

// One line per program, runtime and team.
struct Summary {
  const ProgramInfo* program = nullptr;
  Runtime runtime = Runtime::Gomp;
  int team = 1;
  double median = 0.0;      // of the runs not killed at the time limit; 0 when none
  double speedup = 0.0;     // median at one thread / median at this team; 0 when unknown
  double efficiency = 0.0;  // speedup / team
  int runs = 0;
  int passed = 0;
};

// In the order the runs first name each line.
std::vector<Summary> summarize(const std::vector<RunRecord>& runs);
