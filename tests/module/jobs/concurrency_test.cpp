// SPDX-License-Identifier: Apache-2.0
// Jobs on different threads at the same time produce exactly the streams
// they produce alone: the module keeps no state outside its jobs.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/scripted_job.h"

namespace corvane_test {
namespace {

TEST(Concurrency, JobsOnManyThreadsMatchTheirStreamsAlone) {
  const std::vector<ScriptedJob> jobs = EveryKindOfJob();
  std::vector<Bytes> alone;
  for (const ScriptedJob& job : jobs) {
    const JobRun run = RunScriptedJob(job, false);
    ASSERT_TRUE(run.finished) << job.name;
    alone.push_back(run.stream);
  }

  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  std::atomic<int> mismatches{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load())
        std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = 0; i < jobs.size(); ++i) {
          // Each thread walks the jobs from a different start, so unlike
          // jobs overlap in time.
          const size_t j = (i + static_cast<size_t>(t)) % jobs.size();
          const JobRun run = RunScriptedJob(jobs[j], false);
          if (!run.finished || run.stream != alone[j]) ++mismatches;
        }
      }
    });
  }
  go = true;
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace corvane_test
