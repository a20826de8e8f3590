// SPDX-License-Identifier: Apache-2.0
// The pool: the caller publishes a run, every thread claims parts of it
// until none is left, and the caller waits until the last part is done.
#include "host/worker_pool.h"

namespace corvane::host {
namespace {

// Spins before a worker sleeps, and before the caller yields: some tens of
// microseconds, a few times the gap between two lines, and short enough
// not to take much from other work on a busy machine.
constexpr int kSpins = 2048;

}  // namespace

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i)
    workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_relaxed);
  published_.fetch_add(1, std::memory_order_release);
  published_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void WorkerPool::TakeParts(uint32_t run) {
  uint64_t claim = claim_.load(std::memory_order_relaxed);
  for (;;) {
    if (static_cast<uint32_t>(claim >> 32) != run) return;
    const auto part = static_cast<uint32_t>(claim & 0xFFFF);
    if (part >= static_cast<uint32_t>((claim >> 16) & 0xFFFF)) return;
    if (!claim_.compare_exchange_weak(claim, claim + 1, std::memory_order_relaxed)) continue;
    (*task_)(static_cast<int>(part));
    unfinished_.fetch_sub(1, std::memory_order_release);
    claim = claim_.load(std::memory_order_relaxed);
  }
}

void WorkerPool::Run(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1 || count > 0xFFFF) {
    for (int part = 0; part < count; ++part)
      task(part);
    return;
  }
  const uint32_t run = published_.load(std::memory_order_relaxed) + 1;
  task_ = &task;
  unfinished_.store(count, std::memory_order_relaxed);
  claim_.store(uint64_t{run} << 32 | uint64_t{static_cast<uint16_t>(count)} << 16,
               std::memory_order_relaxed);
  published_.store(run, std::memory_order_release);
  published_.notify_all();
  TakeParts(run);
  for (int spin = 0; unfinished_.load(std::memory_order_acquire) != 0; ++spin) {
    if (spin < kSpins) {
      Relax();
    } else {
      std::this_thread::yield();
    }
  }
}

void WorkerPool::Work() {
  uint32_t seen = 0;
  for (;;) {
    uint32_t run = published_.load(std::memory_order_acquire);
    for (int spin = 0; run == seen && spin < kSpins; ++spin) {
      Relax();
      run = published_.load(std::memory_order_acquire);
    }
    if (run == seen) {
      published_.wait(seen, std::memory_order_acquire);
      continue;
    }
    if (stopping_.load(std::memory_order_relaxed)) return;
    seen = run;
    TakeParts(run);
  }
}

}  // namespace corvane::host
