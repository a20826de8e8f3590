// SPDX-License-Identifier: Apache-2.0
// What the application keeps for the whole process and for each printer.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "corvane/host/module.h"
#include "corvane/host/print_modes.h"
#include "printer_app/device_policy.h"

namespace corvane::printer_app {

struct RasterJob;

// The process's state: both builds of the module, loaded once at start-up
// and shared by every printer (the module keeps all its state in its jobs).
struct AppContext {
  std::array<std::unique_ptr<host::ModuleLibrary>, 2> modules;
  std::string stateFile;
  // The devices printers may be given.
  DevicePolicy devices;
  // Whether printers take streams already made for them (raw-streams=yes).
  bool rawStreams = false;
  // How long one document may render (job-time-limit), in seconds.
  int jobSeconds = 0;

  const host::ModuleLibrary* ModuleOf(host::Family family) const {
    return modules[static_cast<size_t>(family)].get();
  }
};

// One printer's state, kept in its driver data. PAPPL prints one job per
// printer at a time, so a printer holds at most one job; a job PAPPL gave
// up on without ending it is released when the next one starts or when the
// printer is deleted.
struct PrinterContext {
  host::Family family = host::Family::A;
  const host::ModuleLibrary* module = nullptr;
  bool rawStreams = false;
  std::unique_ptr<RasterJob> job;

  PrinterContext();
  ~PrinterContext();
};

}  // namespace corvane::printer_app
