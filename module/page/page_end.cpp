// SPDX-License-Identifier: Apache-2.0
// Page end and acknowledgement. The page-end calls complete the block row
// being collected and list it; the acknowledgement is the one place where
// listed blocks are reset, refilled from the pending blocks or released,
// according to what the last producing call left in completionMode.
#include "page/page_end.h"

#include <cstdint>

#include "commands/command_vocabulary.h"
#include "core/output_list.h"
#include "page/block_rows.h"
#include "page/line_scheduler.h"
#include "page/plane_setup.h"

namespace corvane {
namespace {

// The first block row that lies outside a form of `formLength` lines.
int32_t FirstRowOutsideForm(int32_t formLength, int16_t linesPerBlock) {
  return linesPerBlock > 0 ? formLength / linesPerBlock : 0;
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
  if (formFeedJob && context->planesSetUp) {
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
  if (header)
    EmitPageHeaderEntry(&context->commonBlock, context->outputList, context->linesPerBlock);
  if (planesReady) {
    FillEveryBlockRow(context);
    ScheduleRowsBefore(context, ListedRowsEnd(context, INT32_MAX));
  }
  if (formFeedJob) EmitFormFeed(&context->commonBlock, context->outputList);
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
  EmitPageHeaderEntry(&context->commonBlock, context->outputList, context->linesPerBlock);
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
    case kCompleteNextRow:
      ResetListedRows(context, ListedRowsEnd(context, context->planes[0].next.blockRow));
      DrainPendingBlocks(context);
      MakeNextLineCurrent(context);
      break;
    case kCompletePage:
      PlaneBuffersRelease(context);
      break;
    case kCompleteFormFeed:
      if (PlanesReady(context)) {
        ResetListedRows(context,
                        ListedRowsEnd(context, FirstRowOutsideForm(context->formLength,
                                                                   context->linesPerBlock)));
      }
      break;
    case kCompleteNothing:
      break;
  }
  CommandBlockRewind(&context->commonBlock);
}

}  // namespace corvane
