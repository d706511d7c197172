// A kernel test that goes over the vector paths this CPU has reports the
// paths it lacks as skipped, naming them, and nothing on a CPU that has
// every path.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel_variants.hpp"

namespace {

// What reportPathsThisCpuLacks records for a CPU with the paths `available`.
std::vector<testing::TestPartResult> reportedFor(const std::vector<SimdPath>& available) {
  testing::TestPartResultArray results;
  {
    const testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    reportPathsThisCpuLacks(available);
  }
  std::vector<testing::TestPartResult> reported;
  for (int i = 0; i < results.size(); ++i) reported.push_back(results.GetTestPartResult(i));
  return reported;
}

}  // namespace

TEST(KernelPaths, ThePathsThisCpuLacksAreReportedAsSkipped) {
  const struct {
    std::vector<SimdPath> available;
    const char* reason;  // nullptr: nothing reported
  } cases[] = {
      {{SimdPath::Baseline, SimdPath::Avx2, SimdPath::Avx512}, nullptr},
      {{SimdPath::Baseline, SimdPath::Avx2}, "this CPU has no avx512 path: its cases did not run"},
      {{SimdPath::Baseline}, "this CPU has no avx2 or avx512 path: its cases did not run"},
  };
  for (const auto& c : cases) {
    const std::vector<testing::TestPartResult> reported = reportedFor(c.available);
    if (c.reason == nullptr) {
      EXPECT_TRUE(reported.empty()) << reported.front().message();
      continue;
    }
    ASSERT_EQ(reported.size(), 1u) << c.reason;
    EXPECT_TRUE(reported.front().skipped()) << reported.front().message();
    EXPECT_EQ(std::string(reported.front().message()), c.reason);
  }
}
