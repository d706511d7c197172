/*
 * Gathers facts about the machine, condenses timed runs into medians and speed-ups, and turns both
 * into CSV, JSON, a gnuplot script and aligned text. The rows go through summarize first, whose
 * result feeds the JSON and the plots; the CSV needs the rows alone. The formatters only build
 * strings, each quoting text by the rules of its own format. Files reach the disk through
 * writeFilesTogether, which expects an existing directory, as prepareDirectory ensures. Team lists
 * are parsed or derived from the core count here too.
 */
#include "reports.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#ifndef SUITE_COMPILER
#define SUITE_COMPILER "unknown"
#endif
#ifndef SUITE_BUILD_TYPE
#define SUITE_BUILD_TYPE "unknown"
#endif

// The affinity mask comes first because it respects limits such as taskset, which the count of
// online processors ignores. The call can fail, for example when the kernel's mask is larger than
// cpu_set_t; the online count then stands in, and 1 if that is unknown too.
int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

Machine describeMachine() {
  Machine m;
  m.cores = availableCores();
  m.compiler = SUITE_COMPILER;
  // A build type defined as an empty string is reported as none, while one not defined at all is
  // reported as unknown by the macro above.
  m.buildType = *SUITE_BUILD_TYPE != '\0' ? SUITE_BUILD_TYPE : "none";
  std::ifstream cpuinfo("/proc/cpuinfo");
  // Takes the first model name line, since the file repeats it for each processor. If the file
  // cannot be opened the loop does not run, and the model ends up as unknown, as it does on
  // systems that have no such line.
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("model name", 0) != 0) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t start = line.find_first_not_of(" \t", colon + 1);
    m.cpuModel = start == std::string::npos ? "" : line.substr(start);
    break;
  }
  if (m.cpuModel.empty()) m.cpuModel = "unknown";
  return m;
}

// Takes its argument by value so that sorting leaves the caller's list as it was. An even count
// gives the mean of the middle two: 4, 1, 3, 2 gives 2.5. An empty list gives 0, which summarize
// relies on to mean no usable time.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::vector<SweepSummary> summarize(const std::vector<SweepRow>& rows) {
  // The map sorts by key, so this list keeps the order in which the pairs first appear. The groups
  // point into rows, which must stay unchanged while they are in use.
  std::vector<std::pair<std::string, int>> order;
  std::map<std::pair<std::string, int>, std::vector<const SweepRow*>> groups;
  for (const SweepRow& r : rows) {
    const auto key = std::make_pair(r.program, r.team);
    if (groups.find(key) == groups.end()) order.push_back(key);
    groups[key].push_back(&r);
  }
  std::vector<SweepSummary> summary;
  for (const auto& key : order) {
    SweepSummary s;
    s.program = key.first;
    s.team = key.second;
    std::vector<double> times;
    for (const SweepRow* r : groups[key]) {
      // A run killed at the time limit has no time worth a median.
      if (r->verdict != "timeout") times.push_back(r->seconds);
      // A timed-out run still counts as a run, and a failed one adds its time to the median as
      // well; passed tells how many succeeded.
      ++s.runs;
      if (r->verdict == "pass") ++s.passed;
    }
    s.median = median(times);
    summary.push_back(s);
  }
  // A second pass is needed because the team of one may come after larger teams in the rows. With
  // medians of 8 s at team 1 and 2.5 s at team 4, the speed-up is 3.2 and the efficiency 0.8.
  // Without a team of one, or with a median of 0, both stay 0 for unknown.
  for (SweepSummary& s : summary) {
    const auto one = std::find_if(summary.begin(), summary.end(),
                                  [&](const SweepSummary& o) { return o.program == s.program && o.team == 1; });
    if (one != summary.end() && s.median > 0.0) {
      s.speedup = one->median / s.median;
      s.efficiency = s.speedup / s.team;
    }
  }
  return summary;
}

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // Doubles a quote inside the field: say "hi" becomes "say ""hi""".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string jsonString(std::string_view text) {
  std::string s = "\"";
  for (char c : text) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would be negative and taken
        // for control characters. They pass through unchanged instead, which keeps UTF-8 text
        // intact.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          // Six characters of escape and the closing null fit in the eight bytes.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          s += escaped;
        } else {
          s += c;
        }
    }
  }
  return s + "\"";
}

