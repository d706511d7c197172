#pragma once

// The rows the runner knows its programs by, as plain data: what a program
// of the suite is (plan/catalogue.hpp lists them), and a pair of programs
// that differ by one change (plan/pairs.hpp lists those).

enum class Family { Tally, Quadrature, Sampling, Draw };

// How a program's team size is decided.
enum class TeamRule {
  Fixed,    // asks for 8 threads (capped by the thread limit)
  Default,  // the runtime's default: OMP_NUM_THREADS, capped by the thread limit
  Serial    // no parallel region: always one thread
};

// Where the generator state lives and how the work is shared out.
enum class Arrangement {
  TallyBlocks,       // own generator per thread from the start seed, one contiguous block each
  TallyChunks,       // own generator per thread from the start seed, chunks dealt in turn
  TallyShared,       // every roll steps the one shared generator
  QuadStrictBlocks,  // strict sums, one block per thread
  QuadStrictChunks,  // strict sums, chunks dealt in turn, each thread's sum continued across its chunks
  QuadPairs,         // two accumulators per block
  QuadLanes,         // four lane sums per block
  LcgCopies,         // every thread steps its own copy of the generator from the start seed
  SerialRand,        // one thread calling rand()
  SharedRand         // ten rand() calls shared out by a parallel loop
};

// What the program prints.
enum class Printed {
  Faces,         // six lines "face total"
  FacesAndSum,   // the same and "Sum=<total>"
  StrictPi,      // pi line of (4.0 * sum) * h
  RelaxedPi,     // pi line of sum * (4.0 * h)
  LcgPi,         // pi line of sum * 4e-9
  SerialPi,      // pi line of (sum * 4.0) / 1e9
  TenRandValues  // ten lines, values of rand()
};

enum class FloatingPoint {
  Strict,  // the processor's default rounding and subnormals
  Relaxed  // flush-to-zero and denormals-are-zero set before main
};

struct ProgramInfo {
  const char* name;
  Family family;
  TeamRule team;
  Arrangement arrangement;
  Printed printed;
  FloatingPoint floatingPoint;
  const char* demonstrates;  // one short phrase for the tables
};

// Two programs that differ by one change, to be timed side by side so that
// the ratio of their times is the cost or the gain of that change. In a twin
// pair, B is an experiment (experiments/) made from program A by that one
// change alone, which prints exactly what A prints; the other pairs are two
// programs of the suite.
struct ProgramPair {
  const char* name;        // names the pair on the command line and in tables
  const char* programA;    // a program of the suite
  const char* programB;    // its twin, or another program of the suite
  const char* change;      // the one change from A to B, in one line
  bool twin;               // B is an experiment, not one of the suite's programs
  bool sameOutput;         // A and B print the same for every team
};
