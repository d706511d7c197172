// Where the threads ran: the lines both OpenMP runtimes print with
// OMP_DISPLAY_AFFINITY=true in the suite's format, read back, and the
// warnings drawn from them. The parsing is checked on fixtures of what each
// runtime prints; then the built draw-ten of this build and of the clang
// build (when it is there) are run with the settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "execute/machine.hpp"
#include "openmp/affinity.hpp"
#include "program_runner.hpp"
#include "tested_runtime.hpp"

namespace {

CpuSet cpus(std::initializer_list<int> list) { return CpuSet(list); }

ThreadPlace place(int thread, int team, CpuSet set) { return ThreadPlace{thread, team, 1, std::move(set)}; }

}  // namespace

TEST(CpuList, ReadsNumbersAndRangesAsEitherRuntimePrintsThem) {
  const struct {
    const char* text;
    bool ok;
    CpuSet expected;
  } cases[] = {
      {"0", true, {0}},
      {"0-3,8", true, {0, 1, 2, 3, 8}},
      {"5,6", true, {5, 6}},          // libomp
      {"5-6", true, {5, 6}},          // libgomp
      {"0,2-3,5", true, {0, 2, 3, 5}},
      {"0,2,3,5", true, {0, 2, 3, 5}},
      {" 1 , 3 ", true, {1, 3}},
      {"3,1,1", true, {1, 3}},
      {"0-14", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"", false, {}},
      {"3-1", false, {}},
      {"a", false, {}},
      {"1,", false, {}},
      {"-1", false, {}},
      {"1-", false, {}},
      {"{1}", false, {}},
  };
  for (const auto& c : cases) {
    CpuSet read = {99};
    EXPECT_EQ(parseCpuList(c.text, read), c.ok) << "'" << c.text << "'";
    if (c.ok) {
      EXPECT_EQ(read, c.expected) << "'" << c.text << "'";
    }
  }
  EXPECT_EQ(cpuListText(cpus({0, 1, 2, 3, 8})), "0-3,8");
  EXPECT_EQ(cpuListText(cpus({5, 6})), "5-6");
  EXPECT_EQ(cpuListText(cpus({0, 2, 3, 5, 7, 8, 9})), "0,2-3,5,7-9");
  EXPECT_EQ(cpuListText({}), "");
}

// libgomp's lines on standard error, beside one of its own messages; libomp's
// on standard output, before the program's report. Each stream keeps what is
// not an affinity line, exactly.
TEST(AffinityLines, TakenOutOfEitherStream) {
  const AffinityLines gomp = takeAffinityLines(
      "suite-affinity thread=0 team=2 level=1 cpus={0-1}\n"
      "\nlibgomp: Invalid value for environment variable OMP_WAIT_POLICY\n"
      "suite-affinity thread=1 team=2 level=1 cpus={5-6}\n");
  ASSERT_EQ(gomp.threads.size(), 2U);
  EXPECT_EQ(gomp.threads[0].thread, 0);
  EXPECT_EQ(gomp.threads[0].team, 2);
  EXPECT_EQ(gomp.threads[0].level, 1);
  EXPECT_EQ(gomp.threads[0].cpus, cpus({0, 1}));
  EXPECT_EQ(gomp.threads[1].cpus, cpus({5, 6}));
  EXPECT_EQ(gomp.rest, "\nlibgomp: Invalid value for environment variable OMP_WAIT_POLICY\n");

  const AffinityLines llvm = takeAffinityLines(
      "suite-affinity thread=1 team=2 level=1 cpus={5,6}\n"
      "suite-affinity thread=0 team=2 level=1 cpus={0,2-3,5}\n"
      "1804289383\n846930886\n");
  ASSERT_EQ(llvm.threads.size(), 2U);
  EXPECT_EQ(llvm.threads[0].thread, 1);
  EXPECT_EQ(llvm.threads[0].cpus, cpus({5, 6}));
  EXPECT_EQ(llvm.threads[1].cpus, cpus({0, 2, 3, 5}));
  EXPECT_EQ(llvm.rest, "1804289383\n846930886\n");
}

