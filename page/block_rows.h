// Which raster block of a plane serves a block row.
#pragma once

#include "core/job_context.h"

namespace corvane {

// The raster block of `plane` that collects `blockRow`: the block
// (blockRow mod blocksPerPlane) links behind the plane's chain head.
inline CommandBlock* CommandBlockForRow(JobContext* context, int plane, int32_t blockRow) {
  CommandBlock* block = &context->planes[plane].rasterBlock;
  if (context->blocksPerPlane > 1) {
    for (int32_t hops = blockRow % context->blocksPerPlane; hops > 0; --hops)
      block = block->next;
  }
  return block;
}

inline const CommandBlock* CommandBlockForRow(const JobContext* context, int plane,
                                              int32_t blockRow) {
  return CommandBlockForRow(const_cast<JobContext*>(context), plane, blockRow);
}

}  // namespace corvane
