#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "builds.hpp"
#include "affinity.hpp"
#include "catalogue.hpp"
#include "cost.hpp"
#include "environment.hpp"
#include "launch.hpp"
#include "machine.hpp"
#include "request.hpp"
#include "statistics.hpp"
#include "verdict.hpp"

// The results of a command as plain data: every run with its verdict, and
// everything that decided them (settings, builds, machine). Every report
// (the tables, CSV, JSON, the plots) is made from this record alone.

struct RunRecord {
  const ProgramInfo* program = nullptr;
  std::size_t build = 0;  // index into Results::builds
  Runtime runtime = Runtime::Gomp;
  std::string threadsSetting;  // OMP_NUM_THREADS given to it
  int team = 1;                // the team it ran with
  int asked = 1;               // the team it asks for, before the thread limit
  int run = 1;                 // 1 .. repeats; warm-ups are numbered apart, 1 .. warmups
  bool warmup = false;         // run before the cell's counted runs, and not counted
  int sequence = 0;            // its place in the order the runs were made, from 1
  bool outlier = false;        // flagged by the cell's outlier rule (never dropped)
  Launch launch;
  Verdict verdict;
  RunCost cost;                // from wait4's resource use
  std::string note;            // the CPU-burn note; "" for none (a note, never a failure)
  LoadAverage loadBefore;      // the machine's load just before the run, and just after
  LoadAverage loadAfter;
  // Where the threads ran, when shown: each thread's CPUs as the runtime
  // printed them (taken out of the run's output), by thread number, and the
  // warnings drawn from them ("" for none).
  std::vector<ThreadPlace> places;
  std::string affinityWarning;
};

struct Results {
  Settings settings;
  std::vector<ProgramBuild> builds;
  Machine machine;
  SweepEnvironment environment;  // host, kernel, vector flags, clock governor
  std::string startedAt;  // UTC, ISO 8601
  std::vector<RunRecord> runs;
  std::vector<Summary> summary;  // sweep, explain: one line per program, runtime and team
  std::vector<PairResult> pairs;  // explain: one line per pair and runtime
  std::size_t planned = 0;       // runs planned; more than runs.size() when stopped early
  bool complete = true;          // false when the runner was stopped before the end
};

// The build a run used.
const ProgramBuild& buildOf(const Results& results, const RunRecord& run);

// The runs whose verdict is not a pass.
int failedRuns(const Results& results);
