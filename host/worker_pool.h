// A small pool of threads that stays for the life of a PlaneMaker and runs
// the parts of one line (spans to separate, planes to halftone) side by
// side. The calling thread works too, so a pool of n threads starts n - 1.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::host {

class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task(0) .. task(count - 1), each once, on the pool and the caller;
  // returns when all have finished. Which thread runs which part varies;
  // the parts must not depend on it.
  void Run(int count, const std::function<void(int)>& task);
  int threads() const { return static_cast<int>(workers_.size()) + 1; }

 private:
  void Work();
  // Takes parts of the current run until none is left; true when this
  // thread finished the run's last part.
  void TakeParts(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable finished_;
  const std::function<void(int)>* task_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  int unfinished_ = 0;
  uint64_t run_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace corvane::host
