// SPDX-License-Identifier: Apache-2.0
// Where one plane's raster line stands, and the bytes a call examines of
// it: the per-line records that the job keeps for every plane and that the
// raster code reads and fills. Plain data, known to every layer above.
#pragma once

#include <cstdint>

namespace corvane {

// Plane slots of a job: output planes, and the source planes a host sends.
inline constexpr int kMaxPlanes = 8;
inline constexpr int kMaxSourcePlanes = 5;

// Whether a line carries ink (the `blank` field of LineState).
enum LineInk : int16_t {
  kLineBlank = 1,
  kLineInked = -2,
};

// Where one plane's line stands: the line of this call (`next`) or the
// block row being collected (`current`).
struct LineState {
  int32_t firstByte;    // first non-zero byte; 0 when blank
  int32_t lastByte;     // last non-zero byte; 0 when blank
  int16_t lineInBlock;  // lineNumber mod linesPerBlock; in `current` the last filled row, -1 = none
  int32_t lineNumber;
  int32_t blockRow;  // lineNumber / linesPerBlock
  int16_t blank;     // a LineInk
};

inline constexpr LineState kFreshLineState = {0, 0, -1, 0, 0, kLineBlank};

// The line a call examines for one plane.
struct LineExtent {
  uint8_t* data;
  int16_t end;    // pixel count: one past the last pixel
  int16_t start;  // first pixel examined
  int16_t tail;   // pixels at the end not examined
};

}  // namespace corvane
