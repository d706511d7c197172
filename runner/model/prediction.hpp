#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "cost_names.hpp"
#include "model/cell.hpp"
#include "model/machine.hpp"
#include "model/program.hpp"

// The time model's figures as plain data: the machine's costs measured at
// one team size, a program's predicted time as named terms, and a cell of
// the model command (prediction beside measurement). analyze/time_model.hpp
// makes them.

// The costs measured at one team size (the one-thread costs with them).
struct MachineCosts {
  std::array<double, costCount> values;
  MachineCosts() { values.fill(std::numeric_limits<double>::quiet_NaN()); }
  bool has(Cost c) const { return values[costIndex(c)] == values[costIndex(c)]; }
  double operator[](Cost c) const { return values[costIndex(c)]; }
  void set(Cost c, double v) { values[costIndex(c)] = v; }
};

// The costs of one build at one team: as one suite-costs process measured
// them (and the runner timed the starts), or the median of several such
// rounds.
struct CostsAtTeam {
  Runtime runtime = Runtime::Gomp;
  int team = 1;
  MachineCosts costs;
  double probeSeconds = 0.0;  // how long the probes took, the starts included (all rounds)
  int rounds = 1;             // the rounds of measurement the costs are the median of
};

// How far a probe's conditions are from the program's, for the term a miss
// is blamed on: 1 near (the same operation where the program does it), 2
// apart (the same operation, shorter or with nothing between), 3 far (what
// the program does between the operations changes the cost, or the probe
// cannot reproduce where the program's data lie).
struct Term {
  Cost cost;
  double count = 0.0;    // how often the slowest thread pays it
  double seconds = 0.0;  // count x cost, in seconds
  int distance = 1;
  const char* conditions = "";  // how the probe's conditions differ from the program's
};

struct Prediction {
  double seconds = 0.0;  // the sum of the terms; NaN when a cost is missing
  std::vector<Term> terms;
  std::string missing;   // the keys of costs not measured, ", "-joined; "" when none
  std::size_t dominant = 0;  // the term of the largest share
  double share = 0.0;        // its share of the time
};

// One cell of the model: a program at one team under one runtime, its
// prediction and its measured time.
struct ModelCell {
  const ProgramInfo* program = nullptr;
  Runtime runtime = Runtime::Gomp;
  int team = 1;
  Prediction prediction;
  CellSpread measured;                 // the counted runs not killed at the time limit
  RatioEstimate measuredOverPredicted;  // with the interval of the measured median
  bool misses = false;                 // measured / predicted outside [0.80, 1.25]
  int suspected = -1;                  // the term a miss is suspected of; -1 for none
};
