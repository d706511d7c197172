#pragma once

#include <string>
#include <string_view>

// The OpenMP runtime the programs under test link, as the build found it
// (SUITE_OPENMP_RUNTIME, from the library files find_package(OpenMP) chose).
// Where GCC's libgomp and LLVM's libomp really differ, a test asserts what
// the runtime under test does; everything else must hold under both.
enum class OpenMpRuntime { Gomp, Llvm };

inline constexpr std::string_view testedRuntimeName = SUITE_OPENMP_RUNTIME;
static_assert(testedRuntimeName == "gomp" || testedRuntimeName == "llvm", "unknown OpenMP runtime");
inline constexpr OpenMpRuntime testedRuntime = testedRuntimeName == "llvm" ? OpenMpRuntime::Llvm : OpenMpRuntime::Gomp;

// Whether this test is built with AddressSanitizer, whose runtime takes
// more address space and must be loaded first.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSanitizer = true;
#else
inline constexpr bool addressSanitizer = false;
#endif

// What libomp prints on standard error when a team-size setting reads as
// zero or less, before it uses 1 instead ("Info #104" for OMP_NUM_THREADS).
inline std::string libompTooSmallWarning(const std::string& value) {
  return "OMP: Warning #80: OMP_NUM_THREADS=\"" + value + "\": value too small.\n"
         "OMP: Info #104: OMP_NUM_THREADS value \"1\" will be used.\n";
}

// What libomp prints on standard error when it starts a team of `granted`
// threads for a region that asked for `asked`, because of the thread limit.
// libgomp says nothing.
inline std::string libompSmallerTeamWarning(int asked, int granted) {
  return "OMP: Warning #96: Cannot form a team with " + std::to_string(asked) + " threads, using " +
         std::to_string(granted) +
         " instead.\n"
         "OMP: Hint Consider unsetting KMP_DEVICE_THREAD_LIMIT (KMP_ALL_THREADS), KMP_TEAMS_THREAD_LIMIT, and "
         "OMP_THREAD_LIMIT (if any are set).\n";
}

// An OMP_NUM_THREADS value no system can start a team of, which the team
// guard must refuse. libomp sets aside about 0.8 KB for every thread of the
// setting when it starts, before the guard can look: 10^8 ends there with
// "OMP: Error #101: Out of heap memory." on a machine of 24 GB, so it gets
// 10^6, still twice the threads whose stacks the largest usual
// vm.max_map_count (1048576, two mappings a thread) leaves room for.
inline constexpr int unstartableTeam = testedRuntime == OpenMpRuntime::Llvm ? 1000000 : 100000000;
