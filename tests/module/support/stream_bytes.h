// SPDX-License-Identifier: Apache-2.0
// Literal command bytes for the job tests, spelled the way the printer
// reads them, so expected streams can be written out by hand.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace corvane_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A count of zero or less gives an empty result.
inline Bytes Repeat(const Bytes& part, int times) {
  Bytes all;
  for (int i = 0; i < times; ++i)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline const Bytes kEmptyRecord = {0x00, 0x80};

// Two commands of six bytes. In both, 01 00 is the parameter length, low byte first, followed by
// the one parameter byte.
inline Bytes PageHeader(uint8_t linesPerBlock = 0x10) {
  return {0x1B, 0x28, 0x49, 0x01, 0x00, 0x01, 0x1B, 0x28, 0x4A, 0x01, 0x00, linesPerBlock};
}

// The length 02 00 is low byte first, but the row count is high byte first: 300 rows end in 01 2C.
inline Bytes Skip(uint16_t rows) {
  return {0x1B,
          0x28,
          0x65,
          0x02,
          0x00,
          static_cast<uint8_t>(rows >> 8),
          static_cast<uint8_t>(rows & 0xFF)};
}

inline Bytes Select(std::initializer_list<uint8_t> letters) {
  // The vector starts zeroed, so bytes[4], the high byte of the length, stays 0. This holds for up
  // to 255 letters.
  Bytes bytes(5 + letters.size());
  bytes[0] = 0x1B;
  bytes[1] = 0x28;
  bytes[2] = 0x4C;
  bytes[3] = static_cast<uint8_t>(letters.size());
  std::copy(letters.begin(), letters.end(), bytes.begin() + 5);
  return bytes;
}

// A raster block around `payload`.
inline Bytes RasterBlock(const Bytes& payload) {
  Bytes bytes(5 + payload.size());
  bytes[0] = 0x1B;
  bytes[1] = 0x28;
  bytes[2] = 0x46;
  // The length is low byte first, so a payload of 300 bytes gives 2C 01. Two bytes hold at most
  // 65535.
  bytes[3] = static_cast<uint8_t>(payload.size() & 0xFF);
  bytes[4] = static_cast<uint8_t>(payload.size() >> 8);
  std::copy(payload.begin(), payload.end(), bytes.begin() + 5);
  return bytes;
}

// Line start 00, count byte 00 for one literal, the literal, then line end 80.
inline Bytes SingleByteRecord(uint8_t value) {
  return {0x00, 0x00, value, 0x80};
}

inline const Bytes kBareRasterBlock = {0x1B, 0x28, 0x46, 0x00, 0x00};

}  // namespace corvane_test
