// SPDX-License-Identifier: Apache-2.0
// Page header checks: colour space, depth, order, then the sizes, each
// against what the fields before it give.
#include "cups_filter/raster_header_check.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace corvane::cups {
namespace {

// Ties a cupsColorSpace value to the filter's own colour kind. channels is what the size checks in
// CheckRasterHeader multiply by.
struct AcceptedSpace {
  unsigned value;
  RasterColour colour;
  int channels;
};

// Gray and K both have one channel but stay apart because their values run in opposite directions:
// ReadLineInto inverts K. A space added here also needs a case in PixelFormatOf if it brings a new
// colour kind.
constexpr AcceptedSpace kAcceptedSpaces[] = {
    {CUPS_CSPACE_SW, RasterColour::Gray, 1},   {CUPS_CSPACE_K, RasterColour::Black, 1},
    {CUPS_CSPACE_SRGB, RasterColour::Rgb, 3},  {CUPS_CSPACE_RGB, RasterColour::Rgb, 3},
    {CUPS_CSPACE_CMYK, RasterColour::Cmyk, 4},
};

// The position is the cupsColorSpace value, so the order must not change: entry 3 is K, entry 18
// sGray and entry 19 sRGB.
constexpr const char* kSpaceNames[] = {
    "W",      "RGB",    "RGBA",   "K",    "CMY",   "YMC",   "CMYK",
    "YMCK",   "KCMY",   "KCMYcm", "GMCK", "GMCS",  "WHITE", "GOLD",
    "SILVER", "CIEXYZ", "CIELab", "RGBW", "sGray", "sRGB",  "AdobeRGB",
};

const char* OrderName(unsigned order) {
  switch (order) {
    case CUPS_ORDER_CHUNKED:
      return "chunky";
    case CUPS_ORDER_BANDED:
      return "banded";
    case CUPS_ORDER_PLANAR:
      return "planar";
    default:
      return "unknown";
  }
}

// The value of an enum field as the raster stored it. A header holds
// whatever the sender wrote, and reading an enum object whose value no
// enumerator has is undefined, so the bytes are read as a number.
template <typename Enum>
uint32_t RawValue(const Enum& field) {
  // Equal sizes make the copy fill the whole number and read nothing past the field.
  static_assert(sizeof(Enum) == sizeof(uint32_t));
  uint32_t value = 0;
  std::memcpy(&value, &field, sizeof value);
  return value;
}

}  // namespace

std::string ColourSpaceName(unsigned colourSpace) {
  if (colourSpace < std::size(kSpaceNames)) return kSpaceNames[colourSpace];
  // The ICC and DeviceN ranges are numbered from 1, so CUPS_CSPACE_DEVICE1 + 2 gives "DeviceN 3".
  if (colourSpace >= CUPS_CSPACE_ICC1 && colourSpace <= CUPS_CSPACE_ICCF)
    return "ICC " + std::to_string(colourSpace - CUPS_CSPACE_ICC1 + 1);
  if (colourSpace >= CUPS_CSPACE_DEVICE1 && colourSpace <= CUPS_CSPACE_DEVICEF)
    return "DeviceN " + std::to_string(colourSpace - CUPS_CSPACE_DEVICE1 + 1);
  return "unknown";
}

