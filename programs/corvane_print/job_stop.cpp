// SPDX-License-Identifier: Apache-2.0
// The stop watcher: a thread that polls a signalfd for the stop signals and
// an eventfd for the end of the watch, with the time limit as its timeout.
#include "job_stop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "page_source.h"
#include "subprocess/child_process.h"

namespace corvane::print {
namespace {

// How long a stopped job has to clean up before the program ends anyway.
constexpr int kGraceMilliseconds = 5000;

// The stop signals this program was not started ignoring: a signal ignored
// on entry (SIGHUP under nohup, SIGINT for a shell's background job) stays
// ignored, as whoever started the program asked. Blocked, it would be
// queued for the watcher instead, which would stop the job.
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, signal);
  }
  return signals;
}

const char* SignalName(uint32_t signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "a signal";
}

// Waits for one of the descriptors, at most timeout milliseconds (-1: no
// limit). Returns the index of the first one ready, or -1 on the timeout.
int WaitForEither(int first, int second, int timeout) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    pollfd waiting[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    int left = timeout;
    if (timeout >= 0) {
      left = static_cast<int>(
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count());
      if (left <= 0) return -1;
    }
    const int ready = poll(waiting, 2, left);
    if (ready < 0) continue;  // EINTR; nothing else can fail here
    if (ready == 0) return -1;
    return waiting[0].revents ? 0 : 1;
  }
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t signals = StopSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

JobStopWatch::JobStopWatch(process::StopRequest* stop, double timeoutSeconds) : stop_(stop) {
  const sigset_t signals = StopSignals();
  signals_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  ended_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  watcher_ = std::thread([this, timeoutSeconds] { Watch(timeoutSeconds); });
}

JobStopWatch::~JobStopWatch() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(ended_, &one, sizeof one);
  watcher_.join();
  close(signals_);
  close(ended_);
}

std::string JobStopWatch::Reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

void JobStopWatch::RemoveOnForcedExit(const std::string& path) {
  std::lock_guard lock(mutex_);
  leftover_ = path;
}

void JobStopWatch::JobPrinted(const std::string& output) {
  std::lock_guard lock(mutex_);
  printedTo_ = output;
  leftover_.clear();
}

void JobStopWatch::Watch(double timeoutSeconds) {
  const int timeout =
      timeoutSeconds > 0 ? static_cast<int>(std::ceil(std::min(timeoutSeconds, 2.0e6) * 1000)) : -1;
  const int first = WaitForEither(ended_, signals_, timeout);
  if (first == 0) return;
  std::string reason;
  if (first == 1) {
    signalfd_siginfo taken{};
    [[maybe_unused]] const ssize_t got = read(signals_, &taken, sizeof taken);
    reason = std::string("interrupted by ") + SignalName(taken.ssi_signo);
  } else {
    reason = "the time limit of " + Seconds(timeoutSeconds) + " s (--timeout) ran out";
  }
  {
    std::lock_guard lock(mutex_);
    reason_ = reason;
  }
  stop_->Request();
  process::KillEveryChild();
  // The job now stops at its next wait or line. A second signal, or a job
  // that is still not done, ends the program here.
  if (WaitForEither(ended_, signals_, kGraceMilliseconds) == 0) return;
  ForceExit();
}

void JobStopWatch::ForceExit() {
  process::KillEveryChild();
  process::RemoveEveryScratchFolder();
  std::string message;
  {
    std::lock_guard lock(mutex_);
    if (!leftover_.empty()) unlink(leftover_.c_str());
    message = "corvane-print: " + reason_ + "; " +
              (printedTo_.empty() ? std::string("the job did not stop in time and was ended: the "
                                                "job was not printed\n")
                                  : "the job was printed to " + printedTo_ +
                                        ", but its previews were not all made\n");
  }
  // Straight to the descriptor: another thread may hold standard error's
  // lock.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message.data(), message.size());
  _exit(kExitFailed);
}

}  // namespace corvane::print
