/*
 * Picks the lines that report each OpenMP thread's CPUs out of a program's output and compares
 * them with the places OMP_PLACES asks for. takeAffinityLines splits the output into ThreadPlace
 * records and the remaining text, threadsInOrder sorts the records, and other functions put them
 * into words. On the other side placesAsked expands an OMP_PLACES value into CPU sets, which
 * placesDiffering holds against the records. The small parsers share one convention: each takes a
 * string_view by reference and shortens it past what it has read. CPU sets are compared as
 * vectors, so they must be sorted and free of duplicates.
 */
#include "openmp/affinity.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>
#include <utility>

std::vector<std::string> affinitySettings() {
  return {"OMP_DISPLAY_AFFINITY=true", std::string("OMP_AFFINITY_FORMAT=") + affinityFormat};
}

namespace {

// Reads a decimal number at the front of `text` and drops it; false when
// there is none or it does not fit an int.
bool takeNumber(std::string_view& text, int& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars takes a minus sign but no leading space or plus, which is why callers skip spaces
  // first and check the sign themselves. On failure text is not moved.
  if (error != std::errc() || stop == text.data()) return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()));
  return true;
}

bool takeWord(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

void skipSpaces(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// Sorted order without duplicates is what set equality, cpuListText and set_intersection rely on:
// 3,1,2,2 becomes 1,2,3.
CpuSet normalised(CpuSet cpus) {
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

// Accepts a line only when every field stands in this order and the closing brace is its last
// character. The fields are written into place as they are read, so on false it may be partly
// filled.
bool parseAffinityLine(std::string_view line, ThreadPlace& place) {
  std::string_view s = line;
  const std::size_t close = s.rfind('}');
  if (!takeWord(s, affinityLinePrefix) || !takeWord(s, "thread=") || !takeNumber(s, place.thread) ||
      !takeWord(s, " team=") || !takeNumber(s, place.team) || !takeWord(s, " level=") || !takeNumber(s, place.level) ||
      !takeWord(s, " cpus={") || close == std::string_view::npos || close + 1 != line.size())
    return false;
  // The part consumed so far ends in '{' and the line ends in '}', so s still holds at least that
  // brace.
  s.remove_suffix(1);  // the closing brace
  return parseCpuList(s, place.cpus) && place.thread >= 0 && place.thread < place.team;
}

std::string placeText(const CpuSet& cpus) {
  std::string text = "{";
  text += cpuListText(cpus);
  text += '}';
  return text;
}

std::string numbersInWords(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The last number is joined with "and": 0, 2, 5 gives "0, 2 and 5".
    if (i > 0) text += i + 1 == numbers.size() ? " and " : ", ";
    text += std::to_string(numbers[i]);
  }
  return text;
}

// ---- OMP_PLACES --------------------------------------------------------------

// num [':' len [':' stride]]: the CPUs num, num + stride, ... (len of them).
bool takeInterval(std::string_view& s, int& start, int& length, int& stride) {
  // Length and stride default to 1, so "2" is CPU 2 alone, while "2:3:4" is CPUs 2, 6 and 10. The
  // stride may be negative; a length below 1 is refused.
  skipSpaces(s);
  if (!takeNumber(s, start)) return false;
  length = 1;
  stride = 1;
  skipSpaces(s);
  if (!takeWord(s, ":")) return true;
  skipSpaces(s);
  if (!takeNumber(s, length) || length < 1) return false;
  skipSpaces(s);
  if (!takeWord(s, ":")) return true;
  skipSpaces(s);
  return takeNumber(s, stride);
}

// '{' res (',' res)* '}', each res an interval of CPUs or '!' and one CPU to
// leave out.
bool takePlace(std::string_view& s, CpuSet& place) {
  skipSpaces(s);
  if (!takeWord(s, "{")) return false;
  // Exclusions are gathered apart and applied at the end, so their position does not matter:
  // "{0:4,!2}" and "{!2,0:4}" both give 0, 1, 3.
  std::set<int> cpus;
  std::set<int> excluded;
  do {
    skipSpaces(s);
    if (takeWord(s, "!")) {
      int cpu = 0;
      skipSpaces(s);
      if (!takeNumber(s, cpu)) return false;
      excluded.insert(cpu);
      // In a do-while, continue goes to the condition, so the comma after an exclusion is still
      // consumed there.
      continue;
    }
    int start = 0, length = 0, stride = 0;
    if (!takeInterval(s, start, length, stride)) return false;
    for (int k = 0; k < length; ++k) cpus.insert(start + k * stride);
    skipSpaces(s);
  } while (takeWord(s, ","));
  skipSpaces(s);
  if (!takeWord(s, "}")) return false;
  place.clear();
  // A negative stride can run below zero: "{1:3:-1}" yields 1, 0, -1, and -1 is dropped here. The
  // set's order leaves place sorted. It may also end up empty, as for "{0,!0}".
  for (int cpu : cpus)
    if (cpu >= 0 && excluded.count(cpu) == 0) place.push_back(cpu);
  return true;
}

// Reads a comma-separated list of places up to the end of s. "{0,1}:3:2" expands to {0,1}, {2,3},
// {4,5}. Places are appended as they are read, so on false the caller's vector may hold some
// already.
bool explicitPlaces(std::string_view s, std::vector<CpuSet>& places) {
  std::vector<CpuSet> excluded;
  do {
    skipSpaces(s);
    const bool exclude = takeWord(s, "!");
    CpuSet place;
    if (!takePlace(s, place)) return false;
    if (exclude) {
      excluded.push_back(place);
      continue;
    }
    // place ':' len [':' stride]: the place, then copies moved by stride CPUs.
    int length = 1;
    int stride = 1;
    skipSpaces(s);
    if (takeWord(s, ":")) {
      skipSpaces(s);
      if (!takeNumber(s, length) || length < 1) return false;
      skipSpaces(s);
      if (takeWord(s, ":")) {
        skipSpaces(s);
        if (!takeNumber(s, stride)) return false;
      }
    }
    for (int k = 0; k < length; ++k) {
      CpuSet moved;
      for (int cpu : place) moved.push_back(cpu + k * stride);
      places.push_back(moved);
    }
    skipSpaces(s);
  } while (takeWord(s, ","));
  skipSpaces(s);
  if (!s.empty()) return false;
  // An exclusion removes whole places equal to it, not single CPUs: "!{2,3}" drops {2,3} but
  // leaves {2} and {2,3,4}. Running after the loop, it also reaches places listed later.
  std::erase_if(places, [&](const CpuSet& p) { return std::find(excluded.begin(), excluded.end(), p) != excluded.end(); });
  return true;
}

// set_intersection needs both inputs sorted, so the place must be normalised first and the
// available set kept in ascending order.
CpuSet within(const CpuSet& place, const CpuSet& available) {
  CpuSet kept;
  std::set_intersection(place.begin(), place.end(), available.begin(), available.end(), std::back_inserter(kept));
  return kept;
}

}  // namespace

// Reads lists such as "0-2,5". Empty text, a negative CPU or a descending range such as "3-1" is
// refused, and cpus is written only on success.
bool parseCpuList(std::string_view text, CpuSet& cpus) {
  CpuSet read;
  std::string_view s = text;
  do {
    skipSpaces(s);
    int first = 0;
    if (!takeNumber(s, first) || first < 0) return false;
    int last = first;
    if (takeWord(s, "-") && (!takeNumber(s, last) || last < first)) return false;
    for (int cpu = first; cpu <= last; ++cpu) read.push_back(cpu);
    skipSpaces(s);
  } while (takeWord(s, ","));
  if (!s.empty()) return false;
  cpus = normalised(read);
  return true;
}

// Folds each run of consecutive CPUs into a range: 0, 1, 2, 5 becomes "0-2,5". The input must be
// ascending, or runs are missed.
std::string cpuListText(const CpuSet& cpus) {
  std::string text;
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(cpus[i]);
    if (j > i) {
      text += '-';
      text += std::to_string(cpus[j]);
    }
    i = j + 1;
  }
  return text;
}

