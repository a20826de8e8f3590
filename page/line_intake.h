// Taking one raster line of every source plane: its extents, its records
// in the planes' raster blocks, and the output list of what it completes.
#pragma once

#include <cstdint>

#include "corvane/output.h"
#include "core/job_context.h"

namespace corvane {

// The deepest block row a line may open. Beyond it the vertical skips owed
// to reach the line could need more pieces than one output list holds.
inline constexpr int32_t kMaxBlockRow = 96 * 0x7FFF;

// The line kind of a call: what OutputCompleteThree must finish.
int16_t ClassifyLine(const JobContext* context, const LineState& next);

// The work of OutputProduceThree once its phase is allowed. Returns 0 with
// the list handed out, -128 for a line the module refuses, or -108 when a
// command block cannot be allocated; a refusal changes nothing.
int16_t LineIntake(JobContext* context, const LineInput* input, OutputDescriptor** out);

}  // namespace corvane
