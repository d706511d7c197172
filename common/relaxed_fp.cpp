#include "relaxed_fp.hpp"

#include <xmmintrin.h>

namespace {
// Runs before main and before any OpenMP thread exists.
__attribute__((constructor)) void enableFlushToZero() {
  _mm_setcsr(_mm_getcsr() | relaxedMxcsrBits);
}
}  // namespace
