// SPDX-License-Identifier: Apache-2.0
// Line extent detection: where the ink of a packed raster line begins and
// ends. Line intake and colour-mode-5 splitting ask FindByteExtent for every
// output line, and a blank line is read whole, so its two scans test 64 bytes
// at a time (then words, then bytes at the ends); the pixel-level operations
// serve the splitter's clean-up of a source line and stay plain.
#include "raster/line_extent.h"

#include "raster/word_scan.h"

namespace corvane {
namespace {

inline constexpr int16_t kRefused = -1;

// The first non-zero byte among bytes from..to, or to + 1 when all are zero.
// Each load covers bytes i..i+63 (or i..i+7) only while they lie at or before
// `to`, so no byte outside the range is ever read.
int32_t FirstInkedByte(const uint8_t* data, int32_t from, int32_t to) {
  int32_t i = from;
  for (; to - i >= 63; i += 64) {
    scan::ReadAhead(data + i);
    if (scan::AnyNonZero64(data + i)) {
      return i + std::countr_zero(scan::NonZeroBits64(data + i));
    }
  }
  for (; to - i >= 7; i += 8) {
    if (const uint64_t word = scan::LoadWord(data + i)) return i + scan::FirstNonZeroLane(word);
  }
  for (; i <= to; ++i) {
    if (data[i] != 0) return i;
  }
  return to + 1;
}

// The last non-zero byte among bytes inked..to, where byte `inked` is known
// to be non-zero; every load stays at or above it.
int32_t LastInkedByte(const uint8_t* data, int32_t inked, int32_t to) {
  int32_t i = to;
  for (; i - inked >= 63; i -= 64) {
    const uint8_t* block = data + i - 63;
    if (scan::AnyNonZero64(block)) return i - std::countl_zero(scan::NonZeroBits64(block));
  }
  for (; i - inked >= 7; i -= 8) {
    if (const uint64_t word = scan::LoadWord(data + i - 7)) {
      return i - 7 + scan::LastNonZeroLane(word);
    }
  }
  while (data[i] == 0)
    --i;
  return i;
}

inline bool IsPixelDepth(int16_t bitsPerPixel) {
  return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

}  // namespace

int16_t FindByteExtent(const LineExtent& extent, int16_t shift, int32_t* firstByte,
                       int32_t* lastByte) {
  *firstByte = 0;
  *lastByte = 0;
  if (extent.data == nullptr || extent.start == extent.end) return kLineBlank;
  const int32_t from = int32_t{extent.start} >> shift;
  const int32_t to = (int32_t{extent.end} - extent.tail - 1) >> shift;
  if (to < from) return kLineBlank;
  const int32_t first = FirstInkedByte(extent.data, from, to);
  if (first > to) return kLineBlank;
  *firstByte = first;
  *lastByte = LastInkedByte(extent.data, first, to);
  return kLineInked;
}

int16_t FindPixelExtent(const uint8_t* data, int16_t bitsPerPixel, int16_t* start, int16_t* count) {
  if (data == nullptr || start == nullptr || count == nullptr || !IsPixelDepth(bitsPerPixel) ||
      *start < 0 || *count < 0 || int32_t{*start} + *count > 32767) {
    return kRefused;
  }
  if (*count == 0) return 0;

  const int32_t b = bitsPerPixel;
  const int32_t n = 8 / b;
  const int32_t end = int32_t{*start} + *count;

  // Forward: the pixels of a partial first byte one by one, then whole zero
  // bytes up to the byte that holds `end`, then the pixels of the byte reached.
  int32_t first = *start;
  bool inked = false;
  if (first % n != 0) {
    const uint8_t byte = data[first / n];
    for (uint32_t mask = LeftPixelMask[b] >> (first % n * b); first < end && mask != 0;
         ++first, mask >>= b) {
      if ((byte & mask) != 0) {
        inked = true;
        break;
      }
    }
  }
  if (!inked) {
    // Whole zero bytes, from a byte boundary up to the byte that holds `end`.
    if (first / n < end / n) {
      const int32_t reached = FirstInkedByte(data, first / n, end / n - 1);
      first += (reached - first / n) * n;
    }
    for (uint32_t mask = LeftPixelMask[b] >> (first % n * b); first < end; ++first, mask >>= b) {
      if ((data[first / n] & mask) != 0) {
        inked = true;
        break;
      }
    }
  }
  if (!inked) {
    *count = 0;
    return 0;
  }

  // Backward: the pixels of a partial last byte from end - 1 down, then whole
  // zero bytes (the byte of `first` stops the walk), then the pixels of the
  // byte reached from its last one down.
  int32_t last = end - 1;
  bool found = false;
  if (end % n != 0) {
    const uint8_t byte = data[end / n];
    for (uint32_t mask = LeftPixelMask[b] >> ((end % n - 1) * b); last >= end / n * n;
         --last, mask = (mask << b) & 0xFF) {
      if ((byte & mask) != 0) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    // Whole zero bytes downward; the byte of `first` is not zero.
    last -= (last / n - LastInkedByte(data, first / n, last / n)) * n;
    for (uint32_t mask = RightPixelMask[b]; (data[last / n] & mask) == 0; --last, mask <<= b) {
    }
  }

  *start = static_cast<int16_t>(first);
  *count = static_cast<int16_t>(last + 1 - first);
  return 0;
}

int16_t MaskSpanEdges(const uint8_t* data, int16_t bitsPerPixel, int16_t* start, int16_t* count,
                      uint8_t* edges) {
  if (data == nullptr || start == nullptr || count == nullptr || edges == nullptr) return kRefused;
  edges[0] = 0;
  edges[1] = 0;
  if (FindPixelExtent(data, bitsPerPixel, start, count) != 0) return kRefused;
  if (*count == 0) {
    *start = 0;
    return 0;
  }

  const int32_t b = bitsPerPixel;
  const int32_t n = 8 / b;
  const int32_t first = *start;
  const int32_t after = first + *count;  // the pixel just after the last inked one
  int32_t between = after / n - first / n - 1;

  uint8_t head = data[first / n];
  if (first % n != 0) head &= 0xFF >> (first % n * b);
  uint8_t tail = 0;
  if (after % n != 0) tail = data[after / n] & static_cast<uint8_t>(0xFF << (8 - b * (after % n)));
  if (between < 0) {
    // The span ends inside its first byte: one edge byte carries it whole.
    between = 0;
    head &= tail;
    tail = 0;
  }

  *start = static_cast<int16_t>(first / n);
  *count = static_cast<int16_t>(between);
  edges[0] = head;
  edges[1] = tail;
  return 0;
}

}  // namespace corvane
