#pragma once

// The quadrature loop as one would first write it, with the sum regrouped
// by the compiler's vectoriser (an OpenMP simd reduction): the reference the
// suite's kernels and programs are timed against. Eight doubles per vector
// on a CPU with AVX-512 (as GCC 12 and clang 14 build the loop with -O3
// -march=native -ffast-math on this suite's AVX-512 machine), four with AVX2;
// built, like everything here, without -ffast-math: the simd reduction asks
// for exactly the regrouping and nothing else. Needs the Avx2 path.

// True when this CPU can run the loops: they need the Avx2 path.
bool haveVectorisedLoop();

// True when the loops take eight doubles per vector on this CPU.
bool vectorisedLoopIsZmm();

// The sum of sqrt(1 - x * x), x = i * h, over first .. first + count - 1, on
// the calling thread.
double vectorisedQuadLoop(int first, int count, double h);

// The same sum over the whole grid, shared out by `parallel for simd` among
// `team` threads, as a program built from that loop would run it.
double vectorisedTeamLoop(int team);
