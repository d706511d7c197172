// The quadrature as a program built from the vectorised loop
// (vectorised_loop.hpp): the default team, the whole grid, one pi line. Not
// one of the suite's programs: the reference that whole_programs.sh times
// the quadrature programs against. It needs the Avx2 path.
#include <omp.h>

#include <cstdio>

#include "pi_report.hpp"
#include "quad_kernels.hpp"
#include "simd_path.hpp"
#include "vectorised_loop.hpp"

int main() {
  if (!simdPathAvailable(SimdPath::Avx2)) {
    std::fprintf(stderr, "quad-vectorised-loop: this CPU has no AVX2 with FMA\n");
    return 1;
  }
  const double sum = vectorisedTeamLoop(omp_get_max_threads());
  printPi(strictPrintedValue(sum, quadGridStep));
  return finishOutput("quad-vectorised-loop");
}
