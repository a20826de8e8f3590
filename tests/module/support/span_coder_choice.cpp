// SPDX-License-Identifier: Apache-2.0
// Lets a whole test run use one build of the span coder: with
// CORVANE_SPAN_CODER set to baseline, wide or words in the environment,
// every test codes with that build. The module itself reads no
// environment; this choice lives in the tests.
//
// A build this target does not have, or this processor cannot run, ends
// the run before any test with exit code 77, which the test runner reports
// as skipped, and says why; a run never falls back to another build in
// silence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "raster/instruction_sets.h"

namespace corvane_test {
namespace {

constexpr int kSkippedExitCode = 77;

struct CoderName {
  const char* name;
  corvane::SpanCoder coder;
  const char* needs;
};

constexpr CoderName kCoders[] = {
    {"baseline", corvane::SpanCoder::kBaseline, "nothing beyond the target's base instructions"},
    {"wide", corvane::SpanCoder::kWide, "an x86-64 processor with AVX2 and BMI2"},
    {"words", corvane::SpanCoder::kWords,
     "an x86-64 processor with AVX2, BMI2 and AVX-512 (F, BW, VL, CD, VBMI, VBMI2, VPOPCNTDQ)"},
};

// The vector builds exist only in x86 builds of the module.
constexpr bool kVectorBuildsCompiled = CORVANE_X86_BUILDS;

class SpanCoderChoice : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* choice = std::getenv("CORVANE_SPAN_CODER");
    if (choice == nullptr) return;
    for (const CoderName& entry : kCoders) {
      if (std::strcmp(choice, entry.name) != 0) continue;
      if (!corvane::SelectSpanCoder(entry.coder)) {
        const bool compiled = entry.coder == corvane::SpanCoder::kBaseline || kVectorBuildsCompiled;
        std::fprintf(stderr, "SKIPPED: the %s build of the span coder %s (it needs %s).\n",
                     entry.name,
                     compiled ? "is one this processor cannot run" : "is not built for this target",
                     entry.needs);
        std::fflush(stderr);
        std::exit(kSkippedExitCode);
      }
      std::fprintf(stderr, "Every test codes with the %s build of the span coder.\n", entry.name);
      return;
    }
    std::fprintf(
        stderr,
        "CORVANE_SPAN_CODER=%s names no build of the span coder: use baseline, wide or words.\n",
        choice);
    std::exit(EXIT_FAILURE);
  }
};

[[maybe_unused]] ::testing::Environment* const kSpanCoderChoice =
    ::testing::AddGlobalTestEnvironment(new SpanCoderChoice);

}  // namespace
}  // namespace corvane_test
