// SPDX-License-Identifier: Apache-2.0
// The layout of a line of pixels in each of the formats the page sources
// deliver: samples interleaved per pixel, 16-bit samples native-endian.
// The sizes come from the host library's header (constant expressions, so
// the page sources need none of its implementation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "corvane/host/separation.h"

namespace corvane::print {

using host::PixelFormat;

constexpr size_t PixelBytesOf(PixelFormat format) {
  return static_cast<size_t>(host::ChannelsOf(format) * host::BytesPerSampleOf(format));
}

// Gray and RGB count light (the largest sample is white); CMYK counts ink
// (0 is white paper).
constexpr bool IsInkFormat(PixelFormat format) {
  return format == PixelFormat::Cmyk8 || format == PixelFormat::Cmyk16;
}

constexpr uint16_t WhiteSampleOf(PixelFormat format) {
  if (IsInkFormat(format)) return 0;
  return host::BytesPerSampleOf(format) == 2 ? 0xFFFF : 0xFF;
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
