// SPDX-License-Identifier: Apache-2.0
// The layout of a line of pixels in each of the formats the page sources
// deliver: samples interleaved per pixel, 16-bit samples native-endian.
// Private to the page sources, which must not depend on the host library's
// implementation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corvane/host/separation.h"

namespace corvane::print {

using host::PixelFormat;

constexpr int SamplesPerPixelOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Gray8:
    case PixelFormat::Gray16:
      return 1;
    case PixelFormat::Rgb8:
    case PixelFormat::Rgb16:
      return 3;
    case PixelFormat::Cmyk8:
    case PixelFormat::Cmyk16:
      return 4;
  }
  return 0;
}

constexpr int SampleBytesOf(PixelFormat format) {
  return format == PixelFormat::Gray16 || format == PixelFormat::Rgb16 ||
                 format == PixelFormat::Cmyk16
             ? 2
             : 1;
}

constexpr size_t PixelBytesOf(PixelFormat format) {
  return static_cast<size_t>(SamplesPerPixelOf(format)) * SampleBytesOf(format);
}

// Bytes of one line of width pixels; 0 for a negative width.
constexpr size_t RowBytesOf(PixelFormat format, int width) {
  return width < 0 ? 0 : PixelBytesOf(format) * static_cast<size_t>(width);
}

// Gray and RGB count light (the largest sample is white); CMYK counts ink
// (0 is white paper).
constexpr bool IsInkFormat(PixelFormat format) {
  return format == PixelFormat::Cmyk8 || format == PixelFormat::Cmyk16;
}

constexpr uint16_t WhiteSampleOf(PixelFormat format) {
  if (IsInkFormat(format)) return 0;
  return SampleBytesOf(format) == 2 ? 0xFFFF : 0xFF;
}

// Fills count pixels with white paper.
inline void FillWhite(PixelFormat format, uint8_t* pixels, size_t count) {
  const size_t bytes = count * PixelBytesOf(format);
  // White is all-zero or all-ones bytes in every format.
  std::memset(pixels, WhiteSampleOf(format) == 0 ? 0x00 : 0xFF, bytes);
}

// The sample of a 16-bit format's pixel line, as stored (native-endian).
inline uint16_t LoadSample16(const uint8_t* at) {
  uint16_t value;
  std::memcpy(&value, at, 2);
  return value;
}
inline void StoreSample16(uint8_t* at, uint16_t value) {
  std::memcpy(at, &value, 2);
}

}  // namespace corvane::print
