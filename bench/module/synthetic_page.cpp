// SPDX-License-Identifier: Apache-2.0
// The page generator. Each plane is rendered as a row of tones from 0 (no
// ink) to 1 (full ink), dithered to the plane's levels and packed most
// significant pixel first. Planes are independent, so each is made on a
// thread of its own. Geometry is given in pixels at 600 dpi and scaled with
// the page's width, so a 1200 dpi page shows the same layout finer.
#include "synthetic_page.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace corvane_bench {
namespace {

// Renders a page format into packed raster planes. MakePage sizes every plane and then starts one
// worker per plane; a worker goes down the page and takes each row through ToneRow, DitherRow and
// PackRow. Rows must be made in order from the top, because error diffusion hands its remainder to
// the next row. Random choices are hashes of position and seed, not draws from a shared generator,
// so the timing of the threads cannot change the page.
constexpr int kBlackPlane = 3;  // k or K: the fourth source plane of every workload

// Mixes position and seed without keeping any state, so equal arguments give equal values in any
// call order. The products overflow on purpose; unsigned arithmetic wraps.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays below
// 1. For 0x80000000 it is 0.5.
float Unit(uint32_t h) {
  return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

// Maps 0 to 0 and 1 to 1 with a flat slope at both ends, so neighbouring noise cells join without
// a crease; 0.25 becomes 0.15625.
float Smooth(float f) {
  return f * f * (3.0f - 2.0f * f);
}

// The far edges are excluded, so a box of all zeros holds no row and content that was not laid out
// draws nothing.
struct Box {
  int x0, y0, x1, y1;  // [x0, x1) x [y0, y1)
  bool HoldsRow(int y) const { return y >= y0 && y < y1; }
};

// Value noise of one octave: random values on a grid of `cell` pixels,
// blended smoothly in between.
class ValueNoise {
 public:
  // Two extra columns leave a right-hand neighbour for the last pixel: with width 100 and cell 30
  // there are 5 columns, and pixel 99 reads columns 3 and 4. The cell must be at least 1.
  ValueNoise(int width, int cell, uint32_t seed)
      : cell_(cell), seed_(seed), columns_(width / cell + 2), blend_(static_cast<size_t>(cell)) {
    for (int i = 0; i < cell; ++i)
      blend_[static_cast<size_t>(i)] = Smooth(static_cast<float>(i) / static_cast<float>(cell));
  }

  // Adds amplitude * (noise - 0.5) for row y to tone[0 .. width).
  void AddRow(int y, float amplitude, float* tone, int width) {
    // Blends vertically once per grid column, then only horizontally for each pixel, which saves
    // hashing four corners at every pixel.
    const int cy = y / cell_;
    const float fy = Smooth(static_cast<float>(y % cell_) / static_cast<float>(cell_));
    column_.resize(static_cast<size_t>(columns_));
    for (int cx = 0; cx < columns_; ++cx) {
      const float top = Unit(Hash(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), seed_));
      const float bottom =
          Unit(Hash(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy + 1), seed_));
      column_[static_cast<size_t>(cx)] = top + (bottom - top) * fy;
    }
    for (int x = 0; x < width; ++x) {
      const size_t cx = static_cast<size_t>(x / cell_);
      const float f = blend_[static_cast<size_t>(x % cell_)];
      const float v = column_[cx] + (column_[cx + 1] - column_[cx]) * f;
      // Centred on zero, so the noise leaves the average tone about where it was; an amplitude of
      // 0.55 moves it by at most 0.275 either way.
      tone[x] += amplitude * (v - 0.5f);
    }
  }

 private:
  int cell_;
  uint32_t seed_;
  int columns_;
  std::vector<float> blend_;
  std::vector<float> column_;
};

