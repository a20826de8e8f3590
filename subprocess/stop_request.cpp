// SPDX-License-Identifier: Apache-2.0
// The stop request as an eventfd: a write is async-signal-safe, and the
// counter once set keeps the descriptor readable for every waiter.
#include "subprocess/stop_request.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace corvane::process {

StopRequest::StopRequest() : descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopRequest::~StopRequest() {
  if (descriptor_ >= 0) close(descriptor_);
}

void StopRequest::Request() noexcept {
  if (requested_.exchange(true)) return;
  const uint64_t one = 1;
  if (descriptor_ >= 0) {
    [[maybe_unused]] const ssize_t written = write(descriptor_, &one, sizeof one);
  }
}

int WaitReadyOrStopped(int descriptor, short events, const StopRequest* stop) {
  for (;;) {
    if (stop && stop->Requested()) return 0;
    pollfd waiting[2] = {{descriptor, events, 0}, {stop ? stop->Descriptor() : -1, POLLIN, 0}};
    const int ready = poll(waiting, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (stop && stop->Requested()) return 0;
    if (waiting[0].revents) return 1;
  }
}

}  // namespace corvane::process
