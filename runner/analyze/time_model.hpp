#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "analyze/spread.hpp"
#include "model/prediction.hpp"
#include "model/program.hpp"
#include "model/run.hpp"

// A model of every program's time from the machine's own costs: one formula
// per row of the catalogue (the programs and their twins), each a sum of
// named terms, every term a cost that suite-costs measures times how often
// the program's slowest thread pays it. The model reads nothing else: no
// program's own timing, no constant fitted to one. docs/model.md gives
// every formula and why.

// The costs in suite-costs' lines ("<key>\t<value>"; other lines, such as
// "granted", are passed over); false, with the line, for a line that names
// a cost but gives no number.
bool readCosts(std::string_view text, MachineCosts& costs, std::string& error);

// The formula of a program in words, as docs/model.md and the model's
// header give it; "" for a program that has none.
const char* formulaText(std::string_view program);

// The prediction for `program` with the team it runs with, from the costs
// at that team. A program without a formula gets no terms and NaN.
Prediction predictTime(const ProgramInfo& program, int team, const MachineCosts& costs);

// The term a miss is suspected of: of the terms with at least 5% of the
// time, the one whose probe is furthest from the program's conditions (the
// larger share between equals). nullptr when there is none.
inline constexpr double suspectShare = 0.05;
const Term* suspectedTerm(const Prediction& p);

// A cell is within the model when measured / predicted lies in this range.
inline constexpr double modelLow = 0.80;
inline constexpr double modelHigh = 1.25;
bool modelMisses(double ratio);

// median(measured) / predicted with the bootstrap interval of the measured
// median (the prediction has no spread of its own).
RatioEstimate measuredOverPredicted(const std::vector<double>& measured, double predicted, std::uint64_t seed);

// "shared step 94%": the dominant term and its share.
std::string dominantText(const Prediction& p);

// Several rounds of measurement made one: for each build and team (in the
// order they first appear), every cost the median of the rounds that
// measured it, the probes' seconds added up and the rounds counted. The
// machine's state changes while a command runs (other work on the same
// cores or on the host's), so costs measured in rounds spread through the
// runs are those of the time the programs ran in.
std::vector<CostsAtTeam> medianOfRounds(const std::vector<CostsAtTeam>& rounds);

// The costs measured for `runtime` at `team`; nullptr when none were.
const MachineCosts* costsAt(const std::vector<CostsAtTeam>& costs, Runtime runtime, int team);

// The model's cells: one per line of the summary (program, runtime, team),
// its prediction from the costs at its team and its counted runs' times
// (warm-ups and runs killed at the time limit left out), measured over
// predicted with the interval of the measured median drawn with `seed`.
std::vector<ModelCell> modelCellsOf(const std::vector<Summary>& summary, const std::vector<RunRecord>& runs,
                                    const std::vector<CostsAtTeam>& costs, std::uint64_t seed);

// Each pair's predicted B/A from the costs at its team (left at 0 where
// they were not measured or a prediction is missing).
void predictPairs(std::vector<PairResult>& pairs, const std::vector<CostsAtTeam>& costs);
