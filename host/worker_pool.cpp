// The pool: workers sleep until a run starts, take its parts one at a time
// under the lock, and the last to finish wakes the caller.
#include "host/worker_pool.h"

namespace corvane::host {

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < threads; ++i)
    workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void WorkerPool::TakeParts(std::unique_lock<std::mutex>& lock) {
  while (next_ < count_) {
    const int part = next_++;
    const std::function<void(int)>* task = task_;
    lock.unlock();
    (*task)(part);
    lock.lock();
    if (--unfinished_ == 0) finished_.notify_all();
  }
}

void WorkerPool::Run(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1) {
    for (int part = 0; part < count; ++part)
      task(part);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  task_ = &task;
  count_ = count;
  next_ = 0;
  unfinished_ = count;
  ++run_;
  started_.notify_all();
  TakeParts(lock);
  finished_.wait(lock, [this] { return unfinished_ == 0; });
  task_ = nullptr;
  count_ = 0;
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t seen = 0;
  for (;;) {
    started_.wait(lock, [&] { return stopping_ || (run_ != seen && next_ < count_); });
    if (stopping_) return;
    seen = run_;
    TakeParts(lock);
  }
}

}  // namespace corvane::host
