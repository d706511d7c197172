#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "results.hpp"

// The columns of the results: one list, from which both the CSV (a row per
// run, every column in every row) and the JSON document (the run columns in
// each run, the others once, in the document's "machine" and "settings"
// objects or at its top level) are made. A new figure is a new row of the
// list, and so appears in both files with one name and one value.

// A number with the decimals both files give it: the JSON value is the
// number the CSV text reads back as.
struct Decimal {
  double value = 0.0;
  int decimals = 6;
};

// A figure that cannot be given (an interval of too few runs, a serial
// fraction of one thread): empty in the CSV, null in the JSON.
struct NoValue {};

using Cell = std::variant<std::string, long long, Decimal, bool, std::uint64_t, NoValue>;

// Where the JSON document puts a column.
enum class Scope {
  Run,       // in every element of "runs" (or "summary")
  Machine,   // once, in "machine"
  Settings,  // once, in "settings"
  Document   // once, at the top level
};

template <typename Row>
struct Column {
  const char* name;
  Scope scope;
  bool inCsv;  // false only for the programs' whole output, kept in the JSON
  // The value; `row` is nullptr for the columns of a scope other than Run.
  Cell (*cell)(const Results& results, const Row* row);
};

// The columns of a run, in the order of the CSV.
std::span<const Column<RunRecord>> runColumns();
// The columns of a summary line.
std::span<const Column<Summary>> summaryColumns();
// The columns of a pair's line (explain).
std::span<const Column<PairResult>> pairColumns();

// One row per run, with the machine, the build and the settings in every row.
std::string resultsCsv(const Results& results);

// One row per cell (program x team x runtime): the summary's columns.
std::string cellsCsv(const Results& results);

// One row per pair and runtime (explain): the pairs' columns.
std::string pairsCsv(const Results& results);

// One document: the runs, the summary (empty for `run`), the pairs (for
// explain), the counts, the machine, the builds and the settings. Text that is not valid UTF-8 (a
// program may print any bytes) has each bad byte replaced by U+FFFD, so the
// document is always valid JSON.
std::string resultsJson(const Results& results);

// Field quoting of RFC 4180: a field holding a comma, a double quote, a
// carriage return or a newline is put in double quotes, its quotes doubled.
std::string csvField(std::string_view text);
