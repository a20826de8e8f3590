// SPDX-License-Identifier: Apache-2.0
// The stop of the server on a signal.
#include "printer_app/server_stop.h"

#include <unistd.h>

#include <ctime>
#include <vector>

#include "printer_app/job_claims.h"
#include "printer_app/job_watch.h"
#include "printer_app/printer_context.h"
#include "printer_app/saved_state.h"

namespace corvane::printer_app {
namespace {

// Called with the system's lock held: takes no printer's lock.
void CollectPrinter(pappl_printer_t* printer, void* data) {
  static_cast<std::vector<pappl_printer_t*>*>(data)->push_back(printer);
}

}  // namespace

bool StopWhenAsked(pappl_system_t* system, void* data) {
  static time_t stopAsked = 0;
  if (!ServerStopping()) return true;
  std::vector<pappl_printer_t*> printers;
  papplSystemIteratePrinters(system, CollectPrinter, &printers);
  const time_t now = std::time(nullptr);
  if (!stopAsked) {
    stopAsked = now;
    papplLog(system, PAPPL_LOGLEVEL_INFO,
             "Stopping: no new job starts; the queued jobs wait for the next start.");
    for (pappl_printer_t* printer : printers)
      papplPrinterPause(printer);
  }
  const bool printing = AnyPrinterClaimed();
  if (printing && now - stopAsked < kStopGraceSeconds) return true;
  if (printing) {
    papplLog(system, PAPPL_LOGLEVEL_WARN,
             "Stopping with a job still printing after %d seconds; it ends as aborted at the "
             "next start.",
             kStopGraceSeconds);
  }
  auto* app = static_cast<AppContext*>(data);
  SaveStateAtomically(system, app->stateFile);
  papplLog(system, PAPPL_LOGLEVEL_INFO, "Stopped.");
  // PAPPL's own stop would wait for the queued jobs; nothing is left to do
  // that the state does not hold.
  _exit(0);
}

void StartSavedJobs(pappl_system_t* system) {
  std::vector<pappl_printer_t*> printers;
  papplSystemIteratePrinters(system, CollectPrinter, &printers);
  // A printer that resumes looks for its next job.
  for (pappl_printer_t* printer : printers) {
    if (papplPrinterGetNumberOfActiveJobs(printer) > 0) papplPrinterResume(printer);
  }
}

}  // namespace corvane::printer_app
