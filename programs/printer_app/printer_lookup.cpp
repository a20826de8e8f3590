// SPDX-License-Identifier: Apache-2.0
// The printer lookup of every IPP request, taught CUPS's resource paths.
//
// PAPPL 1.3 finds the printer of a request with papplSystemFindPrinter and
// offers no hook before it, so the program defines that function itself: the
// dynamic linker binds PAPPL's own calls to this definition, which answers
// CUPS's paths (/printers/NAME, /jobs/ID) and hands every other lookup to
// PAPPL's function. It is linked into the program only, never into a
// library.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include "printer_app/cups_paths.h"

namespace {

using FindPrinter = pappl_printer_t* (*)(pappl_system_t*, const char*, int, const char*);

FindPrinter PapplFindPrinter() {
  static const FindPrinter find =
      reinterpret_cast<FindPrinter>(dlsym(RTLD_NEXT, "papplSystemFindPrinter"));
  return find;
}

}  // namespace

extern "C" pappl_printer_t* papplSystemFindPrinter(pappl_system_t* system, const char* resource,
                                                   int printerId, const char* deviceUri) {
  if (resource) {
    if (auto printer = corvane::printer_app::FindPrinterForCupsPath(system, resource)) {
      return *printer;
    }
  }
  const FindPrinter find = PapplFindPrinter();
  return find ? find(system, resource, printerId, deviceUri) : nullptr;
}