// A line that looks like one but does not read as the format, or is cut
// off, is left where it counts as stray output.
TEST(AffinityLines, MalformedLinesStayInTheText) {
  for (const char* line : {"suite-affinity thread=x team=2 level=1 cpus={0}\n",
                           "suite-affinity thread=0 team=2 level=1 cpus={}\n",
                           "suite-affinity thread=0 team=2 level=1 cpus={0-1} extra\n",
                           "suite-affinity thread=2 team=2 level=1 cpus={0}\n",  // no thread 2 in a team of 2
                           "suite-affinity thread=0 team=2 level=1 cpus={0",      // cut off
                           "suite-affinity thread=0 team=2 level=1 cpus={0}"}) {  // no newline
    const AffinityLines taken = takeAffinityLines(line);
    EXPECT_TRUE(taken.threads.empty()) << line;
    EXPECT_EQ(taken.rest, line);
  }
  EXPECT_EQ(takeAffinityLines("").rest, "");
}

TEST(AffinityWarnings, TwoThreadsOnAOneCpuPlace) {
  EXPECT_EQ(sharedOneCpuPlaces({place(0, 4, {1}), place(1, 4, {3}), place(2, 4, {5, 6}), place(3, 4, {1})}),
            "threads 0 and 3 of the team of 4 share the one-CPU place {1}");
  EXPECT_EQ(sharedOneCpuPlaces({place(2, 4, {0}), place(0, 4, {0}), place(3, 4, {0}), place(1, 4, {0})}),
            "threads 0, 1, 2 and 3 of the team of 4 share the one-CPU place {0}");
  EXPECT_EQ(sharedOneCpuPlaces({place(0, 4, {0}), place(1, 4, {1}), place(2, 4, {0}), place(3, 4, {1})}),
            "threads 0 and 2 of the team of 4 share the one-CPU place {0}; "
            "threads 1 and 3 of the team of 4 share the one-CPU place {1}");
  // A place of several CPUs may hold several threads; distinct places are fine.
  EXPECT_EQ(sharedOneCpuPlaces({place(0, 2, {0, 1}), place(1, 2, {0, 1})}), "");
  EXPECT_EQ(sharedOneCpuPlaces({place(0, 2, {0}), place(1, 2, {1})}), "");
  EXPECT_EQ(sharedOneCpuPlaces({}), "");
}

namespace {

// Eight CPUs, two hardware threads per core, two sockets.
PlaceTopology fixture() {
  PlaceTopology t;
  t.available = {0, 1, 2, 3, 4, 5, 6, 7};
  t.cores = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
  t.sockets = {{0, 1, 2, 3}, {4, 5, 6, 7}};
  return t;
}

}  // namespace

