// SPDX-License-Identifier: Apache-2.0
// One CUPS job through the filter: every page of the raster, checked,
// separated, halftoned and handed to the module, its stream to the printer.
#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <string_view>

#include "corvane/host/module.h"
#include "corvane/host/print_modes.h"
#include "cups_filter/job_options.h"
#include "cups_filter/raster_input.h"

namespace corvane::cups {

// Exit codes of the filter, as CUPS reads them.
enum FilterExit : int { kFilterDone = 0, kFilterFailed = 1 };

// Where the filter's messages go: one call per message, the level
// ("ERROR", "INFO", "DEBUG", "PAGE") and its text, which may hold several
// lines.
using FilterLog = std::function<void(std::string_view level, std::string_view text)>;

struct FilterJob {
  host::Family family = host::Family::A;
  JobRequest ppdDefaults;  // the PPD's defaults
  JobRequest options;      // the job's options string
  const host::ModuleLibrary* module = nullptr;
  host::ByteSink sink;
  FilterLog log;
  // Set by the SIGTERM handler: the page in progress is ended and the job
  // stops.
  const volatile std::sig_atomic_t* cancelled = nullptr;
};

// Prints every page of the input. Returns kFilterDone when every page was
// printed and the stream written; kFilterFailed, after an ERROR message,
// when anything failed, and after an INFO message when the job was
// cancelled. A page that was begun is always ended, so the printer gets a
// well-formed page end, but only whole pages are counted with PAGE.
int RunFilterJob(RasterInput& input, const FilterJob& job);

// Opens the job's input once more, for another copy; nothing, with *error
// set, when it cannot.
using InputOpener = std::function<std::unique_ptr<RasterInput>(std::string* error)>;

// Prints every page of the input copies times, in one job: the input is
// opened anew for each copy.
int RunFilterJobCopies(const InputOpener& open, int copies, const FilterJob& job);

// The line that says what to change when a page is too wide for its mode.
std::string TooWideMessage(const RasterLayout& layout, int maxRasterWidth);

}  // namespace corvane::cups
