// Serial estimate of pi from 10^9 values of the system generator rand(),
// never seeded. The values are drawn one per iteration, in order, into a
// small buffer whose terms are then added to the sum in the same order.
// Sixteen values per buffer measured fastest: rand() takes a lock twice per
// call, and a short burst of arithmetic between the calls overlaps best.
#include <cstdlib>

#include "pi_report.hpp"
#include "sample_kernels.hpp"

int main() {
  constexpr int bufferSize = 16;
  int r[bufferSize];
  double sum = 0.0;
  const sampling::SamplePath path = sampling::bestSamplePath();
  for (int done = 0; done < sampling::sampleCount; done += bufferSize) {
    const int n = sampling::sampleCount - done < bufferSize ? sampling::sampleCount - done : bufferSize;
    for (int i = 0; i < n; ++i) r[i] = std::rand();
    sum = sampling::serialBufferSum(sum, r, n, path);
  }
  printPi(sampling::serialPrintedValue(sum));
  return finishOutput(PROGRAM_NAME);
}
