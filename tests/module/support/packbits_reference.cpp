// SPDX-License-Identifier: Apache-2.0
// The reference decoder and encoder of line records (see the header). Both
// are written for obviousness, not speed.
#include "support/packbits_reference.h"

namespace corvane_test {
namespace {

inline constexpr uint8_t kLineStart = 0x00;
inline constexpr uint8_t kLineEnd = 0x80;

// Decodes the one code at codes[at] (whose count byte is not 80) into
// `bytes`; returns the size of the code, or 0 when it runs past `size`.
size_t DecodeOneCode(const uint8_t* codes, size_t size, size_t at, std::vector<uint8_t>* bytes) {
  const uint8_t countByte = codes[at];
  if (countByte <= 0x7F) {
    // count byte k: the next k + 1 bytes are literal
    const size_t literal = size_t{countByte} + 1;
    if (size - at - 1 < literal) return 0;
    for (size_t i = 0; i < literal; ++i)
      bytes->push_back(codes[at + 1 + i]);
    return 1 + literal;
  }
  // count byte k from 81 to FF, read as -127 .. -1: 1 - k copies of the next byte
  if (size - at - 1 < 1) return 0;
  const int copies = 1 - static_cast<int8_t>(countByte);
  for (int i = 0; i < copies; ++i)
    bytes->push_back(codes[at + 1]);
  return 2;
}

}  // namespace

const char* DecodeStatusName(DecodeStatus status) {
  switch (status) {
    case DecodeStatus::kOk:
      return "ok";
    case DecodeStatus::kMissingLineStart:
      return "missing line start 00";
    case DecodeStatus::kTruncated:
      return "truncated code";
    case DecodeStatus::kMissingLineEnd:
      return "missing line end 80";
    case DecodeStatus::kStrayLineEnd:
      return "stray 80 among bare codes";
  }
  return "unknown status";
}

DecodeStatus DecodeCodes(const uint8_t* codes, size_t size, std::vector<uint8_t>* bytes) {
  size_t at = 0;
  while (at < size) {
    if (codes[at] == kLineEnd) return DecodeStatus::kStrayLineEnd;
    const size_t used = DecodeOneCode(codes, size, at, bytes);
    if (used == 0) return DecodeStatus::kTruncated;
    at += used;
  }
  return DecodeStatus::kOk;
}

DecodeStatus DecodeLineRecord(const uint8_t* record, size_t available, std::vector<uint8_t>* bytes,
                              size_t* recordSize) {
  if (available < 1 || record[0] != kLineStart) return DecodeStatus::kMissingLineStart;
  size_t at = 1;
  while (true) {
    if (at >= available) return DecodeStatus::kMissingLineEnd;
    if (record[at] == kLineEnd) break;
    const size_t used = DecodeOneCode(record, available, at, bytes);
    if (used == 0) return DecodeStatus::kTruncated;
    at += used;
  }
  *recordSize = at + 1;
  return DecodeStatus::kOk;
}

void ReferenceCompressSpan(const uint8_t* source, size_t count, std::vector<uint8_t>* out) {
  bool literalOpen = false;
  size_t countByte = 0;  // index in `out` of the open literal run's count byte
  size_t i = 0;
  while (i < count) {
    // The next run: b bytes of value v.
    const uint8_t v = source[i];
    size_t b = 1;
    while (i + b < count && source[i + b] == v)
      ++b;
    i += b;

    if (literalOpen) {
      if (b == 1) {
        (*out)[countByte] += 1;
        out->push_back(v);
        if ((*out)[countByte] == 0x7F) literalOpen = false;
        continue;
      }
      if (b == 2) {
        if ((*out)[countByte] <= 0x7C) {
          (*out)[countByte] += 2;
          out->push_back(v);
          out->push_back(v);
        } else {
          countByte = out->size();
          out->push_back(0x01);
          out->push_back(v);
          out->push_back(v);
        }
        continue;
      }
      literalOpen = false;
    }

    while (b > 128) {
      out->push_back(0x81);
      out->push_back(v);
      b -= 128;
    }
    if (b >= 2) {
      out->push_back(static_cast<uint8_t>(1 - static_cast<int>(b)));
      out->push_back(v);
    } else {
      countByte = out->size();
      out->push_back(0x00);
      out->push_back(v);
      literalOpen = true;
    }
  }
}

void ReferenceLeadingBlank(int32_t count, std::vector<uint8_t>* out) {
  while (count > 128) {
    out->push_back(0x81);
    out->push_back(0x00);
    count -= 128;
  }
  out->push_back(static_cast<uint8_t>(1 - count));
  out->push_back(0x00);
}

std::vector<uint8_t> ReferenceLineRecord(const uint8_t* line, bool blank, int32_t firstByte,
                                         int32_t lastByte) {
  std::vector<uint8_t> record;
  record.push_back(kLineStart);
  if (!blank) {
    if (firstByte != 0) ReferenceLeadingBlank(firstByte, &record);
    ReferenceCompressSpan(line + firstByte, static_cast<size_t>(lastByte - firstByte + 1), &record);
  }
  record.push_back(kLineEnd);
  return record;
}

}  // namespace corvane_test
