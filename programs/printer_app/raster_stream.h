// SPDX-License-Identifier: Apache-2.0
// Pages of PWG raster read from a file descriptor with libcups and printed
// through the raster callbacks, as Ghostscript renders them.
#pragma once

#include <pappl/pappl.h>

namespace corvane::printer_app {

// How far a job has got, over every stream of it (one per copy).
struct RasterProgress {
  bool jobStarted = false;
  unsigned pages = 0;
};

// Empty: the stream held no page at all (the job is not failed for it).
enum class StreamEnd { Done, Empty, Failed, Cancelled };

// Prints every page of the raster stream on fd; starts the job on the first
// page. The job's message says what went wrong when it fails.
StreamEnd PrintRasterStream(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                            int fd, RasterProgress* progress);

// Ends a job whose streams are printed: the module's job is ended when all
// went well and dropped otherwise. Returns whether the job printed.
bool FinishRasterJob(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                     const RasterProgress& progress, bool ok);

}  // namespace corvane::printer_app
