/*
 * Turns runs, fresh or read back, into cell keys and sorts their positions into cells, so that
 * later figures can be drawn per cell. Both groupByCell overloads reduce their runs to two
 * parallel lists, key and warm-up flag, and hand them to one grouping loop. What comes out are
 * indices, not runs, so runsWithATime and secondsOf must be given the same list, in the same
 * order, that was grouped.
 */
#include "analyze/cells.hpp"

#include <map>

std::string cellName(const CellKey& key) {
  std::string name = key.program + " " + key.runtime;
  if (!key.settings.empty()) name += " " + key.settings;
  return name + " team " + std::to_string(key.team);
}

CellKey cellKeyOf(const ProgramInfo& program, Runtime runtime, int team, const std::string& settings) {
  return CellKey{program.name, runtimeName(runtime), team, settings};
}

CellKey cellKeyOf(const RunRecord& run) { return cellKeyOf(*run.program, run.runtime, run.team, run.openmp.label); }

CellKey cellKeyOf(const Summary& line) { return cellKeyOf(*line.program, line.runtime, line.team, line.openmp.label); }

std::optional<CellKey> cellKeyOf(const StoredRun& run) {
  // Written as !(x > 0.0) so that a NaN time is turned away along with zero and negative ones.
  if (run.program.empty() || run.runtime.empty() || run.team == 0 || !run.seconds || !(*run.seconds > 0.0)) return std::nullopt;
  return CellKey{run.program, run.runtime, run.team, run.settings};
}

const RunsOfCell* CellGroups::find(const CellKey& key) const {
  for (const RunsOfCell& c : cells)
    if (c.key == key) return &c;
  return nullptr;
}

const RunsOfCell* CellGroups::findProgram(const std::string& program, const std::string& runtime) const {
  for (const RunsOfCell& c : cells)
    if (c.key.program == program && c.key.runtime == runtime) return &c;
  return nullptr;
}

namespace {

// Each run's cell (none for a run in no cell) and whether it is a warm-up.
CellGroups grouped(const std::vector<std::optional<CellKey>>& cells, const std::vector<bool>& warmups) {
  CellGroups groups;
  std::map<CellKey, std::size_t> index;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i]) continue;
    // The map holds positions in groups.cells, not pointers, because push_back may move the cells.
    // The size is read before the push, so it is the new cell's index: keys A, B, A give 0, 1, 0.
    // For a key already present try_emplace changes nothing and returns the old position.
    const auto [at, isNew] = index.try_emplace(*cells[i], groups.cells.size());
    if (isNew) groups.cells.push_back(RunsOfCell{.key = *cells[i], .first = i, .warmups = {}, .counted = {}});
    RunsOfCell& cell = groups.cells[at->second];
    (warmups[i] ? cell.warmups : cell.counted).push_back(i);
  }
  return groups;
}

}  // namespace

CellGroups groupByCell(const std::vector<RunRecord>& runs) {
  std::vector<std::optional<CellKey>> cells;
  std::vector<bool> warmups;
  for (const RunRecord& r : runs) {
    cells.emplace_back(cellKeyOf(r));
    warmups.push_back(r.warmup);
  }
  return grouped(cells, warmups);
}

CellGroups groupByCell(const std::vector<StoredRun>& runs) {
  std::vector<std::optional<CellKey>> cells;
  std::vector<bool> warmups;
  for (const StoredRun& r : runs) {
    cells.push_back(cellKeyOf(r));
    warmups.push_back(r.warmup);
  }
  return grouped(cells, warmups);
}

std::vector<std::size_t> runsWithATime(const std::vector<RunRecord>& runs, const RunsOfCell* cell) {
  std::vector<std::size_t> timed;
  if (cell == nullptr) return timed;
  // Warm-ups are left out by reading `counted` alone; of the rest, only timeouts are dropped, so
  // runs with other outcomes keep their times.
  for (std::size_t i : cell->counted)
    if (runs[i].verdict.outcome != Outcome::Timeout) timed.push_back(i);
  return timed;
}

std::vector<double> secondsOf(const std::vector<RunRecord>& runs, const std::vector<std::size_t>& which) {
  std::vector<double> seconds;
  seconds.reserve(which.size());
  for (std::size_t i : which) seconds.push_back(runs[i].launch.seconds);
  return seconds;
}
