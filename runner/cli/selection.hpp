#pragma once

#include <string>
#include <vector>

#include "model/request.hpp"

// What the words of a command line name: programs, families, twins, pairs,
// and the variants of its --variant options, which join the catalogue here.
// Each fills the request and returns "" or one line saying what is wrong.

// The programs the words name: every program of the suite when there is
// none; for sweep only those whose team follows OMP_NUM_THREADS. A twin is
// run only when named, after the suite's programs. The variants come last;
// with variants and no word, each variant's program runs beside it.
std::string selectPrograms(Request& r, const std::vector<std::string>& words);

// The pairs the words name (every pair when there is none), and their
// programs, each once, in the order of the pairs; then each variant beside
// its program (with variants and no word, only those).
std::string selectPairs(Request& r, const std::vector<std::string>& words);
