// SPDX-License-Identifier: Apache-2.0
// The eight-plane colour mode: each of the four source planes, several
// levels per pixel, becomes two output planes of 4-bit values that a table
// derives from the source level.
#pragma once

#include <cstdint>

#include "core/line_state.h"
#include "corvane/output.h"

namespace corvane {

// Per output plane, the value for each source level below its LevelLimit.
inline constexpr uint8_t SplitTable[kMaxPlanes][8] = {
    {0x00, 0x01, 0x02, 0x02, 0x05, 0x05, 0x07, 0x09},
    {0x00, 0x00, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0A},
    {0x00, 0x01, 0x02, 0x02, 0x05, 0x05, 0x07, 0x08},
    {0x00, 0x00, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00},
    {0x00, 0x00, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0A},
    {0x00, 0x01, 0x02, 0x02, 0x05, 0x05, 0x07, 0x09},
    {0x00, 0x00, 0x03, 0x04, 0x05, 0x06, 0x06, 0x08},
    {0x00, 0x01, 0x02, 0x02, 0x05, 0x00, 0x00, 0x00},
};

// Per output plane, the number of source levels its table covers; higher
// levels give 0.
inline constexpr int16_t LevelLimit[kMaxPlanes] = {8, 8, 8, 5, 8, 8, 8, 5};

// How a source line is cleaned in place once the line is accepted: the
// span's boundary bytes with the pixels outside the span cleared, and the
// whole bytes before the examined range zeroed.
struct SourceCleaning {
  uint8_t* data;  // null: nothing to clean
  int32_t zeroBytes;
  int32_t firstEdgeAt;
  int32_t lastEdgeAt;
  uint8_t firstEdge;  // written when not zero
  uint8_t lastEdge;   // written when not zero
};

// True when the eight-plane mode can take this source line: blank, or with
// a start and tail that are not negative, a start not beyond its end and an
// end within the raster width.
bool SplitLineFits(const PlaneLine& line, int16_t rasterWidth);

// Splits one line of every source plane into the eight output lines
// `outputLines` (each as long as the raster width needs), filling each
// output plane's extent and line state. The source lines are only read;
// `cleaning` says what to write back into them.
void SplitSourceLines(const LineInput* input, uint8_t* const* outputLines, LineState* next,
                      LineExtent* extents, SourceCleaning* cleaning);

// Writes the cleaning of the accepted line back into the host's source lines.
void ApplySourceCleaning(const SourceCleaning* cleaning, int sourcePlaneCount);

}  // namespace corvane
