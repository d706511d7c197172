#pragma once

#include <span>
#include <vector>

#include "rows.hpp"

// Whole programs at the full team (team/<program>): each program's
// arrangement over the whole grid or sample with the full default team,
// against the vectorised loop with the same team.

// Runs the arrangement with `team` threads and returns its sum; `ran` is the
// team the runtime granted.
using WholeTeam = double (*)(int team, int& ran);

// `goal`: the largest ratio to the vectorised loop with the same team that
// the program aims at (0 for none).
struct WholeProgram {
  const char* name;
  WholeTeam run;
  double goal;
};

// Every row, in the order of the table and the summary.
std::span<const WholeProgram> wholePrograms();

// A row per program, where this CPU can run the vectorised loop.
std::vector<Row> wholeProgramRows();
