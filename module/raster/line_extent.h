// SPDX-License-Identifier: Apache-2.0
// Finding the inked stretch of a packed raster line: the first and last
// non-zero byte of the examined range, the first and last non-zero pixel,
// and the span's boundary bytes with the pixels outside it cleared.
#pragma once

#include <cstdint>

#include "core/line_state.h"
#include "raster/word_scan.h"

namespace corvane {

// Mask of the first (most significant) pixel of a byte, by bits per pixel.
inline constexpr uint8_t LeftPixelMask[9] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
// Mask of the last (least significant) pixel of a byte, by bits per pixel.
inline constexpr uint8_t RightPixelMask[9] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

// The first and last non-zero byte of the extent's examined range, the
// bytes start >> shift to (end - tail - 1) >> shift, which the data must
// hold; the bytes at the two ends count whole. Returns kLineBlank (1) with
// both indices 0 when the data is null, start equals end, or every examined
// byte is zero (also when the range is empty); kLineInked (-2) otherwise.
int16_t FindByteExtent(const LineExtent& extent, int16_t shift, int32_t* firstByte,
                       int32_t* lastByte);

// Asks the processor to start loading the first and last bytes of the
// extent's examined range, where the examination starts its reads (the
// processor's own prefetching follows the reads in between), or of the
// range a line `offset` bytes on would have. Line intake asks for every
// plane's line before it examines any, so that the planes' cache misses
// overlap, and for the line it expects next. A hint only: the address may
// lie anywhere, a prefetch never faults, and nothing is read through it.
// Each file's own, as the scan helpers it calls are (raster/word_scan.h).
namespace {
inline void PrefetchLineEnds(const LineExtent& extent, int16_t shift, intptr_t offset = 0) {
  if (extent.data == nullptr || extent.start >= extent.end) return;
  const auto base = reinterpret_cast<uintptr_t>(extent.data) + static_cast<uintptr_t>(offset);
  scan::Prefetch(base + static_cast<uintptr_t>(int32_t{extent.start} >> shift));
  scan::Prefetch(base + static_cast<uintptr_t>((int32_t{extent.end} - extent.tail - 1) >> shift));
}
}  // namespace

// Narrows [start, start + count) to its first and last non-zero pixel
// (count 0, start kept, when there is none). Returns 0, or -1 (arguments
// unchanged) for null data, start or count, a depth other than 1, 2, 4 or 8,
// a negative start or count, or start + count above 32767.
int16_t FindPixelExtent(const uint8_t* data, int16_t bitsPerPixel, int16_t* start, int16_t* count);

// As FindPixelExtent, then turns the span into byte terms: start becomes the
// span's first byte, count the number of whole bytes strictly between its
// first and last byte, and edges the first and last byte with the pixels
// outside the span cleared (00 where there is nothing to write back). A
// range without ink gives start 0, count 0 and edges 00 00. Returns 0, or -1
// for null data, start, count or edges (edges untouched) and for what
// FindPixelExtent refuses (start and count unchanged, edges 00 00).
int16_t MaskSpanEdges(const uint8_t* data, int16_t bitsPerPixel, int16_t* start, int16_t* count,
                      uint8_t* edges);

}  // namespace corvane
