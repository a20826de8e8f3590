// SPDX-License-Identifier: Apache-2.0
// Encoding a raster line into a line record inside its plane's raster
// block: 00, repeat codes for the blank bytes before the ink, the ink span
// compressed by the PackBits convention, and 80. A blank line is 00 80.
#pragma once

#include <cstdint>

#include "core/command_block.h"
#include "core/line_state.h"
#include "raster/instruction_sets.h"
#include "raster/span_rules.h"

namespace corvane {

inline constexpr int32_t kEmptyRecordSize = 2;

// Appends the record of `line` (its blank flag and byte extent) encoded from
// `data` at the block's cursor and adds its size to the payload length. The
// block's free room behind the record may be used while it is coded; nothing
// past the block's capacity is written.
void AppendLineRecord(CommandBlock* block, const LineState& line, const uint8_t* data);

// Appends the empty record 00 80.
void AppendEmptyLine(CommandBlock* block);

// Writes repeat codes for `count` zero bytes (1 .. 32767); returns the bytes
// written, 2 per started 128. A count below 1 writes nothing.
int16_t EncodeLeadingBlank(uint8_t* out, int32_t count);

// Compresses `count` bytes (0 .. 65535) by the grouping rules
// (raster/span_rules.h) into literal and repeat codes; returns the bytes
// written, at most SpanCodesBound(count), which the caller must have room
// for. Nothing past them is written, and no source byte past `count` is
// read.
uint16_t CompressSpan(uint8_t* out, const uint8_t* source, int32_t count);

// The exact size in bytes of the record AppendLineRecord would write, without
// writing it: the same grouping, counted instead of written. For refusing a
// line whose record would not fit its block.
int32_t LineRecordSize(const LineState& line, const uint8_t* data);

// An upper bound on the record size for a line with ink from firstByte to
// lastByte: 2 + 2 * ceil(f / 128) + n + ceil(n / 126).
inline int32_t LineRecordBound(int32_t firstByte, int32_t lastByte) {
  constexpr auto repeat = static_cast<int32_t>(kMaxRepeat);
  return 2 + 2 * ((firstByte + repeat - 1) / repeat) + SpanCodesBound(lastByte - firstByte + 1);
}

}  // namespace corvane
