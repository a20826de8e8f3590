// SPDX-License-Identifier: Apache-2.0
// A queue between two pipeline stages that holds at most a fixed number of
// items, so that a fast stage waits for a slow one instead of filling memory.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane::print {

template <typename Item>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  // Waits for room. False when the queue was closed: the item is dropped.
  bool Push(Item item) { return Push(std::move(item), capacity_); }

  // Waits until fewer than limit items (at most the capacity; 0: the
  // capacity) are queued. A producer that need not run ahead keeps the
  // queue shorter this way.
  bool Push(Item item, size_t limit) {
    const size_t most = limit == 0 ? capacity_ : std::min(limit, capacity_);
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [&] { return closed_ || items_.size() < most; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    notEmpty_.notify_one();
    return true;
  }

  // Waits for an item. Nothing once the queue is closed and empty.
  std::optional<Item> Pop() {
    std::unique_lock lock(mutex_);
    notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    Item item = std::move(items_.front());
    items_.pop_front();
    notFull_.notify_one();
    return item;
  }

  // No more items: the consumer drains what is queued, producers stop.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

  // Closes and forgets what is queued: the consumer stops at once.
  void Cancel() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
    notEmpty_.notify_all();
    notFull_.notify_all();
  }

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable notEmpty_;
  std::condition_variable notFull_;
  std::deque<Item> items_;
  bool closed_ = false;
};

}  // namespace corvane::print
