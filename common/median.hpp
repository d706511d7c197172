#pragma once

#include <vector>

// The median of some values: the middle one of an odd count, the mean of
// the two middle ones of an even count; 0 for none. The runner's sweep
// tables and the bench's summary both take it from here.
double median(std::vector<double> values);
