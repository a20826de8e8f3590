// SPDX-License-Identifier: Apache-2.0
// Independent readings of the line record format for the tests and the
// benchmarks: a decoder written from the PackBits convention alone, and a
// deliberately plain byte-at-a-time encoder that follows the grouping rules
// run by run as they are worded. Neither shares code with the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane_test {

enum class DecodeStatus {
  kOk,
  kMissingLineStart,  // the record does not begin with 00
  kTruncated,         // a literal or repeat code runs past the end of the input
  kMissingLineEnd,    // the input ends before the closing 80
  kStrayLineEnd,      // bare codes contain the count byte 80
};

// A readable name for test messages.
const char* DecodeStatusName(DecodeStatus status);

// Decodes bare codes (no 00 in front, no 80 behind) and appends the bytes
// they stand for to `bytes`. Every input byte must belong to a code.
DecodeStatus DecodeCodes(const uint8_t* codes, size_t size, std::vector<uint8_t>* bytes);

// Decodes the line record at the start of `record` (at most `available`
// bytes are read): 00, codes, 80. Appends the line's bytes to `bytes` and
// stores the record's size, 80 included, in `recordSize` on success.
DecodeStatus DecodeLineRecord(const uint8_t* record, size_t available, std::vector<uint8_t>* bytes,
                              size_t* recordSize);

// The plain reference of CompressSpan: appends the codes for `count` source
// bytes to `out`.
void ReferenceCompressSpan(const uint8_t* source, size_t count, std::vector<uint8_t>* out);

// The plain reference of EncodeLeadingBlank: appends the codes for `count`
// (1 .. 32767) zero bytes to `out`.
void ReferenceLeadingBlank(int32_t count, std::vector<uint8_t>* out);

// The plain reference of a whole line record: 00 80 for a blank line, else
// 00, the leading blank for firstByte zeros, the span firstByte..lastByte and 80.
std::vector<uint8_t> ReferenceLineRecord(const uint8_t* line, bool blank, int32_t firstByte,
                                         int32_t lastByte);

}  // namespace corvane_test
