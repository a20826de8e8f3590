// SPDX-License-Identifier: Apache-2.0
// Where images land on the paper (fit and actual size), how they are
// resampled, and the pages an image file becomes.
#include "image_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print_test_support.h"

namespace corvane::print {
namespace {

using testing::ReadAllPages;
using testing::RequestOfPixels;
using testing::TemporaryDirectory;

// One row of the placement table. Lengths are device pixels, and at 254 dpi ten of them make a
// millimetre. Rows with placed false leave expected empty, since it is not read after a refusal.
struct PlacementCase {
  // Ends up in the gtest name through the lambda at the end of the table, so it must be unique and
  // hold only letters, digits and underscores.
  const char* name;
  int pageWidth, pageHeight;  // at 254 dpi
  Placement placement;
  int imageWidth, imageHeight;
  double dpi;  // 0: none stated
  bool placed;
  ImagePlacement expected;
};

class PlaceImageTest : public ::testing::TestWithParam<PlacementCase> {};

// A refusal must carry the usage exit code and mention --fit, as the file itself is fine and
// another placement would print it. The early return keeps the checks below from dereferencing an
// empty result.
TEST_P(PlaceImageTest, PlacesOrRefuses) {
  const PlacementCase& test = GetParam();
  const RenderRequest request = RequestOfPixels(test.pageWidth, test.pageHeight, test.placement);
  SourceFailure failure;
  const auto placement = PlaceImage("photo.png", test.imageWidth, test.imageHeight, test.dpi,
                                    test.dpi, request, &failure);
  ASSERT_EQ(placement.has_value(), test.placed) << failure.message;
  if (!placement) {
    EXPECT_EQ(failure.exitCode, kExitUsage);
    EXPECT_NE(failure.message.find("--fit"), std::string::npos) << failure.message;
    return;
  }
  EXPECT_EQ(placement->left, test.expected.left);
  EXPECT_EQ(placement->top, test.expected.top);
  EXPECT_EQ(placement->width, test.expected.width);
  EXPECT_EQ(placement->height, test.expected.height);
}

// Fit takes the smaller page-to-image ratio: 400 x 200 on 1000 x 1500 gives min(2.5, 7.5), so 1000
// x 500 with (1500 - 500) / 2 = 500 above it. Actual size multiplies by 254 / dpi instead, so 72 x
// 144 without a dpi becomes 254 x 508. An overhang of 8 pixels is accepted with a negative offset,
// (1000 - 1008) / 2 = -4, while 11 is refused. 600 lines at 100 dpi come to 1524, which is 24 too
// many.
INSTANTIATE_TEST_SUITE_P(
    Geometry, PlaceImageTest,
    ::testing::Values(
        // Fit: as large as the page allows, aspect kept, centred.
        PlacementCase{
            "FitWideOnTall", 1000, 1500, Placement::Fit, 400, 200, 0, true, {0, 500, 1000, 500}},
        PlacementCase{
            "FitTallOnTall", 1000, 1500, Placement::Fit, 300, 900, 0, true, {250, 0, 500, 1500}},
        PlacementCase{"FitLargeShrinks",
                      1000,
                      1500,
                      Placement::Fit,
                      4000,
                      6000,
                      72,
                      true,
                      {0, 0, 1000, 1500}},
        PlacementCase{
            "FitExact", 1000, 1500, Placement::Fit, 1000, 1500, 0, true, {0, 0, 1000, 1500}},
        PlacementCase{
            "FitOnePixel", 1000, 1500, Placement::Fit, 1, 1, 0, true, {0, 250, 1000, 1000}},
        // Actual size: by the image's own resolution at 254 dpi.
        PlacementCase{"ActualAt127Dpi",
                      1000,
                      1500,
                      Placement::ActualSize,
                      100,
                      50,
                      127,
                      true,
                      {400, 700, 200, 100}},
        PlacementCase{"ActualAt254Dpi",
                      1000,
                      1500,
                      Placement::ActualSize,
                      1000,
                      1500,
                      254,
                      true,
                      {0, 0, 1000, 1500}},
        // Without a resolution of its own an image is 72 dpi.
        PlacementCase{"ActualUnstated",
                      1000,
                      1500,
                      Placement::ActualSize,
                      72,
                      144,
                      0,
                      true,
                      {373, 496, 254, 508}},
        // A scan of the whole paper that rounds a few pixels over is cut.
        PlacementCase{"ActualWithinAMillimetre",
                      1000,
                      1500,
                      Placement::ActualSize,
                      1008,
                      1508,
                      254,
                      true,
                      {-4, -4, 1008, 1508}},
        PlacementCase{
            "ActualTooWide", 1000, 1500, Placement::ActualSize, 1011, 100, 254, false, {}},
        PlacementCase{"ActualTooTall", 1000, 1500, Placement::ActualSize, 100, 600, 100, false, {}},
        PlacementCase{
            "ActualUnstatedTooLarge", 1000, 1500, Placement::ActualSize, 3000, 2000, 0, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls sample(x, y, c) for each channel of each pixel and stores the result at the depth of the
// format. The value is cast, not clamped, so it must stay within 0..255 for 8-bit formats and
// 0..65535 for 16-bit ones, or it wraps.
DecodedImage MakeImage(PixelFormat format, int width, int height,
                       const std::function<int(int, int, int)>& sample) {
  DecodedImage image;
  SourceFailure failure;
  // EXPECT, because the ASSERT macros of gtest compile only in functions that return void.
  EXPECT_TRUE(AllocateImage("image", format, width, height, &image, &failure));
  const int samples = host::ChannelsOf(format);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < samples; ++c) {
        // Counts samples, not bytes: channel 1 of pixel 2 in an RGB line is sample 7, at byte 7
        // with 8 bits and byte 14 with 16.
        const size_t index = static_cast<size_t>(x * samples + c);
        if (host::BytesPerSampleOf(format) == 2) {
          StoreSample16(image.Row(y) + 2 * index, static_cast<uint16_t>(sample(x, y, c)));
        } else {
          image.Row(y)[index] = static_cast<uint8_t>(sample(x, y, c));
        }
      }
    }
  }
  return image;
}

// Asks for a whole output line, from 0 to width, so width must be the output width the scaler was
// built with. The buffer holds exactly one such line in the format of the source image.
std::vector<uint8_t> ScaledRow(ImageScaler& scaler, const DecodedImage& image, int width, int y) {
  std::vector<uint8_t> row(host::LineBytesOf(image.format, width));
  scaler.ScaleRow(y, 0, width, row.data());
  return row;
}

// Samples differ by column, line and channel, so a shift or a channel swap shows. The largest, 6 *
// 9000 + 4 * 77 + 2 = 54310, still fits 16 bits. The comparison is byte for byte, so not even a
// rounding error passes.
TEST(ImageScaler, KeepsAnImageOfTheSameSizeExactly) {
  const DecodedImage image = MakeImage(PixelFormat::Rgb16, 7, 5,
                                       [](int x, int y, int c) { return x * 9000 + y * 77 + c; });
  ImageScaler scaler(image, 7, 5);
  for (int y = 0; y < 5; ++y) {
    const std::vector<uint8_t> row = ScaledRow(scaler, image, 7, y);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), image.Row(y))) << "line " << y;
  }
}

