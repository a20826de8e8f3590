// SPDX-License-Identifier: Apache-2.0
// Taking one raster line of every source plane: its extents, its records
// in the planes' raster blocks, and the output list of what it completes.
#pragma once

#include <cstdint>

#include "core/job_context.h"
#include "corvane/output.h"

namespace corvane {

// Where a call's line falls against the block row being collected.
enum class LineKind : int16_t {
  kContinueRow,  // in the row being collected
  kFirstRow,     // the page's first line
  kNextRow,      // in a later row: the collected row is completed and listed
};

// The kind of the line whose plane-0 state is `next`.
LineKind ClassifyLine(const JobContext* context, const LineState& next);

// What OutputCompleteThree finishes after a line of `kind`.
CompletionMode CompletionAfter(LineKind kind);

// The work of OutputProduceThree once its phase is allowed. Returns 0 with
// the list handed out, -128 for a line the module refuses, or -108 when a
// command block cannot be allocated; a refusal changes nothing.
int16_t LineIntake(JobContext* context, const LineInput* input, OutputDescriptor** out);

}  // namespace corvane
