// PNG previews of decoded pages: the composite lays inks over white paper at
// their density, and the files written read back with the expected size and
// pixels. Built wherever the preview library is linked.
#ifdef CORVANE_PNG_PREVIEW

#include "corvane/png_preview.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace

#endif  // CORVANE_PNG_PREVIEW
