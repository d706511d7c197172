#pragma once

#include <string>

// Progress on standard error, shown only when it is a terminal.

// Replaces the progress line with `text`.
void showProgress(const std::string& text);
// Clears the progress line.
void endProgress();

// "[done+1/total] what; 0:12 elapsed, about 1:30 left": the estimate is the
// mean time of the runs done so far times the runs left, given once a run
// is done.
std::string progressLine(std::size_t done, std::size_t total, double elapsedSeconds, const std::string& what);

// "0:07", "12:34", "1:02:03".
std::string clockTime(double seconds);
