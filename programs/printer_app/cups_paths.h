// SPDX-License-Identifier: Apache-2.0
// The resource paths CUPS's own clients (lp, lpstat, cancel) put in their
// requests, and the application's printers they stand for.
//
// libcups names a printer ipp://HOST/printers/NAME and a job
// ipp://HOST/jobs/ID, whatever the server said its URIs are: lp creates a
// job at the printer's own URI, then sends the document to
// /printers/NAME. The application's printers live at /ipp/print/NAME.
#pragma once

#include <pappl/pappl.h>

#include <optional>
#include <string>
#include <string_view>

namespace corvane::printer_app {

struct CupsPath {
  enum class Kind { Printer, Job };
  Kind kind = Kind::Printer;
  std::string printerName;  // Kind::Printer
  int jobId = 0;            // Kind::Job
};

// What a resource path names, or nothing for a path that is not one of
// CUPS's ("/ipp/print/NAME", "/", "/printers/" without a name).
std::optional<CupsPath> ParseCupsPath(std::string_view resource);

// The printer a CUPS path stands for: the printer of that name, or the
// printer that has the job. Job ids are counted per printer, so where several
// have the id, the one whose job is not finished yet (nullptr when none or
// more than one is). Nothing when the path is not CUPS's.
std::optional<pappl_printer_t*> FindPrinterForCupsPath(pappl_system_t* system,
                                                       std::string_view resource);

}  // namespace corvane::printer_app