// One plane's renderer: every content kind, row by row.
class PlaneRenderer {
 public:
  // Scaled needs unit_, and both noises need seed_, so those members must stay declared before
  // coarse_ and fine_: initialisation follows the declaration order. The format is held by
  // reference and must outlive the renderer.
  PlaneRenderer(const PageFormat& format, int plane)
      : format_(format),
        plane_(plane),
        width_(format.width),
        unit_(static_cast<double>(format.width) / 4960.0),
        seed_(format.seed * 7919u + static_cast<uint32_t>(plane) * 104729u),
        coarse_(format.width, std::max(8, Scaled(160)), seed_ + 1),
        fine_(format.width, std::max(4, Scaled(37)), seed_ + 2) {
    // The wave frequencies depend on the plane so that the planes differ: plane 0 uses 0.0011 and
    // 0.0041, plane 3 uses 0.0020 and 0.0026.
    const double fx1 = 0.0011 + 0.0003 * plane, fx2 = 0.0041 - 0.0005 * plane;
    sinA_.resize(static_cast<size_t>(width_));
    cosA_.resize(static_cast<size_t>(width_));
    sinB_.resize(static_cast<size_t>(width_));
    cosB_.resize(static_cast<size_t>(width_));
    for (int x = 0; x < width_; ++x) {
      const double px = x / unit_;
      sinA_[static_cast<size_t>(x)] = static_cast<float>(std::sin(fx1 * px));
      cosA_[static_cast<size_t>(x)] = static_cast<float>(std::cos(fx1 * px));
      sinB_[static_cast<size_t>(x)] = static_cast<float>(std::sin(fx2 * px));
      cosB_[static_cast<size_t>(x)] = static_cast<float>(std::cos(fx2 * px));
    }
    Layout();
  }

  // The tones of row y.
  void ToneRow(int y, float* tone) {
    // The content methods write only inside their boxes, and some only where there is ink, so the
    // previous row must be wiped first.
    std::fill(tone, tone + width_, 0.0f);
    switch (format_.content) {
      case Content::kPhoto:
        if (photo_.HoldsRow(y)) Photo(y, photo_, tone);
        break;
      case Content::kDocument:
        for (const Box& box : text_)
          if (box.HoldsRow(y)) Text(y, box, tone);
        if (photo_.HoldsRow(y)) Photo(y, photo_, tone);
        if (art_.HoldsRow(y)) LineArt(y, art_, tone);
        if (gradient_.HoldsRow(y)) Gradient(y, gradient_, tone);
        break;
      case Content::kGradient:
        if (gradient_.HoldsRow(y)) Gradient(y, gradient_, tone);
        // Drawn after the gradient because its box lies inside the gradient's; the other way round
        // the ramp would overwrite the lines.
        if (art_.HoldsRow(y)) LineArt(y, art_, tone);
        break;
      case Content::kBlank:
        for (const Box& box : text_)
          if (box.HoldsRow(y)) Text(y, box, tone);
        break;
    }
  }

 private:
  // A page 9920 pixels wide has a unit of 2, so 160 becomes 320. On narrow pages small lengths can
  // round to 0, which the std::max calls at several uses prevent.
  int Scaled(double pixels) const { return static_cast<int>(std::lround(pixels * unit_)); }
  int AtY(double share) const { return static_cast<int>(share * format_.height); }
  int AtX(double share) const { return static_cast<int>(share * width_); }

  // Where each kind of content lies on the page.
  void Layout() {
    // Centres the inked part: an inkedWidth of 0.5 leaves 0.25 on each side, and span(0.06, 0.94)
    // then covers 0.28 to 0.72 of the width.
    const double side = (1.0 - format_.inkedWidth) / 2.0;
    const auto span = [&](double from, double to) {
      return std::pair{AtX(side + from * format_.inkedWidth), AtX(side + to * format_.inkedWidth)};
    };
    switch (format_.content) {
      case Content::kPhoto: {
        const auto [x0, x1] = span(0.03, 0.97);
        photo_ = {x0, AtY(0.02), x1, AtY(0.98)};
        break;
      }
      case Content::kDocument: {
        const auto [x0, x1] = span(0.06, 0.94);
        const auto [p0, p1] = span(0.06, 0.60);
        const auto [a0, a1] = span(0.63, 0.94);
        // The last box is one text line high and sits in the middle of the page; it does not
        // shrink with inkedWidth.
        text_ = {{x0, AtY(0.04), x1, AtY(0.30)},
                 {x0, AtY(0.56), x1, AtY(0.65)},
                 {x0, AtY(0.79), x1, AtY(0.93)},
                 {AtX(0.47), AtY(0.95), AtX(0.53), AtY(0.95) + Scaled(100)}};
        photo_ = {p0, AtY(0.31), p1, AtY(0.55)};
        art_ = {a0, AtY(0.31), a1, AtY(0.55)};
        gradient_ = {x0, AtY(0.66), x1, AtY(0.78)};
        break;
      }
      case Content::kGradient: {
        const auto [x0, x1] = span(0.03, 0.97);
        gradient_ = {x0, AtY(0.02), x1, AtY(0.98)};
        art_ = {x0, AtY(0.60), x1, AtY(0.80)};
        break;
      }
      case Content::kBlank: {
        const auto [x0, x1] = span(0.06, 0.70);
        text_ = {{x0, AtY(0.04), x1, AtY(0.04) + Scaled(100)},
                 {AtX(0.48), AtY(0.95), AtX(0.52), AtY(0.95) + Scaled(100)}};
        break;
      }
    }
  }

