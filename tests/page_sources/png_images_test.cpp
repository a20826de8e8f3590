// SPDX-License-Identifier: Apache-2.0
// PNG images written here with libpng, in every colour type and bit depth,
// read back as full 8- or 16-bit grey or RGB with transparency composited
// on white; and files that are truncated, corrupt or too large refused.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoded_image.h"
#include "page_source_test_support.h"

namespace corvane::print {
namespace {

using testing::TemporaryDirectory;

// Writes 5 x 3 pixel PNGs with libpng and checks that OpenPngImages returns the expected format,
// pixels, profile and resolution. No image files are stored: WritePng and ExpectedPixel both
// compute a pixel from SampleOf, PaletteColour and PaletteAlpha, one to encode it and the other to
// predict the decoded value. A change to what WritePng writes therefore needs the same change in
// ExpectedPixel. The last test damages a written file, and builds an oversized one chunk by chunk,
// to check the refusals.
constexpr int kWidth = 5;  // odd, so that packed rows end part-way through a byte
constexpr int kHeight = 3;

struct PngLayout {
  // Becomes the test's name suffix, so it must be unique in the table and hold only characters
  // GoogleTest allows there.
  const char* name;
  int colourType;
  int bitDepth;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk (palette or a grey/RGB key)
};

// The sample of channel c of pixel (x, y) written at a depth.
int SampleOf(int x, int y, int c, int bitDepth) {
  // Pixel (2, 1), channel 1 gives 14 + 3 + 5 + 2 = 24, which is 24 at 8 bits and 24 % 16 = 8 at 4
  // bits. The remainder keeps the sample within its depth, and so within the palette when it is an
  // index.
  return (x * 7 + y * 3 + c * 5 + x * y) % (1 << bitDepth);
}

int ChannelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      // A palette pixel stores one index, although it decodes to three colours.
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
  }
  return 4;
}

// The palette: entry i is a colour of its own, half of them half clear.
png_color PaletteColour(int i) {
  // The casts wrap from entry 16 on: entry 20 has red 320 - 256 = 64, green 95 and blue 100. Blue
  // alone keeps all 256 entries distinct, as 5 and 256 share no factor.
  return png_color{static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 8),
                   static_cast<png_byte>(i * 5)};
}
png_byte PaletteAlpha(int i) {
  return i % 2 ? 128 : 255;
}

