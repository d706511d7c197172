// Serial estimate of pi from 10^9 values of the system generator rand(),
// never seeded: one call per iteration, in order, each value's term added to
// the sum as soon as it is drawn.
#include "pi_report.hpp"
#include "sample_kernels.hpp"

int main() {
  const double sum = sampling::serialDrawSum(0.0, sampling::sampleCount);
  printPi(sampling::serialPrintedValue(sum));
  return finishOutput(PROGRAM_NAME);
}