  // A photograph: two smooth waves, two octaves of texture and grain.
  void Photo(int y, const Box& box, float* tone) {
    const double py = y / unit_;
    const float s1 = static_cast<float>(std::sin(0.0009 * py + plane_)),
                c1 = static_cast<float>(std::cos(0.0009 * py + plane_));
    const float s2 = static_cast<float>(std::sin(0.0023 * py - 2.0 * plane_)),
                c2 = static_cast<float>(std::cos(0.0023 * py - 2.0 * plane_));
    // AddRow adds to what is there, so the row starts again from zero.
    row_.assign(static_cast<size_t>(width_), 0.0f);
    coarse_.AddRow(y, 0.55f, row_.data(), width_);
    fine_.AddRow(y, 0.25f, row_.data(), width_);
    const float base = plane_ == kBlackPlane ? 0.30f : 0.42f;
    for (int x = box.x0; x < box.x1; ++x) {
      const size_t i = static_cast<size_t>(x);
      // Uses sin(a + b) = sin a cos b + cos a sin b: the x parts come from tables and the y parts
      // are computed once per row, so no pixel needs a sine of its own.
      const float wave =
          0.22f * (sinA_[i] * c1 + cosA_[i] * s1) + 0.12f * (sinB_[i] * c2 + cosB_[i] * s2);
      const float grain =
          0.10f * (Unit(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed_)) - 0.5f);
      // Outside the black plane the sum can reach from -0.37 to 1.21, so it is cut to the range
      // the dithering expects.
      tone[x] = std::clamp(base + wave + row_[i] + grain, 0.0f, 1.0f);
    }
  }

  // Smooth ramps, a different direction in each plane.
  void Gradient(int y, const Box& box, float* tone) {
    const float w = static_cast<float>(box.x1 - box.x0), h = static_cast<float>(box.y1 - box.y0);
    const float fy = static_cast<float>(y - box.y0) / h;
    const float cx = static_cast<float>(box.x0) + w / 2, cy = static_cast<float>(box.y0) + h / 2;
    for (int x = box.x0; x < box.x1; ++x) {
      const float fx = static_cast<float>(x - box.x0) / w;
      float t = 0;
      // Left to right, top to bottom, diagonal, and outward from the centre; a plane number of 4
      // or more starts again at the first.
      switch (plane_ % 4) {
        case 0:
          t = fx;
          break;
        case 1:
          t = fy;
          break;
        case 2:
          t = (fx + fy) / 2;
          break;
        default: {
          const float dx = (static_cast<float>(x) - cx) / w, dy = (static_cast<float>(y) - cy) / h;
          // A corner lies 0.5 from the centre in both directions, which gives 1.4 * 0.707, or
          // about 0.99.
          t = std::min(1.0f, 1.4f * std::sqrt(dx * dx + dy * dy));
        }
      }
      tone[x] = 0.85f * t;
    }
  }

  // Thin full-ink lines: diagonals in plane 0, rings in plane 1, a grid in
  // the black plane.
  void LineArt(int y, const Box& box, float* tone) {
    const int thick = std::max(1, Scaled(3));
    const int cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
    for (int x = box.x0; x < box.x1; ++x) {
      bool ink = false;
      if (plane_ == 0) {
        // The offset keeps x - y from going negative. In C++ the remainder of a negative number is
        // not positive, so it would be below thick and fill the area left of the diagonal solid.
        ink = (x + y) % Scaled(48) < thick || (x - y + (1 << 20)) % Scaled(90) < thick;
      } else if (plane_ == 1) {
        const double r = std::hypot(x - cx, y - cy);
        ink = static_cast<int>(r) % Scaled(40) < thick;
      } else if (plane_ == kBlackPlane) {
        ink = (x - box.x0) % Scaled(96) < thick || (y - box.y0) % Scaled(96) < thick;
      }
      // Pixels without ink keep the tone already there, so lines can lie over a ramp.
      if (ink) tone[x] = 1.0f;
    }
  }

  // Lines of text in the black plane: words of glyphs built from stems,
  // bars, ascenders and descenders, 100 pixels from line to line.
  void Text(int y, const Box& box, float* tone) {
    if (plane_ != kBlackPlane) return;
    const int pitch = Scaled(100);
    // Splits the row into a text line number and a row within that line; the glyph parts below are
    // chosen by r.
    const int line = (y - box.y0) / pitch, r = (y - box.y0) % pitch;
    const int ascender = Scaled(12), xTop = Scaled(32), baseline = Scaled(72),
              descender = Scaled(92);
    const int stem = std::max(2, Scaled(6));
    if (r < ascender || r >= descender) return;
    // Indents each line by 0, 30, 60 or 90 pixels at 600 dpi, chosen by the line's hash.
    int x =
        box.x0 + static_cast<int>(Hash(static_cast<uint32_t>(line), 0, seed_) % 4u) * Scaled(30);
    // Numbers the words and glyphs along a line so that each gets a hash of its own. The hash
    // takes the text line and not y, so every row of a line repeats the same choices and the
    // strokes line up vertically.
    uint32_t n = 0;
    while (x < box.x1) {
      const uint32_t word = Hash(static_cast<uint32_t>(line), ++n, seed_);
      const int glyphs = 2 + static_cast<int>(word % 8u);
      for (int g = 0; g < glyphs && x < box.x1; ++g) {
        const uint32_t shape = Hash(static_cast<uint32_t>(line), ++n, seed_ + 5);
        const int w = Scaled(26 + static_cast<int>(shape % 14u));
        const int x1 = std::min(x + w, box.x1);
        // Clips a stroke to the glyph and, through x1, to the box, so nothing is written past its
        // right edge.
        const auto fill = [&](int from, int to) {
          for (int i = std::max(from, x); i < std::min(to, x1); ++i)
            tone[i] = 1.0f;
        };
        const bool inBody = r >= xTop && r < baseline;
        // A glyph with neither stem bit set gets a left stem over its full height, so no glyph
        // comes out without a stem.
        if ((inBody && (shape & 0x100)) || (shape & 0x2000 && r < xTop) || !(shape & 0x300))
          fill(x, x + stem);  // left stem, ascender
        if ((inBody && (shape & 0x200)) || (shape & 0x4000 && r >= baseline))
          fill(x + w - stem, x + w);  // right stem, descender
        // Top, middle and bottom bars, each one stem thick. At 600 dpi they cover rows 32 to 37,
        // 52 to 57 and 66 to 71 of the line.
        if ((shape & 0x400 && r >= xTop && r < xTop + stem) ||
            (shape & 0x800 && r >= (xTop + baseline) / 2 && r < (xTop + baseline) / 2 + stem) ||
            (shape & 0x1000 && r >= baseline - stem && r < baseline))
          fill(x, x + w);  // bars
        x += w + Scaled(8);
      }
      // Adds to the gap of 8 after the last glyph, so words stand 34 pixels apart at 600 dpi.
      x += Scaled(26);
    }
  }

  const PageFormat& format_;
  int plane_;
  int width_;
  double unit_;
  uint32_t seed_;
  ValueNoise coarse_;
  ValueNoise fine_;
  std::vector<float> sinA_, cosA_, sinB_, cosB_;
  std::vector<float> row_;
  Box photo_{0, 0, 0, 0}, art_{0, 0, 0, 0}, gradient_{0, 0, 0, 0};
  std::vector<Box> text_;
};

