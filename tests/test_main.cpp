// The main of every GoogleTest program of the suite. Tests that start
// OpenMP teams in their own process get the teams the runtime's settings
// allow, and the runtime reads those settings from the environment as the
// program loads: a caller's OMP_THREAD_LIMIT=1 or OMP_DYNAMIC=true would cut
// or vary their teams. So a test program started with any OMP_*, GOMP_* or
// KMP_* variable starts itself again without them, before any test runs;
// each test then sets what it needs, on its own children or in its own
// process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "execute/launch.hpp"

int main(int argc, char** argv) {
  std::size_t entries = 0;
  while (environ[entries] != nullptr) ++entries;
  const std::vector<std::string> clean = environmentWithoutOpenMpSettings();
  if (clean.size() != entries) {
    std::vector<char*> envp;
    for (const std::string& e : clean) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve("/proc/self/exe", argv, envp.data());
    std::perror("cannot start the tests again without the OpenMP settings: /proc/self/exe");
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
