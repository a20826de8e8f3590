// SPDX-License-Identifier: Apache-2.0
// The PWG raster reader on streams built here byte by byte: runs, literal
// pixels and repeated lines unpack to the same lines; a damaged header or
// line is refused with what is wrong and never writes past the row.
#include "pwg_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::print {
namespace {

using Bytes = std::vector<uint8_t>;

// One page header's fields, by default a consistent RGB page: 4 pixels of 24 bits make 12 bytes
// per line. Tests fill it by position, so the order of the members matters, and trailing members
// left out keep their defaults: {4, 1, 8, 24, 12} still has colour order 0 and colour space 19.
struct HeaderFields {
  uint32_t width = 4;
  uint32_t height = 3;
  uint32_t bitsPerColor = 8;
  uint32_t bitsPerPixel = 24;
  uint32_t bytesPerLine = 12;
  uint32_t colorOrder = 0;
  uint32_t colorSpace = 19;
};

// Overwrites four bytes in place, highest first: 300 is written as 00 00 01 2C. There is no bounds
// check, so at + 4 must not pass the end of the vector.
void PutBigEndian(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 24);
  bytes[at + 1] = static_cast<uint8_t>(value >> 16);
  bytes[at + 2] = static_cast<uint8_t>(value >> 8);
  bytes[at + 3] = static_cast<uint8_t>(value);
}

Bytes Header(const HeaderFields& fields) {
  // Zero-filled, so each field not set below reads as 0 and the name is followed by a zero byte.
  Bytes header(1796, 0);
  const std::string name = "PwgRaster";
  std::copy(name.begin(), name.end(), header.begin());
  // These offsets count from the start of the page header. In a stream the first header begins
  // after the four-byte sync word, so its width lies at 376 there.
  PutBigEndian(header, 372, fields.width);
  PutBigEndian(header, 376, fields.height);
  PutBigEndian(header, 384, fields.bitsPerColor);
  PutBigEndian(header, 388, fields.bitsPerPixel);
  PutBigEndian(header, 392, fields.bytesPerLine);
  PutBigEndian(header, 396, fields.colorOrder);
  PutBigEndian(header, 400, fields.colorSpace);
  return header;
}

// Writes the sync word once, then each page's header directly followed by its packed lines. No
// length is stored and the lines are not checked against the header, which lets a test pair a good
// header with broken lines.
Bytes Stream(const std::vector<std::pair<HeaderFields, Bytes>>& pages) {
  Bytes stream = {'R', 'a', 'S', '2'};
  for (const auto& [fields, lines] : pages) {
    const Bytes header = Header(fields);
    stream.insert(stream.end(), header.begin(), header.end());
    stream.insert(stream.end(), lines.begin(), lines.end());
  }
  return stream;
}

struct Read {
  std::vector<PwgPage> pages;
  std::vector<Bytes> rows;  // every row of every page
  std::string error;        // of the first failure
};

// Reads headers and rows until a header call gives no further page or a row fails. Both ways
// return normally, so a caller tells a proper end from a failure by whether error is empty. A page
// is recorded before its rows, so one that fails midway is still in pages.
Read ReadEverything(const Bytes& stream, int maxWidth = 100, int maxHeight = 100) {
  MemoryByteStream input(stream.data(), stream.size());
  PwgReader reader(&input, maxWidth, maxHeight);
  Read read;
  for (;;) {
    PwgPage page;
    const PwgHeaderResult result = reader.ReadHeader(&page, &read.error);
    if (result != PwgHeaderResult::Page) return read;
    read.pages.push_back(page);
    const size_t bytes = host::LineBytesOf(page.format, page.width);
    for (int y = 0; y < page.height; ++y) {
      // A guard byte after the row shows a write past its end.
      Bytes row(bytes + 1, 0xA5);
      if (!reader.ReadRow(row.data(), &read.error)) return read;
      EXPECT_EQ(row.back(), 0xA5) << "row " << y << " was written past its end";
      // The guard is dropped so that the stored row compares equal to the expected pixels alone.
      row.pop_back();
      read.rows.push_back(row);
    }
  }
}

