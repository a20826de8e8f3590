// SPDX-License-Identifier: Apache-2.0
// Halftoned test pages made up on the spot: synthetic content (text-like
// strokes, line art, smooth gradients, photo-like noise) laid out on a page,
// dithered to each plane's levels and packed at the plane's depth, the way a
// rendering host hands its raster to the output module. Everything is
// derived from fixed seeds, so every run sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane_bench {

// What a page shows.
enum class Content {
  kPhoto,     // a full-bleed photograph: smooth tones, texture and grain
  kDocument,  // text, a photo, line art and a gradient band, with margins
  kGradient,  // smooth ramps in every plane, with line art over them
  kBlank,     // a header line and a page number, nothing else
};

// How tones become levels.
enum class Dither {
  kOrdered,         // 8 x 8 Bayer thresholds
  kErrorDiffusion,  // Floyd-Steinberg
};

// One source plane as the host delivers it.
struct PlaneFormat {
  int bitsPerPixel;  // 1, 2 or 4
  int levels;        // 2 .. 8; the plane's pixels run from 0 to levels - 1
};

struct PageFormat {
  int width;   // pixels per line
  int height;  // lines
  std::vector<PlaneFormat> planes;
  Content content;
  Dither dither;
  // The share of each line's width the content may use, centred; 1 is the
  // whole line (the page's own margins still apply).
  double inkedWidth = 1.0;
  uint32_t seed = 1;
};

// A page of packed raster: one contiguous image per plane.
struct Page {
  PageFormat format;
  std::vector<size_t> strides;               // bytes per line, per plane
  std::vector<std::vector<uint8_t>> planes;  // height * stride bytes each

  uint8_t* Line(size_t plane, int y) {
    return planes[plane].data() + strides[plane] * static_cast<size_t>(y);
  }
  const uint8_t* Line(size_t plane, int y) const {
    return planes[plane].data() + strides[plane] * static_cast<size_t>(y);
  }
  // Bytes of raster in all planes.
  size_t RasterBytes() const;
};

// Renders, dithers and packs a page.
Page MakePage(const PageFormat& format);

// "photo", "document", ...
std::string ContentName(Content content);

}  // namespace corvane_bench
