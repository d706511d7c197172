#pragma once

#include "output.hpp"

// The one line every pi program prints.
inline void printPi(double value) { out("pi=%20.17lf\n", value); }
