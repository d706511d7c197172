/*
 * Formats the progress line and redraws it in place: a carriage return and an erase sequence clear
 * the old text before the new is written without a newline.
 */
#include "execute/progress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

bool progressShown() { return isatty(2) != 0; }

}  // namespace

void showProgress(const std::string& text) {
  if (!progressShown()) return;
  std::fprintf(stderr, "\r\033[K%s", text.c_str());
  std::fflush(stderr);
}

void endProgress() {
  if (progressShown()) std::fprintf(stderr, "\r\033[K");
}

std::string clockTime(double seconds) {
  // Rounds to whole seconds first, so 59.6 gives "1:00"; negative times count as 0.
  const long s = std::lround(std::max(0.0, seconds));
  char text[32];
  if (s >= 3600) std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

std::string progressLine(std::size_t done, std::size_t total, double elapsedSeconds, const std::string& what) {
  std::string line = "[";
  line += std::to_string(done + 1) + "/" + std::to_string(total) + "] " + what + "; " + clockTime(elapsedSeconds) + " elapsed";
  // With 2 of 5 done after 60 s: 30 s each, 3 left, "about 1:30 left".
  if (done > 0 && done < total)
    line += ", about " + clockTime(elapsedSeconds / static_cast<double>(done) * static_cast<double>(total - done)) + " left";
  return line;
}
