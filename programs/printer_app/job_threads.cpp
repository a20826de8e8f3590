// SPDX-License-Identifier: Apache-2.0
// PAPPL's job threads, each made to claim its printer first (job_claims.h
// says why).
//
// PAPPL 1.3 starts a job's thread at _papplJobProcess, and prints a streamed
// document at _papplJobProcessRaster, both reached through the dynamic
// linker; the program defines them itself, claims the job's printer, and
// runs PAPPL's own. Linked into the program only.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "printer_app/job_claims.h"
#include "printer_app/job_watch.h"
#include "printer_app/saved_state.h"

namespace {

using Process = void* (*)(pappl_job_t*);
using ProcessRaster = void (*)(pappl_job_t*, pappl_client_t*);

template <typename Function>
Function Pappl(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Claim(pappl_job_t* job) {
  return corvane::printer_app::ClaimPrinter(papplJobGetPrinter(job), [job] {
    // A job that would start while the server stops waits for its next
    // start.
    return papplJobGetState(job) == IPP_JSTATE_PENDING && !corvane::printer_app::ServerStopping();
  });
}

// Runs a claimed job, noted as printing meanwhile (saved_state.h).
template <typename Work>
void RunClaimed(pappl_job_t* job, Work&& work) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const int printerId = papplPrinterGetID(printer);
  const int jobId = papplJobGetID(job);
  corvane::printer_app::JobNote note;
  note.name = papplJobGetName(job) ? papplJobGetName(job) : "";
  note.username = papplJobGetUsername(job) ? papplJobGetUsername(job) : "";
  note.format = papplJobGetFormat(job) ? papplJobGetFormat(job) : "";
  note.created = static_cast<long long>(papplJobGetTimeCreated(job));
  corvane::printer_app::NoteJobStarted(printerId, jobId, note);
  work();
  corvane::printer_app::NoteJobEnded(printerId, jobId);
  corvane::printer_app::ReleasePrinter(printer);
}

}  // namespace

extern "C" void* _papplJobProcess(pappl_job_t* job) {
  static const Process process = Pappl<Process>("_papplJobProcess");
  void* result = nullptr;
  if (process && Claim(job)) RunClaimed(job, [&] { result = process(job); });
  return result;
}

extern "C" void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client) {
  static const ProcessRaster process = Pappl<ProcessRaster>("_papplJobProcessRaster");
  if (process && Claim(job)) RunClaimed(job, [&] { process(job, client); });
}
