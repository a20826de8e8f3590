// SPDX-License-Identifier: Apache-2.0
// TIFF files written here with libtiff: a multi-page file of every layout
// read (RGB, grey of either polarity and depth, CMYK contiguous and in
// planes, palette, alpha), its pages in order with their profile and
// resolution, thumbnails skipped; damaged files refused.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decoded_image.h"
#include "page_source_test_support.h"

namespace corvane::print {
namespace {

using testing::TemporaryDirectory;

// Computes each pixel from a formula, so one table of pages drives both the writing and the
// checking. Pages() describes the layouts; WritePage() asks a page's sample function for stored
// values, which PackSample() lays into scan lines, and the tests compare what OpenTiffImages()
// delivers with the page's expected function. The file has to be closed before it is opened for
// reading. Pages()[0], the plain 8-bit RGB page, is also the one the orientation and damaged-file
// tests write, so its place in the table matters.
constexpr int kWidth = 6;
// Differs from kWidth, so a page turned by a quarter shows it in its dimensions: 6 by 4 becomes 4
// by 6.
constexpr int kHeight = 4;

// One row of the table: how a page is stored and what the reader should make of it. Pages() fills
// it by position, so a field added or moved here shifts the values of every row.
struct TiffPage {
  const char* name;
  uint16_t photometric;
  // Counts the alpha channel too: the RGB page with alpha has 4.
  uint16_t samples;
  uint16_t bits;
  uint16_t planar = PLANARCONFIG_CONTIG;
  bool alpha = false;
  bool thumbnail = false;
  // The stored sample s of pixel (x, y).
  std::function<uint32_t(int x, int y, int s)> sample;
  PixelFormat format = PixelFormat::Rgb8;
  // The delivered sample c of pixel (x, y).
  std::function<uint32_t(int x, int y, int c)> expected;
};

// The cross term x * y * 3 keeps rows from being mere shifted copies of each other. The sum
// reaches at most 440 (x 5, y 3, s 3), so it wraps at 8 bits and below but not at 16: Pattern(5,
// 3, 2, 8) is 381 % 256 = 125.
uint32_t Pattern(int x, int y, int s, int bits) {
  return static_cast<uint32_t>((x * 37 + y * 11 + s * 59 + x * y * 3) % (1 << bits));
}

// Index counts samples, not bytes, from the start of the line. The value must fit in the given
// bits, and the line must start zeroed, because samples under 8 bits are ORed into place.
void PackSample(std::vector<uint8_t>& line, size_t index, int bits, uint32_t value) {
  if (bits == 16) {
    const uint16_t wide = static_cast<uint16_t>(value);
    // Native byte order, which is what libtiff takes for 16-bit samples; memcpy avoids any demand
    // on alignment.
    std::memcpy(&line[2 * index], &wide, 2);
  } else if (bits == 8) {
    line[index] = static_cast<uint8_t>(value);
  } else {
    const size_t bit = index * static_cast<size_t>(bits);
    // The first sample goes into the high bits. With 4 bits, sample 0 shifts by 8 - 4 - 0 = 4 and
    // sample 1 by 8 - 4 - 4 = 0, so the two share byte 0.
    line[bit / 8] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
  }
}

// Writes one page as the file's current directory and finishes it. The assertions need a void
// function and leave only this one when they fail, so the calling test runs on.
void WritePage(TIFF* tiff, const TiffPage& page, const std::vector<uint8_t>& profile) {
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, page.planar);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
  if (page.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  if (page.alpha) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    // Unassociated alpha means the colours are stored unmultiplied, so the expected values do the
    // multiplying.
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (page.thumbnail) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  if (page.photometric == PHOTOMETRIC_PALETTE) {
    // libtiff takes one entry per possible index from each table, 1 << bits of them, so the bit
    // depth has to be set before the colour map. At 4 bits the largest red is 15 * 4096 = 61440; a
    // deeper palette would overflow 16 bits.
    std::vector<uint16_t> red(1u << page.bits), green(red.size()), blue(red.size());
    for (size_t i = 0; i < red.size(); ++i) {
      red[i] = static_cast<uint16_t>(i * 4096);
      green[i] = static_cast<uint16_t>(65535 - i * 2048);
      blue[i] = static_cast<uint16_t>(i * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  // The resolution goes with the profile: a page written without one carries neither.
  if (!profile.empty()) {
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
  const bool separate = page.planar == PLANARCONFIG_SEPARATE;
  const int planes = separate ? page.samples : 1;
  // In planes, a scan line holds a single sample per pixel and the whole page is written once for
  // each plane; otherwise one pass writes lines of interleaved samples.
  const int perLine = separate ? 1 : page.samples;
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < kHeight; ++y) {
      // The size follows from the tags set above, and is that of one plane's line when the planes
      // are separate.
      std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(tiff)), 0);
      for (int x = 0; x < kWidth; ++x) {
        for (int s = 0; s < perLine; ++s) {
          const int sample = separate ? plane : s;
          PackSample(line, static_cast<size_t>(x * perLine + s), page.bits,
                     page.sample(x, y, sample));
        }
      }
      ASSERT_EQ(TIFFWriteScanline(tiff, line.data(), static_cast<uint32_t>(y),
                                  static_cast<uint16_t>(plane)),
                1);
    }
  }
  // Ends this page and starts an empty directory, so the next page inherits none of its tags.
  ASSERT_TRUE(TIFFWriteDirectory(tiff));
}

std::vector<uint8_t> ProfileFor(const char* space) {
  std::vector<uint8_t> profile(160, 7);
  // An ICC header names its colour space in four characters from byte 16, hence the padded "RGB ";
  // the terminator is not copied. The other bytes are filler.
  std::memcpy(&profile[16], space, 4);
  return profile;
}

std::vector<TiffPage> Pages() {
  const auto pattern = [](int bits) {
    return [bits](int x, int y, int s) { return Pattern(x, y, s, bits); };
  };
  const auto overWhite = [](uint32_t value, uint32_t alpha) {
    // Blends over white, rounding to nearest by the 127. Red of pixel (1, 0) is 37 with alpha 214:
    // (7918 + 10455 + 127) / 255 = 72.
    return (value * alpha + 255 * (255 - alpha) + 127) / 255;
  };
  return {
      {"Rgb8", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, false, false, pattern(8),
       PixelFormat::Rgb8, pattern(8)},
      {"Thumbnail", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, false, true, pattern(8),
       PixelFormat::Rgb8, pattern(8)},
      {"Grey16", PHOTOMETRIC_MINISBLACK, 1, 16, PLANARCONFIG_CONTIG, false, false, pattern(16),
       PixelFormat::Gray16, pattern(16)},
      {"Rgb16Planes", PHOTOMETRIC_RGB, 3, 16, PLANARCONFIG_SEPARATE, false, false, pattern(16),
       PixelFormat::Rgb16, pattern(16)},
      {"Cmyk8", PHOTOMETRIC_SEPARATED, 4, 8, PLANARCONFIG_CONTIG, false, false, pattern(8),
       PixelFormat::Cmyk8, pattern(8)},
      {"Cmyk16Planes", PHOTOMETRIC_SEPARATED, 4, 16, PLANARCONFIG_SEPARATE, false, false,
       pattern(16), PixelFormat::Cmyk16, pattern(16)},
      {"Palette4", PHOTOMETRIC_PALETTE, 1, 4, PLANARCONFIG_CONTIG, false, false, pattern(4),
       PixelFormat::Rgb8,
       [](int x, int y, int c) -> uint32_t {
         const uint32_t index = Pattern(x, y, 0, 4);
         const uint32_t colour[3] = {index * 4096, 65535 - index * 2048, index * 257};
         // Keeps the high byte of the 16-bit colour: index 5 gives 20480, 55295 and 1285,
         // delivered as 80, 215 and 5.
         return colour[c] >> 8;
       }},
      // White is 0: the reader turns it round.
      {"MinIsWhite1", PHOTOMETRIC_MINISWHITE, 1, 1, PLANARCONFIG_CONTIG, false, false, pattern(1),
       PixelFormat::Gray8,
       [](int x, int y, int) -> uint32_t { return Pattern(x, y, 0, 1) ? 0 : 255; }},
      {"Grey4", PHOTOMETRIC_MINISBLACK, 1, 4, PLANARCONFIG_CONTIG, false, false, pattern(4),
       PixelFormat::Gray8, [](int x, int y, int) { return Pattern(x, y, 0, 4) * 17; }},
      {"RgbAlpha8", PHOTOMETRIC_RGB, 4, 8, PLANARCONFIG_CONTIG, true, false, pattern(8),
       PixelFormat::Rgb8,
       [overWhite](int x, int y, int c) {
         return overWhite(Pattern(x, y, c, 8), Pattern(x, y, 3, 8));
       }},
  };
}

TEST(TiffImages, ReadsEveryPageInOrder) {
  TemporaryDirectory directory;
  const std::string path = directory.File("pages.tif");
  const std::vector<TiffPage> pages = Pages();
  {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    for (size_t i = 0; i < pages.size(); ++i) {
      // Just the first page gets a profile, so the checks below also show that it does not carry
      // over to later pages.
      WritePage(tiff, pages[i], i == 0 ? ProfileFor("RGB ") : std::vector<uint8_t>{});
    }
    TIFFClose(tiff);
  }
  SourceFailure failure;
  auto images = OpenTiffImages(path, &failure);
  ASSERT_TRUE(images) << failure.message;
  for (const TiffPage& page : pages) {
    // The thumbnail stands second in the file; were it delivered, every later comparison would be
    // one page off.
    if (page.thumbnail) continue;
    SCOPED_TRACE(page.name);
    DecodedImage image;
    ASSERT_TRUE(images->NextImage(&image, &failure)) << failure.message;
    ASSERT_EQ(image.format, page.format);
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    const int samples = host::ChannelsOf(image.format);
    const bool wide = host::BytesPerSampleOf(image.format) == 2;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < samples; ++c) {
          const size_t index = static_cast<size_t>(x * samples + c);
          const uint32_t value =
              wide ? LoadSample16(image.Row(y) + 2 * index) : image.Row(y)[index];
          ASSERT_EQ(value, page.expected(x, y, c)) << "pixel " << x << "," << y << " sample " << c;
        }
      }
    }
    if (std::string(page.name) == "Rgb8") {
      EXPECT_EQ(image.iccProfile, ProfileFor("RGB "));
      EXPECT_FLOAT_EQ(static_cast<float>(image.dpiX), 300.0f);
    } else {
      EXPECT_TRUE(image.iccProfile.empty());
    }
  }
  DecodedImage end;
  EXPECT_FALSE(images->NextImage(&end, &failure));
  // The end of the file and a failure both return false; the empty message tells them apart.
  EXPECT_TRUE(failure.message.empty()) << failure.message;
}

