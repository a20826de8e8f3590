// SPDX-License-Identifier: Apache-2.0
// A job watched while it renders: once the job is cancelled, the server is
// stopping (SIGTERM, SIGINT, a shutdown request), or the job's time is up, the watch requests
// the job's stop (which every wait of a page source watches) and runs the
// job's stop action once (killing Ghostscript's process group), so that
// neither the renderer nor the reader of its pages goes on.
#pragma once

#include <pappl/pappl.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "subprocess/stop_request.h"

namespace corvane::printer_app {

class JobWatch {
 public:
  // seconds: the wall time the job may take from now; 0 for no limit.
  JobWatch(pappl_job_t* job, int seconds, std::function<void()> onStop = {});
  ~JobWatch();
  JobWatch(const JobWatch&) = delete;
  JobWatch& operator=(const JobWatch&) = delete;

  // Ends the watch (the stop action does not run after it returns).
  void Finish();

  const process::StopRequest& Stop() const { return stop_; }
  bool Stopped() const { return stop_.Requested(); }
  bool TimedOut() const { return timedOut_.load(); }

 private:
  void Run(int seconds);

  pappl_job_t* job_;
  std::function<void()> onStop_;
  process::StopRequest stop_;
  std::atomic<bool> timedOut_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool finished_ = false;
  std::thread thread_;
};

// Notes SIGTERM and SIGINT for ServerStopping, then lets PAPPL's own
// handlers (installed when the server starts running) see them as before.
// Call from the server's main loop, once it runs.
void WatchServerSignals();

// Whether the server was asked to stop by a signal.
bool ServerStopping();

}  // namespace corvane::printer_app
