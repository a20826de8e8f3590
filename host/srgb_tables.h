// SPDX-License-Identifier: Apache-2.0
// sRGB's tone curve as tables, for the luminance of sRGB pixels: from
// encoded values to linear light and back. Built once from Little CMS's
// parametric sRGB curve.
#pragma once

#include <array>
#include <cstdint>

#include "host/curve_table.h"

namespace corvane::host {

struct SrgbTables {
  std::array<uint16_t, 256> linearOf8{};  // 8-bit encoded -> linear, 0 .. 65535
  CurveTable linearOf16;                  // 16-bit encoded -> linear
  CurveTable encodedOfLinear;             // linear -> 16-bit encoded
};

// The tables, made on first use (safe from any thread).
const SrgbTables& Srgb();

// The luminance of linear R, G, B (Rec. 709 primaries, sRGB's): weights in
// 1/65536 that add up to exactly 65536, so white stays full.
inline uint32_t LinearLuminance(uint32_t r, uint32_t g, uint32_t b) {
  return (13933u * r + 46871u * g + 4732u * b + 32768u) >> 16;
}

}  // namespace corvane::host
