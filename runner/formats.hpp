#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "statistics.hpp"

// Every form the results take: the tables, CSV and JSON, all fed the
// same records; the plots are in plots.hpp.

// Field quoting of RFC 4180: a field holding a comma, a double quote, a
// carriage return or a newline is put in double quotes, its quotes doubled.
std::string csvField(std::string_view text);
// A JSON string literal, quotes included.
std::string jsonString(std::string_view text);

// Number formatting for tables and files.
std::string fixed(double value, int decimals);

// Columns padded to their widest cell; columns whose flag is set are
// right-aligned.
std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned);

// The table of `run` with the reason of every failure and a last line.
std::string runTable(const Results& results);

// The table of `sweep`: machine and settings, then one line per program,
// runtime and team, then the runs that did not pass.
std::string sweepTable(const Results& results, const std::vector<Summary>& summary);

// One row per run, with the machine, the build and the settings in every row.
std::string resultsCsv(const Results& results);

// One document: the runs, the summary (empty for `run`), the counts, the
// machine and the settings.
std::string resultsJson(const Results& results, const std::vector<Summary>& summary);
