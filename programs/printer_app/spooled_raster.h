// SPDX-License-Identifier: Apache-2.0
// PWG raster documents spooled and printed like every other document.
//
// PAPPL 1.3 streams a PWG raster document straight from the client into the
// printer when the printer is idle, and answers server-error-busy when it is
// not, ending the job it has just made through a path that takes the
// printer's lock before the system's, the reverse of the order in which the
// state is saved: under load the two wait for each other for ever. It picks
// the streaming path by the job's document format alone. A raster request
// is therefore marked with a document format of its own, which PAPPL spools
// like any other and hands to PrintSpooledRaster.
#pragma once

#include <pappl/pappl.h>

namespace corvane::printer_app {

// The format a spooled PWG raster job is processed as.
inline constexpr const char* kSpooledPwgRaster = "image/x-spooled-pwg-raster";

// Marks a request whose document is PWG raster (as the client said, or as
// PAPPL detected) for spooling: its document-format-detected becomes
// kSpooledPwgRaster. Returns whether it did. Other requests are left as
// they are.
bool MarkRasterForSpooling(ipp_t* request);

// The MIME filter of kSpooledPwgRaster: prints the spooled file's pages
// (every copy asked), as the raster callbacks print any page.
bool PrintSpooledRaster(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace corvane::printer_app
