#pragma once

#include <string>

// One combination of the OpenMP settings the runner passes on to the
// programs, each as the user gave it (an option, or else the environment),
// "" when unset. A sweep given --bind, --places or --wait-policy several
// times times every combination of their values, each a cell of its own;
// every other command has one.
struct OpenMpCombination {
  std::string bind;        // OMP_PROC_BIND
  std::string places;      // OMP_PLACES
  std::string waitPolicy;  // OMP_WAIT_POLICY
  int index = 0;           // its place among the command's combinations, from 0
  // The values of the settings that vary between the combinations, as
  // "bind=close wait=passive"; "" when there is only one combination, so that
  // the cells of such a sweep are named as they always were.
  std::string label;
};
