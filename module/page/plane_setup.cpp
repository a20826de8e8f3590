// SPDX-License-Identifier: Apache-2.0
// Plane setup for each page. A full setup allocates, per output plane, a
// line buffer, a raster block and a pending block that start with the
// raster block header. A form-feed job whose next page keeps the same plane
// layout re-initialises the planes it already has instead.
#include "page/plane_setup.h"

#include "config/job_settings.h"
#include "config/print_mode.h"
#include "core/memory.h"

namespace corvane {
namespace {

// The per-plane shifts of every output plane in the eight-plane mode.
constexpr int16_t kSplitOutputShifts[kMaxPlanes] = {1, 1, 1, 1, 1, 1, 1, 1};

// What a print-mode row and raster width make of the planes.
struct PlaneLayout {
  int16_t colourMode;
  int16_t planeCount;
  int16_t sourcePlaneCount;
  int16_t pixelShifts[kMaxPlanes];
  int16_t outputShifts[kMaxPlanes];
  int32_t lineBufferSizes[kMaxPlanes];
};

// The pixel shift for a bits code (low five bits): 1, 2, 4 bits per pixel;
// 0 is taken as 4 bits. -1 for any other code.
int16_t PixelShiftOf(int16_t bitsCode) {
  switch (bitsCode & 0x1F) {
    case 0:
      return 1;
    case 1:
      return 3;
    case 2:
      return 2;
    case 4:
      return 1;
    default:
      return -1;
  }
}

bool LayoutFromRow(const PrintModeRow& row, int16_t rasterWidth, PlaneLayout* layout) {
  *layout = PlaneLayout{};
  layout->colourMode = row.colourMode;
  layout->planeCount = kPlaneCountOf[row.colourMode];
  layout->sourcePlaneCount = kSourcePlaneCountOf[row.colourMode];
  for (int p = 0; p < layout->sourcePlaneCount; ++p) {
    layout->pixelShifts[p] = PixelShiftOf(row.planeSpecs[p].bitsCode);
    if (layout->pixelShifts[p] < 0) return false;
  }
  const bool split = row.colourMode == kColourCMYkSplit;
  for (int p = 0; p < layout->planeCount; ++p) {
    if (split) layout->outputShifts[p] = kSplitOutputShifts[p];
    const int32_t bitsPerPixel = 8 >> (split ? layout->outputShifts[p] : layout->pixelShifts[p]);
    layout->lineBufferSizes[p] = (rasterWidth * bitsPerPixel + 7) / 8 + 1;
  }
  return true;
}

// The inks in plane order, their depths and the line buffer sizes all hold.
bool SameLayout(const JobContext* context, const PlaneLayout& layout) {
  if (context->colourMode != layout.colourMode || context->planeCount != layout.planeCount ||
      context->sourcePlaneCount != layout.sourcePlaneCount) {
    return false;
  }
  for (int p = 0; p < kMaxPlanes; ++p) {
    if (context->planes[p].pixelShift != layout.pixelShifts[p] ||
        context->planes[p].outputShift != layout.outputShifts[p] ||
        context->lineBufferSizes[p] != layout.lineBufferSizes[p]) {
      return false;
    }
  }
  return true;
}

// Fresh line states and bare raster and pending blocks for every plane.
void ResetPlanesForPage(JobContext* context) {
  for (int p = 0; p < context->planeCount; ++p) {
    PlaneState& plane = context->planes[p];
    RasterBlockReset(&plane.rasterBlock);
    plane.current = kFreshLineState;
    plane.next = kFreshLineState;
    RasterBlockReset(&context->pendingBlocks[p]);
    context->pendingBlocks[p].savedLength = kRasterBlockHeaderSize;
  }
  context->pendingSkip = 0;
  context->previousLineNumber = -1;
}

// A RasterBlock of full capacity holding just its header.
bool AllocateRasterBlock(CommandBlock* block) {
  block->base = static_cast<uint8_t*>(MemAlloc(kRasterBlockCapacity));
  if (block->base == nullptr) return false;
  block->capacity = kRasterBlockCapacity;
  block->next = nullptr;
  block->savedLength = 0;
  RasterBlockReset(block);
  return true;
}

int16_t FullSetup(JobContext* context, const PrintModeRow& row, const PlaneLayout& layout,
                  int16_t rasterWidth) {
  // Whatever an earlier page or a failed attempt left goes first.
  PlaneBuffersRelease(context);

  context->colourMode = layout.colourMode;
  context->planeCount = layout.planeCount;
  context->sourcePlaneCount = layout.sourcePlaneCount;
  context->rasterWidth = rasterWidth;
  for (int p = 0; p < kMaxPlanes; ++p) {
    context->planes[p].pixelShift = layout.pixelShifts[p];
    context->planes[p].outputShift = layout.outputShifts[p];
    context->lineBufferSizes[p] = 0;
  }
  for (int p = 0; p < layout.planeCount; ++p) {
    context->lineBuffers[p] = static_cast<uint8_t*>(MemAlloc(layout.lineBufferSizes[p]));
    if (context->lineBuffers[p] == nullptr) return ResultNoMemory;
    context->lineBufferSizes[p] = layout.lineBufferSizes[p];
  }
  context->planesSetUp = true;
  for (int p = 0; p < layout.planeCount; ++p) {
    PlaneState& plane = context->planes[p];
    if (!AllocateRasterBlock(&plane.rasterBlock)) return ResultNoMemory;
    plane.current = kFreshLineState;
    plane.next = kFreshLineState;
    if (!AllocateRasterBlock(&context->pendingBlocks[p])) return ResultNoMemory;
  }
  for (int p = 0; p < layout.planeCount; ++p) {
    context->pendingBlocks[p].savedLength = kRasterBlockHeaderSize;
  }
  context->linesPerBlock = row.linesPerBlock;
  context->completionMode = kCompleteNothing;
  context->headerState = kHeaderPending;
  context->currentInkSubset = 0;
  context->pendingSkip = 0;
  context->previousLineNumber = -1;
  return ResultOk;
}

}  // namespace

bool PlanesReady(const JobContext* context) {
  if (!context->planesSetUp || context->planeCount <= 0) return false;
  for (int p = 0; p < context->planeCount; ++p) {
    if (context->planes[p].rasterBlock.base == nullptr ||
        context->pendingBlocks[p].base == nullptr || context->lineBuffers[p] == nullptr) {
      return false;
    }
  }
  return true;
}

void PlaneBuffersRelease(JobContext* context) {
  for (int plane = 0; plane < kMaxPlanes; ++plane) {
    CommandBlockRelease(&context->planes[plane].rasterBlock);
    MemFree(context->pendingBlocks[plane].base);
    context->pendingBlocks[plane].base = nullptr;
    MemFree(context->lineBuffers[plane]);
    context->lineBuffers[plane] = nullptr;
  }
}

int16_t PlaneSetup(JobContext* context, const JobSettings* settings) {
  const PrintModeRow* row = PrintModeRowFor(settings);
  const int16_t rasterWidth = SettingsField(settings, kRasterWidthOffset);
  if (row == nullptr || rasterWidth <= 0) return ResultRefused;
  PlaneLayout layout;
  if (!LayoutFromRow(*row, rasterWidth, &layout)) return ResultRefused;

  // A form-feed job keeps the buffers of its earlier page when the new page
  // lays its planes out the same way; nothing of the old page survives.
  if (context->formFeedMode == 1 && PlanesReady(context) && SameLayout(context, layout)) {
    context->rasterWidth = rasterWidth;
    ResetPlanesForPage(context);
    return ResultOk;
  }
  return FullSetup(context, *row, layout, rasterWidth);
}

}  // namespace corvane
