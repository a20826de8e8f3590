// Lets a whole test run use one build of the span coder: with
// CORVANE_SPAN_CODER=baseline in the environment, every test codes with
// the baseline build that processors without AVX2 and other targets run;
// with CORVANE_SPAN_CODER=wide, with the AVX2 build, where the processor
// has it. The module itself reads no environment; this choice lives in the
// tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/line_encoder.h"

namespace corvane_test {
namespace {

class SpanCoderChoice : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* choice = std::getenv("CORVANE_SPAN_CODER");
    if (choice == nullptr) return;
    if (std::strcmp(choice, "baseline") == 0) {
      ASSERT_TRUE(corvane::SelectSpanCoder(corvane::SpanCoder::kBaseline));
    } else if (std::strcmp(choice, "wide") == 0 &&
               !corvane::SelectSpanCoder(corvane::SpanCoder::kWide)) {
      std::fprintf(stderr, "The AVX2 span coder is not available here; using the default.\n");
    }
  }
};

[[maybe_unused]] ::testing::Environment* const kSpanCoderChoice =
    ::testing::AddGlobalTestEnvironment(new SpanCoderChoice);

}  // namespace
}  // namespace corvane_test
