// SPDX-License-Identifier: Apache-2.0
// How a job is stopped from outside: SIGINT, SIGTERM or SIGHUP at any
// moment, or the time limit (--timeout). The signals are taken by a
// watching thread, never by a handler that interrupts whatever runs: the
// watcher requests the stop, which every wait of the job watches, and kills
// every helper program at once. A job that has not ended a few seconds
// later (a write to a device that does not drain, a second signal) is ended
// there and then, its scratch folders and temporary file removed first.
#pragma once

#include <pthread.h>

#include <mutex>
#include <string>
#include <thread>

#include "subprocess/stop_request.h"

namespace corvane::print {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every
// thread it starts afterwards: call before any other thread is started.
void BlockStopSignals();

class JobStopWatch {
 public:
  // Watches for the signals and for timeoutSeconds (0: no limit) from now.
  JobStopWatch(process::StopRequest* stop, double timeoutSeconds);
  // Ends the watch.
  ~JobStopWatch();
  JobStopWatch(const JobStopWatch&) = delete;
  JobStopWatch& operator=(const JobStopWatch&) = delete;

  // Why the job was stopped ("interrupted by SIGINT", "the time limit of
  // 10 s (--timeout) ran out"); empty while it was not.
  std::string Reason() const;
  // A file to remove if the program must end before the job cleans up;
  // empty for none.
  void RemoveOnForcedExit(const std::string& path);
  // The stream is complete in output: a stop from now on (while previews
  // are made) says so.
  void JobPrinted(const std::string& output);

 private:
  void Watch(double timeoutSeconds);
  [[noreturn]] void ForceExit();

  process::StopRequest* stop_;
  int signals_ = -1;  // a signalfd for the stop signals
  int ended_ = -1;    // an eventfd: the watch is over
  mutable std::mutex mutex_;
  std::string reason_;
  std::string leftover_;
  std::string printedTo_;
  std::thread watcher_;
};

}  // namespace corvane::print
