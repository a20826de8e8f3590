// SPDX-License-Identifier: Apache-2.0
// Whole jobs with one allocation failing, for every allocation they make:
// the failing call reports it, nothing leaks, and a host that retries ends
// with exactly the stream of an unfailed run.
#include <gtest/gtest.h>

#include "support/allocation_guard.h"
#include "support/scripted_job.h"

namespace corvane_test {
namespace {

class FaultInjection : public ::testing::TestWithParam<ScriptedJob> {};

TEST_P(FaultInjection, EveryAllocationFailingOnceIsSurvived) {
  const ScriptedJob& job = GetParam();
  int64_t allocations = 0;
  JobRun clean;
  {
    AllocationScope scope;
    clean = RunScriptedJob(job, /*retry=*/false);
    allocations = scope.counts().allocations;
    EXPECT_EQ(scope.outstanding(), 0);
  }
  ASSERT_TRUE(clean.finished);
  ASSERT_TRUE(clean.problems.empty()) << clean.problems.front();
  ASSERT_GT(allocations, 6);

  for (int64_t failing = 1; failing <= allocations; ++failing) {
    SCOPED_TRACE(testing::Message() << job.name << ", allocation " << failing);
    for (bool retry : {false, true}) {
      AllocationScope scope;
      scope.FailAt(failing);
      const JobRun run = RunScriptedJob(job, retry);
      EXPECT_EQ(scope.outstanding(), 0) << (retry ? "retrying" : "closing");
      EXPECT_TRUE(run.problems.empty()) << run.problems.front();
      ASSERT_EQ(run.memoryFailures.size(), 1u) << "exactly the failed allocation is reported";
      if (retry) {
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.stream, clean.stream) << "failed first at " << run.memoryFailures[0];
      } else {
        EXPECT_FALSE(run.finished);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryColourMode, FaultInjection, ::testing::ValuesIn(EveryKindOfJob()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace corvane_test
