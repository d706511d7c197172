#pragma once

#include <string>
#include <vector>

#include "model/results.hpp"
#include "report/table.hpp"

// The tables of the results, fed the results record alone (the CSV and
// JSON are in columns.hpp, the plots in plots.hpp).

// Each report shows the columns `shown` (Columns::Essential fits 100
// columns of a terminal; the CSV and JSON always hold every figure) and,
// given `tables`, adds the tables it printed there, for Markdown.

// The table of `run` with the reason of every failure and a last line.
std::string runTable(const Results& results, Columns shown = Columns::All, Tables* tables = nullptr);

// The table of `sweep`: machine and settings, then one line per program,
// runtime and team (from results.summary), then the runs that did not pass.
std::string sweepTable(const Results& results, Columns shown = Columns::All, Tables* tables = nullptr);

// The table of `explain`: machine and settings, one line per pair and
// runtime (from results.pairs), why an interval could not tell a
// difference, then the runs that did not pass.
std::string explainTable(const Results& results, Columns shown = Columns::All, Tables* tables = nullptr);

// model: a row per cell (program, runtime, team) with the predicted and the
// measured time, measured/predicted with its interval and the dominant
// term with its share; below it, each cell that misses with the term it
// suspects, and how long the probes took.
std::string modelTable(const Results& results, Columns shown = Columns::All, Tables* tables = nullptr);

// The evidence beside one finding in two lines: `label`, then each resource
// figure as A's median -> B's with B/A and its interval; then the line of
// the wording rules. "" when there is no evidence.
std::string evidenceLines(const Evidence& evidence, const std::string& label);

// The lines that say where the results come from (the machine and its
// CPU, the settings, the builds), for the head of a Markdown file.
std::vector<std::string> reportContext(const Results& results);

