// SPDX-License-Identifier: Apache-2.0
// The split's lookup tables, made at compile time from SplitTable and
// LevelLimit: per source plane, both output bytes of every source byte, and
// every nibble's values for the byte shuffles of the AVX2 build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "raster/plane_split.h"

namespace corvane {

inline constexpr int kSourcePlanes = 4;

constexpr uint8_t LevelValue(int plane, int level) {
  return level < LevelLimit[plane] ? SplitTable[plane][level] : 0;
}

// One output plane's byte for a source byte: the high nibble and the low
// nibble each mapped through the plane's table.
constexpr uint8_t SplitByte(int plane, int byte) {
  return static_cast<uint8_t>((LevelValue(plane, byte >> 4) << 4) | LevelValue(plane, byte & 0x0F));
}

// For source plane i, the bytes of both its output planes (i in the low
// byte, i + 4 in the high byte) for each source byte, so that one lookup
// splits a byte.
struct SplitPairTable {
  uint16_t value[256];
};

constexpr SplitPairTable MakeSplitPairTable(int source) {
  SplitPairTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    table.value[byte] = static_cast<uint16_t>(SplitByte(source, byte) |
                                              SplitByte(source + kSourcePlanes, byte) << 8);
  }
  return table;
}

// One table for each source plane, made by `make` from the plane's index.
template <class Make>
constexpr auto PerSourcePlane(Make make) {
  std::array<decltype(make(0)), kSourcePlanes> tables{};
  for (int i = 0; i < kSourcePlanes; ++i)
    tables[static_cast<size_t>(i)] = make(i);
  return tables;
}

inline constexpr auto kSplitPairs = PerSourcePlane(MakeSplitPairTable);

// Each output plane's value for each nibble, placed in the low nibble
// (low) and in the high one (high), for a byte shuffle to look up.
struct NibbleTables {
  uint8_t low[2][16];
  uint8_t high[2][16];
};

constexpr NibbleTables MakeNibbleTables(int source) {
  NibbleTables tables{};
  for (int half = 0; half < 2; ++half) {
    for (int nibble = 0; nibble < 16; ++nibble) {
      const uint8_t value = LevelValue(source + half * kSourcePlanes, nibble);
      tables.low[half][nibble] = value;
      tables.high[half][nibble] = static_cast<uint8_t>(value << 4);
    }
  }
  return tables;
}

inline constexpr auto kNibbleTables = PerSourcePlane(MakeNibbleTables);

// A zero byte splits to zero bytes, so stretches of zeros may be cleared.
static_assert(SplitByte(0, 0) == 0 && SplitByte(1, 0) == 0 && SplitByte(2, 0) == 0 &&
              SplitByte(3, 0) == 0 && SplitByte(4, 0) == 0 && SplitByte(5, 0) == 0 &&
              SplitByte(6, 0) == 0 && SplitByte(7, 0) == 0);

namespace split_builds {
// Splits source bytes from..to-1 into both output lines, 32 at a time while
// 32 are left; returns where the caller goes on. The AVX2 build, in its own
// source file.
int32_t SplitBytesAvx2(const NibbleTables& tables, const uint8_t* source, int32_t from, int32_t to,
                       uint8_t* first, uint8_t* second);
}  // namespace split_builds

}  // namespace corvane
