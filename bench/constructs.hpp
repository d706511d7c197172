#pragma once

#include <cstdio>
#include <string>

#include "reporting.hpp"

// The construct rows (constructs.cpp) in the summary, and the same rows of
// several builds side by side: each build's suite-bench writes its rows to
// a file, and one suite-bench then reads them all and prints one table.

// Prints the construct rows that ran, per construct and team: the
// construct's time, the reference loop's and their difference, in ns per
// construct (per thread, for those inside a region). Nothing when none ran.
void printConstructSummary(const Measurements& measured, std::FILE* out);

// Takes --construct_rows_out=FILE out of the arguments, so that the
// benchmark library does not see it; FILE (the last one given), or "" when
// there is none.
std::string takeConstructRowsOut(int& argc, char** argv);

// Writes the construct rows that ran to `path`, with the CPU they ran on,
// in the form compareConstructRows reads; false, with the reason in
// `error`, when the file cannot be written.
bool writeConstructRows(const Measurements& measured, const std::string& cpu, const std::string& path,
                        std::string& error);

// True when the arguments hold --compare_construct_rows.
bool comparesConstructRows(int argc, char** argv);

// suite-bench --compare_construct_rows NAME=FILE NAME=FILE...: reads the
// rows that each build (named NAME, e.g. its runtime) wrote to FILE and
// prints one table with a column per build and, for two builds, the ratio
// of the second's net time to the first's. Runs no benchmark; --benchmark_*
// options are ignored but for the format, which decides the stream as for
// the summary (standard output for the console format, else standard
// error). A file that cannot be read or holds no rows of suite-bench, or an
// argument that is not NAME=FILE, gives one line and status 2.
int compareConstructRows(int argc, char** argv);
