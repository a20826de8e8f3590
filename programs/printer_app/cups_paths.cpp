// SPDX-License-Identifier: Apache-2.0
// CUPS's resource paths, and the printers they stand for.
#include "printer_app/cups_paths.h"

#include <charconv>
#include <vector>

namespace corvane::printer_app {
namespace {

// Turns a /printers/NAME or /jobs/ID resource into a PAPPL printer. FindPrinterForCupsPath parses
// the path, then walks the system's printers once through CollectPrinter, which fills this struct
// with the printers it is given and the first whose name matches. A printer path is answered from
// that walk alone; a job path goes on to ask the collected printers for the job once the walk has
// returned.
struct Printers {
  std::string name;
  pappl_printer_t* named = nullptr;
  std::vector<pappl_printer_t*> all;
};

// Called with the system's lock held: takes no printer's lock.
void CollectPrinter(pappl_printer_t* printer, void* data) {
  auto* printers = static_cast<Printers*>(data);
  printers->all.push_back(printer);
  const char* name = papplPrinterGetName(printer);
  if (!printers->named && name && printers->name == name) printers->named = printer;
}

}  // namespace

std::optional<CupsPath> ParseCupsPath(std::string_view resource) {
  constexpr std::string_view kPrinters = "/printers/";
  constexpr std::string_view kJobs = "/jobs/";
  CupsPath path;
  if (resource.substr(0, kPrinters.size()) == kPrinters) {
    std::string_view name = resource.substr(kPrinters.size());
    // "/printers/NAME/..." names the printer too.
    name = name.substr(0, name.find('/'));
    if (name.empty()) return std::nullopt;
    path.kind = CupsPath::Kind::Printer;
    path.printerName = std::string(name);
    return path;
  }
  if (resource.substr(0, kJobs.size()) == kJobs) {
    const std::string_view digits = resource.substr(kJobs.size());
    int id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The whole rest must be a positive number that fits an int: "/jobs/12" gives 12, while
    // "/jobs/", "/jobs/12/x", "/jobs/0" and an overflowing id give nothing.
    if (error != std::errc() || end != digits.data() + digits.size() || id <= 0) {
      return std::nullopt;
    }
    path.kind = CupsPath::Kind::Job;
    path.jobId = id;
    return path;
  }
  return std::nullopt;
}

std::optional<pappl_printer_t*> FindPrinterForCupsPath(pappl_system_t* system,
                                                       std::string_view resource) {
  const std::optional<CupsPath> path = ParseCupsPath(resource);
  if (!path || !system) return std::nullopt;
  Printers printers;
  printers.name = path->printerName;
  papplSystemIteratePrinters(system, CollectPrinter, &printers);
  // A null pointer inside the optional means a CUPS path whose printer does not exist; an empty
  // optional means that the path is not CUPS's.
  if (path->kind == CupsPath::Kind::Printer) return printers.named;
  // Each printer's lock is taken with the system's released, in the order
  // PAPPL takes them itself.
  std::vector<pappl_printer_t*> having, active;
  for (pappl_printer_t* printer : printers.all) {
    pappl_job_t* job = papplPrinterFindJob(printer, path->jobId);
    if (!job) continue;
    having.push_back(printer);
    // IPP numbers the unfinished states (pending, held, processing, stopped) below canceled, and
    // aborted and completed above it.
    if (papplJobGetState(job) < IPP_JSTATE_CANCELED) active.push_back(printer);
  }
  if (having.size() == 1) return having.front();
  return active.size() == 1 ? active.front() : nullptr;
}

}  // namespace corvane::printer_app
