// SPDX-License-Identifier: Apache-2.0
// Line extent detection: the cases of the format, the refusals, and the word-wide
// byte scan held to a byte-by-byte scan at every offset inside a word.
#include "raster/line_extent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace corvane {
namespace {

// A heap buffer of exactly `size` bytes, so that a sanitizer build catches
// any read past either end.
std::unique_ptr<uint8_t[]> ExactBuffer(const std::vector<uint8_t>& bytes) {
  auto buffer = std::make_unique<uint8_t[]>(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    buffer[i] = bytes[i];
  return buffer;
}

// ---------------------------------------------------------------------------
// FindByteExtent

struct ByteExtentCase {
  // Fields start to tail feed the LineExtent, result to lastByte are what FindByteExtent must
  // return and store. The range is counted in pixels, the expected extent in bytes.
  const char* name;
  // When set, the extent gets a null pointer in place of the bytes, which must read as a blank
  // line rather than an error.
  bool nullData;
  std::vector<uint8_t> bytes;
  int16_t start;
  int16_t end;
  int16_t tail;
  int16_t result;
  int32_t firstByte;
  int32_t lastByte;
};

// Ink sits in bytes 2 and 4 only, so moving either end of the range past one of them changes the
// extent that is found.
const std::vector<uint8_t> kSampleLine = {0x00, 0x00, 0x5A, 0x00, 0xC3, 0x00};

TEST(FindByteExtent, KnownCases) {
  // Each range is turned into bytes with shift 3, eight pixels to a byte. Start 24 gives first
  // byte 24 >> 3 = 3; end 48 with tail 16 gives last byte (48 - 16 - 1) >> 3 = 3.
  const ByteExtentCase cases[] = {
      {"whole line", false, kSampleLine, 0, 48, 0, kLineInked, 2, 4},
      {"start 24 examines bytes 3 to 5", false, kSampleLine, 24, 48, 0, kLineInked, 4, 4},
      {"tail 16 examines bytes 0 to 3", false, kSampleLine, 0, 48, 16, kLineInked, 2, 2},
      {"start equal to end", false, kSampleLine, 48, 48, 0, kLineBlank, 0, 0},
      {"all bytes zero", false, std::vector<uint8_t>(6, 0), 0, 48, 0, kLineBlank, 0, 0},
      {"null data", true, kSampleLine, 0, 48, 0, kLineBlank, 0, 0},
  };
  for (const auto& c : cases) {
    auto buffer = ExactBuffer(c.bytes);
    // The initializer takes end before start, the reverse of the order in the case table; both are
    // int16_t, so a swap would still compile.
    LineExtent extent{c.nullData ? nullptr : buffer.get(), c.end, c.start, c.tail};
    // 77 is no expected value, so the blank cases pass only if the call itself stores 0 in both
    // outputs.
    int32_t first = 77;
    int32_t last = 77;
    EXPECT_EQ(FindByteExtent(extent, 3, &first, &last), c.result) << c.name;
    EXPECT_EQ(first, c.firstByte) << c.name;
    EXPECT_EQ(last, c.lastByte) << c.name;
  }
}

TEST(FindByteExtent, BytesSharedWithTheRangeCountWhole) {
  // Pixels 0..3 of byte 0 lie before start 4, and pixels 20..23 of byte 2 lie
  // in the tail; both bytes are examined whole.
  auto buffer = ExactBuffer({0xF0, 0x00, 0x0F});
  // Start 4 gives byte 4 >> 3 = 0 and the last examined byte is (24 - 4 - 1) >> 3 = 2. The ink in
  // bytes 0 and 2 lies wholly outside pixels 4 to 19, yet it still counts.
  LineExtent extent{buffer.get(), 24, 4, 4};
  int32_t first = 0;
  int32_t last = 0;
  EXPECT_EQ(FindByteExtent(extent, 3, &first, &last), kLineInked);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 2);
}

TEST(FindByteExtent, TailCoveringTheRangeIsBlank) {
  auto buffer = ExactBuffer({0xFF, 0xFF});
  LineExtent extent{buffer.get(), 16, 8, 9};  // last examined byte 0 lies before the first, 1
  // Starting from 5 shows that a range turned inside out by its tail also resets both outputs to
  // 0.
  int32_t first = 5;
  int32_t last = 5;
  EXPECT_EQ(FindByteExtent(extent, 3, &first, &last), kLineBlank);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
}

// The plain scan the word-wide one must agree with.
struct ScanResult {
  int16_t result;
  int32_t first;
  int32_t last;
};

// Both bounds are inclusive, and from greater than to is a valid blank range because the loop
// never runs. The backward scan needs no lower bound: byte i is nonzero, so it stops there at the
// latest.
ScanResult ByteByByteScan(const std::vector<uint8_t>& bytes, int32_t from, int32_t to) {
  for (int32_t i = from; i <= to; ++i) {
    if (bytes[i] == 0) continue;
    int32_t last = to;
    while (bytes[last] == 0)
      --last;
    return {kLineInked, i, last};
  }
  return {kLineBlank, 0, 0};
}

// Runs FindByteExtent on an exact-size copy and compares all three results with the plain scan. A
// failed ASSERT leaves only this helper, so the calling loops go on to their next range.
void ExpectAgreesWithByteScan(const std::vector<uint8_t>& bytes, int16_t shift, int16_t start,
                              int16_t end, int16_t tail) {
  auto buffer = ExactBuffer(bytes);
  LineExtent extent{buffer.get(), end, start, tail};
  int32_t first = -9;
  int32_t last = -9;
  const int16_t result = FindByteExtent(extent, shift, &first, &last);
  // An empty range needs its own branch: start 4 and end 4 at shift 3 give bytes 4 >> 3 = 0 and 3
  // >> 3 = 0, so the plain scan would look at byte 0. The test is on start and end alone; start 4,
  // end 12 and tail 8 also leave no pixels, but byte 0 is still examined.
  const ScanResult expected =
      start == end ? ScanResult{kLineBlank, 0, 0}
                   : ByteByByteScan(bytes, start >> shift, (int32_t{end} - tail - 1) >> shift);
  ASSERT_EQ(result, expected.result) << "size " << bytes.size() << " shift " << shift << " start "
                                     << start << " end " << end << " tail " << tail;
  ASSERT_EQ(first, expected.first) << "size " << bytes.size() << " start " << start;
  ASSERT_EQ(last, expected.last) << "size " << bytes.size() << " start " << start;
}

TEST(FindByteExtent, EveryRangeAndInkPositionWithinThreeWords) {
  // Byte ranges f..l at every offset of lines of up to 24 bytes, with one
  // inked byte at every position, inside or outside the range, or none.
  for (size_t size = 1; size <= 24; ++size) {
    for (int32_t ink = -1; ink < static_cast<int32_t>(size); ++ink) {
      std::vector<uint8_t> bytes(size, 0);
      // One set bit is enough to ink a byte; ink -1 leaves the line blank.
      if (ink >= 0) bytes[ink] = 0x40;
      for (int32_t from = 0; from < static_cast<int32_t>(size); ++from) {
        for (int32_t to = from; to < static_cast<int32_t>(size); ++to) {
          // Shift 0 makes one pixel one byte. End stays at the line size and the tail picks the
          // last byte: size 24 and to 10 give tail 13, and 24 - 13 - 1 = 10.
          ExpectAgreesWithByteScan(bytes, 0, static_cast<int16_t>(from), static_cast<int16_t>(size),
                                   static_cast<int16_t>(size - 1 - to));
        }
      }
    }
  }
}

TEST(FindByteExtent, RandomRangesAgreeWithByteScan) {
  // The fixed seed repeats the same draws on each run, so a failing trial can be reproduced.
  std::mt19937 rng(20240611);
  for (int trial = 0; trial < 60000; ++trial) {
    const size_t size = 1 + rng() % 100;
    // Shifts 0 to 3 stand for 1, 2, 4 and 8 pixels per byte.
    const auto shift = static_cast<int16_t>(rng() % 4);
    std::vector<uint8_t> bytes(size, 0);
    const int inked = static_cast<int>(rng() % 5);  // few inked bytes, so ranges are often blank
    for (int k = 0; k < inked; ++k)
      bytes[rng() % size] = static_cast<uint8_t>(1 + rng() % 255);
    // The last byte may be partly used: end lies anywhere inside it.
    const int32_t pixelsPerByte = 1 << shift;
    // With size 3 and shift 3 this gives 17 to 24, so the last pixel is always in byte 2. The
    // largest end is 100 * 8 = 800, well inside int16_t.
    const int32_t end = static_cast<int32_t>(size - 1) * pixelsPerByte + 1 + rng() % pixelsPerByte;
    // Start may equal end, which exercises the empty range. The tail is at most end - start, so
    // end - tail - 1 never drops below start - 1.
    const int32_t start = rng() % (end + 1);
    const int32_t tail = rng() % (end - start + 1);
    ExpectAgreesWithByteScan(bytes, shift, static_cast<int16_t>(start), static_cast<int16_t>(end),
                             static_cast<int16_t>(tail));
  }
}

// ---------------------------------------------------------------------------
// FindPixelExtent and MaskSpanEdges

struct PixelCase {
  // One table serves both functions: pixelStart and pixelCount are FindPixelExtent's results in
  // pixels, while maskStart, maskCount and edges are MaskSpanEdges's results in bytes.
  int16_t bitsPerPixel;
  std::vector<uint8_t> bytes;
  int16_t start;
  int16_t count;
  int16_t pixelStart;
  int16_t pixelCount;
  int16_t maskStart;
  // Counts the whole bytes after the first one, up to but not including the byte that holds the
  // pixel just past the span. It is 0 when the span ends in its first byte.
  int16_t maskCount;
  uint8_t edges[2];
};

// In the third row the inked span is pixels 1 to 11 at four per byte. The pixel past it, 12, is in
// byte 3, so the count is 3 - 0 - 1 = 2 and the second edge is 0: byte 2 is full and needs no
// mask. In the fifth row the ink is in pixels 0 and 15, just outside the range, so the extent is
// blank.
const PixelCase kPixelCases[] = {
    {4, {0x9F, 0x00, 0xF7}, 1, 4, 1, 4, 0, 1, {0x0F, 0xF0}},
    {1, {0x00, 0x3C, 0x00}, 0, 24, 10, 4, 1, 0, {0x3C, 0x00}},
    {2, {0x3C, 0x00, 0x81}, 1, 11, 1, 11, 0, 2, {0x3C, 0x00}},
    {4, {0x12, 0x34, 0x56}, 2, 2, 2, 2, 1, 0, {0x34, 0x00}},
    {2, {0xC0, 0x00, 0x00, 0x03}, 1, 14, 1, 0, 0, 0, {0x00, 0x00}},
    {2, {0x00, 0x00}, 0, 8, 0, 0, 0, 0, {0x00, 0x00}},
};

TEST(FindPixelExtent, KnownCases) {
  for (const auto& c : kPixelCases) {
    auto buffer = ExactBuffer(c.bytes);
    // Start and count are both input and output, so each case works on copies.
    int16_t start = c.start;
    int16_t count = c.count;
    EXPECT_EQ(FindPixelExtent(buffer.get(), c.bitsPerPixel, &start, &count), 0);
    EXPECT_EQ(start, c.pixelStart) << "bpp " << c.bitsPerPixel << " start " << c.start;
    EXPECT_EQ(count, c.pixelCount) << "bpp " << c.bitsPerPixel << " start " << c.start;
  }
}

TEST(MaskSpanEdges, KnownCases) {
  for (const auto& c : kPixelCases) {
    auto buffer = ExactBuffer(c.bytes);
    int16_t start = c.start;
    int16_t count = c.count;
    // The nonzero fill proves that an expected 0 edge was really written.
    uint8_t edges[2] = {0xAB, 0xCD};
    EXPECT_EQ(MaskSpanEdges(buffer.get(), c.bitsPerPixel, &start, &count, edges), 0);
    EXPECT_EQ(start, c.maskStart) << "bpp " << c.bitsPerPixel << " start " << c.start;
    EXPECT_EQ(count, c.maskCount) << "bpp " << c.bitsPerPixel << " start " << c.start;
    EXPECT_EQ(edges[0], c.edges[0]) << "bpp " << c.bitsPerPixel << " start " << c.start;
    EXPECT_EQ(edges[1], c.edges[1]) << "bpp " << c.bitsPerPixel << " start " << c.start;
  }
}

TEST(MaskSpanEdges, WritingTheEdgesBackClearsPixelsOutsideTheRange) {
  std::vector<uint8_t> line = {0x9F, 0x00, 0xF7};
  int16_t start = 1;
  int16_t count = 4;
  uint8_t edges[2];
  ASSERT_EQ(MaskSpanEdges(line.data(), 4, &start, &count, edges), 0);
  // The call has turned start into a byte index, here 0, and count into 1, so the second edge goes
  // to byte 0 + 1 + 1 = 2. A zero edge means there is nothing to write; for a span that fills the
  // last byte of the line, that index would lie past its end.
  if (edges[0] != 0) line[start] = edges[0];
  if (edges[1] != 0) line[start + count + 1] = edges[1];
  EXPECT_EQ(line, (std::vector<uint8_t>{0x0F, 0x00, 0xF0}));
}

struct Refusal {
  const char* name;
  bool nullData;
  int16_t bitsPerPixel;
  int16_t start;
  int16_t count;
};

// The last two rows both sum to 32768, one more than int16_t can hold.
const Refusal kRefusals[] = {
    {"null data", true, 1, 0, 8},
    {"3 bits per pixel", false, 3, 0, 8},
    {"5 bits per pixel", false, 5, 0, 8},
    {"6 bits per pixel", false, 6, 0, 8},
    {"7 bits per pixel", false, 7, 0, 8},
    {"16 bits per pixel", false, 16, 0, 8},
    {"0 bits per pixel", false, 0, 0, 8},
    {"negative bits per pixel", false, -2, 0, 8},
    {"negative start", false, 1, -1, 8},
    {"negative count", false, 1, 0, -1},
    {"start + count above 32767", false, 1, 32760, 8},
    {"start 32767 and count 1", false, 1, 32767, 1},
};

TEST(FindPixelExtent, RefusesAndLeavesStartAndCountAsTheyWere) {
  // 4096 bytes hold 32768 pixels at 1 bit each, so even the ranges with too large a sum lie within
  // the buffer.
  std::vector<uint8_t> line(4096, 0xFF);
  for (const auto& r : kRefusals) {
    int16_t start = r.start;
    int16_t count = r.count;
    EXPECT_EQ(FindPixelExtent(r.nullData ? nullptr : line.data(), r.bitsPerPixel, &start, &count),
              -1)
        << r.name;
    EXPECT_EQ(start, r.start) << r.name;
    EXPECT_EQ(count, r.count) << r.name;
  }
}

TEST(FindPixelExtent, RefusesMissingStartOrCount) {
  const uint8_t line[1] = {0xFF};
  int16_t value = 0;
  EXPECT_EQ(FindPixelExtent(line, 1, nullptr, &value), -1);
  EXPECT_EQ(FindPixelExtent(line, 1, &value, nullptr), -1);
}

TEST(FindPixelExtent, AcceptsStartPlusCountOf32767) {
  std::vector<uint8_t> line(4096, 0);
  // Byte 4095 starts at pixel 32760 and 0x02 is its seventh pixel from the top, hence 32766, the
  // last one in the range.
  line[4095] = 0x02;  // pixel 32766
  int16_t start = 0;
  int16_t count = 32767;
  EXPECT_EQ(FindPixelExtent(line.data(), 1, &start, &count), 0);
  EXPECT_EQ(start, 32766);
  EXPECT_EQ(count, 1);
}

TEST(FindPixelExtent, CountZeroKeepsStart) {
  const uint8_t line[2] = {0xFF, 0xFF};
  // The line is fully inked, so the unchanged start comes from the empty range and not from a lack
  // of ink.
  int16_t start = 5;
  int16_t count = 0;
  EXPECT_EQ(FindPixelExtent(line, 2, &start, &count), 0);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(count, 0);
}

TEST(MaskSpanEdges, RefusesMissingArgumentsAndLeavesEdgesUntouched) {
  const uint8_t line[2] = {0xFF, 0xFF};
  int16_t start = 0;
  int16_t count = 8;
  uint8_t edges[2] = {0xAB, 0xCD};
  // The four calls share the same variables, so the checks after them cover any write made by any
  // of the calls.
  EXPECT_EQ(MaskSpanEdges(nullptr, 1, &start, &count, edges), -1);
  EXPECT_EQ(MaskSpanEdges(line, 1, nullptr, &count, edges), -1);
  EXPECT_EQ(MaskSpanEdges(line, 1, &start, nullptr, edges), -1);
  EXPECT_EQ(MaskSpanEdges(line, 1, &start, &count, nullptr), -1);
  EXPECT_EQ(edges[0], 0xAB);
  EXPECT_EQ(edges[1], 0xCD);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(count, 8);
}

TEST(MaskSpanEdges, RefusesWhatFindPixelExtentRefuses) {
  std::vector<uint8_t> line(4096, 0xFF);
  for (const auto& r : kRefusals) {
    if (r.nullData) continue;  // covered above: edges stay untouched
    int16_t start = r.start;
    int16_t count = r.count;
    uint8_t edges[2] = {0xAB, 0xCD};
    EXPECT_EQ(MaskSpanEdges(line.data(), r.bitsPerPixel, &start, &count, edges), -1) << r.name;
    EXPECT_EQ(start, r.start) << r.name;
    EXPECT_EQ(count, r.count) << r.name;
    // The edges are cleared before the extent is asked for.
    EXPECT_EQ(edges[0], 0x00) << r.name;
    EXPECT_EQ(edges[1], 0x00) << r.name;
  }
}

TEST(MaskSpanEdges, CountZeroGivesStartZeroAndNoEdges) {
  const uint8_t line[2] = {0xFF, 0xFF};
  // Unlike FindPixelExtent, which keeps start 5 here, a blank span resets start to 0.
  int16_t start = 5;
  int16_t count = 0;
  uint8_t edges[2] = {0xAB, 0xCD};
  EXPECT_EQ(MaskSpanEdges(line, 2, &start, &count, edges), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(edges[0], 0x00);
  EXPECT_EQ(edges[1], 0x00);
}

// Pixel p of a packed line, by the layout: the lowest pixel in the top bits.
int PixelAt(const std::vector<uint8_t>& bytes, int bitsPerPixel, int32_t p) {
  const int perByte = 8 / bitsPerPixel;
  // At 2 bits per pixel, pixel 5 is the second in byte 1: the shift is 8 - 2 * (1 + 1) = 4, which
  // brings bits 5 and 4 down to the bottom.
  const int shift = 8 - bitsPerPixel * (p % perByte + 1);
  return (bytes[p / perByte] >> shift) & ((1 << bitsPerPixel) - 1);
}

TEST(FindPixelExtent, RandomRangesAgreeWithPixelByPixelScan) {
  std::mt19937 rng(7);
  const int16_t depths[] = {1, 2, 4, 8};
  for (int trial = 0; trial < 30000; ++trial) {
    const int16_t b = depths[rng() % 4];
    const int perByte = 8 / b;
    const size_t size = 1 + rng() % 24;
    std::vector<uint8_t> bytes(size, 0);
    const int inked = static_cast<int>(rng() % 4);
    for (int k = 0; k < inked; ++k) {
      const int32_t p = rng() % (size * perByte);
      // The value is never 0, so the pixel is certain to be inked; at 1 bit per pixel it is always
      // 1. Drawing the same pixel twice ORs the values, which keeps it inked.
      const int value = 1 + static_cast<int>(rng() % ((1 << b) - 1));
      bytes[p / perByte] |= static_cast<uint8_t>(value << (8 - b * (p % perByte + 1)));
    }
    const int32_t pixels = static_cast<int32_t>(size) * perByte;
    // Start may equal the pixel count, one past the last pixel, and then count can only be 0.
    const int32_t s = rng() % (pixels + 1);
    const int32_t count = rng() % (pixels - s + 1);

    int32_t first = -1;
    int32_t last = -1;
    for (int32_t p = s; p < s + count; ++p) {
      if (PixelAt(bytes, b, p) == 0) continue;
      if (first < 0) first = p;
      last = p;
    }

    auto buffer = ExactBuffer(bytes);
    int16_t start = static_cast<int16_t>(s);
    int16_t n = static_cast<int16_t>(count);
    ASSERT_EQ(FindPixelExtent(buffer.get(), b, &start, &n), 0);
    // No ink in the range: start must keep its input value and only the count drops to 0.
    if (first < 0) {
      ASSERT_EQ(start, s) << "bpp " << b << " start " << s << " count " << count;
      ASSERT_EQ(n, 0) << "bpp " << b << " start " << s << " count " << count;
    } else {
      ASSERT_EQ(start, first) << "bpp " << b << " start " << s << " count " << count;
      ASSERT_EQ(n, last + 1 - first) << "bpp " << b << " start " << s << " count " << count;
    }

    // MaskSpanEdges on the same range: the caller's write-back leaves only
    // the span's pixels in its first and last byte and touches nothing else.
    int16_t maskStart = static_cast<int16_t>(s);
    int16_t maskCount = static_cast<int16_t>(count);
    uint8_t edges[2];
    ASSERT_EQ(MaskSpanEdges(buffer.get(), b, &maskStart, &maskCount, edges), 0);
    if (first < 0) {
      ASSERT_EQ(maskStart, 0);
      ASSERT_EQ(maskCount, 0);
      ASSERT_EQ(edges[0], 0);
      ASSERT_EQ(edges[1], 0);
      continue;
    }
    // The byte of the pixel just past the span decides the count. When last ends its byte, after
    // falls in the next one, and last's byte is counted among the whole bytes.
    const int32_t after = last + 1;
    ASSERT_EQ(maskStart, first / perByte);
    if (first / perByte == after / perByte) {
      ASSERT_EQ(maskCount, 0);
      ASSERT_EQ(edges[1], 0);
    } else {
      ASSERT_EQ(maskCount, after / perByte - first / perByte - 1);
    }
    std::vector<uint8_t> cleaned = bytes;
    // The guards matter here too: when the span reaches the end of the line, the second index
    // equals the line size, and edges[1] is 0.
    if (edges[0] != 0) cleaned[maskStart] = edges[0];
    if (edges[1] != 0) cleaned[maskStart + maskCount + 1] = edges[1];
    for (int32_t p = 0; p < pixels; ++p) {
      // Only the bytes holding the first and last inked pixels lose what lies outside the span.
      // Ink in other bytes must survive, even where it is outside the requested range.
      const bool edgeByte = p / perByte == first / perByte || p / perByte == last / perByte;
      const bool inSpan = p >= first && p <= last;
      const int expected = edgeByte && !inSpan ? 0 : PixelAt(bytes, b, p);
      ASSERT_EQ(PixelAt(cleaned, b, p), expected) << "bpp " << b << " pixel " << p;
    }
  }
}

}  // namespace
}  // namespace corvane