// A line starts with its count of extra copies, then codes: 0x03 repeats the next pixel 4 times,
// and 0xFF means 257 - 255 = 2 literal pixels. Line codes 0x00 and 0x01 give 1 + 2 lines, the
// page's height of 3.
TEST(PwgReader, UnpacksRunsLiteralsAndRepeatedLines) {
  // Three RGB lines of 4 pixels: a run of 4 red; then a literal of two
  // (blue, green) and a run of two white, repeated once.
  const Bytes lines = {0x00, 0x03, 255, 0, 0,    0x01, 0xFF, 0,  0,
                       255,  0,    255, 0, 0x01, 255,  255,  255};
  const Read read = ReadEverything(Stream({{HeaderFields{}, lines}}));
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.pages.size(), 1u);
  EXPECT_EQ(read.pages[0].format, PixelFormat::Rgb8);
  const Bytes red = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
  const Bytes mixed = {0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(read.rows, (std::vector<Bytes>{red, mixed, mixed}));
}

// The codes count pixels, not bytes: 0x02 turns one grey byte into 3, while the two literals of
// 0xFF take 8 bytes in CMYK.
TEST(PwgReader, ReadsEveryColourSpaceItIsAskedForAndSeveralPages) {
  HeaderFields grey{3, 1, 8, 8, 3, 0, 18};
  HeaderFields cmyk{2, 1, 8, 32, 8, 0, 6};
  const Read read = ReadEverything(
      Stream({{grey, {0x00, 0x02, 77}}, {cmyk, {0x00, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8}}}));
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.pages.size(), 2u);
  EXPECT_EQ(read.pages[0].format, PixelFormat::Gray8);
  EXPECT_EQ(read.pages[1].format, PixelFormat::Cmyk8);
  EXPECT_EQ(read.rows, (std::vector<Bytes>{{77, 77, 77}, {1, 2, 3, 4, 5, 6, 7, 8}}));
}

