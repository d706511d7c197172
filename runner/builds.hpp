#pragma once

#include <string>
#include <vector>

#include "machine.hpp"
#include "request.hpp"

// The step after the settings: the folders of the programs, one per runtime
// asked for, each checked to hold every program selected, and the OpenMP
// settings tried on a program of each. This is where the runner first
// touches the file system and starts a program.

// One build of the programs: which runtime, where its programs are, and what
// its suite-build.txt says.
struct ProgramBuild {
  Runtime runtime = Runtime::Gomp;
  std::string binDir;
  BuildInfo info;
};

struct FoundBuilds {
  std::vector<ProgramBuild> builds;  // one per runtime of the settings, in their order
  std::string error;                 // "" when found; otherwise one line
};

// The builds of `settings.runtimes`: --bin-dir (or the runner's own folder)
// for the runner's own runtime, the folder named for a runtime, or the
// sibling folder of that runtime's preset. Refuses a folder without one of
// the programs or built with another runtime, then tries the OpenMP
// settings on each build's draw-ten and refuses them with the runtime's own
// words when it complains.
FoundBuilds findBuilds(const Request& request, const Settings& settings);