constexpr int kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Levels 0 .. levels - 1 of row y from its tones. Error diffusion keeps
// paper white: a tone of exactly 0 prints nothing and passes no error on.
void DitherRow(Dither dither, int levels, int y, const float* tone, uint8_t* level, int width,
               std::vector<float>& error, std::vector<float>& below) {
  const float top = static_cast<float>(levels - 1);
  if (dither == Dither::kOrdered) {
    for (int x = 0; x < width; ++x) {
      // The thresholds run from 1/128 to 127/128, so tone 0 stays 0 and tone 1 gives the top
      // level. With 4 levels, tone 0.5 scales to 1.5: cell 32 lifts it to 2.008 and gives 2, cell
      // 0 to 1.508 and gives 1.
      const float threshold = (static_cast<float>(kBayer[y & 7][x & 7]) + 0.5f) / 64.0f;
      const int v = static_cast<int>(tone[x] * top + threshold);
      level[x] = static_cast<uint8_t>(std::min(v, levels - 1));
    }
    return;
  }
  // After the swap at the end of the last call this holds that row's used-up errors, which must
  // not be counted again.
  std::fill(below.begin(), below.end(), 0.0f);
  for (int x = 0; x < width; ++x) {
    const size_t i = static_cast<size_t>(x) + 1;  // the error rows have a guard at each end
    if (tone[x] == 0.0f) {
      level[x] = 0;
      continue;
    }
    const float v = tone[x] * top + error[i];
    // With 2 levels, a tone of 0.4 and an incoming error of 0.2 give 0.6, which prints 1 and
    // leaves -0.4. Of that, -0.175 goes right and -0.075, -0.125 and -0.025 go to the row below.
    const int q = std::clamp(static_cast<int>(std::floor(v + 0.5f)), 0, levels - 1);
    level[x] = static_cast<uint8_t>(q);
    const float e = v - static_cast<float>(q);
    error[i + 1] += e * (7.0f / 16);
    below[i - 1] += e * (3.0f / 16);
    below[i] += e * (5.0f / 16);
    below[i + 1] += e * (1.0f / 16);
  }
  // What was gathered for the row below becomes the incoming error of the next call, so the caller
  // must pass the same two vectors for every row.
  error.swap(below);
}

