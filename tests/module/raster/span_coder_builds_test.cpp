// SPDX-License-Identifier: Apache-2.0
// Which builds of the span coder a target has. The vector builds are
// x86-64 code: on every other target (64-bit ARM among them) the module
// scans words and codes with the baseline build alone.
#include <gtest/gtest.h>

#include "raster/instruction_sets.h"
#include "raster/word_scan.h"

namespace corvane_test {
namespace {

using corvane::SpanCoder;

TEST(SpanCoderBuilds, TheBaselineBuildRunsEverywhere) {
  // The run's own choice (CORVANE_SPAN_CODER) is put back for the tests after.
  const SpanCoder before = corvane::ActiveSpanCoder();
  EXPECT_TRUE(corvane::SpanCoderAvailable(SpanCoder::kBaseline));
  EXPECT_TRUE(corvane::SelectSpanCoder(SpanCoder::kBaseline));
  EXPECT_EQ(corvane::ActiveSpanCoder(), SpanCoder::kBaseline);
  EXPECT_TRUE(corvane::SelectSpanCoder(before));
}

#if !defined(__x86_64__) && !defined(__i386__)
TEST(SpanCoderBuilds, OtherTargetsHaveOnlyThePortablePaths) {
#ifdef CORVANE_SCAN_SSE2
  ADD_FAILURE() << "the SSE2 scans are built for a target that is not x86";
#endif
  EXPECT_FALSE(CORVANE_X86_BUILDS) << "the x86 builds of the coder are compiled for this target";
  EXPECT_FALSE(corvane::SpanCoderAvailable(SpanCoder::kWide));
  EXPECT_FALSE(corvane::SpanCoderAvailable(SpanCoder::kWords));
  EXPECT_FALSE(corvane::SelectSpanCoder(SpanCoder::kWide));
  EXPECT_FALSE(corvane::SelectSpanCoder(SpanCoder::kWords));
  EXPECT_EQ(corvane::ActiveSpanCoder(), SpanCoder::kBaseline);
}
#endif

}  // namespace
}  // namespace corvane_test