std::string gnuplotQuote(std::string_view text) {
  // Inside single quotes gnuplot takes everything literally except the
  // quote itself, written twice; a line break would end the command.
  std::string s = "'";
  for (char c : text) {
    if (c == '\'') s += "''";
    else if (c == '\n' || c == '\r') s += ' ';
    else s += c;
  }
  return s + "'";
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

namespace {

// The names must keep the order in which sweepCsv writes its values: seven fields from the row,
// then the six of machineCsv.
const char* csvHeader = "program,family,team,run,seconds,verdict,detail,cpu_model,cores,compiler,build_type,omp_proc_bind,omp_places\n";

std::string machineCsv(const Machine& m) {
  return csvField(m.cpuModel) + "," + std::to_string(m.cores) + "," + csvField(m.compiler) + "," + csvField(m.buildType) +
         "," + csvField(m.procBind) + "," + csvField(m.places);
}

}  // namespace

// Leaving out the braces lets sweepJson put the same members inside every run and also in the
// separate machine object.
std::string machineJson(const Machine& m) {
  return "\"cpu_model\": " + jsonString(m.cpuModel) + ", \"cores\": " + std::to_string(m.cores) +
         ", \"compiler\": " + jsonString(m.compiler) + ", \"build_type\": " + jsonString(m.buildType) +
         ", \"omp_proc_bind\": " + jsonString(m.procBind) + ", \"omp_places\": " + jsonString(m.places);
}

std::string sweepCsv(const std::vector<SweepRow>& rows, const Machine& machine) {
  std::string text = csvHeader;
  // The machine is the same for every row, so its fields are formatted once and repeated.
  const std::string m = machineCsv(machine);
  for (const SweepRow& r : rows)
    text += csvField(r.program) + "," + csvField(r.family) + "," + std::to_string(r.team) + "," + std::to_string(r.run) +
            "," + fixed(r.seconds, 6) + "," + csvField(r.verdict) + "," + csvField(r.detail) + "," + m + "\n";
  return text;
}

std::string sweepJson(const std::vector<SweepRow>& rows, const std::vector<SweepSummary>& summary,
                      const Machine& machine) {
  const std::string m = machineJson(machine);
  std::string text = "{\n  \"runs\": [";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SweepRow& r = rows[i];
    // The comma goes before every entry but the first, so none trails at the end and an empty list
    // is still valid JSON.
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"program\": " + jsonString(r.program) +
            ", \"family\": " + jsonString(r.family) + ", \"team\": " + std::to_string(r.team) +
            ", \"run\": " + std::to_string(r.run) + ", \"seconds\": " + fixed(r.seconds, 6) +
            ", \"verdict\": " + jsonString(r.verdict) + ", \"detail\": " + jsonString(r.detail) + ", " + m + "}";
  }
  text += "\n  ],\n  \"summary\": [";
  for (std::size_t i = 0; i < summary.size(); ++i) {
    const SweepSummary& s = summary[i];
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"program\": " + jsonString(s.program) +
            ", \"team\": " + std::to_string(s.team) + ", \"median_seconds\": " + fixed(s.median, 6) +
            ", \"speedup\": " + fixed(s.speedup, 4) + ", \"efficiency\": " + fixed(s.efficiency, 4) +
            ", \"runs\": " + std::to_string(s.runs) + ", \"passed\": " + std::to_string(s.passed) + "}";
  }
  text += "\n  ],\n  \"machine\": {" + m + "}\n}\n";
  return text;
}

