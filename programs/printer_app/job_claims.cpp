// SPDX-License-Identifier: Apache-2.0
// The printers a job thread holds.
#include "printer_app/job_claims.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace corvane::printer_app {
namespace {

std::mutex gClaimsMutex;
std::condition_variable gReleased;
std::set<const void*> gClaimed;

}  // namespace

bool ClaimPrinter(const void* printer, const std::function<bool()>& stillPending) {
  std::unique_lock<std::mutex> lock(gClaimsMutex);
  gReleased.wait(lock, [printer] { return !gClaimed.count(printer); });
  // stillPending runs with gClaimsMutex held, so it must not call back into these functions. A
  // null printer is never in the set, so it passes the wait and is refused here.
  if (!printer || !stillPending()) return false;
  gClaimed.insert(printer);
  return true;
}

void ReleasePrinter(const void* printer) {
  {
    std::lock_guard<std::mutex> lock(gClaimsMutex);
    gClaimed.erase(printer);
  }
  // Waiters for different printers share this one condition; notify_one could wake a thread whose
  // own printer is still held.
  gReleased.notify_all();
}

bool AnyPrinterClaimed() {
  std::lock_guard<std::mutex> lock(gClaimsMutex);
  return !gClaimed.empty();
}

}  // namespace corvane::printer_app
