// SPDX-License-Identifier: Apache-2.0
// A request to stop a job, made from any thread or from a signal handler,
// that every blocking wait of the job watches: its descriptor becomes
// readable once the stop is requested, so a poll on a child's pipe or on a
// slow input wakes at once.
#pragma once

#include <atomic>

namespace corvane::process {

class StopRequest {
 public:
  StopRequest();
  ~StopRequest();
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;

  // Async-signal-safe; repeating it changes nothing.
  void Request() noexcept;
  bool Requested() const noexcept { return requested_.load(); }
  // Readable once requested (never read from: it stays readable).
  int Descriptor() const noexcept { return descriptor_; }

 private:
  std::atomic<bool> requested_{false};
  int descriptor_ = -1;
};

// Waits until descriptor has the events (POLLIN, POLLOUT) or the stop is
// requested; stop may be null. Returns 1 when the descriptor is ready, 0
// when the stop was requested, -1 with errno set on a failure.
int WaitReadyOrStopped(int descriptor, short events, const StopRequest* stop);

}  // namespace corvane::process
