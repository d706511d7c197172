#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "model/results.hpp"
#include "model/stored.hpp"
#include "openmp/places.hpp"

// The columns of the results: one list, from which both the CSV (a row per
// run, every column in every row) and the JSON document (the run columns in
// each run, the others once, in the document's "machine" and "settings"
// objects or at its top level) are made. A new figure is a new row of the
// list, and so appears in both files with one name and one value. The
// columns a results file is read back by carry their reading too, so that
// the JSON is read back through the list that wrote it.

// The layout of the JSON document, its "format": raised when a column a
// reader relies on changes its place or its meaning. Documents without it
// were written before it was recorded.
// Format 2 gives each run's places as a list of CPU lists (format 1: the
// CSV's text). Format 3 moves omp_proc_bind, omp_places and omp_wait_policy
// from "settings" into each run, beside openmp_settings, the label of the
// run's combination of them.
inline constexpr long long resultsFormat = 3;

// A number with the decimals both files give it: the JSON value is the
// number the CSV text reads back as.
struct Decimal {
  double value = 0.0;
  int decimals = 6;
};

// A figure that cannot be given (an interval of too few runs, a serial
// fraction of one thread): empty in the CSV, null in the JSON.
struct NoValue {};

// The CPUs each thread of a run reported, in the order of the report: in
// the CSV "{0-1},{2-3}", in the JSON [[0, 1], [2, 3]].
struct ThreadCpus {
  std::vector<ThreadPlace> threads;
};

using Cell = std::variant<std::string, long long, Decimal, bool, std::uint64_t, NoValue, ThreadCpus>;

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
  bool inCsv;  // false for the programs' whole output and the format, kept in the JSON
  // The value; `row` is nullptr for the columns of a scope other than Run.
  Cell (*cell)(const Results& results, const Row* row);
  // The value read back from a file into `into` (and `run`, for the Run
  // scope), as the file gives it: text, a whole number (long long, or
  // std::uint64_t beyond it), a Decimal, a flag, or NoValue for null, a list
  // or an object. Called only where the file holds the field; nullptr for
  // the columns nothing reads back.
  void (*back)(const Cell& value, StoredResults& into, StoredRun* run) = nullptr;
};

// The columns of a run, in the order of the CSV.
std::span<const Column<RunRecord>> runColumns();
// The columns of a summary line.
std::span<const Column<Summary>> summaryColumns();
// The columns of a pair's line (explain).
std::span<const Column<PairResult>> pairColumns();
// The columns of a cell of the model.
std::span<const Column<ModelCell>> modelColumns();

// One row per run, with the machine, the build and the settings in every row.
std::string resultsCsv(const Results& results);

// One row per cell (program x team x runtime x OpenMP settings): the summary's columns.
std::string cellsCsv(const Results& results);

// One row per pair and runtime (explain): the pairs' columns.
std::string pairsCsv(const Results& results);

// One row per cell of the model (model.csv).
std::string modelCsv(const Results& results);

// One document: the runs, the summary (empty for `run`), the pairs (for
// explain), the counts, the machine, the builds and the settings. Text that is not valid UTF-8 (a
// program may print any bytes) has each bad byte replaced by U+FFFD, so the
// document is always valid JSON.
std::string resultsJson(const Results& results);

// A results document (resultsJson) read back through the run columns: each
// run's fields and the document's, as StoredResults. Without a document,
// `why` says why the text is not one, as a clause ("the file is empty",
// "it is not JSON (an error at byte 12)", "it holds no \"runs\" list").
struct ReadBack {
  std::optional<StoredResults> results;
  std::string why;
};
ReadBack readResultsJson(const std::string& text);

// Field quoting of RFC 4180: a field holding a comma, a double quote, a
// carriage return or a newline is put in double quotes, its quotes doubled.
std::string csvField(std::string_view text);

// Number formatting for tables and files.
std::string fixed(double value, int decimals);
