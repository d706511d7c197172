#pragma once

#include <span>
#include <vector>

// The values a shared sum can end with when the threads' partial sums are
// added to it (from 0.0, one atomic add each) in an order nobody controls.

// Every value the sum can end with, sorted. Empty when there are too many
// orders to follow (then use sumBounds).
std::vector<double> reachableSums(std::span<const double> partials);

// Bounds that hold for the sum whatever the order of the additions.
void sumBounds(std::span<const double> partials, double& low, double& high);
