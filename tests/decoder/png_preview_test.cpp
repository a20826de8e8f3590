// SPDX-License-Identifier: Apache-2.0
// PNG previews of decoded pages: the composite lays inks over white paper at
// their density, and the files written read back with the expected size and
// pixels. Built wherever the preview library is linked.
#ifdef CORVANE_PNG_PREVIEW

#include "corvane/png_preview.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/stream_bytes.h"

namespace {

using corvane::decode::DecodeResult;
using corvane::decode::Ink;
using corvane::decode::PixelDepths;
using Bytes = std::vector<uint8_t>;

// A page of two lines per block row with one row: C ink in the first byte of
// line 0 at every pixel, Y in its last four pixels, M and K empty.
const Bytes kCyanAndYellow = {
    0x1B, 0x28, 0x49, 0x01, 0x00, 0x01, 0x1B, 0x28, 0x4A, 0x01, 0x00, 0x02,  // page header
    0x1B, 0x28, 0x4C, 0x04, 0x00, 'C',  'M',  'Y',  'K',                     // selection
    0x1B, 0x28, 0x46, 0x06, 0x00, 0x00, 0x00, 0xFF, 0x80, 0x00, 0x80,        // C
    0x1B, 0x28, 0x46, 0x00, 0x00,                                            // M
    0x1B, 0x28, 0x46, 0x06, 0x00, 0x00, 0x00, 0x0F, 0x80, 0x00, 0x80,        // Y
    0x1B, 0x28, 0x46, 0x00, 0x00,                                            // K
};

// A page of one line whose K byte holds the four levels of a 2-bit pixel.
const Bytes kBlackLevels = {
    0x1B, 0x28, 0x49, 0x01, 0x00, 0x01, 0x1B, 0x28, 0x4A, 0x01, 0x00, 0x01, 0x1B, 0x28,
    0x4C, 0x01, 0x00, 'K',  0x1B, 0x28, 0x46, 0x04, 0x00, 0x00, 0x00, 0x1B, 0x80,
};

corvane::decode::Page DecodePage(const Bytes& stream) {
  const DecodeResult result = corvane::decode::DecodeStream(stream);
  EXPECT_TRUE(result.ok) << result.error;
  return result.pages.at(0);
}

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  Bytes pixels;
};

Image ReadPng(const std::string& path, uint32_t format) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
  image.format = format;
  Image read{image.width, image.height, Bytes(PNG_IMAGE_SIZE(image))};
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, read.pixels.data(), 0, nullptr))
      << image.message;
  return read;
}

class PngPreviewFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("corvane-png-" + std::to_string(getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string PathOf(const std::string& name) const { return (directory_ / name).string(); }

  std::filesystem::path directory_;
};

TEST_F(PngPreviewFiles, PageReadsBackWithItsSizeAndInks) {
  const std::string path = PathOf("page.png");
  ASSERT_EQ(corvane::decode::WritePagePng(DecodePage(kCyanAndYellow), PixelDepths{}, path), "");
  const Image image = ReadPng(path, PNG_FORMAT_RGB);
  ASSERT_EQ(image.width, 8u);
  ASSERT_EQ(image.height, 2u);
  const auto pixel = [&](uint32_t x, uint32_t y) {
    const size_t at = (y * image.width + x) * 3;
    return Bytes(image.pixels.begin() + at, image.pixels.begin() + at + 3);
  };
  EXPECT_EQ(pixel(0, 0), Bytes({0, 160, 227}));  // cyan
  EXPECT_EQ(pixel(7, 0), Bytes({0, 149, 0}));    // cyan over yellow
  EXPECT_EQ(pixel(3, 1), Bytes({255, 255, 255}));
}

TEST_F(PngPreviewFiles, PlaneReadsBackAsGrey) {
  const std::string path = PathOf("yellow.png");
  ASSERT_EQ(corvane::decode::WritePlanePng(DecodePage(kCyanAndYellow), Ink::Y, 1, path), "");
  const Image image = ReadPng(path, PNG_FORMAT_GRAY);
  ASSERT_EQ(image.width, 8u);
  ASSERT_EQ(image.height, 2u);
  EXPECT_EQ(Bytes(image.pixels.begin(), image.pixels.begin() + 8),
            Bytes({255, 255, 255, 255, 0, 0, 0, 0}));
}

TEST_F(PngPreviewFiles, PageWithoutInkIsOneWhitePixel) {
  const Bytes header = {0x1B, 0x28, 0x49, 0x01, 0x00, 0x01, 0x1B, 0x28, 0x4A, 0x01, 0x00, 0x10};
  const std::string path = PathOf("blank.png");
  ASSERT_EQ(corvane::decode::WritePagePng(DecodePage(header), PixelDepths{}, path), "");
  const Image image = ReadPng(path, PNG_FORMAT_RGB);
  EXPECT_EQ(image.width, 1u);
  EXPECT_EQ(image.height, 1u);
  EXPECT_EQ(image.pixels, Bytes({255, 255, 255}));
}

TEST_F(PngPreviewFiles, FailuresAreReported) {
  const auto page = DecodePage(kCyanAndYellow);
  EXPECT_NE(corvane::decode::WritePagePng(page, PixelDepths{}, PathOf("missing/page.png")), "");
  EXPECT_NE(corvane::decode::WritePlanePng(page, Ink::k, 1, PathOf("k.png")), "");
  EXPECT_NE(corvane::decode::WritePlanePng(page, Ink::C, 3, PathOf("c.png")), "");
  PixelDepths depths;
  depths.all = 5;
  EXPECT_NE(corvane::decode::WritePagePng(page, depths, PathOf("page.png")), "");
}

// A K page of 16 lines per block row whose one line, coded as `lineCodes`,
// opens the block row after `rowsBefore` skipped ones.
Bytes PageWithOneLineAfterSkips(int rowsBefore, const Bytes& lineCodes) {
  using namespace corvane_test;
  Bytes stream = Cat({PageHeader(0x10), Select({'K'})});
  for (int left = rowsBefore; left > 0;) {
    const int rows = std::min(left, 0x7FFF);
    stream = Cat({stream, Skip(static_cast<uint16_t>(rows))});
    left -= rows;
  }
  const Bytes line = Cat({{0x00}, lineCodes, {0x80}});
  return Cat({stream, RasterBlock(Cat({line, Repeat(kEmptyRecord, 15)}))});
}

// Width and height from a PNG file's header, read directly: libpng's readers
// refuse images over a million pixels high.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return {0, 0};
  uint8_t header[24] = {};
  EXPECT_EQ(std::fread(header, 1, sizeof header, file), sizeof header);
  std::fclose(file);
  const auto word = [&](size_t at) {
    return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
           uint32_t{header[at + 2]} << 8 | header[at + 3];
  };
  return {word(16), word(20)};
}