// Resampling weights that do not add up to one would show here as a value slightly off, which on
// white paper means stray ink.
TEST(ImageScaler, AFlatImageStaysFlatAtAnySize) {
  // Sample c of every pixel is first + step * c.
  struct Case {
    const char* what;
    PixelFormat format;
    // CMYK gets 100, 150, 200 and 250, so mixed-up channels fail too.
    int first, step;
  };
  const Case cases[] = {
      {"grey", PixelFormat::Gray8, 100, 50},
      {"16-bit CMYK", PixelFormat::Cmyk16, 100, 50},
      // White paper gets no ink however the image is scaled.
      {"white, 8 bits", PixelFormat::Rgb8, 255, 0},
      {"white, 16 bits", PixelFormat::Rgb16, 65535, 0},
      {"white grey", PixelFormat::Gray8, 255, 0},
      {"black", PixelFormat::Gray16, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DecodedImage image =
        MakeImage(c.format, 13, 9, [&](int, int, int sample) { return c.first + c.step * sample; });
    // From 13 x 9 these shrink both axes, grow both, and grow the height alone.
    for (const auto& [width, height] : {std::pair{5, 3}, std::pair{40, 31}, std::pair{13, 30}}) {
      ImageScaler scaler(image, width, height);
      for (int y = 0; y < height; ++y) {
        const std::vector<uint8_t> row = ScaledRow(scaler, image, width, y);
        const int samples = host::ChannelsOf(c.format);
        for (int i = 0; i < width * samples; ++i) {
          // The row is bytes, so 16-bit sample i starts at byte 2 * i; i % samples is its channel
          // at either depth.
          const int value = host::BytesPerSampleOf(c.format) == 2 ? LoadSample16(row.data() + 2 * i)
                                                                  : row[static_cast<size_t>(i)];
          ASSERT_EQ(value, c.first + c.step * (i % samples))
              << width << "x" << height << " at " << i;
        }
      }
    }
  }
}

// The blocks give (0 + 100 + 50 + 50) / 4 = 50 and (200 + 255 + 0 + 1) / 4 = 114. In the second
// part each output pixel covers one and a half of the source pixels 0, 90, 180: (0 + 45) / 1.5 =
// 30 and (45 + 180) / 1.5 = 150.
TEST(ImageScaler, ShrinkingAveragesTheCoveredPixels) {
  // 4 x 2 into 2 x 1: each output pixel is the mean of a 2 x 2 block.
  const int values[2][4] = {{0, 100, 200, 255}, {50, 50, 0, 1}};
  const DecodedImage image =
      MakeImage(PixelFormat::Gray8, 4, 2, [&](int x, int y, int) { return values[y][x]; });
  ImageScaler scaler(image, 2, 1);
  EXPECT_EQ(ScaledRow(scaler, image, 2, 0), (std::vector<uint8_t>{50, 114}));
  // Three into two: the middle pixel is shared half and half.
  const DecodedImage three =
      MakeImage(PixelFormat::Gray8, 3, 1, [](int x, int, int) { return x * 90; });
  ImageScaler thirds(three, 2, 1);
  EXPECT_EQ(ScaledRow(thirds, three, 2, 0), (std::vector<uint8_t>{30, 150}));
}

// Output pixel i samples the source at (i + 0.5) * 2 / 4 - 0.5. At 0.25 that mixes three quarters
// of 0 with one quarter of 200, giving 50.
TEST(ImageScaler, GrowingInterpolatesBetweenPixelCentres) {
  const DecodedImage image =
      MakeImage(PixelFormat::Gray8, 2, 1, [](int x, int, int) { return x ? 200 : 0; });
  ImageScaler scaler(image, 4, 1);
  // Centres at -0.25, 0.25, 0.75, 1.25 of the source: the ends are held.
  EXPECT_EQ(ScaledRow(scaler, image, 4, 0), (std::vector<uint8_t>{0, 50, 150, 200}));
}

TEST(ImagePages, AnImageIsCentredOnWhitePaper) {
  TemporaryDirectory directory;
  const std::string path = directory.File("block.pgm");
  // A 2 x 1 black image fitted to a 10 x 20 page: a 10 x 5 black band.
  testing::WriteText(path, std::string("P5\n2 1\n255\n") + std::string(2, '\0'));
  SourceFailure failure;
  auto source = OpenPageSource(path, RequestOfPixels(10, 20), &failure);
  ASSERT_TRUE(source) << failure.message;
  const auto pages = ReadAllPages(*source, &failure);
  ASSERT_TRUE(failure.message.empty()) << failure.message;
  ASSERT_EQ(pages.size(), 1u);
  const auto& page = pages[0];
  EXPECT_EQ(page.info.format, PixelFormat::Gray8);
  EXPECT_EQ(page.info.width, 10);
  EXPECT_EQ(page.info.height, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = y >= 7 && y < 12;
      ASSERT_EQ(*page.Pixel(x, y), inside ? 0 : 255) << x << "," << y;
    }
  }
}

