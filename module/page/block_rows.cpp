// SPDX-License-Identifier: Apache-2.0
// Block rows and the pending blocks behind them (see the header). A pending
// block keeps its length in `savedLength` between calls; its cursor is put
// back there before each use.
#include "page/block_rows.h"

#include <cstring>

#include "raster/line_encoder.h"

namespace corvane {
namespace {

void RestorePendingCursors(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p) {
    CommandBlock& pending = context->pendingBlocks[p];
    pending.cursor = pending.base + pending.savedLength;
  }
}

void SavePendingLengths(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p) {
    CommandBlock& pending = context->pendingBlocks[p];
    pending.savedLength = CommandBlockUsed(pending);
  }
}

}  // namespace

void FillBlockRow(JobContext* context, int plane) {
  LineState& current = context->planes[plane].current;
  CommandBlock* block = CommandBlockForRow(context, plane, current.blockRow);
  const int16_t lastRow = static_cast<int16_t>(context->linesPerBlock - 1);
  for (int16_t row = current.lineInBlock; row < lastRow; ++row)
    AppendEmptyLine(block);
  current.lineInBlock = lastRow;
}

void FillEveryBlockRow(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p)
    FillBlockRow(context, p);
}

void ResetListedRows(JobContext* context, int32_t endRow) {
  const int32_t firstRow = context->planes[0].current.blockRow;
  for (int32_t row = firstRow; row < endRow; ++row) {
    for (int p = 0; p < context->planeCount; ++p) {
      PlaneState& plane = context->planes[p];
      RasterBlockReset(CommandBlockForRow(context, p, plane.current.blockRow));
      ++plane.current.blockRow;
    }
  }
}

void FillPendingBlocks(JobContext* context) {
  RestorePendingCursors(context);
  for (int p = 0; p < context->planeCount; ++p) {
    const PlaneState& plane = context->planes[p];
    CommandBlock& pending = context->pendingBlocks[p];
    for (int16_t row = 0; row < plane.next.lineInBlock; ++row)
      AppendEmptyLine(&pending);
    AppendLineRecord(&pending, plane.next, context->lineExtents[p].data);
  }
  SavePendingLengths(context);
}

void DrainPendingBlocks(JobContext* context) {
  RestorePendingCursors(context);
  for (int p = 0; p < context->planeCount; ++p) {
    CommandBlock& pending = context->pendingBlocks[p];
    CommandBlock* block = CommandBlockForRow(context, p, context->planes[p].next.blockRow);
    const int32_t used = CommandBlockUsed(pending);
    std::memcpy(block->base, pending.base, static_cast<size_t>(used));
    block->cursor = block->base + used;
    RasterBlockReset(&pending);
  }
  SavePendingLengths(context);
}

void SetCurrentBlockRow(JobContext* context, int32_t row) {
  for (int p = 0; p < context->planeCount; ++p)
    context->planes[p].current.blockRow = row;
}

}  // namespace corvane