// A few hundred bytes of stream can describe a page of terapixels, whose
// preview would take hours to write: it is refused before any file is made,
// at a limit the caller may set. Pages taller than libpng's default limit of
// a million lines are written.
TEST_F(PngPreviewFiles, PreviewsAreBoundedByTheirPixels) {
  PixelDepths depths;
  depths.all = 8;
  const std::string page = PathOf("page.png");
  const std::string plane = PathOf("plane.png");

  // 62500 block rows skipped, then one line of one byte: 1000016 lines.
  const auto tall = DecodePage(PageWithOneLineAfterSkips(62500, {0x00, 0xFF}));
  ASSERT_EQ(corvane::decode::WritePagePng(tall, depths, page), "");
  ASSERT_EQ(corvane::decode::WritePlanePng(tall, Ink::K, 8, plane), "");
  EXPECT_EQ(PngSize(page), std::make_pair(1u, 1000016u));
  EXPECT_EQ(PngSize(plane), std::make_pair(1u, 1000016u));
  std::filesystem::remove(page);
  std::filesystem::remove(plane);

  // One line of 65536 bytes (512 repeat codes) at the foot of 999984 lines.
  Bytes wideCodes;
  for (int code = 0; code < 512; ++code)
    wideCodes.insert(wideCodes.end(), {0x81, 0x01});
  const auto wide = DecodePage(PageWithOneLineAfterSkips(62498, wideCodes));
  EXPECT_NE(corvane::decode::WritePagePng(wide, depths, page), "");
  EXPECT_NE(corvane::decode::WritePlanePng(wide, Ink::K, 8, plane), "");
  EXPECT_FALSE(std::filesystem::exists(page));
  EXPECT_FALSE(std::filesystem::exists(plane));

  // The limit is the caller's: 8 by 2 pixels pass at 16 and not at 15.
  const auto small = DecodePage(kCyanAndYellow);
  EXPECT_NE(corvane::decode::WritePagePng(small, PixelDepths{}, page, 15), "");
  EXPECT_FALSE(std::filesystem::exists(page));
  EXPECT_EQ(corvane::decode::WritePagePng(small, PixelDepths{}, page, 16), "");
  EXPECT_NE(corvane::decode::WritePlanePng(small, Ink::C, 1, plane, 15), "");
  EXPECT_EQ(corvane::decode::WritePlanePng(small, Ink::C, 1, plane, 16), "");
}

TEST(PngPreviewComposite, DeeperLevelsLayDownMoreInk) {
  PixelDepths depths;
  depths.Set(Ink::K, 2);
  Bytes rgb(4 * 3);
  corvane::decode::ComposeRgbRow(DecodePage(kBlackLevels), depths, 0, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_GT(rgb[3], rgb[6]);
  EXPECT_GT(rgb[6], rgb[9]);
  EXPECT_EQ(rgb[9], 26);
  // Lines beyond the page and pixels beyond the line stay white.
  Bytes wide(6 * 3);
  corvane::decode::ComposeRgbRow(DecodePage(kBlackLevels), depths, 0, wide);
  EXPECT_EQ(wide[15], 255);
  corvane::decode::ComposeRgbRow(DecodePage(kBlackLevels), depths, 5, wide);
  EXPECT_EQ(wide, Bytes(6 * 3, 255));
}

TEST(PngPreviewComposite, FullInkIsTheModesTopLevelWhateverTheDepth) {
  // K at 2 bits holds levels 0 .. 3; a mode with three levels prints full
  // ink at 2. The pixels: levels 0, 1, 2, 3.
  const struct {
    const char* what;
    int levels;  // 0: the guess from the depth
    std::vector<int> red;
  } cases[] = {
      {"three levels", 3, {255, 140, 26, 26}},
      {"four levels", 4, {255, 179, 102, 26}},
      {"guessed from the depth", 0, {255, 179, 102, 26}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    corvane::decode::PreviewInks inks;
    inks.depths.Set(Ink::K, 2);
    inks.levels[corvane::decode::InkIndex(Ink::K)] = test.levels;
    Bytes rgb(4 * 3);
    corvane::decode::ComposeRgbRow(DecodePage(kBlackLevels), inks, 0, rgb);
    for (size_t x = 0; x < 4; ++x)
      EXPECT_EQ(rgb[x * 3], test.red[x]) << "pixel " << x;
  }
}

}  // namespace

#endif  // CORVANE_PNG_PREVIEW
