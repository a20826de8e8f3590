// SPDX-License-Identifier: Apache-2.0
// The PNM/PAM reader: strict headers whose sizes are checked before anything
// is allocated, every sample layout delivered in the page sources' formats,
// and streams of several images such as Ghostscript writes.
#include "pnm_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_stream.h"

namespace corvane::print {
namespace {

using Bytes = std::vector<uint8_t>;

// Feeds PNM and PAM images held in strings to a PnmReader through a MemoryByteStream and checks
// the headers, rows and error messages that come back. Decode runs the usual sequence for one
// image, ReadHeader and then one ReadRow per line, and two parameterised tests compare its result
// with tables of headers and samples. The tests at the end cover streams that stop early, several
// images in one stream and lines longer than the reader's buffer. A reader goes through its stream
// once, so an image's rows must be read or skipped before the next header is asked for.
Bytes BytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Raster bytes, which may hold zeros, to follow a header.
std::string Raw(std::initializer_list<uint8_t> bytes) {
  // Built from a range, so a zero byte is kept; a string literal turned into a std::string would
  // end at its first zero.
  return std::string(bytes.begin(), bytes.end());
}

// What Decode got out of one image. After a failure part-way, rows still holds the lines read
// before it, and error the reason.
struct Decoded {
  PnmHeaderResult result = PnmHeaderResult::Malformed;
  PnmHeader header;
  std::string error;
  std::vector<Bytes> rows;
  // True only when the header was good and every row followed.
  bool rowsRead = false;
};

// Reads one image: its header and, when it has one, every row.
Decoded Decode(const std::string& text, PnmLimits limits = {}) {
  // Lives until Decode returns, so the pointer given to the stream stays valid for every read.
  const Bytes bytes = BytesOf(text);
  MemoryByteStream stream(bytes.data(), bytes.size());
  PnmReader reader(&stream, limits);
  Decoded decoded;
  decoded.result = reader.ReadHeader(&decoded.header, &decoded.error);
  // Both Malformed and End leave without rows, since there is no valid size to read them by.
  if (decoded.result != PnmHeaderResult::Image) return decoded;
  decoded.rowsRead = true;
  for (int y = 0; y < decoded.header.height; ++y) {
    // Sized by the delivered format and not by the file's layout: a P4 line of 10 pixels takes 2
    // bytes in the stream but 10 here, one for each Gray8 pixel.
    Bytes row(host::LineBytesOf(decoded.header.format, decoded.header.width));
    if (!reader.ReadRow(row.data(), &decoded.error)) {
      // Cleared at the first missing row; the rows before it are kept, so a test can tell where
      // the image broke off.
      decoded.rowsRead = false;
      break;
    }
    decoded.rows.push_back(row);
  }
  return decoded;
}

struct HeaderCase {
  const char* name;
  std::string text;
  bool valid;
  // Matched anywhere in the message, so the rest of the wording may change freely.
  const char* errorPart;  // a part of the refusal, for the invalid ones
};

class PnmHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PnmHeaderTest, AcceptsOnlyWellFormedHeaders) {
  const HeaderCase& test = GetParam();
  // Small limits let a width or height of 1001 show the refusal just past the edge. Decode tries
  // the rows as well, but only the header's result is checked here.
  const Decoded decoded = Decode(test.text, PnmLimits{1000, 1000});
  if (test.valid) {
    EXPECT_EQ(decoded.result, PnmHeaderResult::Image) << decoded.error;
  } else {
    // A bad header must be told apart from End, which means that no further image follows.
    EXPECT_EQ(decoded.result, PnmHeaderResult::Malformed);
    EXPECT_NE(decoded.error.find(test.errorPart), std::string::npos) << decoded.error;
  }
}

// The huge sizes are picked to show overflow: 99999999999999999999 does not fit in 64 bits, and
// 4294967297 is 2^32 + 1, which would pass as 1 if cut to 32 bits. Other cases pin the syntax: one
// white space character must follow the maxval before the raster, PAM fields may not repeat, and a
// tuple type has to agree with DEPTH and MAXVAL.
INSTANTIATE_TEST_SUITE_P(
    Headers, PnmHeaderTest,
    ::testing::Values(
        HeaderCase{"P6Plain", "P6\n2 1\n255\nabcdef", true, ""},
        HeaderCase{"P6Comments", "P6 # made by hand\n2 # wide\n1\n#\n255\nabcdef", true, ""},
        HeaderCase{"P5OnOneLine", "P5 1 1 255 x", true, ""},
        HeaderCase{"P4", "P4\n9 1\n\xff\x80", true, ""},
        HeaderCase{"P7", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\nabcd",
                   true, ""},
        HeaderCase{"P7NoTupleOneSample", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\na",
                   true, ""},
        HeaderCase{"WidthAboveTheLimit", "P6\n1001 1\n255\n", false, "width is too large"},
        HeaderCase{"HeightAboveTheLimit", "P6\n1 1001\n255\n", false, "height is too large"},
        HeaderCase{"HugeWidth", "P6\n99999999999999999999 1\n255\n", false, "too large"},
        HeaderCase{"HugePamSize",
                   "P7\nWIDTH 4294967297\nHEIGHT 4294967297\nDEPTH 4\nMAXVAL 255\nENDHDR\n", false,
                   "WIDTH"},
        HeaderCase{"ZeroWidth", "P6\n0 1\n255\n", false, "no pixels"},
        HeaderCase{"ZeroHeight", "P5\n1 0\n255\n", false, "no pixels"},
        HeaderCase{"NegativeWidth", "P6\n-1 1\n255\n", false, "no width"},
        HeaderCase{"ZeroMaxval", "P5\n1 1\n0\nx", false, "maxval"},
        HeaderCase{"MaxvalAbove65535", "P5\n1 1\n65536\nx", false, "maxval is too large"},
        HeaderCase{"TextAfterNumber", "P6\n2x1\n255\n", false, "followed by 'x'"},
        HeaderCase{"NoSpaceBeforeRaster", "P5\n1 1\n255", false, "ends before the raster"},
        HeaderCase{"EndsInHeader", "P6\n2", false, "height"},
        HeaderCase{"MagicOnly", "P6", false, "magic number"},
        HeaderCase{"NotPnm", "Q6\n1 1\n255\n", false, "not a PNM"},
        HeaderCase{"PamWithoutEnd", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n", false,
                   "ENDHDR"},
        HeaderCase{"PamWithoutWidth", "P7\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n", false,
                   "no WIDTH"},
        HeaderCase{"PamTwiceWidth", "P7\nWIDTH 1\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n",
                   false, "more than one WIDTH"},
        HeaderCase{"PamDepthTooLarge",
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 6\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", false,
                   "DEPTH is too large"},
        HeaderCase{"PamDepthAgainstTuple",
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", false,
                   "needs a DEPTH of 4"},
        HeaderCase{"PamUnknownTuple",
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE YCbCr\nENDHDR\n", false,
                   "not read"},
        HeaderCase{"PamDepthTwoNoTuple", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n",
                   false, "needs a TUPLTYPE"},
        HeaderCase{"PamBlackAndWhiteMaxval",
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\nENDHDR\n",
                   false, "MAXVAL of 1"},
        HeaderCase{"PamUnknownLine", "P7\nWIDTH 1\nCOLOUR 1\nENDHDR\n", false, "unknown header"},
        HeaderCase{"PamNumberWithSign", "P7\nWIDTH -1\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nENDHDR\n",
                   false, "not a number"},
        HeaderCase{"PamEndhdrWithText", "P7\nWIDTH 1\nENDHDR now\n", false, "followed by text"},
        HeaderCase{"PamEndlessLine", "P7\n" + std::string(300, 'W') + "\n", false, "too long"},
        HeaderCase{"PamEndlessComments",
                   "P7\n" +
                       [] {
                         // A hundred comment lines, each short and valid alone. The refusal has to
                         // come from a limit on the number of lines, so comments must count
                         // towards it; otherwise the error would be about the missing ENDHDR.
                         std::string lines;
                         for (int i = 0; i < 100; ++i)
                           lines += "# again\n";
                         return lines;
                       }(),
                   false, "too many lines"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SampleCase {
  const char* name;
  std::string text;
  // The format the reader delivers, which may differ from the file's: bitmaps arrive as Gray8 and
  // alpha is gone.
  PixelFormat format;
  Bytes firstRow;
  std::vector<Bytes> laterRows = {};  // of an image of more than one row
};

class PnmSamplesTest : public ::testing::TestWithParam<SampleCase> {};

// Compares whole rows, so a wrong row length fails as well as a wrong sample.
TEST_P(PnmSamplesTest, DeliversFullRangeSamplesWithAlphaOnWhite) {
  const Decoded decoded = Decode(GetParam().text);
  ASSERT_EQ(decoded.result, PnmHeaderResult::Image) << decoded.error;
  ASSERT_TRUE(decoded.rowsRead) << decoded.error;
  EXPECT_EQ(decoded.header.format, GetParam().format);
  // Must hold before rows[0] and begin() + 1 are used below.
  ASSERT_FALSE(decoded.rows.empty());
  EXPECT_EQ(decoded.rows[0], GetParam().firstRow);
  const std::vector<Bytes> laterRows(decoded.rows.begin() + 1, decoded.rows.end());
  EXPECT_EQ(laterRows, GetParam().laterRows);
}

// Expected 16-bit rows in the layout StoreSample16 writes. The file has its samples high byte
// first, so comparing with its raw bytes would tie the test to one byte order.
Bytes Native16(std::initializer_list<uint16_t> samples) {
  Bytes bytes(samples.size() * 2);
  size_t i = 0;
  for (uint16_t sample : samples)
    StoreSample16(bytes.data() + 2 * i++, sample);
  return bytes;
}

// Samples are scaled to the full range and rounded: 7 of 15 becomes 7 * 255 / 15 = 119, and 500 of
// 1000 becomes 32767.5, so 32768. Values above the maxval count as the maxval, as 99 of 15 does.
// Alpha blends towards white, which is 255 for grey and RGB but 0 for ink: CMYK 0x80 at alpha 0x80
// gives 128 * 128 / 255 = 64. In a BLACKANDWHITE PAM a 1 is white, the reverse of P1 and P4.
INSTANTIATE_TEST_SUITE_P(
    Samples, PnmSamplesTest,
    ::testing::Values(
        // A bitmap's 1 is black.
        SampleCase{"P4Bitmap",
                   "P4\n10 1\n\xA0\x40",
                   PixelFormat::Gray8,
                   {0, 255, 0, 255, 255, 255, 255, 255, 255, 0}},
        // Each row of a bitmap starts on a byte of its own; the bits that
        // pad a row to whole bytes are not pixels.
        SampleCase{
            "P4RowsOfTenPixels",
            "P4\n10 3\n" + Raw({0xA0, 0x40, 0x5F, 0xFF, 0x00, 0x80}),
            PixelFormat::Gray8,
            {0, 255, 0, 255, 255, 255, 255, 255, 255, 0},
            {{255, 0, 255, 0, 0, 0, 0, 0, 0, 0}, {255, 255, 255, 255, 255, 255, 255, 255, 0, 255}}},
        SampleCase{"P4RowsOfSixteenPixels",
                   "P4\n16 2\n" + Raw({0xFF, 0x00, 0x0F, 0xF0}),
                   PixelFormat::Gray8,
                   {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255},
                   {{255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}}},
        SampleCase{"P1PlainBitmap", "P1\n4 1\n1 0 10\n", PixelFormat::Gray8, {0, 255, 0, 255}},
        SampleCase{"P2PlainGrey", "P2\n3 1\n15\n0 15 99\n", PixelFormat::Gray8, {0, 255, 255}},
        SampleCase{"P3PlainRgb", "P3 1 1 255 1 2 3", PixelFormat::Rgb8, {1, 2, 3}},
        SampleCase{"P5Maxval15",
                   "P5\n3 1\n15\n" + Raw({0x00, 0x07, 0x0f}),
                   PixelFormat::Gray8,
                   {0, 119, 255}},
        SampleCase{"P5Sixteen", "P5\n2 1\n65535\n" + Raw({0x12, 0x34, 0xff, 0xff}),
                   PixelFormat::Gray16, Native16({0x1234, 0xffff})},
        SampleCase{"P6Maxval1000", "P6\n1 1\n1000\n" + Raw({0x03, 0xe8, 0x00, 0x00, 0x01, 0xf4}),
                   PixelFormat::Rgb16, Native16({65535, 0, 32768})},
        SampleCase{
            "P6Eight", "P6\n2 1\n255\nabcdef", PixelFormat::Rgb8, {'a', 'b', 'c', 'd', 'e', 'f'}},
        SampleCase{"P7Cmyk",
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\n# by gs\nENDHDR\n"
                   "\x10\x20\x30\x40",
                   PixelFormat::Cmyk8,
                   {0x10, 0x20, 0x30, 0x40}},
        // Half-transparent black over white is mid grey; transparent ink is none.
        SampleCase{
            "P7GreyAlpha",
            "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n" +
                Raw({0x00, 0x80, 0x40, 0x00}),
            PixelFormat::Gray8,
            {127, 255}},
        SampleCase{"P7RgbAlpha",
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" +
                       Raw({0xff, 0x00, 0x00, 0xff}),
                   PixelFormat::Rgb8,
                   {255, 0, 0}},
        SampleCase{"P7CmykAlpha",
                   "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nTUPLTYPE CMYK_ALPHA\nENDHDR\n" +
                       Raw({0xff, 0x80, 0x00, 0x00, 0x80}),
                   PixelFormat::Cmyk8,
                   {128, 64, 0, 0}},
        SampleCase{"P7BlackAndWhite",
                   "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n" +
                       Raw({0x00, 0x01}),
                   PixelFormat::Gray8,
                   {0, 255}},
        SampleCase{
            "SamplesAboveMaxvalAreClamped", "P5\n1 1\n100\n\xff", PixelFormat::Gray8, {255}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two RGB pixels take 6 bytes, so the 8 bytes given hold one line and 2 bytes of the next. The
// plain image has three of its four numbers. Raw and plain rasters must report the shortage in the
// same words.
TEST(PnmReader, AnImageCutShortFailsAtTheMissingLine) {
  const Decoded raw = Decode("P6\n2 2\n255\nabcdefgh");
  EXPECT_FALSE(raw.rowsRead);
  EXPECT_EQ(raw.rows.size(), 1u);
  EXPECT_NE(raw.error.find("ends before its last line"), std::string::npos) << raw.error;
  const Decoded plain = Decode("P2\n2 2\n255\n1 2 3");
  EXPECT_FALSE(plain.rowsRead);
  EXPECT_NE(plain.error.find("ends before its last line"), std::string::npos) << plain.error;
}

// At 6 bytes a pixel one line is 6 MiB, while the whole image would be 6 TiB. The header is
// accepted because 1048576 is within the default limits, and the failure comes only when the first
// line finds 2 bytes.
TEST(PnmReader, AHugeHeaderOverAShortStreamAllocatesOnlyOneLine) {
  // Within the default limits the reader holds one line, never the image.
  const Decoded decoded = Decode("P6\n1048576 1048576\n65535\nxy");
  EXPECT_EQ(decoded.result, PnmHeaderResult::Image);
  EXPECT_FALSE(decoded.rowsRead);
}

// The three images differ in type, size and header style, so anything kept from one header would
// show in the next. The second starts right after the first one's last sample, with no white space
// between them.
TEST(PnmReader, ReadsAStreamOfImagesToItsEnd) {
  const Bytes bytes = BytesOf(
      "P5\n2 2\n255\nabcdP7\nWIDTH 1\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n"
      "123456\nP5 1 1 255 z\n\n");
  MemoryByteStream stream(bytes.data(), bytes.size());
  PnmReader reader(&stream);
  PnmHeader header;
  std::string error;
  ASSERT_EQ(reader.ReadHeader(&header, &error), PnmHeaderResult::Image) << error;
  EXPECT_EQ(header.format, PixelFormat::Gray8);
  // The first image's lines are skipped unread.
  ASSERT_TRUE(reader.SkipRows(&error)) << error;
  ASSERT_EQ(reader.ReadHeader(&header, &error), PnmHeaderResult::Image) << error;
  EXPECT_EQ(header.format, PixelFormat::Rgb8);
  Bytes row(3);
  ASSERT_TRUE(reader.ReadRow(row.data(), &error));
  EXPECT_EQ(row, BytesOf("123"));
  ASSERT_TRUE(reader.ReadRow(row.data(), &error));
  EXPECT_EQ(row, BytesOf("456"));
  // A third row of a two-line image is refused. It must not take bytes from the stream either, as
  // the next header is read from there.
  EXPECT_FALSE(reader.ReadRow(row.data(), &error));
  // White space between images is allowed.
  ASSERT_EQ(reader.ReadHeader(&header, &error), PnmHeaderResult::Image) << error;
  // The 3-byte buffer is reused; this image needs just one byte of it.
  ASSERT_TRUE(reader.ReadRow(row.data(), &error));
  EXPECT_EQ(row[0], 'z');
  // The two newlines left over are not taken for a broken header: white space followed by the end
  // of the stream is a normal End.
  EXPECT_EQ(reader.ReadHeader(&header, &error), PnmHeaderResult::End) << error;
}

// The samples repeat every 251 bytes. As 251 is prime and not a power of two, a block that is
// dropped, repeated or shifted at a buffer boundary would generally break the pattern.
TEST(PnmReader, ReadsLinesLongerThanItsBuffer) {
  const int width = 40000;  // 120000 bytes a line, more than the reader buffers
  std::string text = "P6\n" + std::to_string(width) + " 2\n255\n";
  for (int i = 0; i < 2 * width * 3; ++i)
    text += static_cast<char>(i % 251);
  const Decoded decoded = Decode(text);
  ASSERT_TRUE(decoded.rowsRead) << decoded.error;
  ASSERT_EQ(decoded.rows.size(), 2u);
  // Checks the second line, which is right only if the first one used up exactly its 120000 bytes.
  // It starts at 120000 % 251 = 22. ASSERT stops at the first wrong byte instead of reporting
  // thousands.
  for (int i = 0; i < width * 3; ++i) {
    ASSERT_EQ(decoded.rows[1][i], (width * 3 + i) % 251) << "at " << i;
  }
}

}  // namespace
}  // namespace corvane::print
