// SPDX-License-Identifier: Apache-2.0
// How the host library's threads wait for each other: a short spin, then
// sleep.
//
// The threads of a band hand work to each other many times a millisecond
// (a line's tones, a plane's dots), and a hand-over that comes within a
// few microseconds is cheaper to spin for than to sleep and be woken. A
// wait that lasts longer sleeps on the word it waits for and leaves the
// core to the threads that have work (other pages, Ghostscript's
// processes): a waiting thread that only yielded stayed runnable and took
// its turns on the core all the same.
//
// A change of a word wakes its sleepers only when there are any, so that
// a hand-over nobody sleeps on costs no system call. The sleeper counts
// itself before it reads the word a last time, the changer reads the count
// after it has changed the word, and all four are sequentially consistent:
// either the sleeper reads the change or the changer reads the sleeper, and
// no wake-up is lost.
#pragma once

#include <atomic>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace corvane::host {

// One turn of a spin wait: tells the core that this thread is waiting.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield" ::: "memory");
#else
  std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

// The threads asleep on a word (or on a few words that change together).
class Sleepers {
 public:
  using Spin = std::chrono::microseconds;

  // Waits, spinning, until ready(value of word) holds, reading the word
  // with acquire order, for at most `spin` without work; whether it holds.
  // help() runs while the word is not ready; when it returns true (it did
  // some work) the spin starts over.
  template <typename Ready, typename Help>
  static bool SpinFor(const std::atomic<int>& word, const Ready& ready, const Help& help,
                      Spin spin) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point until{};
    for (int turn = 0;; ++turn) {
      if (ready(word.load(std::memory_order_acquire))) return true;
      if (help()) {
        turn = -1;
        until = {};
        continue;
      }
      // The clock is read every few turns: a turn is some nanoseconds.
      if (turn % 32 == 0) {
        const Clock::time_point now = Clock::now();
        if (until == Clock::time_point{}) {
          until = now + spin;
        } else if (now >= until) {
          return false;
        }
      }
      Relax();
    }
  }

  // Returns once ready(value of word) holds: spins as SpinFor does, then
  // sleeps until the word changes, and so on. A thread only sleeps once
  // help has nothing to do, so help must not find work later that it had
  // not found before (work that appears while the waiter sleeps waits for
  // it). Whoever changes the word so that it may become ready calls
  // Changed on this object.
  template <typename Ready, typename Help>
  void Await(std::atomic<int>& word, const Ready& ready, const Help& help, Spin spin) {
    while (!SpinFor(word, ready, help, spin)) {
      count_.fetch_add(1, std::memory_order_seq_cst);
      const int seen = word.load(std::memory_order_seq_cst);
      if (!ready(seen)) word.wait(seen, std::memory_order_acquire);
      count_.fetch_sub(1, std::memory_order_relaxed);
    }
  }
  template <typename Ready>
  void Await(std::atomic<int>& word, const Ready& ready, Spin spin) {
    Await(
        word, ready, [] { return false; }, spin);
  }

  // Wakes the threads asleep on word, if any sleeps here. The change itself
  // must be sequentially consistent (a store or read-modify-write with the
  // default order).
  void Changed(std::atomic<int>& word) {
    if (count_.load(std::memory_order_seq_cst) != 0) word.notify_all();
  }
  // The same for a change that needs at most `most` of the sleepers awake
  // (work for that many): wakes at least that many of them, or all there
  // are.
  void Changed(std::atomic<int>& word, int most) {
    const int asleep = count_.load(std::memory_order_seq_cst);
    if (asleep == 0 || most <= 0) return;
    if (most >= asleep) {
      word.notify_all();
      return;
    }
    for (int woken = 0; woken < most; ++woken)
      word.notify_one();
  }

 private:
  std::atomic<int> count_{0};
};

}  // namespace corvane::host
