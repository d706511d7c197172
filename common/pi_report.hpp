#pragma once

#include "output.hpp"

// The one line every pi program prints. A literal, so that the compiler
// checks the arguments of every use.
#define PI_REPORT_FORMAT "pi=%20.17lf\n"

inline void printPi(double value) { out(PI_REPORT_FORMAT, value); }