// Two images of different formats, back to back in one file, give two pages that each keep their
// own format. The 4-pixel square starts at (10 - 4) / 2 = 3 and covers 3 to 6, so (5, 5) is image
// and (0, 0) is paper.
TEST(ImagePages, EveryImageOfAFileIsAPageAndCmykPaperIsInkFree) {
  TemporaryDirectory directory;
  const std::string path = directory.File("two.pam");
  const std::string cmyk =
      "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\x10\x20\x30\x40";
  testing::WriteText(path, cmyk + "P6\n1 2\n255\nabcdef");
  SourceFailure failure;
  // Actual size at 72 dpi on a 254 dpi page: one pixel becomes 4 x 4.
  auto source = OpenPageSource(path, RequestOfPixels(10, 10, Placement::ActualSize), &failure);
  ASSERT_TRUE(source) << failure.message;
  const auto pages = ReadAllPages(*source, &failure);
  ASSERT_TRUE(failure.message.empty()) << failure.message;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].info.format, PixelFormat::Cmyk8);
  // Blank paper is 0 in CMYK, where samples count ink, but 255 in RGB, where they count light, so
  // one fill byte cannot serve both.
  EXPECT_EQ(std::vector<uint8_t>(pages[0].Pixel(0, 0), pages[0].Pixel(0, 0) + 4),
            (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(pages[0].Pixel(5, 5), pages[0].Pixel(5, 5) + 4),
            (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
  EXPECT_EQ(pages[1].info.format, PixelFormat::Rgb8);
  EXPECT_EQ(*pages[1].Pixel(0, 0), 255);
}

// At the assumed 72 dpi, 100 pixels need about 353 on a page 50 wide. Opening still succeeds and
// the refusal comes from NextPage, so a caller has to check both results.
TEST(ImagePages, AnImageTooLargeForThePaperIsRefusedAtItsPage) {
  TemporaryDirectory directory;
  const std::string path = directory.File("wide.pgm");
  testing::WriteText(path, "P5\n100 1\n255\n" + std::string(100, 'x'));
  SourceFailure failure;
  auto source = OpenPageSource(path, RequestOfPixels(50, 50, Placement::ActualSize), &failure);
  ASSERT_TRUE(source) << failure.message;
  PageInfo page;
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_EQ(failure.exitCode, kExitUsage);
  EXPECT_NE(failure.message.find("use --fit"), std::string::npos) << failure.message;
}

}  // namespace
}  // namespace corvane::print
