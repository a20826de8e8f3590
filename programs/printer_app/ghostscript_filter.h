// SPDX-License-Identifier: Apache-2.0
// PDF and PostScript jobs: Ghostscript renders each page to contone raster,
// which goes through the same raster callbacks as every other document.
//
// Ghostscript runs as a child process with an argument vector (no shell),
// in its SAFER mode, with its generic PWG raster device writing into a pipe
// that libcups reads page by page.
#pragma once

#include <pappl/pappl.h>

namespace corvane::printer_app {

// The MIME filter callback for application/pdf and application/postscript.
bool PrintThroughGhostscript(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace corvane::printer_app
