#pragma once

#include <vector>

// Where threads run, as plain data: sets of CPUs, a thread's place as the
// runtime reports it, and the machine's CPUs as the places of OMP_PLACES
// group them.

// CPU numbers in increasing order, each once.
using CpuSet = std::vector<int>;

struct ThreadPlace {
  int thread = 0;
  int team = 0;
  int level = 0;
  CpuSet cpus;
};

// What the places of OMP_PLACES mean on a machine: the CPUs this process
// may use and how they group into cores and sockets.
struct PlaceTopology {
  CpuSet available;
  std::vector<CpuSet> cores;    // each core's hardware threads
  std::vector<CpuSet> sockets;  // each package's CPUs
};
