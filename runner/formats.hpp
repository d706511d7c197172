#pragma once

#include <string>
#include <vector>

#include "results.hpp"

// The tables of the results, fed the results record alone (the CSV and
// JSON are in columns.hpp, the plots in plots.hpp).

// Number formatting for tables and files.
std::string fixed(double value, int decimals);

// Columns padded to their widest cell; columns whose flag is set are
// right-aligned.
std::string formatTable(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                        const std::vector<bool>& rightAligned);

// The table of `run` with the reason of every failure and a last line.
std::string runTable(const Results& results);

// The table of `sweep`: machine and settings, then one line per program,
// runtime and team (from results.summary), then the runs that did not pass.
std::string sweepTable(const Results& results);

// The table of `explain`: machine and settings, one line per pair and
// runtime (from results.pairs), why an interval could not tell a
// difference, then the runs that did not pass.
std::string explainTable(const Results& results);
