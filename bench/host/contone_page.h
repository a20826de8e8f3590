// SPDX-License-Identifier: Apache-2.0
// Contone pages for the host library's benchmark, drawn by our own code:
// the kind of page a renderer hands a printer driver before separation and
// halftoning. A document page: white margins, a photo-like block of smooth
// colour with texture, gradient bands, solid shapes and lines of text-like
// strokes. The same page is drawn as 8-bit CMYK and as 8-bit RGB, and the
// same layout is written as PostScript for Ghostscript to render.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane_bench {

enum class ContoneKind { Cmyk8, Rgb8 };

struct ContonePage {
  ContoneKind kind = ContoneKind::Cmyk8;
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;  // interleaved, row after row

  size_t LineBytes() const { return static_cast<size_t>(width) * static_cast<size_t>(channels); }
  const uint8_t* Line(int y) const { return pixels.data() + static_cast<size_t>(y) * LineBytes(); }
};

// Draws the page; the same width and height give the same bytes.
ContonePage DrawContonePage(ContoneKind kind, int width, int height);

// A photo filling the whole page, no two pixels beside each other alike:
// smooth ramps with grain, each pixel's C, M and Y (or R, G and B) within
// an eighth of the scale of each other, so that many pixels lie near the
// neutral axis and the rest just off it (where black ink alone gives way to
// the rich black), as in a photograph of muted colours.
ContonePage DrawPhotoPage(ContoneKind kind, int width, int height);

// The page's layout as a one-page PostScript program for a width x height
// page at 600 dpi.
std::string ContonePagePostScript(int width, int height);

}  // namespace corvane_bench
