// Ten values of the system generator rand(), never seeded, drawn in a
// parallel loop over the default team: iteration i stores one value into
// slot i. The library makes concurrent calls safe; each slot is written once.
#include <cstdlib>

#include "output.hpp"
#include "team.hpp"

int main() {
  int table[10];
  requireTeam(PROGRAM_NAME, plannedTeamSize(0));
#pragma omp parallel shared(table)
  {
#pragma omp for schedule(static) nowait
    for (int i = 0; i < 10; ++i) table[i] = std::rand();
  }
  for (int i = 0; i < 10; ++i) out("%d\n", table[i]);
  return finishOutput(PROGRAM_NAME);
}
