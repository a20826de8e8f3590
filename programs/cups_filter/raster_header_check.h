// SPDX-License-Identifier: Apache-2.0
// The checks a CUPS or PWG raster page header passes before any of its
// fields sizes a buffer or steers a loop.
//
// A page header comes from whoever sent the job. CheckRasterHeader accepts
// only the layouts the filter reads (8 bits per colour, sGray, sRGB, RGB,
// CMYK or K, chunky or banded) and only when every size field agrees with
// the others; the layout it returns is what the rest of the filter uses.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::cups {

enum class RasterColour : uint8_t { Gray, Black, Rgb, Cmyk };

// A page layout every field of which has been checked.
struct RasterLayout {
  RasterColour colour = RasterColour::Rgb;
  bool banded = false;  // one band per colour in each line, else chunky
  int channels = 3;
  int width = 0;              // 1 .. 32767
  int32_t height = 0;         // 1 .. INT32_MAX
  uint32_t bytesPerLine = 0;  // width * channels
  int xResolution = 0;        // dots per inch, above 0
  int yResolution = 0;
};

inline constexpr int kMaxRasterWidth = 32767;

// The layout of a page, or nothing with *error saying which field is wrong
// and what the filter takes instead.
std::optional<RasterLayout> CheckRasterHeader(const cups_page_header2_t& header,
                                              std::string* error);

// The name CUPS gives a cupsColorSpace value ("sRGB", "CMYK", "DeviceN 3");
// "unknown" for a value CUPS does not define.
std::string ColourSpaceName(unsigned colourSpace);

}  // namespace corvane::cups
