// SPDX-License-Identifier: Apache-2.0
// Every PWG raster request marked for spooling before PAPPL makes its job.
//
// PAPPL 1.3 checks a request's document attributes in
// _papplJobValidateDocumentAttributes, for Print-Job, Validate-Job,
// Create-Job and Send-Document alike, and takes the job's format from what
// it leaves in the request; it offers no hook there. The program defines the
// function itself (the dynamic linker binds PAPPL's calls to it), runs
// PAPPL's own, refuses a raw stream the printer does not take (PAPPL checks
// the format against no list of the printer's), then marks the request
// (spooled_raster.h says why). Linked into the program only.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "printer_app/driver.h"
#include "printer_app/spooled_raster.h"

namespace {

using Validate = bool (*)(pappl_client_t*);

Validate PapplValidate() {
  static const Validate validate =
      reinterpret_cast<Validate>(dlsym(RTLD_NEXT, "_papplJobValidateDocumentAttributes"));
  return validate;
}

}  // namespace

extern "C" bool _papplJobValidateDocumentAttributes(pappl_client_t* client) {
  const Validate validate = PapplValidate();
  if (!validate || !validate(client)) return false;
  if (corvane::printer_app::RefuseRawStream(client)) return false;
  corvane::printer_app::MarkRasterForSpooling(papplClientGetRequest(client));
  return true;
}
