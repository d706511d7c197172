#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/machine.hpp"
#include "model/request.hpp"
#include "model/settings.hpp"

// The step after the command line: the Request, the OpenMP variables of the
// environment and the core count become the Settings of every run (no I/O
// but reading the environment), and the Settings the environment of every
// program.

// The OpenMP variables of this process's environment.
OpenMpEnvironment readOpenMpEnvironment();

struct ResolvedSettings {
  std::optional<Settings> settings;  // nullopt when refused
  std::string error;                 // the refusal, one line
};

// The settings of `request` in an environment with `environment`'s OpenMP
// variables on a machine with `cores` processors, for a runner built with
// `ownRuntime`. Refuses the values a runtime would reject or read otherwise.
ResolvedSettings settingsFor(const Request& request, const OpenMpEnvironment& environment, int cores,
                             Runtime ownRuntime);

// The environment of every program: the runner's without the settings the
// runner decides (OMP_*, GOMP_*, KMP_*), then OMP_NUM_THREADS=`threads`,
// the thread limit of `s` and the settings of `openmp`, with
// OMP_DISPLAY_AFFINITY and the suite's OMP_AFFINITY_FORMAT when the places
// are shown.
std::vector<std::string> programEnvironment(const Settings& s, const OpenMpCombination& openmp,
                                            const std::string& threads);

// 1, 2, 4, ... up to `cores`, and `cores` itself.
std::vector<int> defaultTeams(int cores);
