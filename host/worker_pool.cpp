// SPDX-License-Identifier: Apache-2.0
// The pool: the caller publishes a run, every thread claims parts of it
// until none is left, and the caller waits until the last part is done.
#include "host/worker_pool.h"

namespace corvane::host {
namespace {

// How long a worker spins before it sleeps: a few times the gap between
// two runs of a busy job, and short enough not to take much from other
// work on a busy machine.
constexpr Sleepers::Spin kWorkerSpin(50);
// How long a caller spins for its run's last parts before it sleeps: its
// wake-up would delay the run's end.
constexpr Sleepers::Spin kCallerSpin(50);

}  // namespace

WorkerPool::WorkerPool(int threads, int mostAtWork) : mostAtWork_(mostAtWork) {
  for (int i = 1; i < threads; ++i)
    workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  stopping_.store(true, std::memory_order_relaxed);
  published_.fetch_add(1);
  published_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

bool WorkerPool::TakeParts(Slot& slot, uint32_t generation, bool worker) {
  bool ran = false;
  uint64_t claim = slot.claim.load(std::memory_order_acquire);
  for (;;) {
    if (static_cast<uint32_t>(claim >> 32) != generation) return ran;
    // A caller that came in since this worker started leaves it the part it
    // is on, not the next.
    if (worker && mostAtWork_ > 0 && atWork_.load(std::memory_order_relaxed) > mostAtWork_) {
      kept_.store(true, std::memory_order_relaxed);
      return ran;
    }
    const auto part = static_cast<uint32_t>(claim & 0xFFFF);
    if (part >= static_cast<uint32_t>((claim >> 16) & 0xFFFF)) return ran;
    // The claim's acquire pairs with the caller's release of the claim
    // word: the task is the run's. Its part unfinished, the run cannot end
    // (and the slot be taken again) until the part is done.
    if (!slot.claim.compare_exchange_weak(claim, claim + 1, std::memory_order_acquire,
                                          std::memory_order_acquire)) {
      continue;
    }
    (*slot.task)(static_cast<int>(part));
    // Hands the part's results to the caller (and, as a sequentially
    // consistent change, tells it if it sleeps).
    if (slot.unfinished.fetch_sub(1) == 1) slot.caller.Changed(slot.unfinished);
    ran = true;
    claim = slot.claim.load(std::memory_order_acquire);
  }
}

bool WorkerPool::StartWork(bool always) {
  if (mostAtWork_ <= 0) return true;
  if (atWork_.fetch_add(1, std::memory_order_relaxed) < mostAtWork_ || always) return true;
  atWork_.fetch_sub(1, std::memory_order_relaxed);
  kept_.store(true, std::memory_order_relaxed);
  return false;
}

void WorkerPool::EndWork() {
  if (mostAtWork_ <= 0) return;
  atWork_.fetch_sub(1, std::memory_order_relaxed);
  // A worker was kept from parts for want of budget: one looks again. (One
  // kept after this look waits for the next run or the next end of work;
  // meanwhile the run's caller does the parts itself.)
  if (kept_.load(std::memory_order_relaxed) && kept_.exchange(false, std::memory_order_relaxed)) {
    published_.fetch_add(1);
    idleWorkers_.Changed(published_, 1);
  }
}

void WorkerPool::Run(int count, const std::function<void(int)>& task) {
  if (count <= 0) return;
  StartWork(true);
  struct Leave {
    WorkerPool* pool;
    ~Leave() { pool->EndWork(); }
  } leave{this};
  Slot* slot = nullptr;
  if (!workers_.empty() && count > 1 && count <= 0xFFFF) {
    for (Slot& candidate : slots_) {
      bool free = false;
      if (candidate.taken.compare_exchange_strong(free, true, std::memory_order_acquire)) {
        slot = &candidate;
        break;
      }
    }
  }
  if (slot == nullptr) {
    // No helpers (or, past kSlots callers at once, no slot): the caller
    // runs every part.
    for (int part = 0; part < count; ++part)
      task(part);
    return;
  }
  const auto generation =
      static_cast<uint32_t>(slot->claim.load(std::memory_order_relaxed) >> 32) + 1;
  slot->task = &task;
  slot->unfinished.store(count, std::memory_order_relaxed);
  slot->claim.store(uint64_t{generation} << 32 | uint64_t{static_cast<uint16_t>(count)} << 16,
                    std::memory_order_release);
  published_.fetch_add(1);
  // The caller takes a part itself: the others are for count - 1 workers.
  idleWorkers_.Changed(published_, count - 1);
  TakeParts(*slot, generation, false);
  slot->caller.Await(
      slot->unfinished, [](int left) { return left == 0; }, kCallerSpin);
  slot->taken.store(false, std::memory_order_release);
}

void WorkerPool::Work() {
  int start = 0;
  for (;;) {
    // Read before the slots are looked at: a run published after the look
    // changes it, so the wait below does not sleep through it.
    const int seen = published_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_relaxed)) return;
    bool ran = false;
    // Each worker starts its look at another slot, so that the workers
    // spread over the runs there are.
    for (int i = 0; i < kSlots; ++i) {
      Slot& slot = slots_[(start + i) % kSlots];
      const uint64_t claim = slot.claim.load(std::memory_order_relaxed);
      if ((claim & 0xFFFF) < ((claim >> 16) & 0xFFFF) && StartWork(false)) {
        ran = TakeParts(slot, static_cast<uint32_t>(claim >> 32), true) || ran;
        EndWork();
      }
    }
    start = (start + 1) % kSlots;
    if (ran) continue;
    idleWorkers_.Await(
        published_, [seen](int now) { return now != seen; }, kWorkerSpin);
  }
}

}  // namespace corvane::host
