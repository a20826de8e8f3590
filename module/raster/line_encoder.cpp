// SPDX-License-Identifier: Apache-2.0
// The line encoder: turns one output line into its line record, written
// straight into the plane's raster block at its cursor: the line start, the
// repeat codes of the blank bytes before the ink, the ink span coded by the
// span coder's build in use (raster/span_coder.h), and the line end. The
// span's codes come from the same rules whether they are written or only
// counted, so LineRecordSize cannot disagree with AppendLineRecord.
#include "raster/line_encoder.h"

#include <cstddef>

#include "raster/span_coder.h"
#include "raster/span_rules.h"

namespace corvane {
namespace {

// Writes repeat codes for `count` (at least 1) zero bytes at `out`; returns
// their end. A single zero is the literal 00 00.
uint8_t* PutLeadingBlank(uint8_t* out, int32_t count) {
  auto zeros = static_cast<size_t>(count);
  for (; zeros > kMaxRepeat; zeros -= kMaxRepeat) {
    *out++ = static_cast<uint8_t>(1 - static_cast<int>(kMaxRepeat));
    *out++ = 0;
  }
  *out++ = static_cast<uint8_t>(1 - static_cast<int>(zeros));
  *out++ = 0;
  return out;
}

// The bytes of the leading blank of `count` zeros: 2 per started kMaxRepeat.
int32_t LeadingBlankSize(int32_t count) {
  constexpr auto most = static_cast<int32_t>(kMaxRepeat);
  return count > 0 ? 2 * ((count + most - 1) / most) : 0;
}

// The span count of a data record, formed in 16 bits.
size_t SpanCount(const LineState& line) {
  return static_cast<uint16_t>(line.lastByte - line.firstByte + 1);
}

}  // namespace

void AppendLineRecord(CommandBlock* block, const LineState& line, const uint8_t* data) {
  if (line.blank == kLineBlank) {
    AppendEmptyLine(block);
    return;
  }
  uint8_t* at = block->cursor;
  *at++ = kLineStart;
  if (line.firstByte > 0) at = PutLeadingBlank(at, line.firstByte);
  const size_t count = SpanCount(line);
  // The span coder may put the codes together in the block's free room, and
  // store past them there, when the room behind the whole record, its line
  // end included, takes those stores; otherwise it puts them together aside
  // and writes nothing past the record.
  if (count > 0)
    at = CodeSpanCodes(at, block->base + block->capacity - 1, data + line.firstByte, count);
  *at++ = kLineEnd;
  const auto size = static_cast<int32_t>(at - block->cursor);
  block->cursor = at;
  RasterBlockAddLength(block, size);
}

void AppendEmptyLine(CommandBlock* block) {
  block->cursor[0] = kLineStart;
  block->cursor[1] = kLineEnd;
  block->cursor += kEmptyRecordSize;
  RasterBlockAddLength(block, kEmptyRecordSize);
}

int16_t EncodeLeadingBlank(uint8_t* out, int32_t count) {
  if (count < 1) return 0;
  return static_cast<int16_t>(PutLeadingBlank(out, count) - out);
}

uint16_t CompressSpan(uint8_t* out, const uint8_t* source, int32_t count) {
  if (count <= 0) return 0;
  return static_cast<uint16_t>(CodeSpanCodes(out, nullptr, source, static_cast<size_t>(count)) -
                               out);
}

int32_t LineRecordSize(const LineState& line, const uint8_t* data) {
  if (line.blank == kLineBlank) return kEmptyRecordSize;
  const size_t count = SpanCount(line);
  const size_t span = count > 0 ? SpanCodesSize(data + line.firstByte, count) : 0;
  return 2 + LeadingBlankSize(line.firstByte) + static_cast<int32_t>(span);
}

}  // namespace corvane
