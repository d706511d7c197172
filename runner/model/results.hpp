#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/cell.hpp"
#include "model/machine.hpp"
#include "model/prediction.hpp"
#include "model/run.hpp"
#include "model/settings.hpp"

// The results of a command as plain data: every run with its verdict, and
// everything that decided them (settings, builds, machine). Every report
// (the tables, CSV, JSON, the plots) is made from this record alone.

struct Results {
  Settings settings;
  std::vector<ProgramBuild> builds;
  Machine machine;
  SweepEnvironment environment;  // host, kernel, vector flags, clock governor
  std::string startedAt;  // UTC, ISO 8601
  std::vector<RunRecord> runs;
  std::vector<Summary> summary;  // sweep, explain: one line per program, runtime and team
  std::vector<PairResult> pairs;  // explain: one line per pair and runtime
  std::vector<CostsAtTeam> costRounds;  // model, explain: each round of the costs, per build and team, as measured
  std::vector<CostsAtTeam> costs;     // model, explain: the median of the rounds per build and team
  std::vector<ModelCell> modelCells;  // model: one per program, runtime and team
  std::size_t planned = 0;       // runs planned; more than runs.size() when stopped early
  bool complete = true;          // false when the runner was stopped before the end
};

// The build a run used.
inline const ProgramBuild& buildOf(const Results& results, const RunRecord& run) { return results.builds.at(run.build); }
