#include "plan/settings.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "execute/launch.hpp"
#include "openmp/affinity.hpp"
#include "openmp/grammar.hpp"

namespace {

std::string joined(const std::vector<int>& values) {
  std::string text;
  for (int v : values) {
    if (!text.empty()) text += ',';
    text += std::to_string(v);
  }
  return text;
}

// The combinations of OMP_PROC_BIND, OMP_PLACES and OMP_WAIT_POLICY the
// programs run with: every combination of the values given, the first
// setting's varying slowest, each labelled by the values of the settings
// given more than one. An option wins over the environment. An empty value
// in the environment is a value: the runtime reads it, and rejects it, so it
// is refused (`refused` says why, and no combination is returned).
std::vector<OpenMpCombination> openMpCombinations(const Request& request, const OpenMpEnvironment& environment,
                                                  std::string& refused) {
  struct Axis {
    const char* variable;
    const char* word;  // in the combinations' labels
    const std::vector<std::string>* given;
    const std::optional<std::string>* inEnvironment;
    std::vector<std::string> values;
  };
  Axis axes[] = {{"OMP_PROC_BIND", "bind", &request.bind, &environment.procBind, {}},
                 {"OMP_PLACES", "places", &request.places, &environment.places, {}},
                 {"OMP_WAIT_POLICY", "wait-policy", &request.waitPolicy, &environment.waitPolicy, {}}};
  for (Axis& axis : axes) {
    if (!axis.given->empty()) axis.values = *axis.given;
    else if (*axis.inEnvironment) {
      if ((*axis.inEnvironment)->empty()) {
        refused = std::string(axis.variable) + " is set but empty, which the runtime rejects; unset it or give a value";
        return {};
      }
      axis.values = {**axis.inEnvironment};
    } else axis.values = {""};
  }
  std::vector<OpenMpCombination> combinations;
  for (const std::string& bind : axes[0].values)
    for (const std::string& places : axes[1].values)
      for (const std::string& waitPolicy : axes[2].values) {
        OpenMpCombination c{bind, places, waitPolicy, static_cast<int>(combinations.size()), ""};
        const std::string* values[] = {&bind, &places, &waitPolicy};
        for (std::size_t a = 0; a < std::size(axes); ++a)
          if (axes[a].values.size() > 1) {
            if (!c.label.empty()) c.label += ' ';
            c.label += axes[a].word;
            c.label += '=';
            c.label += *values[a];
          }
        combinations.push_back(std::move(c));
      }
  return combinations;
}

}  // namespace

OpenMpEnvironment readOpenMpEnvironment() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  return OpenMpEnvironment{.numThreads = variable("OMP_NUM_THREADS"),
                           .threadLimit = variable("OMP_THREAD_LIMIT"),
                           .procBind = variable("OMP_PROC_BIND"),
                           .places = variable("OMP_PLACES"),
                           .waitPolicy = variable("OMP_WAIT_POLICY")};
}

