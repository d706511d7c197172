#pragma once

#include <cstdint>

#include "output.hpp"

// What the dice-roll tallies share: the roll count, the table of per-thread
// rows, the face of a drawn value, and the face report.

inline constexpr int tallyRolls = 60'000'000;
inline constexpr int tallyThreads = 8;  // team size the per-row tallies ask for
inline constexpr int faceCount = 6;
inline constexpr int rollChunk = 1'000'000;  // chunk size of the chunked tallies

// Row t counts the rolls of thread t; rows are packed one after another, so
// neighbouring rows share cache lines.
using TallyTable = std::uint32_t[tallyThreads][faceCount];

// A roll's face: the drawn value modulo 6, as an unsigned remainder.
constexpr unsigned faceOf(std::uint32_t value) { return value % faceCount; }

// The line of one face. A literal, so that the compiler checks the
// arguments of every use.
#define FACE_LINE_FORMAT "%d %u\n"

inline void printFaceLine(int face, std::uint32_t total) { out(FACE_LINE_FORMAT, face, total); }

// Six lines, faces 0 to 5: each face's counters summed over all rows.
inline void printFaceReport(const TallyTable& table) {
  for (int face = 0; face < faceCount; ++face) {
    std::uint32_t total = 0;
    for (int row = 0; row < tallyThreads; ++row) total += table[row][face];
    printFaceLine(face, total);
  }
}
