/*
 * Keeps the first write error in firstError until finishOutput turns it into an exit status, so
 * later failures never replace the original reason.
 */
#include "output.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
int firstError = 0;  // errno of the first failed write, 0 while none failed
}

void out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vprintf(format, args);
  va_end(args);
  if (written < 0 && firstError == 0) firstError = errno != 0 ? errno : EIO;
}

int finishOutput(const char* program) {
  // Cleared so that a stale errno is not reported as the flush's reason.
  errno = 0;
  if (std::fflush(stdout) != 0 && firstError == 0) firstError = errno != 0 ? errno : EIO;
  if (firstError == 0 && std::ferror(stdout)) firstError = EIO;
  if (firstError == 0) return 0;
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(firstError));
  return 1;
}