// Stops at the first field that fails, so *error names one problem, and it is left untouched on
// success. Later checks build on earlier ones: the colour space gives the channels, and channels
// and order give the bits per pixel and the bytes per line.
std::optional<RasterLayout> CheckRasterHeader(const cups_page_header2_t& header,
                                              std::string* error) {
  // Sets the message and yields the empty result at once, so that each check can refuse in a
  // single return.
  const auto refuse = [error](std::string message) -> std::optional<RasterLayout> {
    *error = std::move(message);
    return std::nullopt;
  };
  const uint32_t colourSpace = RawValue(header.cupsColorSpace);
  const uint32_t order = RawValue(header.cupsColorOrder);
  const AcceptedSpace* space = nullptr;
  for (const AcceptedSpace& accepted : kAcceptedSpaces) {
    if (accepted.value == colourSpace) space = &accepted;
  }
  if (space == nullptr) {
    return refuse("colour space " + ColourSpaceName(colourSpace) + " (cupsColorSpace " +
                  std::to_string(colourSpace) +
                  ") is not supported; send sGray, sRGB, RGB, CMYK or K raster");
  }
  // The sizes below count one byte per colour, which holds only at this depth.
  if (header.cupsBitsPerColor != 8) {
    return refuse(std::to_string(header.cupsBitsPerColor) +
                  " bits per colour (cupsBitsPerColor) are not supported; send 8 bits per colour");
  }
  if (order != CUPS_ORDER_CHUNKED && order != CUPS_ORDER_BANDED) {
    return refuse(std::string(OrderName(order)) + " colour order (cupsColorOrder " +
                  std::to_string(order) +
                  ") is not supported; send chunky (0) or banded (1) raster");
  }
  const bool banded = order == CUPS_ORDER_BANDED;
  const unsigned channels = static_cast<unsigned>(space->channels);
  // Raster written before cupsNumColors existed leaves it 0.
  if (header.cupsNumColors != 0 && header.cupsNumColors != channels) {
    return refuse("cupsNumColors is " + std::to_string(header.cupsNumColors) + " but " +
                  ColourSpaceName(colourSpace) + " has " + std::to_string(channels) + " colours");
  }
  // In banded raster a pixel's bits are those of one colour: sRGB has 24 when chunky and 8 when
  // banded.
  const unsigned bitsPerPixel = banded ? 8u : 8u * channels;
  if (header.cupsBitsPerPixel != bitsPerPixel) {
    return refuse("cupsBitsPerPixel is " + std::to_string(header.cupsBitsPerPixel) + " but " +
                  OrderName(order) + " 8-bit " + ColourSpaceName(colourSpace) + " has " +
                  std::to_string(bitsPerPixel));
  }
  // The upper limit also keeps the product below from overflowing: 32767 pixels of 4 channels are
  // 131068 bytes.
  if (header.cupsWidth < 1 || header.cupsWidth > static_cast<unsigned>(kMaxRasterWidth)) {
    return refuse("the page is " + std::to_string(header.cupsWidth) +
                  " pixels wide (cupsWidth); it must be 1 to " + std::to_string(kMaxRasterWidth));
  }
  // The limit is what the signed height of RasterLayout can hold, so the cast at the end cannot
  // turn negative.
  if (header.cupsHeight < 1 ||
      header.cupsHeight > static_cast<unsigned>(std::numeric_limits<int32_t>::max())) {
    return refuse("the page is " + std::to_string(header.cupsHeight) +
                  " lines tall (cupsHeight); it must be at least 1 and at most " +
                  std::to_string(std::numeric_limits<int32_t>::max()));
  }
  // Chunky lines hold width pixels of every colour; banded lines hold one
  // width-long band per colour: the same count either way at 8 bits.
  const uint32_t bytesPerLine = header.cupsWidth * channels;
  // The match must be exact, because RasterPageReader can read bytesPerLine bytes straight into a
  // buffer sized from width and channels. A chunky sRGB line of 4959 pixels takes 14877 bytes.
  if (header.cupsBytesPerLine != bytesPerLine) {
    return refuse("cupsBytesPerLine is " + std::to_string(header.cupsBytesPerLine) + " but " +
                  std::to_string(header.cupsWidth) + " pixels of " + OrderName(order) + " 8-bit " +
                  ColourSpaceName(colourSpace) + " take " + std::to_string(bytesPerLine));
  }
  // This bound lets both resolutions fit an int; the two axes are checked separately and may
  // differ.
  constexpr unsigned kMaxResolution = 1u << 20;
  for (int axis = 0; axis < 2; ++axis) {
    if (header.HWResolution[axis] < 1 || header.HWResolution[axis] > kMaxResolution) {
      return refuse(std::string("the ") + (axis == 0 ? "horizontal" : "vertical") +
                    " resolution (HWResolution) is " + std::to_string(header.HWResolution[axis]) +
                    " dpi; it must be 1 to " + std::to_string(kMaxResolution));
    }
  }
  // Filled only after the last check, so the narrowing casts here keep their values.
  RasterLayout layout;
  layout.colour = space->colour;
  layout.banded = banded;
  layout.channels = space->channels;
  layout.width = static_cast<int>(header.cupsWidth);
  layout.height = static_cast<int32_t>(header.cupsHeight);
  layout.bytesPerLine = bytesPerLine;
  layout.xResolution = static_cast<int>(header.HWResolution[0]);
  layout.yResolution = static_cast<int>(header.HWResolution[1]);
  return layout;
}

}  // namespace corvane::cups
