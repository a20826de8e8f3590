// SPDX-License-Identifier: Apache-2.0
// Ending pages and acknowledging output lists.
#pragma once

#include <cstdint>

#include "core/job_context.h"
#include "corvane/output.h"

namespace corvane {

// OutputFlushThree's work: completes and lists the last block row. Returns
// 0, or -108 when a command block cannot be allocated (nothing changed).
int16_t FlushPage(JobContext* context, OutputDescriptor** out);

// OutputFormFeedThree's work once the job is known to be in form-feed mode:
// lists the page header and the collected block row while it lies inside
// the form of `formLength` raster lines. Returns 0 or -108.
int16_t FormFeedPage(JobContext* context, OutputDescriptor** out, int32_t formLength);

// OutputCompleteThree's work: recycles what the last list pointed to.
void CompleteOutput(JobContext* context);

}  // namespace corvane
