#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>
#include <vector>

#include "model/machine.hpp"
#include "model/openmp_settings.hpp"
#include "model/program.hpp"
#include "model/verdict.hpp"
#include "openmp/places.hpp"

// One run of a program as plain data: how its launch ended, what it cost,
// and the record every report is made from.

struct Launch {
  std::string out;
  std::string err;
  // Wall time from start to exit (or to the kill), not counting the time
  // the runner and the child spent stopped (Ctrl-Z).
  double seconds = 0.0;
  bool started = false;       // false when the program could not be started at all
  bool timedOut = false;      // killed at the time limit
  bool outputCapped = false;  // killed for printing more than the capture limit
  bool interrupted = false;   // killed because the runner was asked to stop
  int exitStatus = -1;        // exit status, -1 when ended by a signal
  int signal = 0;             // the signal that ended it, 0 when it exited
  std::string failure;        // why it could not be started
  // What the child and the descendants it waited for used, from wait4:
  // CPU time, context switches, page faults, peak resident size. Zero when
  // no child was forked; a child whose exec failed used a little.
  rusage usage{};
};

struct RunCost {
  double userSeconds = 0.0;
  double systemSeconds = 0.0;
  double cpuSeconds = 0.0;      // user + system
  double utilisation = 0.0;     // CPU / (wall x team); 0 when wall or team is 0
  long voluntarySwitches = 0;   // the program gave up its CPU (waited, slept)
  long involuntarySwitches = 0; // the scheduler took its CPU away
  long minorFaults = 0;         // pages mapped without reading the disk
  long maxRssKiB = 0;           // peak resident size of its largest process
};

struct RunRecord {
  const ProgramInfo* program = nullptr;
  std::size_t build = 0;  // index into Results::builds
  Runtime runtime = Runtime::Gomp;
  std::string threadsSetting;  // OMP_NUM_THREADS given to it
  OpenMpCombination openmp;    // the other OpenMP settings it ran with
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
