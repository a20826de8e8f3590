// SPDX-License-Identifier: Apache-2.0
// The built-in test page, in CMYK ink: colour bars of each ink and each
// pair, grey and colour ramps, fine lines of 1, 2 and 4 pixels, text in our
// own bitmap font, and registration marks in all inks at the corners.
//
// The page is a list of shapes laid out on an A4 frame in millimetres and
// scaled to the paper; each line is painted from the shapes that cross it,
// so the page never exists whole.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bitmap_font.h"
#include "page_source.h"
#include "pixel_layout.h"

namespace corvane::print {
namespace {

using Ink = std::array<uint8_t, 4>;  // C, M, Y, K

constexpr Ink kCyan = {255, 0, 0, 0};
constexpr Ink kMagenta = {0, 255, 0, 0};
constexpr Ink kYellow = {0, 0, 255, 0};
constexpr Ink kBlack = {0, 0, 0, 255};
constexpr Ink kRed = {0, 255, 255, 0};
constexpr Ink kGreen = {255, 0, 255, 0};
constexpr Ink kBlue = {255, 255, 0, 0};
constexpr Ink kRegistration = {255, 255, 255, 255};
constexpr Ink kCompositeGrey = {255, 255, 255, 0};

// The frame the page is laid out on, in millimetres.
constexpr double kFrameWidthMm = 210.0;
constexpr double kFrameHeightMm = 297.0;

struct Bar {
  Ink ink;
  const char* label;
};
constexpr std::array<Bar, 7> kColourBars = {{
    {kCyan, "C"},
    {kMagenta, "M"},
    {kYellow, "Y"},
    {kBlack, "K"},
    {kRed, "R"},
    {kGreen, "G"},
    {kBlue, "B"},
}};
constexpr std::array<Bar, 5> kRamps = {{
    {kCyan, "C"},
    {kMagenta, "M"},
    {kYellow, "Y"},
    {kBlack, "K"},
    {kCompositeGrey, "CMY"},
}};
constexpr std::array<int, 3> kLineWidthsPx = {1, 2, 4};

enum class Fill : uint8_t {
  Solid,          // the ink everywhere
  RampAcross,     // from no ink at the left to the full ink at the right
  VerticalLines,  // lines of `lineWidth` pixels, gaps as wide
  HorizontalLines,
};

struct Box {
  int left, top, right, bottom;  // pixels, right and bottom excluded
  Ink ink;
  Fill fill = Fill::Solid;
  int lineWidth = 1;
};

struct Text {
  int left, top;
  int dot;  // pixels per font dot
  std::string text;
  Ink ink;
};

struct Ring {
  double centreX, centreY, outer, inner;  // pixels
  Ink ink;
};

class TestPageSource : public PageSource {
 public:
  explicit TestPageSource(const RenderRequest& request)
      : width_(request.PageWidth()), height_(request.PageHeight()) {
    Layout(request);
  }

  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    *failure = SourceFailure{};
    if (opened_) return false;
    if (width_ < 1 || height_ < 1) {
      *failure = SourceFailure{kExitUsage, "the paper has no pixels at this resolution"};
      return false;
    }
    opened_ = true;
    page->format = PixelFormat::Cmyk8;
    page->width = width_;
    page->height = height_;
    page->iccProfile.clear();
    return true;
  }

  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    if (!opened_ || line_ >= height_) {
      *failure = SourceFailure{kExitFailed, "the test page has no line left"};
      return false;
    }
    PaintLine(line_, line);
    ++line_;
    return true;
  }

 private:
  // Pixels of a position on the frame.
  int X(double mm) const { return originX_ + static_cast<int>(std::lround(mm * scale_)); }
  int Y(double mm) const { return originY_ + static_cast<int>(std::lround(mm * scale_)); }
  int Dot(double mm) const { return std::max(1, static_cast<int>(std::lround(mm * scale_))); }

  void AddBox(double left, double top, double right, double bottom, Ink ink,
              Fill fill = Fill::Solid, int lineWidth = 1) {
    boxes_.push_back(Box{X(left), Y(top), X(right), Y(bottom), ink, fill, lineWidth});
  }
  void AddText(double left, double top, double dotMm, std::string text, Ink ink = kBlack) {
    texts_.push_back(Text{X(left), Y(top), Dot(dotMm), std::move(text), ink});
  }

