// SPDX-License-Identifier: Apache-2.0
// Line intake. Each call examines the line of every plane, then encodes it
// into the block row being collected, or, when the line opens a later block
// row, completes the collected row, hands it to the scheduler and writes the
// new line into the pending blocks, so that nothing already listed for the
// host is touched before the acknowledgement.
//
// Everything that could refuse the line is decided before the first byte
// of the job changes: the line's number and geometry, room in the raster
// block for its record, room in the output list, and the command blocks
// the call will write into.
#include "page/line_intake.h"

#include "commands/command_vocabulary.h"
#include "config/print_mode.h"
#include "core/output_list.h"
#include "page/block_rows.h"
#include "page/line_scheduler.h"
#include "raster/line_encoder.h"
#include "raster/line_extent.h"
#include "raster/plane_split.h"

namespace corvane {
namespace {

// The line's examined range lies inside the bytes the host describes.
bool SourceLineFits(const PlaneLine& line) {
  if (line.data == nullptr || line.start == line.end) return true;
  return line.start >= 0 && line.tail >= 0;
}

void SetLinePosition(LineState* state, int32_t lineNumber, int16_t linesPerBlock) {
  state->lineInBlock = static_cast<int16_t>(lineNumber % linesPerBlock);
  state->lineNumber = lineNumber;
  state->blockRow = lineNumber / linesPerBlock;
}

void IntakeSourceLines(const JobContext* context, const LineInput* input, LineState* next,
                       LineExtent* extents) {
  for (int i = 0; i < context->sourcePlaneCount; ++i) {
    const PlaneLine& line = input->planeLines[i];
    extents[i] = LineExtent{line.data, line.end, line.start, line.tail};
    next[i].blank = FindByteExtent(extents[i], context->planes[i].pixelShift, &next[i].firstByte,
                                   &next[i].lastByte);
  }
}

// Room in a block for `records` bytes of new records and the empty records
// that will complete its row after the line.
bool RecordsFit(const CommandBlock& block, int32_t used, int32_t records) {
  return used + records <= block.capacity;
}

// The bytes the line's record takes: the cheap bound where it settles the
// question, the exact size where the line is near the limit.
int32_t RecordBytesWithin(const LineState& line, const uint8_t* data, int32_t room) {
  if (line.blank != kLineInked) return kEmptyRecordSize;
  const int32_t bound = LineRecordBound(line.firstByte, line.lastByte);
  return bound <= room ? bound : LineRecordSize(line, data);
}

// Every plane's block takes the line's record, the empty records before it
// and those that will complete the row.
bool LineFitsBlocks(const JobContext* context, LineKind kind, const LineState* next,
                    const LineExtent* extents) {
  const int16_t lastRow = static_cast<int16_t>(context->linesPerBlock - 1);
  for (int p = 0; p < context->planeCount; ++p) {
    const PlaneState& plane = context->planes[p];
    const CommandBlock* block;
    int32_t used;
    int16_t filledUpTo;
    if (kind == LineKind::kNextRow) {
      block = &context->pendingBlocks[p];
      used = block->savedLength;
      filledUpTo = -1;
    } else {
      block = CommandBlockForRow(
          context, p, kind == LineKind::kFirstRow ? next[p].blockRow : plane.current.blockRow);
      used = CommandBlockUsed(*block);
      filledUpTo = kind == LineKind::kFirstRow ? -1 : plane.current.lineInBlock;
    }
    const int16_t line = next[p].lineInBlock;
    const int32_t emptyBefore = line - 1 > filledUpTo ? line - 1 - filledUpTo : 0;
    const int32_t emptyAfter = lastRow - line;
    const int32_t empties = kEmptyRecordSize * (emptyBefore + emptyAfter);
    const int32_t room = block->capacity - used - empties;
    if (room < 0 ||
        !RecordsFit(*block, used + empties, RecordBytesWithin(next[p], extents[p].data, room))) {
      return false;
    }
  }
  return true;
}

// ContinueBlockRow for one plane: empty records for the rows the host
// skipped, then the line's record.
void AppendToCollectedRow(JobContext* context, int plane) {
  PlaneState& state = context->planes[plane];
  CommandBlock* block = CommandBlockForRow(context, plane, state.current.blockRow);
  while (state.current.lineInBlock < state.next.lineInBlock - 1) {
    AppendEmptyLine(block);
    ++state.current.lineInBlock;
  }
  AppendLineRecord(block, state.next, context->lineExtents[plane].data);
}

void ContinueBlockRow(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p)
    AppendToCollectedRow(context, p);
}

void OpenFirstBlockRow(JobContext* context) {
  context->pendingSkip = context->planes[0].next.blockRow;
  for (int p = 0; p < context->planeCount; ++p) {
    PlaneState& plane = context->planes[p];
    plane.current = plane.next;
    plane.current.lineInBlock = -1;
  }
  ContinueBlockRow(context);
}

void OpenNextBlockRow(JobContext* context) {
  FillEveryBlockRow(context);
  FillPendingBlocks(context);

  // The acknowledgement moves the current rows on; here they stay.
  const int32_t firstRow = context->planes[0].current.blockRow;
  const int32_t nextRow = context->planes[0].next.blockRow;
  const int32_t limit = ListedRowsEnd(context, nextRow);
  ScheduleRowsBefore(context, limit);
  SetCurrentBlockRow(context, firstRow);

  EmitSkipRows(&context->commonBlock, context->outputList, nextRow - limit);
}

// The commands and entries this call will list.
ScheduleForecast ForecastCall(const JobContext* context, LineKind kind, const LineState& next0) {
  ScheduleForecast forecast{kInkNone, 0, 0};
  if (kind == LineKind::kNextRow) {
    forecast = ForecastBlockRow(context);
    const int32_t rowsBetween = next0.blockRow - (context->planes[0].current.blockRow + 1);
    const int32_t skips = SkipCommandCount(rowsBetween);
    forecast.commands += skips;
    forecast.entries += skips;
  }
  if (context->headerState != kHeaderSent) {
    ++forecast.commands;
    ++forecast.entries;
  }
  return forecast;
}

}  // namespace

