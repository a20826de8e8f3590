// The job's whole state: the record behind the host's handle, with its
// per-plane records. Plain data; the operations that fill it live with
// the subsystems that own each field.
#pragma once

#include <cstdint>

#include "core/command_block.h"
#include "corvane/output.h"

namespace corvane {

inline constexpr int kMaxPlanes = 8;
inline constexpr int kMaxSourcePlanes = 5;
inline constexpr int32_t kOutputEntryCapacity = 110;

struct PhaseWord {
  int16_t phase;
  int16_t variant;  // 0 = normal job, 1 = form-feed job
};

// The job's single output list: the descriptor the host reads and its
// array of kOutputEntryCapacity entries.
struct OutputList {
  OutputDescriptor* descriptor;
  OutputEntry* entries;
};

// Where one plane's line stands: the line of this call (`next`) or the
// block row being collected (`current`).
struct LineState {
  int32_t firstByte;    // first non-zero byte; 0 when blank
  int32_t lastByte;     // last non-zero byte; 0 when blank
  int16_t lineInBlock;  // lineNumber mod linesPerBlock; in `current` the last filled row, -1 = none
  int32_t lineNumber;
  int32_t blockRow;  // lineNumber / linesPerBlock
  int16_t blank;     // 1 = no ink, -2 = ink
};

inline constexpr int16_t kLineBlank = 1;
inline constexpr int16_t kLineInked = -2;
inline constexpr LineState kFreshLineState = {0, 0, -1, 0, 0, kLineBlank};

// The line a call examines for one plane.
struct LineExtent {
  uint8_t* data;
  int16_t end;    // pixel count: one past the last pixel
  int16_t start;  // first pixel examined
  int16_t tail;   // pixels at the end not examined
};

struct PlaneState {
  CommandBlock rasterBlock;  // head of the plane's chain of raster blocks
  LineState current;
  LineState next;
  int16_t pixelShift;   // log2 of the pixels per byte of the source line
  int16_t outputShift;  // colour mode 5: the same for the output line
};

struct JobContext {
  OutputList* outputList;
  int16_t blocksPerPlane;
  PlaneState planes[kMaxPlanes];
  CommandBlock pendingBlocks[kMaxPlanes];
  CommandBlock commonBlock;
  LineExtent lineExtents[kMaxPlanes];
  int16_t linesPerBlock;
  int16_t completionMode;
  int16_t headerState;
  int16_t currentInkSubset;
  int16_t formFeedMode;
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

// What the next OutputCompleteThree finishes.
enum CompletionMode : int16_t {
  kCompleteNothing = 0,
  kCompleteContinue = 1,
  kCompleteFirstRow = 2,
  kCompleteNextRow = 3,
  kCompletePage = 4,
  kCompleteFormFeed = 5,
};

inline constexpr int16_t kHeaderSent = 2;

// The context behind a host's handle variable, or null.
inline JobContext* JobContextOf(CorvaneJob** handle) {
  return handle == nullptr ? nullptr : reinterpret_cast<JobContext*>(*handle);
}

}  // namespace corvane