  void Layout(const RenderRequest& request) {
    // Pixels per millimetre of the frame: the frame fills the paper's
    // shorter proportion and is centred on the other.
    scale_ = std::min(width_ / kFrameWidthMm, height_ / kFrameHeightMm);
    originX_ = static_cast<int>((width_ - kFrameWidthMm * scale_) / 2);
    originY_ = static_cast<int>((height_ - kFrameHeightMm * scale_) / 2);

    AddText(20, 18, 1.2, "Corvane test page");
    char subtitle[160];
    std::snprintf(subtitle, sizeof subtitle, "%s %.0f x %.0f mm, %d dpi, %d x %d pixels",
                  request.paper.name.c_str(), request.paper.widthMm, request.paper.heightMm,
                  request.resolution, width_, height_);
    AddText(20, 31, 0.5, subtitle);

    // Colour bars: each ink, then the pairs that make red, green and blue.
    AddText(20, 40, 0.4, "Inks and pairs");
    for (size_t i = 0; i < kColourBars.size(); ++i) {
      const double left = 20 + 24.0 * static_cast<double>(i);
      AddBox(left, 45, left + 22, 70, kColourBars[i].ink);
      AddText(left + 9, 72, 0.5, kColourBars[i].label);
    }

    // Grey in steps of 10 percent black ink.
    AddText(20, 83, 0.4, "Black in steps of 10%");
    for (int step = 0; step <= 10; ++step) {
      const double left = 20 + 15.0 * step;
      const uint8_t amount = static_cast<uint8_t>((255 * step + 5) / 10);
      AddBox(left, 88, left + 15, 103, Ink{0, 0, 0, amount});
      AddText(left + 2, 105, 0.35, std::to_string(step * 10));
    }

    // Continuous ramps of each ink and of the three colour inks together.
    AddText(20, 113, 0.4, "Ramps from no ink to full ink");
    for (size_t i = 0; i < kRamps.size(); ++i) {
      const double top = 118 + 12.0 * static_cast<double>(i);
      AddText(20, top + 3, 0.5, kRamps[i].label);
      AddBox(35, top, 185, top + 10, kRamps[i].ink, Fill::RampAcross);
    }

    // Fine lines: vertical and horizontal, as wide as their gaps.
    AddText(20, 181, 0.4, "Lines and gaps of 1, 2 and 4 pixels");
    for (size_t i = 0; i < kLineWidthsPx.size(); ++i) {
      const double left = 20 + 55.0 * static_cast<double>(i);
      AddBox(left, 186, left + 45, 206, kBlack, Fill::VerticalLines, kLineWidthsPx[i]);
      AddBox(left, 209, left + 45, 229, kBlack, Fill::HorizontalLines, kLineWidthsPx[i]);
      AddText(left, 232, 0.5, std::to_string(kLineWidthsPx[i]) + " px");
    }

    AddText(20, 250, 0.4, "Drawn by corvane-print, line by line, in CMYK ink.");
    AddText(20, 256, 0.4, "Registration marks in all four inks sit at the corners.");

    // Registration marks: a ring and a cross at each corner.
    const double markMm[2][2] = {{12, 12}, {198, 285}};
    for (double cornerX : {markMm[0][0], markMm[1][0]}) {
      for (double cornerY : {markMm[0][1], markMm[1][1]}) {
        const double thick = std::max(1.0, std::round(0.25 * scale_));
        const double radius = 4.0 * scale_;
        rings_.push_back(
            Ring{X(cornerX) + 0.5, Y(cornerY) + 0.5, radius, radius - thick, kRegistration});
        const int half = static_cast<int>(std::lround(7.0 * scale_));
        const int t = static_cast<int>(thick);
        boxes_.push_back(Box{X(cornerX) - half, Y(cornerY) - t / 2, X(cornerX) + half + 1,
                             Y(cornerY) - t / 2 + t, kRegistration});
        boxes_.push_back(Box{X(cornerX) - t / 2, Y(cornerY) - half, X(cornerX) - t / 2 + t,
                             Y(cornerY) + half + 1, kRegistration});
      }
    }
  }

  void Paint(uint8_t* line, int left, int right, const Ink& ink) const {
    left = std::max(left, 0);
    right = std::min(right, width_);
    for (int x = left; x < right; ++x)
      std::copy(ink.begin(), ink.end(), line + 4 * x);
  }

  void PaintLine(int y, uint8_t* line) const {
    FillWhite(PixelFormat::Cmyk8, line, static_cast<size_t>(width_));
    for (const Box& box : boxes_) {
      if (y < box.top || y >= box.bottom) continue;
      switch (box.fill) {
        case Fill::Solid:
          Paint(line, box.left, box.right, box.ink);
          break;
        case Fill::RampAcross: {
          const int span = std::max(1, box.right - box.left - 1);
          for (int x = std::max(box.left, 0); x < std::min(box.right, width_); ++x) {
            const int share = x - box.left;
            Ink ink;
            for (size_t c = 0; c < 4; ++c) {
              ink[c] = static_cast<uint8_t>((box.ink[c] * share + span / 2) / span);
            }
            Paint(line, x, x + 1, ink);
          }
          break;
        }
        case Fill::VerticalLines:
          for (int x = box.left; x < box.right; x += 2 * box.lineWidth) {
            Paint(line, x, std::min(x + box.lineWidth, box.right), box.ink);
          }
          break;
        case Fill::HorizontalLines:
          if (((y - box.top) / box.lineWidth) % 2 == 0) Paint(line, box.left, box.right, box.ink);
          break;
      }
    }
    for (const Text& text : texts_) {
      const int row = (y - text.top) / text.dot;
      if (y < text.top || row >= kGlyphHeight) continue;
      const int dots = TextWidthInDots(text.text);
      for (int dot = 0; dot < dots; ++dot) {
        if (TextDotAt(text.text, dot, row)) {
          const int left = text.left + dot * text.dot;
          Paint(line, left, left + text.dot, text.ink);
        }
      }
    }
    for (const Ring& ring : rings_) {
      const double dy = y + 0.5 - ring.centreY;
      if (std::abs(dy) >= ring.outer) continue;
      const double outer = std::sqrt(ring.outer * ring.outer - dy * dy);
      const double inner =
          std::abs(dy) < ring.inner ? std::sqrt(ring.inner * ring.inner - dy * dy) : 0.0;
      const auto edge = [&](double x) { return static_cast<int>(std::lround(ring.centreX + x)); };
      if (inner == 0.0) {
        Paint(line, edge(-outer), edge(outer), ring.ink);
      } else {
        Paint(line, edge(-outer), edge(-inner), ring.ink);
        Paint(line, edge(inner), edge(outer), ring.ink);
      }
    }
  }

  int width_;
  int height_;
  double scale_ = 1;
  int originX_ = 0;
  int originY_ = 0;
  std::vector<Box> boxes_;
  std::vector<Text> texts_;
  std::vector<Ring> rings_;
  bool opened_ = false;
  int line_ = 0;
};

}  // namespace

std::unique_ptr<PageSource> OpenTestPage(const RenderRequest& request) {
  return std::make_unique<TestPageSource>(request);
}

}  // namespace corvane::print