TEST(TiffImages, APageIsTurnedUprightByItsOrientation) {
  TemporaryDirectory directory;
  const std::string path = directory.File("turned.tif");
  {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    // Stored as the right-hand side on top: a quarter turn to the right.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_RIGHTTOP);
    WritePage(tiff, Pages()[0], {});
    TIFFClose(tiff);
  }
  SourceFailure failure;
  auto images = OpenTiffImages(path, &failure);
  DecodedImage image;
  ASSERT_TRUE(images && images->NextImage(&image, &failure)) << failure.message;
  ASSERT_EQ(image.width, kHeight);
  ASSERT_EQ(image.height, kWidth);
  // The stored top left corner is now the top right one, and the stored
  // bottom right corner the bottom left one.
  for (int c = 0; c < 3; ++c) {
    // The last pixel of the top row starts at byte 3 * (4 - 1) = 9, since the upright page is
    // kHeight pixels wide.
    EXPECT_EQ(image.Row(0)[3 * (kHeight - 1) + c], Pattern(0, 0, c, 8));
    EXPECT_EQ(image.Row(kWidth - 1)[c], Pattern(kWidth - 1, kHeight - 1, c, 8));
  }
}

TEST(TiffImages, RefusesTruncatedAndCorruptFiles) {
  TemporaryDirectory directory;
  const std::string whole = directory.File("whole.tif");
  {
    TIFF* tiff = TIFFOpen(whole.c_str(), "w");
    WritePage(tiff, Pages()[0], {});
    TIFFClose(tiff);
  }
  const std::vector<uint8_t> bytes = testing::ReadBytes(whole);
  const std::string truncated = directory.File("truncated.tif");
  // The uncompressed samples alone take 6 * 3 * 4 = 72 bytes, so 40 bytes cannot hold the page.
  testing::WriteBytes(truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
  const std::string headerOnly = directory.File("header.tif");
  // A little-endian header whose directory offset, 0x7FFFFFFF, points far past the file's 8 bytes.
  testing::WriteBytes(headerOnly, {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});

  for (const std::string& path : {truncated, headerOnly}) {
    SourceFailure failure;
    auto images = OpenTiffImages(path, &failure);
    // The refusal may come on opening or on the first image; the failure must read the same either
    // way.
    if (images) {
      DecodedImage image;
      EXPECT_FALSE(images->NextImage(&image, &failure)) << path;
    }
    EXPECT_EQ(failure.exitCode, kExitUnreadable) << path;
    EXPECT_NE(failure.message.find("TIFF"), std::string::npos) << failure.message;
    // Searching backwards from position 0 can match only there, so the message must begin with the
    // path.
    EXPECT_EQ(failure.message.rfind(path, 0), 0u) << failure.message;
  }
}

}  // namespace
}  // namespace corvane::print
