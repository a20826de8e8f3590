// Page end and acknowledgement. The page-end calls complete the block row
// being collected and list it; the acknowledgement is the one place where
// listed blocks are reset, refilled from the pending blocks or released,
// according to what the last producing call left in completionMode.
#include "page/page_end.h"

#include <cstdint>
#include <cstring>

#include "page/block_rows.h"
#include "commands/command_vocabulary.h"
#include "page/line_scheduler.h"
#include "core/output_list.h"
#include "page/plane_setup.h"
#include "interface/job_lifecycle.h"
#include "raster/line_encoder.h"

namespace corvane {
namespace {

// The first block row that lies outside a form of `formLength` lines.
int32_t FirstRowOutsideForm(int32_t formLength, int16_t linesPerBlock) {
  return linesPerBlock > 0 ? formLength / linesPerBlock : 0;
}

void FillEveryBlockRow(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p)
    FillBlockRow(context, p);
}

// Resets the raster blocks of the rows from the current row up to `endRow`
// and moves the current row past them.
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

// Moves each pending block's records into the plane's raster block of the
// new block row and rewinds the pending block to its bare header.
void DrainPendingBlocks(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p) {
    CommandBlock& pending = context->pendingBlocks[p];
    pending.cursor = pending.base + pending.savedLength;
  }
  for (int p = 0; p < context->planeCount; ++p) {
    CommandBlock& pending = context->pendingBlocks[p];
    CommandBlock* block = CommandBlockForRow(context, p, context->planes[p].next.blockRow);
    const int32_t used = CommandBlockUsed(pending);
    std::memcpy(block->base, pending.base, static_cast<size_t>(used));
    block->cursor = block->base + used;
    RasterBlockReset(&pending);
  }
  for (int p = 0; p < context->planeCount; ++p) {
    context->pendingBlocks[p].savedLength = CommandBlockUsed(context->pendingBlocks[p]);
  }
}

// Makes room for a page end's list: `commands` single commands, and the
// collected row when `listsRow`. Returns 0, or the refusal that leaves the
// job unchanged.
int16_t ReservePageEndList(JobContext* context, int32_t commands, bool listsRow) {
  ScheduleForecast forecast{0, commands, commands};
  if (listsRow) {
    const ScheduleForecast row = ForecastBlockRow(context);
    forecast.commands += row.commands;
    forecast.entries += row.entries;
  }
  return ReserveOutputList(context, forecast);
}

void MakeNextLineCurrent(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p) {
    context->planes[p].current = context->planes[p].next;
  }
}

}  // namespace

int16_t FlushPage(JobContext* context, OutputDescriptor** out) {
  const bool formFeedJob = context->formFeedMode == 1;
  const bool planesReady = PlanesReady(context);

  // A form-feed job whose pages are set up ends here: its pages were listed
  // by their form feeds, so the job's end lists nothing.
  if (formFeedJob && context->blocksPerPlane == 1) {
    OutputListClear(context->outputList);
    context->completionMode = kCompletePage;
    OutputHandOut(context->outputList, out);
    return ResultOk;
  }

  const bool header = context->headerState != kHeaderSent || formFeedJob;
  const int16_t reserved =
      ReservePageEndList(context, (header ? 1 : 0) + (formFeedJob ? 1 : 0), planesReady);
  if (reserved < 0) return reserved;

  OutputListClear(context->outputList);
  context->completionMode = kCompletePage;
  if (header) EmitPageHeaderEntry(context);
  if (planesReady) {
    FillEveryBlockRow(context);
    ScheduleRowsBefore(context, ListedRowsEnd(context, INT32_MAX));
  }
  if (formFeedJob) EmitFormFeed(context);
  OutputHandOut(context->outputList, out);
  return ResultOk;
}

int16_t FormFeedPage(JobContext* context, OutputDescriptor** out, int32_t formLength) {
  const bool planesReady = PlanesReady(context);
  const int32_t firstRow = context->planes[0].current.blockRow;
  const int32_t endRow =
      ListedRowsEnd(context, FirstRowOutsideForm(formLength, context->linesPerBlock));
  const bool listsRow = planesReady && endRow > firstRow;

  const int16_t reserved = ReservePageEndList(context, 1, listsRow);
  if (reserved < 0) return reserved;

  OutputListClear(context->outputList);
  EmitPageHeaderEntry(context);
  context->completionMode = kCompleteFormFeed;
  context->formLength = formLength;
  if (planesReady) {
    FillEveryBlockRow(context);
    ScheduleRowsBefore(context, endRow);
    SetCurrentBlockRow(context, firstRow);
  }
  OutputHandOut(context->outputList, out);
  return ResultOk;
}

void CompleteOutput(JobContext* context) {
  switch (context->completionMode) {
    case kCompleteContinue:
    case kCompleteFirstRow:
      MakeNextLineCurrent(context);
      break;
    case kCompleteNextRow: {
      ResetListedRows(context, ListedRowsEnd(context, context->planes[0].next.blockRow));
      DrainPendingBlocks(context);
      MakeNextLineCurrent(context);
      break;
    }
    case kCompletePage:
      JobReleasePlaneBuffers(context);
      break;
    case kCompleteFormFeed:
      if (PlanesReady(context)) {
        ResetListedRows(context,
                        ListedRowsEnd(context, FirstRowOutsideForm(context->formLength,
                                                                   context->linesPerBlock)));
      }
      break;
    default:
      break;
  }
  CommandBlockRewind(&context->commonBlock);
}

}  // namespace corvane