// Writes the test image at path in the given layout. An empty profile leaves out the iCCP chunk,
// and a pixelsPerMetre of 0 leaves out pHYs.
void WritePng(const std::string& path, const PngLayout& layout, std::vector<uint8_t> profile = {},
              int pixelsPerMetre = 0) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal assertion returns from this helper only; the calling test carries on and fails again
  // when it opens the file.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  // Set before the palette and transparency, which libpng checks against the colour type and depth
  // stored here.
  png_set_IHDR(png, info, kWidth, kHeight, layout.bitDepth, layout.colourType,
               layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    // One entry for each value an index of this depth can take: 2 at 1 bit, 256 at 8 bits.
    for (int i = 0; i < (1 << layout.bitDepth); ++i) {
      palette.push_back(PaletteColour(i));
      alpha.push_back(PaletteAlpha(i));
    }
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (layout.transparency) {
      // For a palette, tRNS is a list with one alpha per entry, so no key colour is passed.
      png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    }
  } else if (layout.transparency) {
    // Pixel (1, 0)'s value is the transparent key.
    png_color_16 key{};
    // Grey images use gray, RGB ones the other three fields. At 8 bits the key is 7 for grey and
    // (7, 12, 17) for RGB. ExpectedPixel compares with the same pixel, so the two must agree on
    // which one it is.
    key.gray = static_cast<png_uint_16>(SampleOf(1, 0, 0, layout.bitDepth));
    key.red = key.gray;
    key.green = static_cast<png_uint_16>(SampleOf(1, 0, 1, layout.bitDepth));
    key.blue = static_cast<png_uint_16>(SampleOf(1, 0, 2, layout.bitDepth));
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  if (!profile.empty()) {
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                 static_cast<png_uint_32>(profile.size()));
  }
  if (pixelsPerMetre) {
    png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
  }
  // Writes the chunks that come before the image data, so everything set on info above has to be
  // there by now.
  png_write_info(png, info);
  const int channels = ChannelsOf(layout.colourType);
  // Returns 7 for Adam7 and 1 otherwise. Every pass is handed all the rows at full width, and
  // libpng picks out the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < kHeight; ++y) {
      // Two bytes a sample is enough for the deepest layout. The zero fill matters below 8 bits,
      // where samples are ORed into shared bytes.
      std::vector<uint8_t> row(static_cast<size_t>(kWidth * channels * 2), 0);
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < channels; ++c) {
          const int value = SampleOf(x, y, c, layout.bitDepth);
          const int index = x * channels + c;
          if (layout.bitDepth == 16) {
            // PNG stores 16-bit samples high byte first, whatever the machine's own order.
            row[2 * index] = static_cast<uint8_t>(value >> 8);
            row[2 * index + 1] = static_cast<uint8_t>(value);
          } else if (layout.bitDepth == 8) {
            row[index] = static_cast<uint8_t>(value);
          } else {
            const int bit = index * layout.bitDepth;
            // Packed samples fill a byte from its high bits down. At 2 bits, pixel 1 starts at bit
            // 2 and is shifted left by 8 - 2 - 2 = 4; pixel 4 starts at bit 8, so it opens the
            // second byte with a shift of 6.
            row[bit / 8] |= static_cast<uint8_t>(value << (8 - layout.bitDepth - bit % 8));
          }
        }
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The colours (8 or 16 bits each) of pixel (x, y) on white paper.
std::vector<int> ExpectedPixel(const PngLayout& layout, int x, int y) {
  // The top of the scale of the decoded samples: depths below 8 are widened to 8 bits and palette
  // colours are 8-bit already, so only depth 16 uses 65535.
  const int full = layout.bitDepth == 16 ? 65535 : 255;
  const int maxValue = (1 << layout.bitDepth) - 1;
  const auto widen = [&](int value) {
    // Exact at each packed depth, as 255 divides evenly by 1, 3 and 15: a 2-bit sample of 2
    // becomes 170.
    return layout.bitDepth >= 8 ? value : value * 255 / maxValue;
  };
  // Mixes the value with white by alpha, and adding full / 2 rounds to nearest. Red 16 at alpha
  // 128 gives (2048 + 32385 + 127) / 255 = 135. The sum needs 64 bits, as 65535 * 65535 does not
  // fit in an int.
  const auto over_white = [&](int value, int alpha) {
    return static_cast<int>((static_cast<int64_t>(value) * alpha +
                             static_cast<int64_t>(full) * (full - alpha) + full / 2) /
                            full);
  };
  std::vector<int> colours;
  // Returns three colours from one index, so the caller expects RGB even where the palette has no
  // transparency.
  if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
    const int index = SampleOf(x, y, 0, layout.bitDepth);
    const png_color colour = PaletteColour(index);
    const int alpha = layout.transparency ? PaletteAlpha(index) : 255;
    return {over_white(colour.red, alpha), over_white(colour.green, alpha),
            over_white(colour.blue, alpha)};
  }
  const int channels = ChannelsOf(layout.colourType);
  const bool alphaChannel = channels == 2 || channels == 4;
  const int colourCount = alphaChannel ? channels - 1 : channels;
  // A pixel is clear only if all its colour channels match the key. The raw samples are compared,
  // before any widening.
  bool keyed = layout.transparency;
  for (int c = 0; c < colourCount; ++c) {
    keyed = keyed && SampleOf(x, y, c, layout.bitDepth) == SampleOf(1, 0, c, layout.bitDepth);
  }
  // The alpha channel comes after the colours. It needs no widening, as PNG has alpha channels
  // only at 8 and 16 bits, where its range already equals full. A keyed pixel gets alpha 0 and so
  // comes out white.
  const int alpha = alphaChannel ? SampleOf(x, y, colourCount, layout.bitDepth) : keyed ? 0 : full;
  for (int c = 0; c < colourCount; ++c) {
    colours.push_back(over_white(widen(SampleOf(x, y, c, layout.bitDepth)), alpha));
  }
  return colours;
}

class PngImagesTest : public ::testing::TestWithParam<PngLayout> {};

