// SPDX-License-Identifier: Apache-2.0
// The page is laid out in fractions of its size, so any size gives the
// same picture. Each pixel is a CMYK ink amount; the RGB page is its
// naive complement (R = 255 - C - K and so on), which is all a benchmark
// needs of it: the same content with the separator's work to do.
#include "contone_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane_bench {
namespace {

struct Ink {
  double c = 0, m = 0, y = 0, k = 0;
};

// Smooth pseudo-random texture in [0, 1] (a sum of a few sines), standing
// in for the detail of a photograph.
double Texture(double u, double v) {
  return 0.5 + 0.18 * std::sin(u * 37.0 + std::sin(v * 11.0) * 3.0) +
         0.16 * std::sin(v * 53.0 + u * 7.0) + 0.12 * std::sin((u + v) * 131.0);
}

// The ink of the point (u, v) of the page, both in [0, 1).
Ink InkAt(double u, double v, int x, int y) {
  const double margin = 0.06;
  if (u < margin || u > 1 - margin || v < margin || v > 1 - margin) return {};
  // A photo block at the top.
  if (v < 0.36 && u < 0.62) {
    const double t = Texture(u, v);
    return {std::clamp(0.2 + 0.5 * u + 0.2 * t, 0.0, 1.0), std::clamp(0.6 * t, 0.0, 1.0),
            std::clamp(0.9 - v * 2 + 0.1 * t, 0.0, 1.0), std::clamp(0.3 * (t - 0.5), 0.0, 1.0)};
  }
  // A solid circle beside it (the page is about 1.41 times as tall as wide).
  const double cu = 0.8, cv = 0.2, r = 0.12;
  if ((u - cu) * (u - cu) + (v - cv) * (v - cv) * 2.0 < r * r) return {0.0, 1.0, 0.9, 0.0};
  // Gradient bands across the middle.
  if (v > 0.40 && v < 0.52) {
    return {u, 1 - u, v > 0.46 ? 0.5 : 0.0, v > 0.49 ? u * 0.6 : 0.0};
  }
  // Lines of text-like strokes below: black, thin, with gaps.
  if (v > 0.56) {
    const int lineHeight = 60, glyph = 26;
    const int row = y % lineHeight, column = x % glyph;
    const bool inText = row > 14 && row < 44 && (x / (glyph * 7)) % 5 != 4;
    const bool stroke = (column < 4) || (row > 26 && row < 30 && column < 18) ||
                        ((x / glyph + y / lineHeight) % 3 == 0 && column > 14 && column < 18);
    if (inText && stroke) return {0, 0, 0, 1.0};
  }
  return {};
}

uint8_t Byte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

}  // namespace

ContonePage DrawContonePage(ContoneKind kind, int width, int height) {
  ContonePage page;
  page.kind = kind;
  page.width = width;
  page.height = height;
  page.channels = kind == ContoneKind::Cmyk8 ? 4 : 3;
  page.pixels.resize(page.LineBytes() * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    uint8_t* out = page.pixels.data() + static_cast<size_t>(y) * page.LineBytes();
    const double v = (y + 0.5) / height;
    for (int x = 0; x < width; ++x) {
      const Ink ink = InkAt((x + 0.5) / width, v, x, y);
      if (kind == ContoneKind::Cmyk8) {
        *out++ = Byte(ink.c);
        *out++ = Byte(ink.m);
        *out++ = Byte(ink.y);
        *out++ = Byte(ink.k);
      } else {
        *out++ = Byte(1 - ink.c - ink.k);
        *out++ = Byte(1 - ink.m - ink.k);
        *out++ = Byte(1 - ink.y - ink.k);
      }
    }
  }
  return page;
}

