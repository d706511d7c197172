// Quadrature of the quarter circle over the default team under relaxed
// floating point: one block per thread, each thread's terms spread over four
// lane sums that are combined before the thread's one atomic add.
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
    const double partial = laneSum(block.first, block.count, step);
    atomicAdd(sum, partial);
  }
  printPi(relaxedPrintedValue(sum, h));
  return finishOutput(PROGRAM_NAME);
}
