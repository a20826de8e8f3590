// SPDX-License-Identifier: Apache-2.0
// The line scheduler. A block row whose planes all lack ink only adds to
// the pending vertical skip; a row with ink is listed as the skip owed, a
// selection when the set of inked planes changed, and the raster blocks of
// the selected planes, in plane order.
#include "page/line_scheduler.h"

#include "commands/command_vocabulary.h"
#include "core/output_list.h"
#include "page/block_rows.h"
#include "raster/line_encoder.h"

namespace corvane {
namespace {

// A complete block carries no ink when it holds no record at all or only
// empty records: a record with ink is always longer than two bytes.
bool PayloadHasInk(int32_t payload, int16_t linesPerBlock) {
  return payload != 0 && payload != 2 * linesPerBlock;
}

// Folds one plane's ink into the subset found so far.
int16_t AddPlaneToSubset(int16_t subset, int plane, int16_t upperK, int16_t lowerK) {
  if (plane == upperK) {
    if (subset == kInkNone) return kInkUpperKOnly;
    if (subset == kInkLowerKOnly) return kInkBothKOnly;
    return subset;
  }
  if (plane == lowerK) {
    if (subset == kInkNone) return kInkLowerKOnly;
    if (subset == kInkUpperKOnly) return kInkBothKOnly;
    return subset;
  }
  return kInkAnyColour;
}

// The raster blocks a row of `subset` lists.
int32_t ListedBlockCount(int16_t subset, int16_t planeCount) {
  switch (subset) {
    case kInkUpperKOnly:
    case kInkLowerKOnly:
      return 1;
    case kInkBothKOnly:
      return 2;
    case kInkAnyColour:
      return planeCount;
    default:
      return 0;
  }
}

}  // namespace

void ScheduleBlockRow(JobContext* context) {
  const int16_t upperK = UpperKPlaneIndex(context->colourMode);
  const int16_t lowerK = LowerKPlaneIndex(context->colourMode);
  CommandBlock* blocks[kMaxPlanes] = {};
  int16_t subset = kInkNone;
  for (int plane = 0; plane < context->planeCount; ++plane) {
    CommandBlock* block =
        CommandBlockForRow(context, plane, context->planes[plane].current.blockRow);
    blocks[plane] = block;
    if (PayloadHasInk(RasterBlockLength(*block), context->linesPerBlock)) {
      subset = AddPlaneToSubset(subset, plane, upperK, lowerK);
    } else {
      RasterBlockReset(block);
    }
  }

  if (subset == kInkNone) {
    ++context->pendingSkip;
    return;
  }
  if (context->pendingSkip > 0) {
    EmitSkipRows(&context->commonBlock, context->outputList, context->pendingSkip);
    context->pendingSkip = 0;
  }
  if (subset != context->currentInkSubset) {
    CommandBlock* block = CommandBlockFirstEmpty(&context->commonBlock);
    EmitInkSubset(subset, context->colourMode, block);
    OutputAppend(context->outputList, *block);
  }
  context->currentInkSubset = subset;

  OutputList* list = context->outputList;
  switch (subset) {
    case kInkUpperKOnly:
      OutputAppend(list, *blocks[upperK]);
      break;
    case kInkLowerKOnly:
      OutputAppend(list, *blocks[lowerK]);
      break;
    case kInkBothKOnly:
      OutputAppend(list, *blocks[upperK]);
      OutputAppend(list, *blocks[lowerK]);
      break;
    default:
      for (int plane = 0; plane < context->planeCount; ++plane)
        OutputAppend(list, *blocks[plane]);
      break;
  }
}

void ScheduleRowsBefore(JobContext* context, int32_t endRow) {
  while (context->planes[0].current.blockRow < endRow) {
    ScheduleBlockRow(context);
    for (int p = 0; p < context->planeCount; ++p)
      ++context->planes[p].current.blockRow;
  }
}

ScheduleForecast ForecastBlockRow(const JobContext* context) {
  const int16_t upperK = UpperKPlaneIndex(context->colourMode);
  const int16_t lowerK = LowerKPlaneIndex(context->colourMode);
  const int16_t lastRow = static_cast<int16_t>(context->linesPerBlock - 1);
  int16_t subset = kInkNone;
  for (int plane = 0; plane < context->planeCount; ++plane) {
    const PlaneState& state = context->planes[plane];
    const CommandBlock* block = CommandBlockForRow(context, plane, state.current.blockRow);
    // The empty records FillBlockRow will add before the row is scheduled.
    const int32_t fill = state.current.lineInBlock < lastRow
                             ? kEmptyRecordSize * (lastRow - state.current.lineInBlock)
                             : 0;
    if (PayloadHasInk(RasterBlockLength(*block) + fill, context->linesPerBlock)) {
      subset = AddPlaneToSubset(subset, plane, upperK, lowerK);
    }
  }
  ScheduleForecast forecast{subset, 0, 0};
  if (subset != kInkNone) {
    forecast.commands =
        SkipCommandCount(context->pendingSkip) + (subset != context->currentInkSubset ? 1 : 0);
    forecast.entries = forecast.commands + ListedBlockCount(subset, context->planeCount);
  }
  return forecast;
}

int16_t ReserveOutputList(JobContext* context, const ScheduleForecast& forecast) {
  if (forecast.entries > kOutputEntryCapacity) return ResultRefused;
  if (!CommandBlockReserveEmpty(&context->commonBlock, forecast.commands)) return ResultNoMemory;
  return ResultOk;
}

}  // namespace corvane
