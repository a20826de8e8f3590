// SPDX-License-Identifier: Apache-2.0
// The two halftoners behind MakeHalftoner, and what they share.
#pragma once

#include <cstdint>
#include <memory>

#include "corvane/host/halftone.h"

namespace corvane::host {

// A tone (0 .. 65535) as a position on the plane's level scale, with one
// level step as 1 << 16: tone 65535 lands exactly on steps << 16 and tone 0
// on 0, and the position never falls as the tone rises. Equal to
// tone * steps * 65536 / 65535 within half a unit.
inline uint32_t ToneOnLevelScale(uint32_t tone, uint32_t steps) {
  const uint32_t scaled = tone * steps;
  return scaled + ((scaled + 32768u) >> 16);
}
inline constexpr int kLevelShift = 16;
inline constexpr uint32_t kLevelFraction = (1u << kLevelShift) - 1;

// Where a plane's seed places it on the threshold tile: planes with nearby
// seeds land far apart, so their dots do not coincide.
struct TileOffset {
  int x = 0;
  int y = 0;
};
TileOffset TileOffsetOf(uint32_t seed);

// The ordered dither of line pageLine of a plane (lines counted from the top
// of the page): the bytes the ordered PlaneHalftoner gives for that line.
// Its lines depend on nothing but their tones and their place, so any line
// can be dithered alone, on any thread. levels is scratch of format.width
// bytes; format is one MakeHalftoner accepts.
void DitherLine(const HalftoneFormat& format, int pageLine, const uint16_t* tones, uint8_t* levels,
                uint8_t* packed);

// Both take a format already checked by MakeHalftoner.
std::unique_ptr<PlaneHalftoner> MakeDiffusionHalftoner(const HalftoneFormat& format);
std::unique_ptr<PlaneHalftoner> MakeOrderedHalftoner(const HalftoneFormat& format);

}  // namespace corvane::host
