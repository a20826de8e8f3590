// SPDX-License-Identifier: Apache-2.0
// The watch thread wakes ten times a second: a cancelled job, a stopping
// server or the deadline end the job's rendering within a fraction of a
// second.
#include "printer_app/job_watch.h"

#include <signal.h>

#include <chrono>

namespace corvane::printer_app {
namespace {

volatile sig_atomic_t g_stopping = 0;
struct sigaction g_previous[2];
constexpr int kSignals[2] = {SIGTERM, SIGINT};

void NoteStop(int signal, siginfo_t* info, void* context) {
  g_stopping = 1;
  for (int i = 0; i < 2; ++i) {
    if (kSignals[i] != signal) continue;
    const struct sigaction& previous = g_previous[i];
    if (previous.sa_flags & SA_SIGINFO) {
      if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
               previous.sa_handler) {
      previous.sa_handler(signal);
    } else if (previous.sa_handler == SIG_DFL) {
      // No handler of PAPPL's: the default action, ending the process.
      ::signal(signal, SIG_DFL);
      // The signal is blocked while its handler runs, so this one stays pending and ends the
      // process once NoteStop returns.
      raise(signal);
    }
  }
}

}  // namespace

void WatchServerSignals() {
  static bool installed = false;
  // A second pass would save NoteStop as its own previous handler, and the next signal would then
  // make it call itself without end.
  if (installed) return;
  installed = true;
  for (int i = 0; i < 2; ++i) {
    struct sigaction action {};
    action.sa_sigaction = NoteStop;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

bool ServerStopping() {
  return g_stopping != 0;
}

// thread_ is declared last in the class, so the mutex, the flags and the stop request exist before
// Run touches them.
JobWatch::JobWatch(pappl_job_t* job, int seconds, std::function<void()> onStop)
    : job_(job), onStop_(std::move(onStop)), thread_([this, seconds] { Run(seconds); }) {}

JobWatch::~JobWatch() {
  Finish();
}

// A repeated call does no harm, as the destructor makes one too: joinable is false after the first
// join. onStop must not call it, because that action runs on the watch thread with mutex_ held.
void JobWatch::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void JobWatch::Run(int seconds) {
  using Clock = std::chrono::steady_clock;
  // Without a limit the deadline is the clock's last time point, so late stays false.
  const Clock::time_point deadline =
      seconds > 0 ? Clock::now() + std::chrono::seconds(seconds) : Clock::time_point::max();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!finished_) {
    wake_.wait_for(lock, std::chrono::milliseconds(100));
    if (finished_) break;
    const bool late = Clock::now() >= deadline;
    if (!late && !papplJobIsCanceled(job_) && !ServerStopping() &&
        !papplSystemIsShutdown(papplPrinterGetSystem(papplJobGetPrinter(job_)))) {
      continue;
    }
    // Stored before the stop is requested, so that a thread that sees Stopped can already tell a
    // timeout from a cancel. A job both late and cancelled counts as timed out.
    timedOut_.store(late);
    stop_.Request();
    if (onStop_) onStop_();
    break;
  }
}

}  // namespace corvane::printer_app