TEST_P(PngImagesTest, DecodesEveryPixel) {
  const PngLayout& layout = GetParam();
  TemporaryDirectory directory;
  const std::string path = directory.File("image.png");
  WritePng(path, layout);
  SourceFailure failure;
  auto images = OpenPngImages(path, &failure);
  ASSERT_TRUE(images) << failure.message;
  DecodedImage image;
  ASSERT_TRUE(images->NextImage(&image, &failure)) << failure.message;
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.height, kHeight);
  // Palette images are not grey here, so they are expected as Rgb8.
  const bool grey =
      layout.colourType == PNG_COLOR_TYPE_GRAY || layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const bool wide = layout.bitDepth == 16;
  const PixelFormat expected = grey ? (wide ? PixelFormat::Gray16 : PixelFormat::Gray8)
                                    : (wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8);
  ASSERT_EQ(image.format, expected);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::vector<int> colours = ExpectedPixel(layout, x, y);
      // The number of expected colours doubles as the samples per pixel when indexing the row,
      // which is why the format is asserted first.
      for (size_t c = 0; c < colours.size(); ++c) {
        const size_t index = (static_cast<size_t>(x) * colours.size() + c);
        const int value = wide ? LoadSample16(image.Row(y) + 2 * index) : image.Row(y)[index];
        EXPECT_EQ(value, colours[c]) << "pixel " << x << "," << y << " channel " << c;
      }
    }
  }
  // WritePng was given no profile and no resolution; a missing resolution reads as 0.
  EXPECT_TRUE(image.iccProfile.empty());
  EXPECT_EQ(image.dpiX, 0);
  // A PNG file holds one image, so the second call returns false. The empty message marks this as
  // the end and not a failure.
  EXPECT_FALSE(images->NextImage(&image, &failure));
  EXPECT_TRUE(failure.message.empty());
}

