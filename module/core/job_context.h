// SPDX-License-Identifier: Apache-2.0
// The job's whole state: the record behind the host's handle, with its
// per-plane records. Plain data at the bottom of the module; the operations
// that fill it live with the layers that own each field.
#pragma once

#include <cstdint>

#include "core/command_block.h"
#include "core/line_state.h"
#include "core/output_list.h"
#include "corvane/output.h"

namespace corvane {

// The job's place in the call protocol; the phase machine owns it.
struct PhaseWord;

// Every block row of a plane is collected in the plane's one raster block,
// which is reset for the next row once the host has acknowledged the list
// that carried it.
inline constexpr int32_t kBlocksPerPlane = 1;

// What the next OutputCompleteThree finishes.
enum CompletionMode : int16_t {
  kCompleteNothing = 0,
  kCompleteContinue = 1,  // a line added to the row being collected
  kCompleteFirstRow = 2,  // the page's first line opened its row
  kCompleteNextRow = 3,   // a line opened a later row: the collected one was listed
  kCompletePage = 4,      // the page end was listed
  kCompleteFormFeed = 5,  // a form feed was listed
};

// Whether the page has sent its page header.
enum HeaderState : int16_t {
  kHeaderPending = 0,
  kHeaderSent = 2,
};

struct PlaneState {
  CommandBlock rasterBlock;  // the raster block of the block row being collected
  LineState current;
  LineState next;
  int16_t pixelShift;   // log2 of the pixels per byte of the source line
  int16_t outputShift;  // colour mode 5: the same for the output line
};

struct JobContext {
  OutputList* outputList;
  bool planesSetUp;  // a full plane setup has run in this job
  PlaneState planes[kMaxPlanes];
  CommandBlock pendingBlocks[kMaxPlanes];
  CommandBlock commonBlock;
  LineExtent lineExtents[kMaxPlanes];
  int16_t linesPerBlock;
  CompletionMode completionMode;
  HeaderState headerState;
  int16_t currentInkSubset;  // the selection in force on the page (an InkSubset)
  int16_t formFeedMode;      // 1 = pages end with a form feed
  int32_t formLength;
  int32_t pendingSkip;
  int16_t colourMode;
  int16_t planeCount;
  int16_t sourcePlaneCount;
  PhaseWord* phaseWord;
  uint8_t* lineBuffers[kMaxPlanes];

  // Bookkeeping of our own that guards the host's input.
  int16_t rasterWidth;                  // of the last full plane setup
  int32_t lineBufferSizes[kMaxPlanes];  // bytes of each line buffer
  int32_t previousLineNumber;           // last line accepted on this page; -1 = none
  // Where each source plane's line of the last accepted call began: hosts
  // hand lines over at a steady stride, so the next ones can be foreseen.
  uintptr_t previousLineAddress[kMaxSourcePlanes];
};

// The context behind a host's handle variable, or null.
inline JobContext* JobContextOf(CorvaneJob** handle) {
  return handle == nullptr ? nullptr : reinterpret_cast<JobContext*>(*handle);
}

}  // namespace corvane
