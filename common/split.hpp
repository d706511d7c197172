#pragma once

// How iterations 0 .. n-1 are shared out among a team, exactly as OpenMP's
// static schedules do it.

// One contiguous block per thread (static schedule without chunk size): with
// q = n / team and r = n % team, thread t < r takes q + 1 iterations from
// t * (q + 1), any other thread q iterations from t * q + r.
struct Block {
  int first;
  int count;
};

constexpr Block blockOf(int n, int team, int thread) {
  const int q = n / team;
  const int r = n % team;
  if (thread < r) return Block{thread * (q + 1), q + 1};
  return Block{thread * q + r, q};
}

// Chunks of `chunk` iterations dealt in turn (static schedule with chunk
// size): chunk k covers k * chunk .. min((k + 1) * chunk, n) - 1 and goes to
// thread k % team.
constexpr int chunkCount(int n, int chunk) { return n / chunk + (n % chunk != 0 ? 1 : 0); }

constexpr Block chunkAt(int n, int chunk, int k) {
  const int first = k * chunk;
  const int count = n - first < chunk ? n - first : chunk;
  return Block{first, count};
}

// Iterations that `thread` runs under the chunked split.
constexpr int chunkedIterations(int n, int chunk, int team, int thread) {
  int total = 0;
  for (int k = thread; k < chunkCount(n, chunk); k += team) total += chunkAt(n, chunk, k).count;
  return total;
}
