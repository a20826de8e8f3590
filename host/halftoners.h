// SPDX-License-Identifier: Apache-2.0
// The two halftoners behind MakeHalftoner and MakeLineHalftoner, and what
// they share.
#pragma once

#include <cstdint>
#include <memory>

#include "corvane/host/halftone.h"
#include "host/processor_builds.h"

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
//
// With `below` (the planes dithered with it, see StackBelow), the plane
// reads the tile at the place all planes of the line share, each pixel's
// threshold moved on by below[x]: the dots of the plane take the tile's
// ranks after those of the planes before it, so that inks whose fractions
// add up to less than a step never share a pixel.
// With stackOwn, the plane then adds its own fractions to below, for the
// plane after it (as AddToStack would).
void DitherLine(const HalftoneFormat& format, int pageLine, const uint16_t* tones, uint8_t* levels,
                uint8_t* packed, uint16_t* below = nullptr, bool stackOwn = false);

// The dither's inner loop has a build for each processor build
// (host/processor_builds.h), chosen at run time; all give the same levels.
// DitherLine by the given build (which must be available), for the tests
// that hold every build to the baseline.
void DitherLineWith(ProcessorBuild build, const HalftoneFormat& format, int pageLine,
                    const uint16_t* tones, uint8_t* levels, uint8_t* packed,
                    uint16_t* below = nullptr, bool stackOwn = false);

// below[x] for x in 0 .. width - 1: the fractions of a step that the planes
// 0 .. count - 1 of a line ask for at pixel x, summed modulo a step (in
// 1/65536 of a step), for the plane after them.
void StackBelow(const HalftoneFormat* formats, const uint16_t* const* tones, int count, int width,
                uint16_t* below);
// Adds one more plane's fractions to below: StackBelow of count + 1 planes
// from StackBelow of count.
void AddToStack(const HalftoneFormat& format, const uint16_t* tones, int width, uint16_t* below);

// A plane's halftoner that can lay its dots knowing the planes halftoned
// before it on the same line.
class JointPlaneHalftoner : public PlaneHalftoner {
 public:
  // As HalftoneLine, avoiding the pixels where taken[x] (format.width
  // counts) says planes before it went up, and adding its own. The first
  // plane of a line reads nothing (taken may hold anything and is set to
  // its dots), the last adds nothing.
  enum class Place : uint8_t { First, Middle, Last, Only };
  virtual void HalftoneLineBeside(const uint16_t* tones, uint8_t* packed, uint8_t* taken,
                                  Place place) = 0;
};

// Both take a format already checked by MakeHalftoner. The diffusion runs
// the kernels of the given build (which must be available: the tests and
// the benchmark hold each build to the baseline).
std::unique_ptr<JointPlaneHalftoner> MakeDiffusionHalftoner(
    const HalftoneFormat& format, ProcessorBuild build = FastestProcessorBuild());
std::unique_ptr<PlaneHalftoner> MakeOrderedHalftoner(const HalftoneFormat& format);

}  // namespace corvane::host
