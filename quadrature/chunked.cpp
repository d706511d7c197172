// Quadrature of the quarter circle over the default team, the grid dealt out
// in chunks of 10,000,000 iterations in turn; each thread's terms are added
// strictly in order, chunk after chunk, into one partial sum.
#include <omp.h>

#include "atomic_add.hpp"
#include "pi_report.hpp"
#include "quad_kernels.hpp"
#include "team.hpp"

int main() {
  const double h = quadGridStep;
  double sum = 0.0;
  requireTeam(PROGRAM_NAME, plannedTeamSize(0));
#pragma omp parallel default(none) shared(h, sum)
  {
    const int team = omp_get_num_threads();
    const int t = omp_get_thread_num();
    const double step = h;
    // Chunks t, t + team, ... in order, one partial sum carried across them;
    // a thread numbered 100 or more has no chunk and adds 0.0.
    const double partial = chunkedStrictSum(team, t, step);
    atomicAdd(sum, partial);
  }
  printPi(strictPrintedValue(sum, h));
  return finishOutput(PROGRAM_NAME);
}
