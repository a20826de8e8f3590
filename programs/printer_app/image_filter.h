// SPDX-License-Identifier: Apache-2.0
// JPEG and PNG jobs, read by the page sources' image readers (those of
// corvane-print, with their checks on size and damage) rather than by
// PAPPL's own, which trust the sizes an image declares: each image is
// placed on the page as large as the paper allows and printed through the
// raster callbacks.
#pragma once

#include <pappl/pappl.h>

namespace corvane::printer_app {

// The MIME filter callback for image/jpeg and image/png, registered to the
// printer's own format so that PAPPL picks it before its own filters.
// data is the AppContext.
bool PrintImage(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace corvane::printer_app