AffinityLines takeAffinityLines(std::string_view text) {
  AffinityLines result;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end);
    ThreadPlace place;
    // Only a line finished by a newline is taken. A last line cut short, or one with the prefix
    // that does not parse, stays in rest with its bytes and order unchanged.
    if (end != std::string_view::npos && line.substr(0, affinityLinePrefix.size()) == affinityLinePrefix &&
        parseAffinityLine(line, place)) {
      result.threads.push_back(place);
    } else {
      result.rest += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return result;
}

std::vector<ThreadPlace> threadsInOrder(std::vector<ThreadPlace> threads) {
  // The sort is stable, so when a thread of a level was reported several times, unique keeps the
  // report that came first.
  std::stable_sort(threads.begin(), threads.end(), [](const ThreadPlace& a, const ThreadPlace& b) {
    return std::pair{a.level, a.thread} < std::pair{b.level, b.thread};
  });
  threads.erase(std::unique(threads.begin(), threads.end(),
                            [](const ThreadPlace& a, const ThreadPlace& b) { return a.level == b.level && a.thread == b.thread; }),
                threads.end());
  return threads;
}

std::string placesList(const std::vector<ThreadPlace>& threads) {
  std::string text;
  for (const ThreadPlace& t : threads) {
    if (!text.empty()) text += ',';
    text += placeText(t.cpus);
  }
  return text;
}

