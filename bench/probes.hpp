#pragma once

// The probes and reference loops must not be inlined into their callers nor
// specialised for the constants they are called with. clang has no noipa: a
// function kept as used may neither be inlined away nor have its arguments
// folded in.
#if defined(__clang__)
#define BENCH_OPAQUE [[gnu::noinline, gnu::used]]
#else
#define BENCH_OPAQUE [[gnu::noipa]]
#endif

// Probes of this machine's limits: each runs one kind of operation as fast as
// the hardware allows it, either as a chain that waits for every result
// (latency) or as many independent operations (throughput), and is timed per
// operation (per double for the vector instructions). A kernel is then
// compared with the slowest of the probes whose work it cannot avoid.

enum class Probe {
  // The clock: dependent 64-bit integer additions, one cycle each on every
  // x86-64 core (the one instruction whose latency is one cycle everywhere),
  // so the time of one is the cycle time. The imul chain (three cycles each
  // on every current core) cross-checks it.
  ClockChain,
  ImulChain,
  AddChain,    // dependent double additions: the limit of a sum built one term at a time
  SqrtScalar,  // sqrtsd, independent: one correctly rounded root per instruction
  SqrtXmm,     // sqrtpd, independent: two doubles per instruction
  SqrtYmm,     // vsqrtpd on four doubles
  SqrtZmm,     // vsqrtpd on eight doubles
  FmaXmm,      // vfmadd on two doubles, independent: the multiply and FMA units
  FmaYmm,      // vfmadd on four doubles
  FmaZmm,      // vfmadd on eight doubles
  AddYmm,      // vaddpd on four doubles, independent: the add units
  AddZmm,      // vaddpd on eight doubles
  StepChain,   // dependent generator steps
  RandCall     // one call of the C library's rand()
};

// Every probe, in the order of the benchmark table and the summary.
inline constexpr Probe allProbes[] = {Probe::ClockChain, Probe::ImulChain, Probe::AddChain, Probe::SqrtScalar,
                                      Probe::SqrtXmm,    Probe::SqrtYmm,   Probe::SqrtZmm,  Probe::FmaXmm,
                                      Probe::FmaYmm,     Probe::FmaZmm,    Probe::AddYmm,   Probe::AddZmm,
                                      Probe::StepChain,  Probe::RandCall};

// "add chain", "vsqrtpd ymm", ...: how the summary and the labels name it.
const char* probeName(Probe probe);

// Short name for benchmark names and counters: "add_chain", "sqrt_ymm", ...
const char* probeKey(Probe probe);

// False when this CPU cannot run the probe (the ymm and FMA probes need the
// Avx2 path, the zmm ones the Avx512 path).
bool probeAvailable(Probe probe);

// Runs one block of the probe and returns a value to keep alive.
double runProbe(Probe probe);

// How many operations (doubles, steps, calls) one block of the probe performs.
double probeBlockCount(Probe probe);
