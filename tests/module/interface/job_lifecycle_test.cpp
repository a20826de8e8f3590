// SPDX-License-Identifier: Apache-2.0
// Opening and closing jobs: what OutputOpen allocates, its release in
// reverse order when memory runs out, and OutputClose in every state.
#include <gtest/gtest.h>

#include "core/job_context.h"
#include "core/memory.h"
#include "corvane/output.h"
#include "interface/phase_machine.h"
#include "support/allocation_guard.h"
#include "support/job_driver.h"

namespace corvane_test {
namespace {

constexpr int kOpenAllocations = 6;  // context, holder, descriptor, entries, common buffer, phase

TEST(MemAlloc, RefusesSizesOfZeroOrLessWithoutAskingTheHeap) {
  AllocationScope scope;
  EXPECT_EQ(corvane::MemAlloc(0), nullptr);
  EXPECT_EQ(corvane::MemAlloc(-5), nullptr);
  EXPECT_EQ(scope.counts().allocations + scope.counts().refused, 0);
  corvane::MemFree(nullptr);
  EXPECT_EQ(scope.counts().releases, 0);
}

TEST(MemAlloc, HandsOutZeroedMemory) {
  auto* bytes = static_cast<uint8_t*>(corvane::MemAlloc(4096));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 4096; ++i)
    ASSERT_EQ(bytes[i], 0) << i;
  corvane::MemFree(bytes);
}

TEST(OutputOpen, CreatesAFreshJob) {
  AllocationScope scope;
  CorvaneJob* job = nullptr;
  ASSERT_EQ(OutputOpen(&job), ResultOpened);
  EXPECT_EQ(scope.counts().allocations, kOpenAllocations);
  auto* context = reinterpret_cast<corvane::JobContext*>(job);
  EXPECT_EQ(context->outputList->descriptor->count, 0);
  EXPECT_EQ(context->commonBlock.cursor, context->commonBlock.base);
  EXPECT_EQ(context->commonBlock.capacity, 80);
  EXPECT_EQ(context->phaseWord->phase, 1);
  EXPECT_EQ(context->phaseWord->variant, 0);
  EXPECT_EQ(context->planeCount, 0);
  EXPECT_FALSE(context->planesSetUp);
  OutputClose(&job);
  EXPECT_EQ(scope.outstanding(), 0);
  EXPECT_NE(job, nullptr) << "OutputClose leaves the host's variable alone";
}

TEST(OutputOpen, NullAddressFails) {
  EXPECT_EQ(OutputOpen(nullptr), ResultOpenFailed);
}

TEST(OutputOpen, FailingEachAllocationReleasesWhatCameBefore) {
  for (int failing = 1; failing <= kOpenAllocations; ++failing) {
    SCOPED_TRACE(failing);
    AllocationScope scope;
    CorvaneJob* job = reinterpret_cast<CorvaneJob*>(&scope);  // must be cleared
    scope.FailAt(failing);
    EXPECT_EQ(OutputOpen(&job), ResultOpenFailed);
    EXPECT_EQ(job, nullptr);
    EXPECT_EQ(scope.counts().allocations, failing - 1);
    EXPECT_EQ(scope.counts().releases, failing - 1);
  }
}

TEST(OutputClose, NullHandleIsIgnored) {
  CorvaneJob* job = nullptr;
  OutputClose(&job);
  OutputClose(nullptr);
}

// Closing at any point of a job releases everything it holds.
class CloseAnywhere : public ::testing::TestWithParam<int> {};

TEST_P(CloseAnywhere, ReleasesEverything) {
  const int stopAfter = GetParam();
  AllocationScope scope;
  {
    JobDriver driver(SettingsR2(256));
    int step = 0;
    auto more = [&] { return step++ < stopAfter; };
    if (more()) {
      ASSERT_EQ(driver.InitTwo(), ResultOk);
    }
    if (more()) {
      ASSERT_EQ(driver.InitPart(), ResultOk);
    }
    Bytes ink(64, 0x5A);
    LineBuilder line{0, {ink, ink, ink, ink}, {256, 256, 256, 256}, {}, {}};
    for (int32_t n : {3, 40, 41, 90}) {
      line.lineNumber = n;
      LineInput input = line.Build();
      if (!more()) break;
      OutputDescriptor* list = nullptr;
      // Leave the last list unacknowledged: blocks behind the common head
      // are still chained when the job closes.
      ASSERT_EQ(driver.job().Produce(input, &list), ResultOk);
      if (!more()) break;
      ASSERT_EQ(driver.job().Complete(), ResultOk);
    }
    if (more()) {
      OutputDescriptor* list = nullptr;
      ASSERT_EQ(driver.job().Flush(&list), ResultOk);
    }
    if (more()) {
      ASSERT_EQ(driver.job().Complete(), ResultOk);
    }
  }
  EXPECT_EQ(scope.outstanding(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CloseAnywhere, ::testing::Range(0, 14));

}  // namespace
}  // namespace corvane_test
