// SPDX-License-Identifier: Apache-2.0
// The block rows of a page and their double buffering. Each plane collects
// the block row in hand in its raster block. A line that opens a later row
// goes into the plane's pending block instead, because the raster block has
// just been listed and must stay unchanged until the host acknowledges the
// list; the acknowledgement then resets the listed blocks and moves the
// pending blocks' records into them.
#pragma once

#include <cstdint>

#include "core/job_context.h"

namespace corvane {

// The raster block of `plane` that collects `blockRow`.
inline CommandBlock* CommandBlockForRow(JobContext* context, int plane, int32_t /*blockRow*/) {
  return &context->planes[plane].rasterBlock;
}

inline const CommandBlock* CommandBlockForRow(const JobContext* context, int plane,
                                              int32_t blockRow) {
  return CommandBlockForRow(const_cast<JobContext*>(context), plane, blockRow);
}

// The end of the rows a call lists: the rows from every plane's current
// row that its raster blocks hold, stopping at `bound`. A job whose planes
// were never set up holds none.
inline int32_t ListedRowsEnd(const JobContext* context, int32_t bound) {
  const int32_t held = context->planesSetUp ? kBlocksPerPlane : 0;
  const int32_t chainEnd = context->planes[0].current.blockRow + held;
  return bound < chainEnd ? bound : chainEnd;
}

// Completes the plane's block row being collected with empty records, up to
// row linesPerBlock - 1.
void FillBlockRow(JobContext* context, int plane);

// FillBlockRow for every plane in use.
void FillEveryBlockRow(JobContext* context);

// Resets the raster blocks of the rows from the current row up to `endRow`
// and moves the current row past them.
void ResetListedRows(JobContext* context, int32_t endRow);

// A line that opens a later block row, in every plane's pending block:
// the empty records for the rows above it in its row, then its record.
// The pending blocks held nothing but their header.
void FillPendingBlocks(JobContext* context);

// At the acknowledgement: moves each pending block's records into the
// plane's raster block, which was reset, and rewinds the pending block to
// its bare header.
void DrainPendingBlocks(JobContext* context);

// Sets the current block row of every plane.
void SetCurrentBlockRow(JobContext* context, int32_t row);

}  // namespace corvane
