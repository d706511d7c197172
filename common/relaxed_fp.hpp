#pragma once

// Relaxed floating point: before main runs, the start-up code ORs these bits
// into MXCSR: flush-to-zero (bit 15) and denormals-are-zero (bit 6). Threads
// created afterwards inherit the register from the thread that creates them.
inline constexpr unsigned relaxedMxcsrBits = 0x8040u;