TEST(PlacesAsked, AbstractNamesAndExplicitLists) {
  const struct {
    const char* value;
    std::vector<CpuSet> places;
  } cases[] = {
      {"threads", {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}},
      {"threads(3)", {{0}, {1}, {2}}},
      {"cores", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
      {"CORES(2)", {{0, 1}, {2, 3}}},
      {" cores ( 20 ) ", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
      {"sockets", {{0, 1, 2, 3}, {4, 5, 6, 7}}},
      {"{0,1},{2:3},{7}", {{0, 1}, {2, 3, 4}, {7}}},
      {"{1},{3},{5:2}", {{1}, {3}, {5, 6}}},
      // A place repeated with a stride; the copy beyond CPU 7 is dropped.
      {"{0:4}:3:4", {{0, 1, 2, 3}, {4, 5, 6, 7}}},
      {"{0:4:2}", {{0, 2, 4, 6}}},
      {"{0,1,!1}", {{0}}},
      {"{0},!{0},{1}", {{1}}},
      {" { 0 , 1 } , { 2 } ", {{0, 1}, {2}}},
      // CPUs the process may not use are left out of their place.
      {"{6:4}", {{6, 7}}},
      {"{7:3:-1}", {{5, 6, 7}}},
  };
  for (const auto& c : cases) {
    std::vector<CpuSet> places;
    std::string why;
    ASSERT_TRUE(placesAsked(c.value, fixture(), places, why)) << c.value << ": " << why;
    EXPECT_EQ(places, c.places) << c.value;
  }
}

TEST(PlacesAsked, ValuesItCannotReadOrMap) {
  const struct {
    const char* value;
    const char* why;
  } cases[] = {
      {"{", "cannot read OMP_PLACES='{'"},
      {"{0", "cannot read OMP_PLACES='{0'"},
      {"{0}x", "cannot read OMP_PLACES='{0}x'"},
      {"{0}:0", "cannot read OMP_PLACES='{0}:0'"},
      {"cores(x)", "cannot read OMP_PLACES='cores(x)'"},
      {"cores(", "cannot read OMP_PLACES='cores('"},
      {"nonsense", "cannot read OMP_PLACES='nonsense'"},
      {"", "cannot read OMP_PLACES=''"},
      {"ll_caches", "cannot tell which CPUs OMP_PLACES=ll_caches groups"},
      {"numa_domains(2)", "cannot tell which CPUs OMP_PLACES=numa_domains groups"},
      {"{100},{101}", "OMP_PLACES='{100},{101}' names none of the CPUs this process may use"},
  };
  for (const auto& c : cases) {
    std::vector<CpuSet> places;
    std::string why;
    EXPECT_FALSE(placesAsked(c.value, fixture(), places, why)) << c.value;
    EXPECT_EQ(why, c.why) << c.value;
  }
}

TEST(AffinityWarnings, PlacesThatDifferFromWhatWasAsked) {
  const std::vector<CpuSet> asked = {{1}, {3}, {5, 6}};
  EXPECT_EQ(placesDiffering({place(0, 3, {1}), place(1, 3, {3}), place(2, 3, {5, 6})}, asked), "");
  // Several threads on one asked place are still on the places asked.
  EXPECT_EQ(placesDiffering({place(0, 4, {1}), place(1, 4, {1}), place(2, 4, {3}), place(3, 4, {5, 6})}, asked), "");
  EXPECT_EQ(placesDiffering({place(0, 2, {0, 1, 2, 3, 4, 5, 6, 7}), place(1, 2, {5})}, asked),
            "the places differ from what OMP_PLACES asked: thread 0 on {0-7}, thread 1 on {5} (asked {1},{3},{5-6})");
}

TEST(AffinityLines, SettingsNameTheFormat) {
  EXPECT_EQ(affinitySettings(),
            (std::vector<std::string>{"OMP_DISPLAY_AFFINITY=true",
                                      "OMP_AFFINITY_FORMAT=suite-affinity thread=%n team=%N level=%L cpus={%A}"}));
}

// ---- the runtimes themselves ------------------------------------------------------

namespace {

struct BuiltDrawTen {
  std::string path;
  OpenMpRuntime runtime;
};

// This build's draw-ten, and the clang build's when this is the GCC build
// and the clang preset is built beside it.
std::vector<BuiltDrawTen> drawTens() {
  std::vector<BuiltDrawTen> builds = {{programPath("draw-ten"), testedRuntime}};
  const std::string clang = clangBinDir() + "/draw-ten";
  if (testedRuntime == OpenMpRuntime::Gomp && access(clang.c_str(), X_OK) == 0)
    builds.push_back({clang, OpenMpRuntime::Llvm});
  return builds;
}

const char* nameOf(OpenMpRuntime r) { return r == OpenMpRuntime::Llvm ? "llvm" : "gomp"; }

struct Displayed {
  AffinityLines out;  // standard output: libomp's lines and the report
  AffinityLines err;  // standard error: libgomp's lines
  int exitStatus;
};

Displayed runDisplayingAffinity(const BuiltDrawTen& build, std::vector<std::string> settings) {
  for (const std::string& s : affinitySettings()) settings.push_back(s);
  const Launch l = launchProgram(build.path, childEnvironment(settings), 60.0);
  return {takeAffinityLines(l.out), takeAffinityLines(l.err), l.exitStatus};
}

// The lines of the runtime's own stream, after checking that the other
// stream had none and that what is left is draw-ten's report alone.
std::vector<ThreadPlace> placesPrinted(const BuiltDrawTen& build, const Displayed& d, int team, const std::string& what) {
  EXPECT_EQ(d.exitStatus, 0) << what;
  const bool onOut = build.runtime == OpenMpRuntime::Llvm;
  EXPECT_TRUE((onOut ? d.err : d.out).threads.empty()) << what;
  EXPECT_EQ(d.err.rest, "") << what;
  expectDrawTenReport(d.out.rest, team, what);
  return (onOut ? d.out : d.err).threads;
}

// The OMP_PLACES place of one CPU: "{3}".
std::string onePlace(int cpu) {
  std::string place = "{";
  place += std::to_string(cpu);
  place += '}';
  return place;
}

// Whether this process may use two CPUs or more: only then can two
// threads' places differ (under taskset -c 13 every thread is on CPU 13).
bool twoCpusAvailable() { return machineTopology().available.size() >= 2; }
const char* const oneCpuOnly = "this process may use one CPU: its threads' places cannot differ";

// The first two CPUs this process may use.
std::pair<int, int> twoCpus() {
  const CpuSet available = machineTopology().available;
  return {available.at(0), available.at(1)};
}

}  // namespace

TEST(RuntimeAffinity, EveryThreadOfAnUnboundTeamMayRunAnywhere) {
  if (!twoCpusAvailable()) GTEST_SKIP() << oneCpuOnly;
  const CpuSet available = machineTopology().available;
  for (const BuiltDrawTen& build : drawTens()) {
    const std::string what = std::string(nameOf(build.runtime)) + " team of 2";
    const std::vector<ThreadPlace> threads = placesPrinted(build, runDisplayingAffinity(build, {"OMP_NUM_THREADS=2"}), 2, what);
    ASSERT_EQ(threads.size(), 2U) << what;
    std::set<int> numbers;
    for (const ThreadPlace& t : threads) {
      numbers.insert(t.thread);
      EXPECT_EQ(t.team, 2) << what;
      EXPECT_EQ(t.level, 1) << what;
      EXPECT_EQ(t.cpus, available) << what;
    }
    EXPECT_EQ(numbers, (std::set<int>{0, 1})) << what;
    EXPECT_EQ(sharedOneCpuPlaces(threads), "") << what;
  }
}

// libgomp prints nothing for a team of one; libomp prints its one thread.
TEST(RuntimeAffinity, ATeamOfOne) {
  for (const BuiltDrawTen& build : drawTens()) {
    const std::string what = std::string(nameOf(build.runtime)) + " team of 1";
    const std::vector<ThreadPlace> threads = placesPrinted(build, runDisplayingAffinity(build, {"OMP_NUM_THREADS=1"}), 1, what);
    EXPECT_EQ(threads.size(), build.runtime == OpenMpRuntime::Llvm ? 1U : 0U) << what;
  }
}

TEST(RuntimeAffinity, BoundThreadsOnThePlacesAsked) {
  if (!twoCpusAvailable()) GTEST_SKIP() << oneCpuOnly;
  const auto [first, second] = twoCpus();
  const std::string twoPlaces = onePlace(first) + "," + onePlace(second);
  for (const BuiltDrawTen& build : drawTens()) {
    for (const std::string& places : {std::string("threads"), twoPlaces}) {
      const std::string what = std::string(nameOf(build.runtime)) + " OMP_PLACES=" + places;
      const std::vector<ThreadPlace> threads = placesPrinted(
          build, runDisplayingAffinity(build, {"OMP_NUM_THREADS=2", "OMP_PROC_BIND=close", "OMP_PLACES=" + places}), 2, what);
      ASSERT_EQ(threads.size(), 2U) << what;
      EXPECT_EQ(threads[0].cpus.size(), 1U) << what;
      EXPECT_NE(threads[0].cpus, threads[1].cpus) << what;
      std::vector<CpuSet> asked;
      std::string why;
      ASSERT_TRUE(placesAsked(places, machineTopology(), asked, why)) << why;
      EXPECT_EQ(placesDiffering(threads, asked), "") << what;
      EXPECT_EQ(sharedOneCpuPlaces(threads), "") << what;
    }
  }
}

// One place of one CPU for a team of two: both runtimes put both threads
// there, and the warning names them.
TEST(RuntimeAffinity, TwoThreadsOnOneCpuAreWarnedOf) {
  const int cpu = machineTopology().available.at(0);
  const std::string place = onePlace(cpu);
  for (const BuiltDrawTen& build : drawTens()) {
    const std::string what = std::string(nameOf(build.runtime)) + " OMP_PLACES=" + place;
    const std::vector<ThreadPlace> threads = placesPrinted(
        build, runDisplayingAffinity(build, {"OMP_NUM_THREADS=2", "OMP_PROC_BIND=true", "OMP_PLACES=" + place}), 2, what);
    EXPECT_EQ(sharedOneCpuPlaces(threads), "threads 0 and 1 of the team of 2 share the one-CPU place " + place) << what;
  }
}

// With binding off, libgomp leaves the threads unbound whatever OMP_PLACES
// says, so the places differ from those asked. libomp, on the whole
// machine, confines the process to the places' CPUs instead (here both
// threads on the one CPU, which the other warning names); under a narrower
// mask (taskset) it leaves them on the whole mask. Either way the warning
// names exactly the threads that are not on a place asked.
TEST(RuntimeAffinity, PlacesIgnoredAreWarnedOf) {
  if (!twoCpusAvailable()) GTEST_SKIP() << oneCpuOnly;
  const CpuSet available = machineTopology().available;
  const int cpu = twoCpus().first;
  const std::string place = onePlace(cpu);
  for (const BuiltDrawTen& build : drawTens()) {
    const std::string what = std::string(nameOf(build.runtime)) + " OMP_PROC_BIND=false";
    const std::vector<ThreadPlace> threads = placesPrinted(
        build, runDisplayingAffinity(build, {"OMP_NUM_THREADS=2", "OMP_PROC_BIND=false", "OMP_PLACES=" + place}), 2, what);
    ASSERT_EQ(threads.size(), 2U) << what;
    std::vector<CpuSet> asked;
    std::string why;
    ASSERT_TRUE(placesAsked(place, machineTopology(), asked, why)) << why;
    const std::string warning = placesDiffering(threads, asked);
    bool onTheWholeMask = true;
    for (const ThreadPlace& t : threads) {
      EXPECT_TRUE(t.cpus == available || t.cpus == CpuSet{cpu}) << what << ": " << cpuListText(t.cpus);
      onTheWholeMask = onTheWholeMask && t.cpus == available;
    }
    if (build.runtime == OpenMpRuntime::Gomp) {
      EXPECT_TRUE(onTheWholeMask) << what;
    }
    if (onTheWholeMask) {
      EXPECT_EQ(warning, "the places differ from what OMP_PLACES asked: thread " + std::to_string(threads[0].thread) +
                             " on {" + cpuListText(available) + "}, thread " + std::to_string(threads[1].thread) + " on {" +
                             cpuListText(available) + "} (asked " + place + ")")
          << what;
    } else {
      EXPECT_EQ(warning, "") << what;
      EXPECT_EQ(sharedOneCpuPlaces(threads), "threads 0 and 1 of the team of 2 share the one-CPU place " + place) << what;
    }
  }
}
