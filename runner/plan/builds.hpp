#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/machine.hpp"
#include "model/request.hpp"
#include "model/settings.hpp"

// The step after the settings: the folders of the programs, one per runtime
// asked for, each checked to hold every program selected, and the OpenMP
// settings tried on a program of each. This is where the runner first
// touches the file system and starts a program.

// Where `program` of `build` is: its folder's program, or the variant's
// own executable.
std::string executableOf(const ProgramBuild& build, const ProgramInfo& program);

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
FoundBuilds findBuilds(const Settings& settings);

// The build the runner itself belongs to.
BuildInfo ownBuild();

// The folder of the running executable (the runner's bin folder, where the
// build puts its programs and the plot script); "." when it cannot be read.
std::string runnerDirectory();

// The build of the programs in `binDir`, from its suite-build.txt
// (lines "compiler=<id> <version>", "build_type=<type>",
// "openmp=gomp|llvm", "openmp_library=", "openmp_version=", "openmp_spec=",
// "cxx_flags="); a field the file lacks, or the whole file when it is
// missing, comes from `fallback`.
BuildInfo buildInfoOf(const std::string& binDir, const BuildInfo& fallback);

// The fields of a suite-build.txt text.
BuildInfo parseBuildInfo(std::string_view text, const BuildInfo& fallback);