std::string gnuplotScript(const std::vector<SweepSummary>& summary, Plot plot, int cores, int repeats) {
  // The position of a program in this list names its data block, $data0, $data1 and so on, so the
  // blocks and the plot command must go through the list in the same order.
  std::vector<std::string> programs;
  std::vector<int> teams;
  for (const SweepSummary& s : summary) {
    if (std::find(programs.begin(), programs.end(), s.program) == programs.end()) programs.push_back(s.program);
    if (std::find(teams.begin(), teams.end(), s.team) == teams.end()) teams.push_back(s.team);
  }
  std::sort(teams.begin(), teams.end());
  // With noenhanced, gnuplot prints underscores and similar characters in program names as they
  // are instead of reading them as markup.
  std::string script = "set terminal svg size 900,560 dynamic noenhanced font 'sans,13' background rgb 'white'\n";
  for (std::size_t p = 0; p < programs.size(); ++p) {
    script += "$data" + std::to_string(p) + " << EOD\n";
    // A speed-up of 0 means unknown, so such a point is left out of the speed-up plot.
    for (const SweepSummary& s : summary)
      if (s.program == programs[p] && (plot == Plot::Time || s.speedup > 0.0))
        script += std::to_string(s.team) + " " + fixed(plot == Plot::Speedup ? s.speedup : s.median, 6) + "\n";
    script += "EOD\n";
  }
  script += "set xlabel 'threads (OMP_NUM_THREADS)'\nset key left top\nset grid\n";
  script += "set xtics (";
  for (std::size_t i = 0; i < teams.size(); ++i) script += (i == 0 ? "" : ", ") + std::to_string(teams[i]);
  script += ")\n";
  // The largest team, as the list is sorted by now. Using it for both axes of the speed-up plot
  // makes the ideal line end in the upper right corner: teams 1, 2, 4, 8 give x from 1 to 8 and y
  // from 0 to 8.
  const int top = teams.empty() ? 1 : teams.back();
  const std::string basis = " (median of " + std::to_string(repeats) + (repeats == 1 ? " run" : " runs") + ", " +
                            std::to_string(cores) + (cores == 1 ? " core)" : " cores)");
  if (plot == Plot::Speedup) {
    script += "set title " + gnuplotQuote("Speed-up against one thread" + basis) + "\nset ylabel 'speed-up'\n";
    script += "set xrange [1:" + std::to_string(top) + "]\nset yrange [0:" + std::to_string(top) + "]\n";
  } else {
    script += "set title " + gnuplotQuote("Wall time" + basis) + "\nset ylabel 'seconds'\nset logscale y\n";
    script += "set xrange [1:" + std::to_string(top) + "]\n";
  }
  script += "plot ";
  for (std::size_t p = 0; p < programs.size(); ++p)
    script += std::string(p == 0 ? "" : ", \\\n     ") + "$data" + std::to_string(p) +
              " using 1:2 with linespoints lw 2 pt 7 title " + gnuplotQuote(programs[p]);
  // The ideal line is gnuplot's own function x; the leading comma is dropped when no program comes
  // before it.
  if (plot == Plot::Speedup) script += std::string(programs.empty() ? "" : ", \\\n     ") + "x with lines dt 2 lc rgb 'gray' title 'ideal'";
  script += "\n";
  return script;
}

bool parseTeamList(std::string_view text, std::vector<int>& teams, std::string& error) {
  // Clears what the caller had in the list. After a failure it may hold the sizes read before the
  // faulty entry, so it should be used only when the result is true.
  teams.clear();
  if (text.empty()) {
    error = "the team list is empty";
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::string shown = "'";
    shown += item;
    shown += "'";
    // A trailing or doubled comma yields an empty entry and is refused, and so are signs and
    // blanks, since digits alone are accepted.
    if (item.empty() || item.find_first_not_of("0123456789") != std::string_view::npos) {
      error = "the team list holds " + (item.empty() ? std::string("an empty entry") : shown) +
              "; give team sizes separated by commas, e.g. 1,2,4,8";
      return false;
    }
    long value = 0;
    for (char c : item) {
      value = value * 10 + (c - '0');
      // Stopping at the first value above the limit keeps a long string of digits from
      // overflowing; the range check below then reports it.
      if (value > maxTeamSize) break;
    }
    if (value < 1 || value > maxTeamSize) {
      error = "team size " + shown + " is out of range (1 to " + std::to_string(maxTeamSize) + ")";
      return false;
    }
    // Compares numbers and not text, so 4 and 04 count as the same size.
    if (std::find(teams.begin(), teams.end(), static_cast<int>(value)) != teams.end()) {
      error = "team size " + std::to_string(value) + " is listed twice";
      return false;
    }
    teams.push_back(static_cast<int>(value));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::sort(teams.begin(), teams.end());
  return true;
}

std::vector<int> defaultTeams(int cores) {
  std::vector<int> teams;
  // The strict comparison keeps a power of two from being listed twice: 8 cores give 1, 2, 4, 8,
  // and 6 cores give 1, 2, 4, 6. A count below 1 gives just 1.
  for (int t = 1; t < cores; t *= 2) teams.push_back(t);
  teams.push_back(std::max(cores, 1));
  return teams;
}

std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned) {
  std::vector<std::size_t> width(header.size(), 0);
  for (std::size_t c = 0; c < header.size(); ++c) width[c] = header[c].size();
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (std::size_t c = 0; c < width.size(); ++c) {
      const std::string cell = c < cells.size() ? cells[c] : "";
      const std::string pad(width[c] - cell.size(), ' ');
      const bool right = c < rightAligned.size() && rightAligned[c];
      const bool last = c + 1 == width.size();
      // Padding goes before a right-aligned cell and after a left-aligned one, except in the last
      // column, where it would only leave trailing blanks.
      text += right ? pad + cell : (last ? cell : cell + pad);
      if (!last) text += "  ";
    }
    return text + "\n";
  };
  std::string text = line(header);
  std::size_t total = 0;
  for (std::size_t w : width) total += w;
  // Two blanks stand between neighbouring columns, so three columns add 4 to the sum of the
  // widths. The test for no columns keeps size() - 1 from wrapping round.
  text += std::string(total + 2 * (width.empty() ? 0 : width.size() - 1), '-') + "\n";
  for (const auto& row : rows) text += line(row);
  return text;
}

