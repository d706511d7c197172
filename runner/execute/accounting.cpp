/*
 * Runs a program with the load read on both sides and turns the outcome into a RunRecord. The
 * PlaceReading made from the settings goes to both later steps: timedRun uses it to take the place
 * lines out of the output, recorded to compare the places found with those asked for.
 */
#include "execute/accounting.hpp"

#include <utility>

#include "execute/cost.hpp"
#include "execute/machine.hpp"

PlaceReading placeReadingOf(const Settings& s, const OpenMpCombination& openmp) {
  PlaceReading reading;
  reading.shown = s.showAffinity;
  std::string why;
  if (reading.shown && !openmp.places.empty())
    reading.asked = placesAsked(openmp.places, machineTopology(), reading.places, why);
  return reading;
}

TimedRun timedRun(const std::string& path, const std::vector<std::string>& env, double timeoutSeconds,
                  const PlaceReading& reading) {
  TimedRun t;
  t.before = currentLoadAverage();
  t.launch = launchProgram(path, env, timeoutSeconds);
  t.after = currentLoadAverage();
  if (reading.shown) {
    AffinityLines out = takeAffinityLines(t.launch.out);
    AffinityLines err = takeAffinityLines(t.launch.err);
    t.launch.out = std::move(out.rest);
    t.launch.err = std::move(err.rest);
    t.places = std::move(out.threads);
    t.places.insert(t.places.end(), err.threads.begin(), err.threads.end());
    // Ordered only after both streams are joined, since either may have carried the threads'
    // lines.
    t.places = threadsInOrder(std::move(t.places));
  }
  return t;
}

RunRecord recorded(RunRecord r, TimedRun&& t, const PlaceReading& reading) {
  // The cost has to be worked out before the launch is moved into the record below.
  r.cost = runCostOf(t.launch.usage, t.launch.seconds, r.team);
  r.loadBefore = t.before;
  r.loadAfter = t.after;
  r.launch = std::move(t.launch);
  r.places = std::move(t.places);
  std::string warning = sharedOneCpuPlaces(r.places);
  if (reading.asked) {
    const std::string differing = placesDiffering(r.places, reading.places);
    if (!differing.empty()) warning += (warning.empty() ? "" : "; ") + differing;
  }
  r.affinityWarning = std::move(warning);
  return r;
}
