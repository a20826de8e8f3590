// SPDX-License-Identifier: Apache-2.0
// A small pool of threads that stays for the life of a PlaneMaker (or of a
// job, shared by its plane makers) and runs the parts of a band (lines or
// spans to separate, planes to halftone) side by side. The calling thread
// works too, so a pool of n threads starts n - 1.
//
// Runs come one after another, often a few tens of microseconds apart, so
// a worker that has finished its part waits for the next run by spinning a
// short while before it sleeps; so does a caller waiting for its run's
// last part. A run wakes no more sleeping workers than it has parts for
// them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "host/thread_waits.h"

namespace corvane::host {

class WorkerPool {
 public:
  // A pool of `threads` threads, the caller's among them. With mostAtWork
  // above 0, the pool's threads take no part while that many threads are
  // at work already, a caller inside Run counting as one: the callers'
  // threads and the pool's then keep to one budget.
  explicit WorkerPool(int threads, int mostAtWork = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task(0) .. task(count - 1), each once, on the pool and the caller;
  // returns when all have finished. Which thread runs which part varies;
  // the parts must not depend on it. Several callers may run at once (the
  // page workers of a job sharing one pool): the pool's threads take parts
  // of every run there is, each caller takes its own. A part must never
  // wait for a part that has not started: any part may be run by the
  // caller alone, after the others. count <= 65535.
  void Run(int count, const std::function<void(int)>& task);
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  // A run being worked on. The claim word holds the slot's generation in
  // the high 32 bits, the run's number of parts in the next 16 and its next
  // unclaimed part in the low 16: a part is claimed only together with its
  // generation, so a late worker never takes a part of a later run for an
  // earlier one.
  struct Slot {
    std::atomic<uint64_t> claim{0};
    std::atomic<int> unfinished{0};
    std::atomic<bool> taken{false};  // by a caller
    Sleepers caller;                 // asleep on unfinished
    // Valid while the run has unfinished parts; written before the claim
    // word is published.
    const std::function<void(int)>* task = nullptr;
  };
  static constexpr int kSlots = 64;

  void Work();
  // Claims and runs parts of the slot's run of this generation until none
  // is left (or, for a worker, until the threads at work are more than the
  // budget); whether it ran any.
  bool TakeParts(Slot& slot, uint32_t generation, bool worker);

  // Counts a thread at work while it lasts; false (and counts nothing)
  // when the budget is spent.
  bool StartWork(bool always);
  void EndWork();

  Slot slots_[kSlots];
  // Counts the runs published, which sleeping workers wait on.
  std::atomic<int> published_{0};
  Sleepers idleWorkers_;
  const int mostAtWork_;
  std::atomic<int> atWork_{0};
  std::atomic<bool> kept_{false};  // a worker was kept from parts by the budget
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> workers_;
};

}  // namespace corvane::host