namespace {

// Creates the file, writes all of it and has it flushed to disk before reporting success. On
// failure the descriptor is closed, but a partly written file may remain for the caller to remove.
bool writeWhole(const std::string& path, const std::string& content, std::string& error) {
  // O_EXCL refuses a path that already exists, symbolic links included, so nothing is overwritten
  // here. O_CLOEXEC keeps the descriptor from programs started by exec.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < content.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interrupted call is repeated, and one that writes nothing counts as an I/O error, or the
    // loop might never end.
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : EIO);
      close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // EINVAL means that this kind of file cannot be synchronised, which is no reason to fail.
  if (fsync(fd) != 0 && errno != EINVAL) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  // Some file systems, such as NFS, report a failed write only on closing, so this result counts
  // too.
  if (close(fd) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool writeFilesTogether(const std::string& directory, const std::vector<std::pair<std::string, std::string>>& files,
                        std::string& error) {
  // The process number keeps runners working in one directory at the same time apart: process 4711
  // writes sweep.csv as .sweep.csv.4711.tmp. The temporary file lies in the target directory
  // because rename cannot cross file systems.
  const std::string tag = "." + std::to_string(getpid()) + ".tmp";
  std::vector<std::string> temporary;
  bool ok = true;
  for (const auto& [name, content] : files) {
    const std::string path = directory + "/." + name + tag;
    if (!writeWhole(path, content, error)) {
      unlink(path.c_str());
      ok = false;
      break;
    }
    temporary.push_back(path);
  }
  // Starts only when every file was written, so temporary[i] and files[i] belong together. Each
  // rename replaces an existing file of that name in one step.
  for (std::size_t i = 0; ok && i < temporary.size(); ++i) {
    const std::string final = directory + "/" + files[i].first;
    if (std::rename(temporary[i].c_str(), final.c_str()) != 0) {
      error = "cannot rename " + temporary[i] + " to " + final + ": " + std::strerror(errno);
      ok = false;
    } else {
      // An empty entry marks a file already in place, which the clean-up below must pass over.
      temporary[i].clear();
    }
  }
  for (const std::string& path : temporary)
    if (!path.empty()) unlink(path.c_str());
  return ok;
}

bool prepareDirectory(const std::string& directory, std::string& error) {
  if (directory.empty()) {
    error = "the output directory name is empty";
    return false;
  }
  // An existing path is accepted for now; it may be a plain file, which the stat below finds out.
  // A link to a directory passes, because stat follows links.
  if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) {
    error = "cannot create the output directory " + directory + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = "the output path " + directory + " is not a directory";
    return false;
  }
  // Creating a real file also reveals a read-only file system, not just missing permission.
  // mkstemp puts the chosen name into this string, which is why it is not const and why unlink can
  // use it afterwards.
  std::string probe = directory + "/.write-probe-XXXXXX";
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    error = "cannot write into the output directory " + directory + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}
