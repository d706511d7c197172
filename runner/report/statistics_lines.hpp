#pragma once

#include <string>

#include "model/results.hpp"

// The lines that say what the statistics beside the tables mean: the
// p column and the smallest effect, and the limits that ended each cell's
// runs.

// The legend of the p column and of the smallest effect, one line:
// "p: two-sided Mann-Whitney U test ...; no practical difference: the whole
// interval within 2% of 1 (--min-effect)".
std::string statisticsLegend(double minEffectPercent);

// Under --precision, --min-time or --max-runs: what each cell's runs were
// held to, and for each limit how many cells it ended (naming those that
// met no goal, with how far their median's interval reached); "" without
// them.
std::string cellStopLines(const Results& results);