std::string placesInWords(const std::vector<ThreadPlace>& threads) {
  std::string text;
  for (const ThreadPlace& t : threads) {
    if (!text.empty()) text += ", ";
    text += "thread ";
    text += std::to_string(t.thread);
    text += ' ';
    text += placeText(t.cpus);
  }
  return text;
}

// Only one-CPU places count; threads sharing a wider place are not mentioned. Pass the list
// through threadsInOrder first, since a thread listed twice would count as sharing with itself.
std::string sharedOneCpuPlaces(const std::vector<ThreadPlace>& threads) {
  // (level, team size, cpu) -> the threads on that one-CPU place.
  std::map<std::tuple<int, int, int>, std::vector<int>> sharing;
  for (const ThreadPlace& t : threads)
    if (t.cpus.size() == 1) sharing[{t.level, t.team, t.cpus.front()}].push_back(t.thread);
  std::string text;
  for (auto& [key, numbers] : sharing) {
    if (numbers.size() < 2) continue;
    std::sort(numbers.begin(), numbers.end());
    if (!text.empty()) text += "; ";
    text += "threads " + numbersInWords(numbers) + " of the team of " + std::to_string(std::get<1>(key)) +
            " share the one-CPU place {" + std::to_string(std::get<2>(key)) + "}";
  }
  return text;
}

// On success fills places with the requested sets, cut down to the available CPUs. On failure why
// holds the reason. Text that cannot be read leaves places untouched, while a value naming no
// available CPU leaves it empty.
bool placesAsked(std::string_view value, const PlaceTopology& topology, std::vector<CpuSet>& places,
                 std::string& why) {
  std::string_view s = value;
  skipSpaces(s);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::vector<CpuSet> asked;
  if (!s.empty() && s.front() == '{') {
    if (!explicitPlaces(s, asked)) {
      why = "cannot read OMP_PLACES='" + std::string(value) + "'";
      return false;
    }
  } else {
    std::string name;
    while (!s.empty() && (std::isalpha(static_cast<unsigned char>(s.front())) != 0 || s.front() == '_')) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(s.front())));
      s.remove_prefix(1);
    }
    // -1 means no count was given, 0 a malformed one, which is refused below.
    int count = -1;
    skipSpaces(s);
    if (takeWord(s, "(")) {
      skipSpaces(s);
      if (!takeNumber(s, count) || count < 1) count = 0;
      skipSpaces(s);
      if (!takeWord(s, ")")) count = 0;
    }
    if (name == "threads") {
      for (int cpu : topology.available) asked.push_back({cpu});
    } else if (name == "cores") {
      asked = topology.cores;
    } else if (name == "sockets") {
      asked = topology.sockets;
    } else if (name == "ll_caches" || name == "numa_domains") {
      why = "cannot tell which CPUs OMP_PLACES=" + name + " groups";
      return false;
    }
    // An empty list here covers an unknown name, an empty value and a topology without such
    // groups; leftover text after the name or count is refused too.
    if (asked.empty() || count == 0 || !s.empty()) {
      why = "cannot read OMP_PLACES='" + std::string(value) + "'";
      return false;
    }
    // The count is applied before unavailable CPUs are removed, so "cores(2)" takes the first two
    // listed cores. A count above the number of places keeps them all.
    if (count > 0 && static_cast<std::size_t>(count) < asked.size()) asked.resize(static_cast<std::size_t>(count));
  }
  places.clear();
  for (const CpuSet& place : asked) {
    CpuSet kept = within(normalised(place), topology.available);
    if (!kept.empty()) places.push_back(kept);
  }
  if (places.empty()) {
    why = "OMP_PLACES='" + std::string(value) + "' names none of the CPUs this process may use";
    return false;
  }
  return true;
}

std::string placesDiffering(const std::vector<ThreadPlace>& threads, const std::vector<CpuSet>& places) {
  std::string differing;
  for (const ThreadPlace& t : threads) {
    // Equality of whole sets is required: a thread on {0} differs when {0,1} was asked, though it
    // lies inside.
    if (std::find(places.begin(), places.end(), t.cpus) != places.end()) continue;
    differing += differing.empty() ? "thread " : ", thread ";
    differing += std::to_string(t.thread);
    differing += " on ";
    differing += placeText(t.cpus);
  }
  if (differing.empty()) return "";
  std::string asked;
  for (const CpuSet& p : places) {
    if (!asked.empty()) asked += ',';
    asked += placeText(p);
  }
  return "the places differ from what OMP_PLACES asked: " + differing + " (asked " + asked + ")";
}