ResolvedSettings settingsFor(const Request& request, const OpenMpEnvironment& environment, int cores,
                             Runtime ownRuntime) {
  ResolvedSettings resolved;
  const auto refuse = [&](std::string error) {
    resolved.error = std::move(error);
    return resolved;
  };
  Settings s;
  s.request = request;
  s.runtimes = request.runtimes.empty() ? std::vector<Runtime>{ownRuntime} : request.runtimes;
  // model takes a list of teams as sweep does, and explain with --teams.
  const bool explainTeams = request.command == Command::Explain && !request.teams.empty();
  if (explainTeams && request.threads) return refuse("explain takes --threads N or --teams LIST, not both");
  const bool sweep = request.command == Command::Sweep || request.command == Command::Model || explainTeams;
  const bool timed = request.command != Command::Run;
  s.repeats = timed ? request.repeats : 1;
  s.warmups = timed ? request.warmups : 0;
  s.order = timed ? request.order : RunOrder::Fixed;
  s.seed = request.seed.value_or(0);

  std::string refused;
  s.combinations = openMpCombinations(request, environment, refused);
  if (!refused.empty()) return refuse(refused);
  for (const OpenMpCombination& c : s.combinations) s.showAffinity = s.showAffinity || !c.bind.empty() || !c.places.empty();
  s.showAffinity = s.showAffinity || request.showAffinity;

  const bool llvm = std::find(s.runtimes.begin(), s.runtimes.end(), Runtime::Llvm) != s.runtimes.end();
  if (const auto& limit = environment.threadLimit) {
    if (!readThreadLimit(*limit, s.threadLimit))
      return refuse("OMP_THREAD_LIMIT='" + *limit + "' is not a thread limit the runtime accepts (a number from 1 to " +
                    std::to_string(llvm ? long{INT_MAX} : LONG_MAX) + ")");
    // LLVM's runtime reads some of libgomp's values otherwise (a '+', a tab
    // or newline after the digits, a limit beyond an int) and warns about
    // it in every program, so every run would fail.
    long llvmLimit = 0;
    if (llvm && !readLlvmThreadLimit(*limit, llvmLimit))
      return refuse("OMP_THREAD_LIMIT='" + *limit +
                    "' is read otherwise by the llvm runtime, with a warning in every program (it takes digits for a "
                    "number from 1 to " +
                    std::to_string(INT_MAX) + ", with blanks around them)");
    s.threadLimitSetting = *limit;
  }

  if (!sweep) {
    if (request.threads) {
      s.threadsSetting = *request.threads;
      readTeamSetting(s.threadsSetting, s.threads);
    } else if (const auto& n = environment.numThreads) {
      if (!readTeamSetting(*n, s.threads))
        return refuse("OMP_NUM_THREADS='" + *n + "' is not a team size the runtime accepts (numbers from 1 to " +
                      std::to_string(LONG_MAX) + ", separated by commas)");
      if (s.threads > maxTeamSize)
        return refuse("OMP_NUM_THREADS='" + *n + "' asks for more than the " + std::to_string(maxTeamSize) +
                      " threads the runner runs programs with");
      // Every program of LLVM's build would refuse to start under it.
      if (llvm && !readableByLlvm(*n))
        return refuse("OMP_NUM_THREADS='" + *n +
                      "' cannot be read by the llvm runtime (it takes decimal numbers separated by commas, with "
                      "blanks around them)");
      s.threadsSetting = *n;
    } else {
      s.threads = cores;
      s.threadsSetting = std::to_string(cores);
    }
  } else {
    s.teamsAsked = request.teams.empty() ? defaultTeams(cores) : request.teams;
    // A speed-up is taken against one thread, so a sweep always times it.
    if (request.command == Command::Sweep && s.teamsAsked.front() != 1) s.teamsAsked.insert(s.teamsAsked.begin(), 1);
    s.teams = s.teamsAsked;
    // A thread limit caps the larger teams; each team size is timed once.
    if (s.threadLimit > 0) {
      for (int& t : s.teams) t = static_cast<int>(std::min<long>(t, s.threadLimit));
      s.teams.erase(std::unique(s.teams.begin(), s.teams.end()), s.teams.end());
      if (s.teams != s.teamsAsked) {
        std::vector<int> cut;
        for (int t : s.teamsAsked)
          if (t > s.threadLimit) cut.push_back(t);
        s.notes.push_back("OMP_THREAD_LIMIT=" + s.threadLimitSetting + " caps " +
                          (cut.size() == 1 ? "team " : "teams ") + joined(cut) + " at " +
                          std::to_string(s.threadLimit) + ": timing " + (s.teams.size() == 1 ? "team " : "teams ") +
                          joined(s.teams) + " of " +
                          joined(s.teamsAsked));
      }
    }
  }
  resolved.settings = std::move(s);
  return resolved;
}

std::vector<std::string> programEnvironment(const Settings& s, const OpenMpCombination& openmp,
                                            const std::string& threads) {
  std::vector<std::string> env = environmentWithoutOpenMpSettings();
  env.push_back("OMP_NUM_THREADS=" + threads);
  if (!s.threadLimitSetting.empty()) env.push_back("OMP_THREAD_LIMIT=" + s.threadLimitSetting);
  if (!openmp.bind.empty()) env.push_back("OMP_PROC_BIND=" + openmp.bind);
  if (!openmp.places.empty()) env.push_back("OMP_PLACES=" + openmp.places);
  if (!openmp.waitPolicy.empty()) env.push_back("OMP_WAIT_POLICY=" + openmp.waitPolicy);
  if (s.showAffinity)
    for (std::string& setting : affinitySettings()) env.push_back(std::move(setting));
  return env;
}

std::vector<int> defaultTeams(int cores) {
  std::vector<int> teams;
  for (int t = 1; t < cores; t *= 2) teams.push_back(t);
  teams.push_back(std::max(cores, 1));
  return teams;
}

