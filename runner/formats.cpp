#include "formats.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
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
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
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

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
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
      text += right ? pad + cell : (last ? cell : cell + pad);
      if (!last) text += "  ";
    }
    return text + "\n";
  };
  std::string text = line(header);
  std::size_t total = 0;
  for (std::size_t w : width) total += w;
  text += std::string(total + 2 * (width.empty() ? 0 : width.size() - 1), '-') + "\n";
  for (const auto& row : rows) text += line(row);
  return text;
}

namespace {

std::string orUnset(const std::string& value) { return value.empty() ? "(unset)" : value; }

std::string settingsLine(const Options& o) {
  return "OMP_PROC_BIND=" + orUnset(o.bind) + " OMP_PLACES=" + orUnset(o.places) + " OMP_WAIT_POLICY=" +
         orUnset(o.waitPolicy) + " OMP_THREAD_LIMIT=" + orUnset(o.threadLimitSetting);
}

std::string runLabel(const RunRecord& r) {
  return std::string(r.program->name) + " (" + runtimeName(r.build->runtime) + ", team " + std::to_string(r.team) +
         ", run " + std::to_string(r.run) + ")";
}

// The builds the runs used, one line each: "gomp: GNU 12.2.0, Release (DIR)".
std::string buildLines(const Results& results) {
  std::string text;
  for (const ProgramBuild& b : results.options->builds)
    text += std::string(runtimeName(b.runtime)) + ": " + b.info.compiler + ", " + b.info.buildType + " (" + b.binDir + ")\n";
  return text;
}

// "pass (exact)", ..., and for a run that passed with its runtime's known
// warning "pass (exact; runtime warning: ...)".
std::string verdictColumn(const RunRecord& r) {
  const std::string warning = runtimeWarningOf(r);
  if (warning.empty()) return tableWord(r.verdict.outcome);
  return std::string("pass (") + checkWord(r.verdict.outcome) + "; runtime warning: " + warning + ")";
}

}  // namespace

std::string runTable(const Results& results) {
  std::vector<std::vector<std::string>> rows;
  for (const RunRecord& r : results.runs)
    rows.push_back({r.program->name, r.program->demonstrates, runtimeName(r.build->runtime), std::to_string(r.team),
                    fixed(r.launch.seconds, 3), verdictColumn(r)});
  const int failed = failedRuns(results);
  std::string text = buildLines(results);
  text += formatTable({"program", "demonstrates", "runtime", "team", "time (s)", "verdict"}, rows,
                      {false, false, false, true, true, false});
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += std::string(r.program->name) + ": " + r.verdict.detail + "\n";
  const std::size_t n = results.runs.size();
  const std::string count = std::to_string(n);
  if (!results.complete)
    text += "stopped after " + count + " of " + std::to_string(results.planned) + " programs; " +
            std::to_string(failed) + " of them failed\n";
  else if (failed == 0) text += n == 1 ? "the program prints what it should\n" : "all " + count + " programs print what they should\n";
  else text += "the check failed for " + std::to_string(failed) + " of " + count + (n == 1 ? " program\n" : " programs\n");
  return text;
}

std::string sweepTable(const Results& results, const std::vector<Summary>& summary) {
  std::vector<std::vector<std::string>> table;
  for (const Summary& s : summary)
    table.push_back({s.program->name, runtimeName(s.runtime), std::to_string(s.team), s.median > 0 ? fixed(s.median, 3) : "-",
                     s.speedup > 0 ? fixed(s.speedup, 2) : "-", s.speedup > 0 ? fixed(100.0 * s.efficiency, 0) + "%" : "-",
                     std::to_string(s.passed) + "/" + std::to_string(s.runs)});
  std::string text = "machine: " + results.machine.cpuModel + ", " + std::to_string(results.machine.cores) + " cores; " +
                     settingsLine(*results.options) + "\n" + buildLines(results);
  text += formatTable({"program", "runtime", "team", "median (s)", "speed-up", "efficiency", "checks passed"}, table,
                      {false, false, true, true, true, true, true});
  for (const RunRecord& r : results.runs)
    if (!r.verdict.passed()) text += runLabel(r) + ": " + r.verdict.detail + "\n";
  if (!results.complete)
    text += "incomplete: stopped after " + std::to_string(results.runs.size()) + " of " + std::to_string(results.planned) + " runs\n";
  return text;
}

