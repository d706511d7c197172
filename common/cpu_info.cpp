/*
 * Reads the processor description as text and cuts it into string views, copying only the wanted
 * values into CpuInfo.
 */
#include "cpu_info.hpp"

#include <fstream>
#include <sstream>

CpuInfo parseCpuInfo(std::string_view text) {
  CpuInfo info;
  bool haveModel = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A blank line ends the first processor's block.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) {
      // Blank lines before the first identifying field are skipped; after one, a blank line stops
      // the parse, so later processors cannot overwrite the values.
      if (!info.modelName.empty() || haveModel || !info.family.empty()) break;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Padding must go before the exact comparisons below: "model name" followed by a tab would
    // otherwise match nothing.
    std::string_view key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
    if (key == "model name") info.modelName = value;
    else if (key == "cpu family") info.family = value;
    else if (key == "model") {
      info.model = value;
      haveModel = true;
    } else if (key == "flags") info.flags = value;
  }
  return info;
}

// If the file cannot be opened, nothing is inserted, the text stays empty and so does every field.
CpuInfo readCpuInfo() {
  std::ifstream file("/proc/cpuinfo");
  std::ostringstream text;
  text << file.rdbuf();
  return parseCpuInfo(text.str());
}

// Compares word by word, so "avx" is not found in "sse avx2", as a plain substring search would
// report.
bool hasCpuFlag(const CpuInfo& info, std::string_view flag) {
  std::string_view rest = info.flags;
  while (!rest.empty()) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == flag) return true;
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return false;
}
