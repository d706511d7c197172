#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/machine.hpp"
#include "model/program.hpp"
#include "model/run.hpp"
#include "model/stored.hpp"

// Runs grouped by cell (program x runtime x team x OpenMP settings), in one place: the
// figures of a cell, the runs a table line names and the cells two sweeps
// share are all drawn from the runs this grouping gives each cell, whether
// the runs were just made or read back from a file.

struct CellKey {
  std::string program;
  std::string runtime;
  int team = 0;
  // The label of its OpenMP settings' combination; "" when the command
  // had one (OpenMpCombination::label).
  std::string settings;
  auto operator<=>(const CellKey&) const = default;
};

// "quad-lanes gomp team 4", "quad-lanes gomp bind=close team 4".
std::string cellName(const CellKey& key);

CellKey cellKeyOf(const ProgramInfo& program, Runtime runtime, int team, const std::string& settings);
CellKey cellKeyOf(const RunRecord& run);
CellKey cellKeyOf(const Summary& line);
// The cell of a run read back from a file; none when the file does not
// give its program, runtime, team and positive seconds.
std::optional<CellKey> cellKeyOf(const StoredRun& run);

// The runs of one cell, by their positions in the list grouped.
struct RunsOfCell {
  CellKey key;
  std::size_t first = 0;             // its first run
  std::vector<std::size_t> warmups;  // its warm-up runs, in the order made
  std::vector<std::size_t> counted;  // its other runs, in the order made
};

struct CellGroups {
  std::vector<RunsOfCell> cells;  // in the order of their first runs
  // The cell of `key`; nullptr when no run has it.
  const RunsOfCell* find(const CellKey& key) const;
  // The first cell of `program` under `runtime`, at whatever team; nullptr
  // when there is none.
  const RunsOfCell* findProgram(const std::string& program, const std::string& runtime) const;
};

// Every run in its cell; a run read back without a cell is in none.
CellGroups groupByCell(const std::vector<RunRecord>& runs);
CellGroups groupByCell(const std::vector<StoredRun>& runs);

// The counted runs of `cell` that have a time worth a median (a run killed
// at the time limit has none), in the order made; none without a cell.
std::vector<std::size_t> runsWithATime(const std::vector<RunRecord>& runs, const RunsOfCell* cell);

// The wall times of the runs `which`.
std::vector<double> secondsOf(const std::vector<RunRecord>& runs, const std::vector<std::size_t>& which);