ContonePage DrawPhotoPage(ContoneKind kind, int width, int height) {
  ContonePage page;
  page.kind = kind;
  page.width = width;
  page.height = height;
  page.channels = kind == ContoneKind::Cmyk8 ? 4 : 3;
  page.pixels.resize(page.LineBytes() * static_cast<size_t>(height));
  uint32_t state = 12345;
  auto grain = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 27);  // 0 .. 31
  };
  for (int y = 0; y < height; ++y) {
    uint8_t* out = page.pixels.data() + static_cast<size_t>(y) * page.LineBytes();
    for (int x = 0; x < width; ++x) {
      // A ramp that changes at every pixel, and grain on each channel.
      const int base =
          ((x * 5 + y * 3) & 511) < 256 ? (x * 5 + y * 3) & 255 : 255 - ((x * 5 + y * 3) & 255);
      const int level = std::min(base, 223);
      if (kind == ContoneKind::Cmyk8) {
        *out++ = static_cast<uint8_t>(level + grain());
        *out++ = static_cast<uint8_t>(level + grain());
        *out++ = static_cast<uint8_t>(level + grain());
        *out++ = static_cast<uint8_t>((x + y) & 63);
      } else {
        *out++ = static_cast<uint8_t>(level + grain());
        *out++ = static_cast<uint8_t>(level + grain());
        *out++ = static_cast<uint8_t>(level + grain());
      }
    }
  }
  return page;
}

std::string ContonePagePostScript(int width, int height) {
  // Points: the page is width x height pixels at 600 dpi.
  const double w = width * 72.0 / 600, h = height * 72.0 / 600;
  std::string ps;
  char buffer[512];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(buffer, sizeof buffer, format, values...);
    ps += buffer;
  };
  ps += "%!PS-Adobe-3.0\n";
  add("<< /PageSize [%.2f %.2f] >> setpagedevice\n", w, h);
  // PostScript's origin is at the bottom: v runs down from the top.
  add("/W %.2f def /H %.2f def\n", w, h);
  ps +=
      "/box { 4 dict begin /v1 exch def /u1 exch def /v0 exch def /u0 exch def\n"
      "  u0 W mul 1 v1 sub H mul u1 u0 sub W mul v1 v0 sub H mul rectfill end } def\n";
  // The photo block: a CMYK image of the same texture at 150 dpi, scaled
  // up to the block as a renderer does with a placed photograph.
  const int columns = static_cast<int>(0.56 * width / 4),
            rows = static_cast<int>(0.30 * height / 4);
  ps += "gsave /DeviceCMYK setcolorspace\n";
  add("%.3f %.3f translate %.3f %.3f scale\n", 0.06 * w, (1 - 0.36) * h, 0.56 * w, 0.30 * h);
  add("<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8\n", columns, rows);
  add("   /Decode [0 1 0 1 0 1 0 1] /ImageMatrix [%d 0 0 %d 0 %d]\n", columns, -rows, rows);
  ps += "   /DataSource currentfile /ASCIIHexDecode filter >> image\n";
  static const char kHex[] = "0123456789abcdef";
  for (int j = 0; j < rows; ++j) {
    const double v = 0.06 + 0.30 * (j + 0.5) / rows;
    for (int i = 0; i < columns; ++i) {
      const double u = 0.06 + 0.56 * (i + 0.5) / columns;
      const Ink ink = InkAt(u, v, i * 4, j * 4);
      for (double amount : {ink.c, ink.m, ink.y, ink.k}) {
        const uint8_t b = Byte(amount);
        ps += kHex[b >> 4];
        ps += kHex[b & 15];
      }
    }
    ps += '\n';
  }
  ps += ">\ngrestore\n";
  // Solid circles.
  ps += "0 1 0.9 0 setcmykcolor newpath 0.8 W mul 0.8 H mul 0.12 W mul 0 360 arc fill\n";
  // Gradient bands.
  ps +=
      "0 1 199 { /i exch def i 200 div 1 i 200 div sub 0.25 0 setcmykcolor\n"
      "  0.06 i 0.88 mul 200 div add 0.40  0.06 i 1 add 0.88 mul 200 div add 0.52 box } for\n";
  // Text.
  ps += "/Helvetica findfont 9 scalefont setfont 0 0 0 1 setcmykcolor\n";
  add("%.2f -7.2 %.2f { /y exch def %.2f y moveto\n", 0.42 * h, 0.06 * h, 0.06 * w);
  ps +=
      "  (The output module turns halftoned raster into the printer's commands, line by line.)"
      " show } for\n";
  ps += "showpage\n";
  return ps;
}

}  // namespace corvane_bench
