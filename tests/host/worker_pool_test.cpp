// SPDX-License-Identifier: Apache-2.0
// The host library's pool of threads and the waits of its threads: every
// part of every run runs once and a run returns only after all its parts,
// while callers and workers sleep between runs and on each other. A
// wake-up that was lost would leave a test waiting for ever (the test
// runner's time-out ends it); each test does a fixed number of hand-overs,
// so its time does not depend on a timer.
#include "host/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/thread_waits.h"

namespace corvane::host {
namespace {

TEST(WorkerPool, RunsEveryPartOnceWhileItsThreadsSleepAndWake) {
  // Several callers at once on one pool, with runs of 2 to 9 parts. In some
  // runs the last part takes longer than any spin, so that its caller goes
  // to sleep and is woken by it; between some runs a caller pauses longer
  // than the workers spin, so that they sleep and the next run wakes them.
  struct Case {
    int poolThreads;
    int callers;
  };
  for (const Case& c : {Case{2, 1}, Case{5, 4}, Case{3, 8}}) {
    SCOPED_TRACE(testing::Message()
                 << c.poolThreads << " pool threads, " << c.callers << " callers");
    WorkerPool pool(c.poolThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int caller = 0; caller < c.callers; ++caller) {
      callers.emplace_back([&, caller] {
        uint32_t noise = static_cast<uint32_t>(caller) * 7919u + 1u;
        for (int run = 0; run < 400; ++run) {
          noise = noise * 1664525u + 1013904223u;
          const int count = 2 + static_cast<int>((noise >> 28) % 8);
          const bool slowLastPart = (noise >> 20) % 4 == 0;
          std::vector<std::atomic<int>> ran(static_cast<size_t>(count));
          pool.Run(count, [&](int part) {
            if (slowLastPart && part == count - 1) {
              std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            ran[static_cast<size_t>(part)].fetch_add(1, std::memory_order_relaxed);
          });
          // Run has returned: every part has run, once.
          for (const std::atomic<int>& times : ran) {
            if (times.load(std::memory_order_relaxed) != 1) wrong.fetch_add(1);
          }
          if ((noise >> 24) % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(400));
        }
      });
    }
    for (std::thread& caller : callers)
      caller.join();
    EXPECT_EQ(wrong.load(), 0);
  }
}

TEST(WorkerPool, KeepsToItsBudgetOfThreadsAtWork) {
  // A pool of eight threads that may have `budget` at work, its caller
  // inside a run counting as one: no more parts run at once than that, and
  // on a budget of two or more the caller gets help.
  for (const int budget : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "a budget of " << budget);
    WorkerPool pool(8, budget);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> helped{0};
    const auto part = [&](int) {
      const int now = running.fetch_add(1) + 1;
      int seen = most.load();
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      if (std::this_thread::get_id() != caller) helped.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      running.fetch_sub(1);
    };
    for (int run = 0; run < 100 && (budget == 1 || most.load() < budget); ++run)
      pool.Run(8, part);
    EXPECT_LE(most.load(), budget);
    if (budget == 1) {
      EXPECT_EQ(helped.load(), 0);
    } else {
      EXPECT_GE(most.load(), 2) << "the caller got no help";
    }
  }
}

TEST(WorkerPool, RunsOnTheCallerAloneWithoutHelpers) {
  WorkerPool pool(1);
  EXPECT_EQ(pool.threads(), 1);
  const std::thread::id caller = std::this_thread::get_id();
  int ran = 0;
  pool.Run(5, [&](int part) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(part, ran);
    ++ran;
  });
  EXPECT_EQ(ran, 5);
}

TEST(Sleepers, HandOversBackAndForthAreNeverLost) {
  // Two threads take turns on one word, each waiting with no spin to speak
  // of for its next turn, so that nearly every hand-over finds the other
  // asleep, or just going to sleep: the race a lost wake-up comes from.
  std::atomic<int> turn{0};
  Sleepers sleepers;
  constexpr int kTurns = 20000;
  auto player = [&](int first) {
    for (int mine = first; mine < kTurns; mine += 2) {
      sleepers.Await(
          turn, [mine](int now) { return now == mine; }, Sleepers::Spin(0));
      turn.store(mine + 1);
      sleepers.Changed(turn);
    }
  };
  std::thread even(player, 0);
  std::thread odd(player, 1);
  even.join();
  odd.join();
  EXPECT_EQ(turn.load(), kTurns);
}

TEST(Sleepers, AWakeUpForSomeWakesEnoughOfThem) {
  // Tokens published one at a time, each with a wake-up for one sleeper,
  // to threads that take them: every token is taken, though most of the
  // threads sleep at any time.
  std::atomic<int> published{0};
  std::atomic<int> taken{0};
  std::atomic<bool> done{false};
  Sleepers sleepers;
  constexpr int kTokens = 5000;
  constexpr int kTakers = 6;
  std::atomic<int> tokensTaken{0};
  std::vector<std::thread> takers;
  for (int t = 0; t < kTakers; ++t) {
    takers.emplace_back([&] {
      for (;;) {
        const int seen = published.load();
        int next = taken.load();
        const int most = std::min(seen, kTokens);  // the last change is no token
        while (next < most && !taken.compare_exchange_weak(next, next + 1)) {
        }
        if (next < most) {
          tokensTaken.fetch_add(1);
          continue;
        }
        if (done.load()) return;
        sleepers.Await(
            published, [seen](int now) { return now != seen; }, Sleepers::Spin(0));
      }
    });
  }
  for (int token = 0; token < kTokens; ++token) {
    // Now and then the producer pauses, so that every taker runs dry and
    // goes to sleep, and then waits until its token is taken.
    const bool pause = token % 16 == 0;
    if (pause) std::this_thread::sleep_for(std::chrono::microseconds(200));
    published.fetch_add(1);
    sleepers.Changed(published, 1);
    if (pause) {
      while (taken.load() <= token)
        std::this_thread::yield();
    }
  }
  done.store(true);
  published.fetch_add(1);
  sleepers.Changed(published);
  for (std::thread& taker : takers)
    taker.join();
  EXPECT_EQ(tokensTaken.load(), kTokens);
}

}  // namespace
}  // namespace corvane::host