TEST(PwgReader, RefusesDamagedStreamsWithWhatIsWrong) {
  const Bytes goodLines = {0x02, 0x03, 1, 2, 3};  // one line, three times
  struct Case {
    const char* name;
    Bytes stream;
    const char* error;
  };
  Bytes notPwg = Stream({{HeaderFields{}, goodLines}});
  notPwg[3] = '3';
  Bytes wrongName = Stream({{HeaderFields{}, goodLines}});
  // Index 4 is the first byte after the sync word, the P of the header's name.
  wrongName[4] = 'X';
  Bytes cutHeader = Stream({{HeaderFields{}, {}}});
  // The sync word and a header take 1800 bytes. Cutting at 900 keeps the fields set by Header, so
  // only the missing rest is at fault.
  cutHeader.resize(900);
  // Each expected error is a piece of the message. The run code 0x04 means 5 pixels in a line of
  // 4. 0xFB means 6 literals, 18 bytes, of which only 15 follow, so the overrun has to be reported
  // before the end of the stream. Line code 0x03 asks for 4 lines on a page of 3.
  const Case cases[] = {
      {"another sync word", notPwg, "not PWG raster"},
      {"a header that is not PWG's", wrongName, "does not start with PwgRaster"},
      {"a cut header", cutHeader, "ends inside a page header"},
      {"too wide", Stream({{HeaderFields{101, 1, 8, 24, 303}, goodLines}}), "outside 1 x 1"},
      {"no lines", Stream({{HeaderFields{4, 0, 8, 24, 12}, {}}}), "outside 1 x 1"},
      {"16 bits per colour", Stream({{HeaderFields{4, 3, 16, 48, 24}, goodLines}}),
       "only 8-bit chunky"},
      {"banded", Stream({{HeaderFields{4, 3, 8, 8, 12, 1}, goodLines}}), "only 8-bit chunky"},
      {"an unknown colour space", Stream({{HeaderFields{4, 3, 8, 24, 12, 0, 20}, goodLines}}),
       "colour space 20"},
      {"bytes per line that do not fit", Stream({{HeaderFields{4, 3, 8, 24, 13}, goodLines}}),
       "13 bytes per line"},
      {"a run past the line's end", Stream({{HeaderFields{}, {0x02, 0x04, 1, 2, 3}}}),
       "passes the end of a line"},
      {"literals past the line's end",
       Stream({{HeaderFields{}, {0x02, 0xFB, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6}}}),
       "passes the end of a line"},
      {"a line repeated past the page", Stream({{HeaderFields{}, {0x03, 0x03, 1, 2, 3}}}),
       "repeats 3 times"},
      {"the reserved run code", Stream({{HeaderFields{}, {0x02, 0x80}}}), "reserved run code"},
      {"a cut line", Stream({{HeaderFields{}, {0x02, 0x03, 1, 2}}}), "ends inside a page"},
      {"a page without its lines", Stream({{HeaderFields{}, {}}}), "ends inside a page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadEverything(c.stream);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  }
}

// One line packed as the PWG device packs it: runs of a repeated pixel and
// literal pixels, at most 128 of either to a code.
Bytes PackLine(const Bytes& line, size_t pixelBytes) {
  const size_t width = line.size() / pixelBytes;
  // Compares whole pixels by index, so equal bytes within one pixel do not make a run. Both
  // indices must be below width; the loops below test that first.
  const auto same = [&](size_t a, size_t b) {
    return std::equal(line.begin() + static_cast<long>(a * pixelBytes),
                      line.begin() + static_cast<long>((a + 1) * pixelBytes),
                      line.begin() + static_cast<long>(b * pixelBytes));
  };
  Bytes packed;
  size_t x = 0;
  while (x < width) {
    size_t run = 1;
    while (x + run < width && run < 128 && same(x, x + run))
      ++run;
    if (run > 1) {
      // A run here is 2 to 128 pixels, giving codes 0x01 to 0x7F.
      packed.push_back(static_cast<uint8_t>(run - 1));
      packed.insert(packed.end(), line.begin() + static_cast<long>(x * pixelBytes),
                    line.begin() + static_cast<long>((x + 1) * pixelBytes));
    } else {
      run = 1;
      // Literals stop before a pixel that equals its successor, so that the next pass can start a
      // run there. With pixels A B B, A goes out alone. The last pixel has no successor and joins
      // the literals.
      while (x + run < width && run < 128 && !(x + run + 1 < width && same(x + run, x + run + 1)))
        ++run;
      // 128 literals give 0x81 and 2 give 0xFF. A single one gives 256, which the cast turns into
      // 0x00, a run of one pixel: the same result. The reserved 0x80 never comes out.
      packed.push_back(static_cast<uint8_t>(257 - run));
      packed.insert(packed.end(), line.begin() + static_cast<long>(x * pixelBytes),
                    line.begin() + static_cast<long>((x + run) * pixelBytes));
    }
    x += run;
  }
  return packed;
}

TEST(PwgReader, UnpacksWideLinesOfEveryFormatAcrossTheBuffersRefills) {
  // Pages of lines far wider than a run, each a mix of long and short runs
  // and literal stretches, repeated now and then: together larger than the
  // reader's buffer, so that runs are unpacked both straight from the
  // buffer and across its refills.
  struct Format {
    uint32_t colorSpace;
    size_t pixelBytes;
  };
  const Format formats[] = {{6, 4}, {19, 3}, {18, 1}};
  constexpr uint32_t kWidth = 700, kHeight = 240;
  std::vector<std::pair<HeaderFields, Bytes>> pages;
  std::vector<Bytes> expected;
  // A fixed seed and wrapping unsigned arithmetic give the same pages on each run, so a failing
  // row can be reproduced.
  uint32_t noise = 12345;
  for (const Format& format : formats) {
    const auto bytesPerLine = static_cast<uint32_t>(kWidth * format.pixelBytes);
    HeaderFields fields{
        kWidth, kHeight,          8, static_cast<uint32_t>(8 * format.pixelBytes), bytesPerLine,
        0,      format.colorSpace};
    Bytes lines;
    for (uint32_t y = 0; y < kHeight;) {
      Bytes line(bytesPerLine);
      for (uint32_t x = 0; x < kWidth; ++x) {
        for (size_t c = 0; c < format.pixelBytes; ++c) {
          noise = noise * 1103515245u + 12345u;
          // Stretches of one colour (their length set by x and y), then
          // noise.
          const bool run = (x / (7 + y % 150)) % 3 == 0;
          // Within a band x / (7 + y % 150) is constant, so its pixels are identical. At y = 0, x
          // = 21 to 27 fall in band 3 and hold 120, 121, 122 and so on by channel. Bands grow to
          // 156 pixels, more than one run code can hold.
          line[x * format.pixelBytes + c] = run ? static_cast<uint8_t>(x / (7 + y % 150) * 40 + c)
                                                : static_cast<uint8_t>(noise >> 24);
        }
      }
      // The byte counts extra copies: 3 stands for four lines. The minimum keeps the copies on the
      // page, and y then advances by repeats + 1 to match the rows expected.
      const uint32_t repeats = std::min<uint32_t>(y % 5 == 0 ? 3 : 0, kHeight - y - 1);
      lines.push_back(static_cast<uint8_t>(repeats));
      const Bytes packed = PackLine(line, format.pixelBytes);
      lines.insert(lines.end(), packed.begin(), packed.end());
      for (uint32_t r = 0; r <= repeats; ++r)
        expected.push_back(line);
      y += repeats + 1;
    }
    pages.emplace_back(fields, lines);
  }
  const Bytes stream = Stream(pages);
  // Guards the test's purpose: a change that shrinks the data fails here rather than quietly no
  // longer crossing a refill.
  ASSERT_GT(stream.size(), 300u * 1024);
  // Pages of 700 x 240 exceed the helper's default limits of 100.
  const Read read = ReadEverything(stream, 1000, 1000);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.pages.size(), 3u);
  EXPECT_EQ(read.pages[0].format, PixelFormat::Cmyk8);
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(read.rows.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(read.rows[i], expected[i]) << "row " << i;
}

TEST(PwgReader, RefusesDamageInsideAWideCmykLine) {
  // The same faults as above, in a line wide enough to be unpacked
  // straight from the buffer.
  const HeaderFields wide{300, 2, 8, 32, 1200, 0, 6};
  const Bytes run = {0x7F, 1, 2, 3, 4};  // 128 pixels
  // Builds a line whose two runs fill 256 of 300 pixels, leaving 44 for the code under test. The
  // zero padding to 2000 bytes keeps the stream from ending near the fault.
  const auto line = [&](const Bytes& end) {
    Bytes bytes = {0x00};
    for (int i = 0; i < 2; ++i)
      bytes.insert(bytes.end(), run.begin(), run.end());
    bytes.insert(bytes.end(), end.begin(), end.end());
    bytes.resize(std::max<size_t>(bytes.size(), 2000), 0);
    return bytes;
  };
  Bytes literalsPast = {0x81};  // 128 literal pixels where 44 are left
  literalsPast.resize(1 + 128 * 4, 9);
  struct Case {
    const char* name;
    Bytes lines;
    const char* error;
  };
  const Case cases[] = {
      {"the reserved run code", line({0x80}), "reserved run code"},
      {"a run past the line's end", line({0x7F, 1, 2, 3, 4}), "passes the end of a line of 300"},
      {"literals past the line's end", line(literalsPast), "passes the end of a line of 300"},
      {"a CMYK page of three channels", {}, "says 24 bits per pixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderFields fields = wide;
    // Empty lines mark the case where the header itself is wrong. A new case with no lines would
    // get 24 bits per pixel too.
    if (c.lines.empty()) fields.bitsPerPixel = 24;
    const Read read = ReadEverything(Stream({{fields, c.lines}}), 1000, 1000);
    EXPECT_NE(read.error.find(c.error), std::string::npos) << read.error;
  }
}

// The first page's two lines are one packed line with a repeat. Skipping must use up exactly those
// five bytes, or the second header would not be found.
TEST(PwgReader, SkipsTheLinesLeftOfAPage) {
  HeaderFields two{4, 2, 8, 24, 12};
  const Bytes stream = Stream(
      {{two, {0x01, 0x03, 9, 9, 9}}, {HeaderFields{4, 1, 8, 24, 12}, {0x00, 0x03, 7, 7, 7}}});
  MemoryByteStream input(stream.data(), stream.size());
  PwgReader reader(&input, 100, 100);
  PwgPage page;
  std::string error;
  ASSERT_EQ(reader.ReadHeader(&page, &error), PwgHeaderResult::Page);
  ASSERT_TRUE(reader.SkipRows(&error)) << error;
  ASSERT_EQ(reader.ReadHeader(&page, &error), PwgHeaderResult::Page) << error;
  Bytes row(12);
  ASSERT_TRUE(reader.ReadRow(row.data(), &error)) << error;
  // The parentheses matter: this is twelve bytes of 7, where braces would make the two bytes 12
  // and 7.
  EXPECT_EQ(row, Bytes(12, 7));
  EXPECT_EQ(reader.ReadHeader(&page, &error), PwgHeaderResult::End);
}

}  // namespace
}  // namespace corvane::print