// The flags after the depth are interlaced, then transparency, so a keyed layout has to spell out
// false for the first to reach the second.
INSTANTIATE_TEST_SUITE_P(
    ColourTypesAndDepths, PngImagesTest,
    ::testing::Values(
        PngLayout{"Grey1", PNG_COLOR_TYPE_GRAY, 1}, PngLayout{"Grey2", PNG_COLOR_TYPE_GRAY, 2},
        PngLayout{"Grey4", PNG_COLOR_TYPE_GRAY, 4}, PngLayout{"Grey8", PNG_COLOR_TYPE_GRAY, 8},
        PngLayout{"Grey16", PNG_COLOR_TYPE_GRAY, 16},
        PngLayout{"Grey8Keyed", PNG_COLOR_TYPE_GRAY, 8, false, true},
        PngLayout{"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        PngLayout{"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        PngLayout{"Rgb8", PNG_COLOR_TYPE_RGB, 8}, PngLayout{"Rgb16", PNG_COLOR_TYPE_RGB, 16},
        PngLayout{"Rgb8Keyed", PNG_COLOR_TYPE_RGB, 8, false, true},
        PngLayout{"Rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        PngLayout{"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        PngLayout{"Palette1", PNG_COLOR_TYPE_PALETTE, 1},
        PngLayout{"Palette2", PNG_COLOR_TYPE_PALETTE, 2},
        PngLayout{"Palette4", PNG_COLOR_TYPE_PALETTE, 4},
        PngLayout{"Palette8", PNG_COLOR_TYPE_PALETTE, 8},
        PngLayout{"Palette4Transparent", PNG_COLOR_TYPE_PALETTE, 4, false, true},
        PngLayout{"Rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        PngLayout{"Grey2Interlaced", PNG_COLOR_TYPE_GRAY, 2, true},
        PngLayout{"Rgba16Interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A real RGB profile: libpng checks the tag table of what it reads. The one
// Ghostscript ships serves, as Ghostscript is installed for the tests.
std::vector<uint8_t> RgbProfile() {
  // Looks in each subdirectory and takes the first profile found. The iterator throws if the
  // directory itself does not exist.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/ghostscript")) {
    const auto profile = entry.path() / "iccprofiles" / "default_rgb.icc";
    if (std::filesystem::exists(profile)) return testing::ReadBytes(profile.string());
  }
  ADD_FAILURE() << "no default_rgb.icc under /usr/share/ghostscript";
  // The failure is already recorded; the empty result makes the caller stop at its size check.
  return {};
}

TEST(PngImages, KeepsTheEmbeddedProfileAndResolution) {
  TemporaryDirectory directory;
  const std::string path = directory.File("profiled.png");
  const std::vector<uint8_t> profile = RgbProfile();
  // An ICC header alone takes 128 bytes, so a usable profile must be longer.
  ASSERT_GT(profile.size(), 128u);
  WritePng(path, PngLayout{"Rgb8", PNG_COLOR_TYPE_RGB, 8}, profile, 11811);  // 300 dpi
  SourceFailure failure;
  auto images = OpenPngImages(path, &failure);
  ASSERT_TRUE(images);
  DecodedImage image;
  ASSERT_TRUE(images->NextImage(&image, &failure)) << failure.message;
  EXPECT_EQ(image.iccProfile, profile);
  // Pixels per metre are whole numbers, so 300 dpi cannot be stored exactly: 11811 * 0.0254 =
  // 299.9994.
  EXPECT_NEAR(image.dpiX, 300.0, 0.01);
  EXPECT_NEAR(image.dpiY, 300.0, 0.01);
}

// Appends a PNG chunk with its CRC.
void AppendChunk(std::vector<uint8_t>* file, const char* type, const std::vector<uint8_t>& data) {
  // The length counts the data alone, not the type or the CRC: 13 for an IHDR chunk. It is written
  // high byte first, as the CRC is.
  const uint32_t length = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    file->push_back(static_cast<uint8_t>(length >> shift));
  // The CRC covers the type and the data but not the length.
  std::vector<uint8_t> covered(type, type + 4);
  covered.insert(covered.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : covered) {
    crc ^= byte;
    // Works through the byte from its lowest bit. 0u - (crc & 1) is all ones when that bit is set
    // and zero otherwise, so the polynomial is applied only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  file->insert(file->end(), covered.begin(), covered.end());
  for (int shift = 24; shift >= 0; shift -= 8)
    file->push_back(static_cast<uint8_t>(crc >> shift));
}

TEST(PngImages, RefusesTruncatedCorruptAndOversizedFiles) {
  TemporaryDirectory directory;
  const std::string whole = directory.File("whole.png");
  WritePng(whole, PngLayout{"Rgb16", PNG_COLOR_TYPE_RGB, 16});
  const std::vector<uint8_t> bytes = testing::ReadBytes(whole);

  const std::string truncated = directory.File("truncated.png");
  // Keeps the 8-byte signature, the 25-byte IHDR chunk and 27 bytes more. The written file must be
  // at least 60 bytes long for this range to be valid.
  testing::WriteBytes(truncated, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60));
  std::vector<uint8_t> flipped = bytes;
  flipped[40] ^= 0xFF;  // inside the header chunks: a CRC error
  const std::string corrupt = directory.File("corrupt.png");
  testing::WriteBytes(corrupt, flipped);

  // A header that asks for 60000 x 60000 RGBA at 16 bits, and a little data.
  const std::string huge = directory.File("huge.png");
  std::vector<uint8_t> header = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 0xEA60 is 60000. At 8 bytes a pixel the image would take 28.8 GB, and the expected message is
  // about that size, not about the data running out.
  AppendChunk(&header, "IHDR", {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60, 16, 6, 0, 0, 0});
  AppendChunk(&header, "IDAT", {0x78, 0x9c, 0x63, 0x00, 0x00});
  testing::WriteBytes(huge, header);

  const struct {
    std::string path;
    const char* says;
  } cases[] = {{truncated, "truncated PNG"}, {corrupt, "corrupt PNG"}, {huge, "too large"}};
  for (const auto& test : cases) {
    SourceFailure failure;
    auto images = OpenPngImages(test.path, &failure);
    // Opening succeeds even for these files; the failure is reported by NextImage.
    ASSERT_TRUE(images);
    DecodedImage image;
    EXPECT_FALSE(images->NextImage(&image, &failure)) << test.path;
    EXPECT_EQ(failure.exitCode, kExitUnreadable) << test.path;
    EXPECT_NE(failure.message.find(test.says), std::string::npos) << failure.message;
    // rfind from position 0 can match only at the start, so this checks that the message begins
    // with the path.
    EXPECT_EQ(failure.message.rfind(test.path, 0), 0u) << failure.message;
    // A refused file must not leave a partly decoded image behind.
    EXPECT_TRUE(image.pixels.empty());
  }
}

}  // namespace
}  // namespace corvane::print
