// SPDX-License-Identifier: Apache-2.0
// A small pool of threads that stays for the life of a PlaneMaker and runs
// the parts of one line (spans to separate, planes to halftone) side by
// side. The calling thread works too, so a pool of n threads starts n - 1.
//
// Lines come one after another, a few tens of microseconds apart, so a
// worker that has finished its part waits for the next run by spinning a
// short while before it sleeps: waking a sleeping thread for every line
// costs more than the line's work.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corvane::host {

// One turn of a spin wait: tells the core that this thread is waiting.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task(0) .. task(count - 1), each once, on the pool and the caller;
  // returns when all have finished. Which thread runs which part varies;
  // the parts must not depend on it. Every part sees what the caller wrote
  // before the call, and the caller sees after it what every part wrote.
  // One caller at a time; count <= 65535.
  void Run(int count, const std::function<void(int)>& task);
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  void Work();
  // Claims and runs parts of the run numbered `run` until none is left.
  void TakeParts(uint32_t run);

  // Two hand-overs order the threads, each with one atomic. The caller
  // stores published_ last, with release: a worker that loads the new run's
  // number (acquire) sees task_, claim_, unfinished_ and stopping_ as the
  // caller left them, and whatever the caller wrote for the parts. Each
  // part ends with a release on unfinished_, which the caller loads
  // (acquire) until it reads 0. The other atomics need no order of their
  // own.
  //
  // The run being worked on in the high 32 bits, its number of parts in the
  // next 16 and its next unclaimed part in the low 16: a part is claimed
  // only together with its run's number, so a late worker never takes a
  // part of a later run for an earlier one.
  std::atomic<uint64_t> claim_{0};
  // The number of the latest run, which sleeping workers wait on.
  std::atomic<uint32_t> published_{0};
  std::atomic<int> unfinished_{0};
  std::atomic<bool> stopping_{false};
  // Valid while a run has unfinished parts.
  const std::function<void(int)>* task_ = nullptr;
  std::vector<std::thread> workers_;
};

}  // namespace corvane::host
