// SPDX-License-Identifier: Apache-2.0
// Bytes and ink names as they appear in the decoder's messages.
#ifndef CORVANE_DECODER_BYTE_TEXT_H
#define CORVANE_DECODER_BYTE_TEXT_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace corvane::decode {

// A byte as 0xNN.
inline std::string HexByte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

}  // namespace corvane::decode

#endif  // CORVANE_DECODER_BYTE_TEXT_H
