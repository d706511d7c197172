#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "openmp/places.hpp"

// Where a program's threads ran, as the OpenMP runtimes themselves tell it:
// with OMP_DISPLAY_AFFINITY=true each thread of a team prints one line in
// the OMP_AFFINITY_FORMAT when the team starts. libgomp 12 prints them on
// standard error, LLVM's libomp 14 on standard output; libgomp prints none
// for a team of one. The format below reads alike from both: the fields
// are the thread's number (%n), the team size (%N), the nesting level (%L)
// and the CPUs the thread may run on (%A). Both print the CPUs as a
// comma-separated list of numbers and ranges, though not the same ranges
// (libgomp "5-6", libomp "5,6"; both "0-3" for four or more in a row).

inline constexpr const char* affinityFormat = "suite-affinity thread=%n team=%N level=%L cpus={%A}";
inline constexpr std::string_view affinityLinePrefix = "suite-affinity ";

// The two settings that make a program print those lines.
std::vector<std::string> affinitySettings();

// A list such as "0-3,8,10-11" (spaces around the items allowed); false for
// anything else, an empty list or a range that runs backwards.
bool parseCpuList(std::string_view text, CpuSet& cpus);

// "0-3,8,10-11": runs of two or more consecutive CPUs as ranges.
std::string cpuListText(const CpuSet& cpus);

struct AffinityLines {
  std::vector<ThreadPlace> threads;  // in the order printed
  std::string rest;                  // the text without those lines
};

// Takes the affinity lines out of one stream's text. A line that begins
// with the prefix but does not read as the format stays in `rest`, where it
// counts as stray output.
AffinityLines takeAffinityLines(std::string_view text);

// The threads of one run as the report gives them: in order of level and
// thread number, each (level, thread) once (the first line printed).
std::vector<ThreadPlace> threadsInOrder(std::vector<ThreadPlace> threads);

// "{0-1},{2-3}": each thread's CPUs in the order given.
std::string placesList(const std::vector<ThreadPlace>& threads);

// "thread 0 {0-1}, thread 1 {2-3}".
std::string placesInWords(const std::vector<ThreadPlace>& threads);

// "threads 0 and 3 of the team of 4 share the one-CPU place {1}", one
// clause per place so shared, joined by "; ". "" when no one-CPU place has
// two threads of one team.
std::string sharedOneCpuPlaces(const std::vector<ThreadPlace>& threads);

// The places an OMP_PLACES value asks for, each restricted to the available
// CPUs (places left empty dropped), as the runtimes build them: an abstract
// name (threads, cores or sockets, with an optional count) or an explicit
// list of places with intervals ({0,1},{2:3},{7}, {0:4}:3:4, exclusions
// with !). False, with the reason in `why`, for a value this cannot read or
// a name it cannot map (ll_caches, numa_domains).
bool placesAsked(std::string_view value, const PlaceTopology& topology, std::vector<CpuSet>& places,
                 std::string& why);

// "the places differ from what OMP_PLACES asked: thread 0 on {0-14},
// thread 1 on {0-14} (asked {1},{3},{5-6})": every thread whose CPUs are not
// one of `places`. "" when every thread ran on one of them.
std::string placesDiffering(const std::vector<ThreadPlace>& threads, const std::vector<CpuSet>& places);
