// SPDX-License-Identifier: Apache-2.0
// Reading one line record of a raster block: the run-length codes between the
// record's opening 00 and closing 80, checked against the block's end and the
// widest line the caller accepts before anything is written.
#include "line_record.h"

#include "byte_text.h"

namespace corvane::decode {
namespace {

constexpr uint8_t kRecordStart = 0x00;
constexpr uint8_t kRecordEnd = 0x80;

RecordFault Fault(size_t at, std::string message) {
  return RecordFault{at, std::move(message)};
}

}  // namespace

std::optional<RecordFault> DecodeLineRecord(std::span<const uint8_t> payload, size_t& cursor,
                                            size_t maxLineBytes, std::vector<uint8_t>& line) {
  line.clear();
  const size_t start = cursor;
  if (payload[start] != kRecordStart) {
    return Fault(start, "line record starts with " + HexByte(payload[start]) + " instead of 0x00");
  }
  size_t at = start + 1;
  while (true) {
    if (at >= payload.size()) {
      return Fault(start, "line record is not closed by 0x80 before the end of its raster block");
    }
    const uint8_t code = payload[at];
    if (code == kRecordEnd) break;
    // 00..7F: that many plus one literal bytes; 81..FF: the next byte repeated
    // 257 - code times (2 to 128).
    const bool literal = code < kRecordEnd;
    const size_t count = literal ? size_t{code} + 1 : 257 - size_t{code};
    const size_t operand = literal ? count : 1;
    if (payload.size() - at - 1 < operand) {
      return Fault(at, std::string(literal ? "literal" : "repeat") + " of " +
                           std::to_string(count) + " bytes runs past the end of its raster block");
    }
    if (count > maxLineBytes - line.size()) {
      return Fault(at, "line is wider than " + std::to_string(maxLineBytes) + " bytes");
    }
    if (literal) {
      line.insert(line.end(), payload.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  payload.begin() + static_cast<std::ptrdiff_t>(at + 1 + count));
    } else {
      line.insert(line.end(), count, payload[at + 1]);
    }
    at += 1 + operand;
  }
  cursor = at + 1;
  return std::nullopt;
}

}  // namespace corvane::decode
