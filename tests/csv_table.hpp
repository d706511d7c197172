#pragma once

#include <algorithm>
#include <string>
#include <vector>

// Reading back the CSV files the runner writes, in the tests.

// A minimal RFC 4180 reader, to check what the writer produced.
inline std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  bool fieldStarted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"' && !fieldStarted) {
      quoted = fieldStarted = true;
    } else if (c == ',') {
      rows.back().push_back(field);
      field.clear();
      fieldStarted = false;
    } else if (c == '\n') {
      rows.back().push_back(field);
      field.clear();
      fieldStarted = false;
      rows.emplace_back();
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The column of a CSV table by its header name.
inline std::string column(const std::vector<std::vector<std::string>>& table, std::size_t row, const std::string& name) {
  const auto& header = table.at(0);
  const auto at = std::find(header.begin(), header.end(), name);
  if (at == header.end()) return "<no column " + name + ">";
  return table.at(row).at(static_cast<std::size_t>(at - header.begin()));
}

