// SPDX-License-Identifier: Apache-2.0
// The built-in test page: one CMYK page of the paper's size, whose bars,
// lines and marks carry the inks they should, the same each time, at any
// resolution; and the font it is written in.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bitmap_font.h"
#include "page_source_test_support.h"

namespace corvane::print {
namespace {

using testing::ReadAllPages;

RenderRequest A4At(int resolution) {
  RenderRequest request;
  request.resolution = resolution;
  request.paper = *PaperByName("a4", nullptr);
  return request;
}

std::array<uint8_t, 4> InkAt(const testing::ReadPage& page, double xMm, double yMm) {
  const int x = static_cast<int>(xMm / 210.0 * page.info.width);
  const int y = static_cast<int>(yMm / 297.0 * page.info.height);
  const uint8_t* pixel = page.Pixel(x, y);
  return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

TEST(TestPage, IsOneCmykPageOfThePaper) {
  const RenderRequest request = A4At(100);
  auto source = OpenTestPage(request);
  SourceFailure failure;
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  ASSERT_EQ(pages.size(), 1u);
  const auto& page = pages[0];
  EXPECT_EQ(page.info.format, PixelFormat::Cmyk8);
  EXPECT_EQ(page.info.width, request.PageWidth());
  EXPECT_EQ(page.info.height, request.PageHeight());
  // The colour bars, in the middle of each: C M Y K, then R G B as pairs.
  const std::array<std::array<uint8_t, 4>, 7> bars = {{{255, 0, 0, 0},
                                                       {0, 255, 0, 0},
                                                       {0, 0, 255, 0},
                                                       {0, 0, 0, 255},
                                                       {0, 255, 255, 0},
                                                       {255, 0, 255, 0},
                                                       {255, 255, 0, 0}}};
  for (size_t i = 0; i < bars.size(); ++i) {
    EXPECT_EQ(InkAt(page, 31 + 24.0 * static_cast<double>(i), 57), bars[i]) << "bar " << i;
  }
  // The black steps grow from none to full.
  EXPECT_EQ(InkAt(page, 27, 95)[3], 0);
  EXPECT_EQ(InkAt(page, 27 + 150, 95)[3], 255);
  EXPECT_EQ(InkAt(page, 27 + 75, 95)[3], 128);
  // The cyan ramp rises across the page and holds no other ink.
  uint8_t previous = 0;
  for (double x = 36; x < 185; x += 5) {
    const auto ink = InkAt(page, x, 123);
    EXPECT_GE(ink[0], previous) << x;
    EXPECT_EQ(ink[1] + ink[2] + ink[3], 0);
    previous = ink[0];
  }
  EXPECT_GT(previous, 240);
  // White paper between the parts, and all four inks in a registration mark.
  EXPECT_EQ(InkAt(page, 100, 80), (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(InkAt(page, 12, 12), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(InkAt(page, 198, 285), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(TestPage, FineLinesAreAsWideAsTheirGaps) {
  auto source = OpenTestPage(A4At(300));
  SourceFailure failure;
  const auto pages = ReadAllPages(*source, &failure);
  ASSERT_EQ(pages.size(), 1u);
  const auto& page = pages[0];
  const int y = static_cast<int>(196.0 / 297.0 * page.info.height);
  for (int group = 0; group < 3; ++group) {
    const int width = 1 << group;
    const int left = static_cast<int>((20 + 55.0 * group) / 210.0 * page.info.width) + 40;
    // Find where a line starts, then check the pattern from there.
    int x = left;
    while (page.Pixel(x, y)[3] == 0 || page.Pixel(x - 1, y)[3] != 0)
      ++x;
    for (int i = 0; i < 8 * width; ++i) {
      const bool inked = (i / width) % 2 == 0;
      ASSERT_EQ(page.Pixel(x + i, y)[3], inked ? 255 : 0) << "group " << group << " at " << i;
    }
  }
}

TEST(TestPage, IsTheSameEachTimeAndFitsAnyPaper) {
  const auto read = [](const RenderRequest& request) {
    auto source = OpenTestPage(request);
    SourceFailure failure;
    return ReadAllPages(*source, &failure);
  };
  const auto first = read(A4At(72));
  const auto second = read(A4At(72));
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].pixels, second[0].pixels);

  for (const char* paper : {"letter", "100x150mm", "297x210mm", "10x10mm"}) {
    RenderRequest request;
    request.resolution = 150;
    request.paper = *PaperByName(paper, nullptr);
    const auto pages = read(request);
    ASSERT_EQ(pages.size(), 1u) << paper;
    EXPECT_EQ(pages[0].info.width, request.PageWidth()) << paper;
    size_t inked = 0;
    for (uint8_t sample : pages[0].pixels)
      inked += sample != 0;
    EXPECT_GT(inked, pages[0].pixels.size() / 50) << paper;
  }
}

TEST(TestPage, ReadingPastTheLastLineFails) {
  RenderRequest request;
  request.resolution = 25;
  request.paper = *PaperByName("10x10mm", nullptr);
  auto source = OpenTestPage(request);
  SourceFailure failure;
  PageInfo page;
  std::vector<uint8_t> line(host::LineBytesOf(PixelFormat::Cmyk8, request.PageWidth()));
  EXPECT_FALSE(source->ReadLine(line.data(), &failure));
  ASSERT_TRUE(source->NextPage(&page, &failure));
  for (int y = 0; y < page.height; ++y)
    ASSERT_TRUE(source->ReadLine(line.data(), &failure));
  EXPECT_FALSE(source->ReadLine(line.data(), &failure));
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_TRUE(failure.message.empty());
}

TEST(BitmapFont, HasAGlyphForEveryCharacterOfItsText) {
  const std::string text =
      "Corvane test page 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz "
      ".,:-+/%()=_#'!?";
  const auto box = [](char c) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      if (GlyphRow(c, row) != GlyphRow('\x01', row)) return false;
    }
    return true;
  };
  std::set<std::array<uint8_t, 7>> shapes;
  for (char c : text) {
    EXPECT_FALSE(box(c)) << "no glyph for '" << c << "'";
    std::array<uint8_t, 7> rows{};
    for (int row = 0; row < kGlyphHeight; ++row) {
      rows[static_cast<size_t>(row)] = GlyphRow(c, row);
      EXPECT_LT(GlyphRow(c, row), 32);
    }
    shapes.insert(rows);
  }
  // Every distinct character looks different (the space is blank).
  EXPECT_EQ(shapes.size(), std::set<char>(text.begin(), text.end()).size());
  // Dots of a text: 'I' has its top bar, with a column of space after it.
  EXPECT_TRUE(TextDotAt("II", 1, 0));
  EXPECT_FALSE(TextDotAt("II", 5, 0));
  EXPECT_TRUE(TextDotAt("II", 7, 0));
  EXPECT_FALSE(TextDotAt("II", 12, 0));
  EXPECT_EQ(TextWidthInDots("II"), 11);
}

}  // namespace
}  // namespace corvane::print