LineKind ClassifyLine(const JobContext* context, const LineState& next) {
  const LineState& current = context->planes[0].current;
  if (next.blockRow == current.blockRow) return LineKind::kContinueRow;
  if (current.lineInBlock == -1) return LineKind::kFirstRow;
  return LineKind::kNextRow;
}

CompletionMode CompletionAfter(LineKind kind) {
  switch (kind) {
    case LineKind::kContinueRow:
      return kCompleteContinue;
    case LineKind::kFirstRow:
      return kCompleteFirstRow;
    case LineKind::kNextRow:
      break;
  }
  return kCompleteNextRow;
}

int16_t LineIntake(JobContext* context, const LineInput* input, OutputDescriptor** out) {
  const int32_t lineNumber = input->lineNumber;
  const int16_t linesPerBlock = context->linesPerBlock;
  if (lineNumber < 0 || lineNumber <= context->previousLineNumber || linesPerBlock <= 0 ||
      lineNumber / linesPerBlock > kMaxBlockRow) {
    return ResultRefused;
  }
  const bool split = context->colourMode == kColourCMYkSplit;
  for (int i = 0; i < context->sourcePlaneCount; ++i) {
    const PlaneLine& line = input->planeLines[i];
    if (!(split ? SplitLineFits(line, context->rasterWidth) : SourceLineFits(line))) {
      return ResultRefused;
    }
  }

  // The eight-plane split reads two 4-bit pixels a byte.
  const auto sourceShift = [&](int i) {
    return split ? int16_t{1} : context->planes[i].pixelShift;
  };
  for (int i = 0; i < context->sourcePlaneCount; ++i) {
    const PlaneLine& line = input->planeLines[i];
    PrefetchLineEnds(LineExtent{line.data, line.end, line.start, line.tail}, sourceShift(i));
  }

  // Examine the line into scratch state; the job is not touched yet.
  LineState next[kMaxPlanes];
  LineExtent extents[kMaxPlanes];
  SourceCleaning cleaning[kMaxSourcePlanes] = {};
  for (int p = 0; p < context->planeCount; ++p) {
    next[p] = LineState{};
    extents[p] = LineExtent{context->lineBuffers[p], 0, 0, 0};
  }
  if (split) {
    SplitSourceLines(input, context->lineBuffers, next, extents, cleaning);
  } else {
    IntakeSourceLines(context, input, next, extents);
  }
  for (int p = 0; p < context->planeCount; ++p)
    SetLinePosition(&next[p], lineNumber, linesPerBlock);

  const LineKind kind = ClassifyLine(context, next[0]);
  if (!LineFitsBlocks(context, kind, next, extents)) return ResultRefused;
  const int16_t reserved = ReserveOutputList(context, ForecastCall(context, kind, next[0]));
  if (reserved < 0) return reserved;

  // The line is accepted: from here on nothing can fail.
  if (split) ApplySourceCleaning(cleaning, context->sourcePlaneCount);
  for (int i = 0; i < context->sourcePlaneCount; ++i) {
    const PlaneLine& line = input->planeLines[i];
    const auto address = reinterpret_cast<uintptr_t>(line.data);
    const uintptr_t before = context->previousLineAddress[i];
    if (address != 0 && before != 0) {
      PrefetchLineEnds(LineExtent{line.data, line.end, line.start, line.tail}, sourceShift(i),
                       static_cast<intptr_t>(address - before));
    }
    context->previousLineAddress[i] = address;
  }
  context->previousLineNumber = lineNumber;
  OutputListClear(context->outputList);
  if (context->headerState != kHeaderSent) {
    EmitPageHeaderEntry(&context->commonBlock, context->outputList, linesPerBlock);
    context->headerState = kHeaderSent;
  }
  for (int p = 0; p < context->planeCount; ++p) {
    context->planes[p].next = next[p];
    context->lineExtents[p] = extents[p];
  }
  context->completionMode = CompletionAfter(kind);
  switch (kind) {
    case LineKind::kContinueRow:
      ContinueBlockRow(context);
      break;
    case LineKind::kFirstRow:
      OpenFirstBlockRow(context);
      break;
    case LineKind::kNextRow:
      OpenNextBlockRow(context);
      break;
  }
  OutputHandOut(context->outputList, out);
  return ResultOk;
}

}  // namespace corvane
