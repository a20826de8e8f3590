// SPDX-License-Identifier: Apache-2.0
// Halftoning one plane to its tone levels and packing it for the module.
//
// A PlaneHalftoner takes one line of ink amounts (0 = no ink, 65535 = full
// ink, already through the ink's tone curve) and writes the line as the
// module expects it: each pixel a level 0 .. levels - 1, bitsPerPixel bits,
// the lowest-numbered pixel in the most significant bits of its byte.
// Lines are given top to bottom; the halftoner keeps what it needs of the
// lines above (memory proportional to the width, never the page). The same
// input gives the same output. One halftoner is used by one thread at a
// time; different planes' halftoners may run on different threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::host {

enum class HalftoneMethod : uint8_t { Diffusion, Ordered };
std::optional<HalftoneMethod> HalftoneMethodByName(
    std::string_view name);  // "diffusion", "ordered"
std::string_view HalftoneMethodName(HalftoneMethod method);

struct HalftoneFormat {
  int width = 0;         // pixels, 1 .. 32767
  int levels = 2;        // 2 .. 8
  int bitsPerPixel = 1;  // 1, 2 or 4; levels <= 1 << bitsPerPixel
  // Decorrelates the planes of one page (the plane's index is a good value):
  // planes with different seeds get different screens or noise.
  uint32_t seed = 0;
};

// Bytes of one packed line: ceil(width * bitsPerPixel / 8).
size_t PackedLineBytes(int width, int bitsPerPixel);

class PlaneHalftoner {
 public:
  virtual ~PlaneHalftoner() = default;
  // Halftones the next line: tones has format.width values; packed has
  // PackedLineBytes bytes, every one of which is written (bits past the last
  // pixel are zero).
  virtual void HalftoneLine(const uint16_t* tones, uint8_t* packed) = 0;
  // Starts a new page: forgets the lines above.
  virtual void StartPage() = 0;
};

// Nothing for a format outside the ranges above.
std::unique_ptr<PlaneHalftoner> MakeHalftoner(HalftoneMethod method, const HalftoneFormat& format);

// The planes of a page halftoned together, line by line, so that the dots
// of different inks are placed knowing each other: in light mixtures the
// dots of C, M and black go to different pixels (the planes' order is the
// order of the formats; each plane avoids the dots of those before it).
// Each plane keeps its tone and its texture; the same input gives the same
// output. This is what the PlaneMaker does; a plane halftoned alone by a
// PlaneHalftoner knows no other plane.
class LineHalftoner {
 public:
  virtual ~LineHalftoner() = default;
  // Halftones the next line of every plane: tones[p] has formats[p].width
  // values (all planes are as wide), packed[p] PackedLineBytes bytes.
  virtual void HalftoneLine(const uint16_t* const* tones, uint8_t* const* packed) = 0;
  virtual void StartPage() = 0;
};

// Nothing for no formats, more than 8, a format outside the ranges above,
// or formats of different widths.
std::unique_ptr<LineHalftoner> MakeLineHalftoner(HalftoneMethod method,
                                                 std::span<const HalftoneFormat> formats);

}  // namespace corvane::host
