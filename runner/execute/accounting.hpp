#pragma once

#include <string>
#include <vector>

#include "execute/environment.hpp"
#include "execute/launch.hpp"
#include "model/run.hpp"
#include "model/settings.hpp"
#include "openmp/affinity.hpp"

// What the runner keeps of every run besides what the program printed: the
// machine's load just before and just after it, what the run cost (from
// wait4), and where its threads ran, with the warnings drawn from that.
// run, sweep and explain record every run through here, and suite-bench
// times it against a plain launch.

// How the places the threads print are read: whether they are shown at
// all, and the places OMP_PLACES asks for on this machine, when that can be
// told.
struct PlaceReading {
  bool shown = false;
  bool asked = false;
  std::vector<CpuSet> places;
};

// The reading of the runs under `openmp`, one of the combinations of `s`.
PlaceReading placeReadingOf(const Settings& s, const OpenMpCombination& openmp);

// One run of a program, with the load around it. The load is read outside
// the timed span. When the places are shown, the lines the threads print
// about them are taken out of both streams (libgomp prints them on standard
// error, libomp on standard output), so that what is left is what the
// program itself printed.
struct TimedRun {
  Launch launch;
  LoadAverage before;
  LoadAverage after;
  std::vector<ThreadPlace> places;  // by thread number
};

TimedRun timedRun(const std::string& path, const std::vector<std::string>& env, double timeoutSeconds,
                  const PlaceReading& reading);

// `r` with the run's launch, load, cost, places and the places' warnings.
RunRecord recorded(RunRecord r, TimedRun&& t, const PlaceReading& reading);
