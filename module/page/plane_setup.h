// SPDX-License-Identifier: Apache-2.0
// Opening a page: the planes, line buffers, raster blocks and pending
// blocks that line intake works in, and their release at the page's end.
#pragma once

#include <cstdint>

#include "core/job_context.h"
#include "corvane/output.h"

namespace corvane {

// Sets up the page's planes from `settings`. Returns 0, -128 for settings
// without a print mode or a raster width below 1 (nothing changed), or -108
// when a buffer cannot be allocated (what was allocated stays recorded in
// the context; a repeated call releases it first).
int16_t PlaneSetup(JobContext* context, const JobSettings* settings);

// True when every plane in use has its raster block, pending block and line
// buffer.
bool PlanesReady(const JobContext* context);

// Releases the page buffers of every plane slot: raster blocks, pending
// blocks and line buffers. Safe on slots that hold nothing.
void PlaneBuffersRelease(JobContext* context);

}  // namespace corvane
