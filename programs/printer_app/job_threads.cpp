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

namespace {

using Process = void* (*)(pappl_job_t*);
using ProcessRaster = void (*)(pappl_job_t*, pappl_client_t*);

template <typename Function>
Function Pappl(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Claim(pappl_job_t* job) {
  return corvane::printer_app::ClaimPrinter(
      papplJobGetPrinter(job), [job] { return papplJobGetState(job) == IPP_JSTATE_PENDING; });
}

}  // namespace

extern "C" void* _papplJobProcess(pappl_job_t* job) {
  static const Process process = Pappl<Process>("_papplJobProcess");
  if (!process || !Claim(job)) return nullptr;
  void* result = process(job);
  corvane::printer_app::ReleasePrinter(papplJobGetPrinter(job));
  return result;
}

extern "C" void _papplJobProcessRaster(pappl_job_t* job, pappl_client_t* client) {
  static const ProcessRaster process = Pappl<ProcessRaster>("_papplJobProcessRaster");
  if (!process || !Claim(job)) return;
  process(job, client);
  corvane::printer_app::ReleasePrinter(papplJobGetPrinter(job));
}
