// SPDX-License-Identifier: Apache-2.0
// Reading one line record of a raster block.
//
// A record is 00, run-length codes, 80. Its codes give the line's bytes from
// byte 0 to the last byte the driver sent; the empty record 00 80 is a blank
// line.
#ifndef CORVANE_DECODER_LINE_RECORD_H
#define CORVANE_DECODER_LINE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::decode {

// Where a record goes wrong, as an offset into the block's payload.
struct RecordFault {
  size_t at = 0;
  std::string message;
};

// Decodes the record that starts at payload[cursor] into line (replacing its
// contents) and moves cursor past the record's closing 80. Refuses a record
// that runs past the payload or whose line would be wider than maxLineBytes.
std::optional<RecordFault> DecodeLineRecord(std::span<const uint8_t> payload, size_t& cursor,
                                            size_t maxLineBytes, std::vector<uint8_t>& line);

}  // namespace corvane::decode

#endif  // CORVANE_DECODER_LINE_RECORD_H
