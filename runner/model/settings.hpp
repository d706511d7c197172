#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/machine.hpp"
#include "model/openmp_settings.hpp"
#include "model/program.hpp"
#include "model/request.hpp"

// The largest team the runner runs a program with.
inline constexpr int maxTeamSize = 1024;

// The OpenMP variables of the runner's environment that decide the runs;
// nullopt for an unset one (an empty value is a value, which the runtimes
// reject).
struct OpenMpEnvironment {
  std::optional<std::string> numThreads;   // OMP_NUM_THREADS
  std::optional<std::string> threadLimit;  // OMP_THREAD_LIMIT
  std::optional<std::string> procBind;     // OMP_PROC_BIND
  std::optional<std::string> places;       // OMP_PLACES
  std::optional<std::string> waitPolicy;   // OMP_WAIT_POLICY
};

// Everything that decides the runs, and is recorded beside them: the
// Request as the command line gave it, and what the runner made of it in
// this environment.
struct Settings {
  Request request;
  std::vector<Runtime> runtimes;  // the request's, or the runner's own: at least one
  // The OpenMP settings passed on to the programs: at least one
  // combination, several when a sweep is given several values.
  std::vector<OpenMpCombination> combinations;
  std::string threadLimitSetting;  // OMP_THREAD_LIMIT
  long threadLimit = 0;            // its value, 0 when unset
  // Whether the programs print where their threads run (OMP_DISPLAY_AFFINITY):
  // asked for with --show-affinity, and always when a combination gives
  // OMP_PROC_BIND or OMP_PLACES, since then the places are what was asked for.
  bool showAffinity = false;
  // run and explain: OMP_NUM_THREADS as given (or the --threads value, or
  // the core count), and the team size it sets.
  std::string threadsSetting;
  long threads = 0;
  // sweep: the team sizes timed (the thread limit caps them), and those
  // asked for (the list given, or the default, with one thread added).
  std::vector<int> teams;
  std::vector<int> teamsAsked;
  // The request's for sweep and explain; run makes one counted run of each
  // program, without warm-up, in the catalogue's order.
  int repeats = 1;  // counted runs per program, team and runtime
  int warmups = 0;  // runs per cell before the counted ones
  RunOrder order = RunOrder::Fixed;
  // The seed of the run order and of the bootstrap intervals: the one given
  // (request.seed), or a fresh one the runner draws once the settings are
  // resolved.
  std::uint64_t seed = 0;
  // What the runner says on standard error before the runs: settings that
  // change what was asked for.
  std::vector<std::string> notes;
};