std::string resultsCsv(const Results& results) {
  const Options& o = *results.options;
  std::string text =
      "program,family,runtime,compiler,build_type,team,omp_num_threads,run,seconds,verdict,check,detail,exit_status,"
      "cpu_model,cores,omp_thread_limit,omp_proc_bind,omp_places,omp_wait_policy,repeats,started,complete,command_line\n";
  const std::string common = csvField(results.machine.cpuModel) + "," + std::to_string(results.machine.cores) + "," +
                             csvField(o.threadLimitSetting) + "," + csvField(o.bind) + "," + csvField(o.places) + "," +
                             csvField(o.waitPolicy) + "," + std::to_string(o.repeats) + "," + results.startedAt + "," +
                             (results.complete ? "true" : "false") + "," + csvField(o.commandLine);
  for (const RunRecord& r : results.runs)
    text += csvField(r.program->name) + "," + familyName(r.program->family) + "," + runtimeName(r.build->runtime) + "," +
            csvField(r.build->info.compiler) + "," + csvField(r.build->info.buildType) + "," + std::to_string(r.team) + "," +
            csvField(r.threadsSetting) + "," + std::to_string(r.run) + "," + fixed(r.launch.seconds, 6) + "," +
            outcomeWord(r.verdict.outcome) + "," + checkWord(r.verdict.outcome) + "," + csvField(r.verdict.detail) + "," +
            std::to_string(r.launch.exitStatus) + "," + common + "\n";
  return text;
}

std::string resultsJson(const Results& results, const std::vector<Summary>& summary) {
  const Options& o = *results.options;
  std::string text = "{\n  \"runs\": [";
  const int failed = failedRuns(results);
  for (std::size_t i = 0; i < results.runs.size(); ++i) {
    const RunRecord& r = results.runs[i];
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"program\": " + jsonString(r.program->name) +
            ", \"family\": " + jsonString(familyName(r.program->family)) +
            ", \"demonstrates\": " + jsonString(r.program->demonstrates) +
            ", \"floating_point\": " + jsonString(floatingPointName(r.program->floatingPoint)) +
            ", \"runtime\": " + jsonString(runtimeName(r.build->runtime)) + ", \"compiler\": " + jsonString(r.build->info.compiler) +
            ", \"build_type\": " + jsonString(r.build->info.buildType) + ", \"team\": " + std::to_string(r.team) +
            ", \"omp_num_threads\": " + jsonString(r.threadsSetting) + ", \"run\": " + std::to_string(r.run) +
            ", \"seconds\": " + fixed(r.launch.seconds, 6) + ", \"verdict\": " + jsonString(outcomeWord(r.verdict.outcome)) +
            ", \"check\": " + jsonString(checkWord(r.verdict.outcome)) + ", \"detail\": " + jsonString(r.verdict.detail) +
            ", \"exit_status\": " + std::to_string(r.launch.exitStatus) + ", \"signal\": " + std::to_string(r.launch.signal) +
            ", \"output\": " + jsonString(r.launch.out) + ", \"stderr\": " + jsonString(r.launch.err) + "}";
  }
  text += "\n  ],\n  \"summary\": [";
  for (std::size_t i = 0; i < summary.size(); ++i) {
    const Summary& s = summary[i];
    text += std::string(i == 0 ? "\n" : ",\n") + "    {\"program\": " + jsonString(s.program->name) +
            ", \"runtime\": " + jsonString(runtimeName(s.runtime)) + ", \"team\": " + std::to_string(s.team) +
            ", \"median_seconds\": " + fixed(s.median, 6) + ", \"speedup\": " + fixed(s.speedup, 4) +
            ", \"efficiency\": " + fixed(s.efficiency, 4) + ", \"runs\": " + std::to_string(s.runs) +
            ", \"passed\": " + std::to_string(s.passed) + "}";
  }
  text += "\n  ],\n  \"passed\": " + std::to_string(results.runs.size() - static_cast<std::size_t>(failed)) +
          ",\n  \"failed\": " + std::to_string(failed) + ",\n  \"complete\": " + (results.complete ? "true" : "false") +
          ",\n  \"planned_runs\": " + std::to_string(results.planned) + ",\n  \"machine\": {\"cpu_model\": " +
          jsonString(results.machine.cpuModel) + ", \"cores\": " + std::to_string(results.machine.cores) + "},\n  \"builds\": [";
  for (std::size_t i = 0; i < o.builds.size(); ++i) {
    const ProgramBuild& b = o.builds[i];
    text += std::string(i == 0 ? "" : ", ") + "{\"runtime\": " + jsonString(runtimeName(b.runtime)) +
            ", \"compiler\": " + jsonString(b.info.compiler) + ", \"build_type\": " + jsonString(b.info.buildType) +
            ", \"bin_dir\": " + jsonString(b.binDir) + "}";
  }
  text += "],\n  \"settings\": {\"command_line\": " + jsonString(o.commandLine) + ", \"started\": " + jsonString(results.startedAt) +
          ", \"repeats\": " + std::to_string(o.command == Command::Sweep ? o.repeats : 1) +
          ", \"timeout_seconds\": " + fixed(o.timeout, 3) + ", \"omp_thread_limit\": " + jsonString(o.threadLimitSetting) +
          ", \"omp_proc_bind\": " + jsonString(o.bind) + ", \"omp_places\": " + jsonString(o.places) +
          ", \"omp_wait_policy\": " + jsonString(o.waitPolicy) + "}\n}\n";
  return text;
}
