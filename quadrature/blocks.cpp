// Quadrature of the quarter circle over the default team: one contiguous
// block of the grid per thread, terms added strictly in order, one atomic add
// of each thread's partial sum.
#include <omp.h>

#include "atomic_add.hpp"
#include "pi_report.hpp"
#include "quad_kernels.hpp"
#include "split.hpp"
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
    const Block block = blockOf(quadPoints, team, t);
    const double partial = strictSum(0.0, block.first, block.count, step);
    atomicAdd(sum, partial);
  }
  printPi(strictPrintedValue(sum, h));
  return finishOutput(PROGRAM_NAME);
}