// Packs levels at `bits` per pixel, the first pixel in the most
// significant bits.
void PackRow(const uint8_t* level, int width, int bits, uint8_t* out, size_t stride) {
  // Pixels are ORed in, so old bits must go first; this also leaves the padding after the last
  // pixel zero.
  std::fill(out, out + stride, uint8_t{0});
  const int perByte = 8 / bits;
  for (int x = 0; x < width; ++x) {
    // At 2 bits, pixel 1 gets shift 4, so level 3 sets 0x30. The bits must divide 8, and a level
    // must fit in them or it would spill into its neighbour.
    const int shift = 8 - bits * (x % perByte + 1);
    out[x / perByte] = static_cast<uint8_t>(out[x / perByte] | (level[x] << shift));
  }
}

void MakePlane(const PageFormat& format, int plane, Page* page) {
  const PlaneFormat& pf = format.planes[static_cast<size_t>(plane)];
  PlaneRenderer renderer(format, plane);
  std::vector<float> tone(static_cast<size_t>(format.width));
  std::vector<uint8_t> level(static_cast<size_t>(format.width));
  // One extra entry at each end lets the first and last pixels pass error sideways without a
  // bounds test. The vectors live outside the loop because the error carries from row to row.
  std::vector<float> error(static_cast<size_t>(format.width) + 2, 0.0f);
  std::vector<float> below(error.size(), 0.0f);
  for (int y = 0; y < format.height; ++y) {
    renderer.ToneRow(y, tone.data());
    DitherRow(format.dither, pf.levels, y, tone.data(), level.data(), format.width, error, below);
    PackRow(level.data(), format.width, pf.bitsPerPixel, page->Line(static_cast<size_t>(plane), y),
            page->strides[static_cast<size_t>(plane)]);
  }
}

}  // namespace

size_t Page::RasterBytes() const {
  size_t bytes = 0;
  for (const auto& plane : planes)
    bytes += plane.size();
  return bytes;
}

Page MakePage(const PageFormat& format) {
  Page page;
  page.format = format;
  for (const PlaneFormat& pf : format.planes) {
    // Rounds up to whole bytes: 4961 pixels at 1 bit take 621 bytes.
    const size_t stride = (static_cast<size_t>(format.width) * pf.bitsPerPixel + 7) / 8;
    page.strides.push_back(stride);
    // All planes are allocated before a worker starts, since growing the vector later could move
    // them while threads write.
    page.planes.emplace_back(stride * static_cast<size_t>(format.height));
  }
  std::vector<std::thread> workers;
  // std::thread copies its arguments, so the format goes by std::cref. Each worker writes only to
  // its own plane, so they need no lock.
  for (int p = 0; p < static_cast<int>(format.planes.size()); ++p)
    workers.emplace_back(MakePlane, std::cref(format), p, &page);
  // The workers hold a pointer to the local page, so they must finish before it is returned;
  // destroying an unjoined thread would also end the program.
  for (auto& worker : workers)
    worker.join();
  return page;
}

std::string ContentName(Content content) {
  switch (content) {
    case Content::kPhoto:
      return "photo";
    case Content::kDocument:
      return "document";
    case Content::kGradient:
      return "gradient";
    case Content::kBlank:
      return "blank";
  }
  return "?";
}

}  // namespace corvane_bench
