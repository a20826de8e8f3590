// SPDX-License-Identifier: Apache-2.0
// The workload table. A4 at 600 dpi is 4960 x 7016 pixels; the 1200 dpi page
// is A4 landscape at 1200 dpi (14032 x 9920). The width and inked-width
// series keep everything else fixed, so their figures show how the cost
// follows the bytes on the line.
#include "workloads.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "raster/plane_split.h"
#include "record_check.h"

namespace corvane_bench {
namespace {

JobSettings Settings(int16_t media, int16_t quality, int16_t inkSet, int16_t mono, int width) {
  JobSettings s;
  std::memset(&s, 0, sizeof s);
  s.mediaCode = media;
  s.quality = quality;
  s.inkSet = inkSet;
  s.monoSelect = mono;
  s.rasterWidth = static_cast<int16_t>(width);
  return s;
}

// Media 0, quality 10, C M Y k: four 2-bit planes of 3, 3, 2 and 3 levels.
Workload R2(std::string name, int width, int height, Content content, Dither dither,
            double inkedWidth = 1.0) {
  return {
      std::move(name), "R2", Settings(0, 10, 1, 0, width),
      PageFormat{width, height, {{2, 3}, {2, 3}, {2, 2}, {2, 3}}, content, dither, inkedWidth, 11},
      false};
}

// Media 0, quality 5, C M Y k: four 4-bit planes of 6, 6, 4 and 4 levels.
Workload R4(std::string name, int width, int height, Content content, Dither dither) {
  return {std::move(name), "R4", Settings(0, 5, 1, 0, width),
          PageFormat{width, height, {{4, 6}, {4, 6}, {4, 4}, {4, 4}}, content, dither, 1.0, 12},
          false};
}

// Media 0, quality 15, all inks, colour: C M Y K at 1 bit.
Workload R9(std::string name, int width, int height, Content content, Dither dither) {
  return {std::move(name), "R9", Settings(0, 15, 4, 0, width),
          PageFormat{width, height, {{1, 2}, {1, 2}, {1, 2}, {1, 2}}, content, dither, 1.0, 13},
          false};
}

// Media 51, quality 0: four 4-bit source planes of levels 0..7 (k: 0..4),
// split into eight output planes.
Workload R16(std::string name, int width, int height, Content content, Dither dither) {
  return {std::move(name), "R16", Settings(51, 0, 1, 0, width),
          PageFormat{width, height, {{4, 8}, {4, 8}, {4, 8}, {4, 5}}, content, dither, 1.0, 14},
          true};
}

std::vector<Workload> MakeWorkloads() {
  constexpr int kA4Width = 4960, kA4Height = 7016;
  constexpr int kSeriesHeight = 2048;
  using enum Content;
  using enum Dither;
  return {
      R2("a4-r2-photo", kA4Width, kA4Height, kPhoto, kErrorDiffusion),
      R2("a4-r2-document", kA4Width, kA4Height, kDocument, kOrdered),
      R4("a4-r4-photo", kA4Width, kA4Height, kPhoto, kOrdered),
      R4("a4-r4-gradient", kA4Width, kA4Height, kGradient, kErrorDiffusion),
      R9("a4-r9-document", kA4Width, kA4Height, kDocument, kErrorDiffusion),
      R16("a4-r16-photo", kA4Width, kA4Height, kPhoto, kOrdered),
      R2("a4-r2-blank", kA4Width, kA4Height, kBlank, kOrdered),
      R9("1200dpi-r9-photo", 14032, 9920, kPhoto, kErrorDiffusion),
      R9("width-1x-r9-photo", kA4Width, kSeriesHeight, kPhoto, kErrorDiffusion),
      R9("width-2x-r9-photo", 2 * kA4Width, kSeriesHeight, kPhoto, kErrorDiffusion),
      R9("width-4x-r9-photo", 4 * kA4Width, kSeriesHeight, kPhoto, kErrorDiffusion),
      R2("inked-25-r2-photo", kA4Width, kSeriesHeight, kPhoto, kErrorDiffusion, 0.25),
      R2("inked-50-r2-photo", kA4Width, kSeriesHeight, kPhoto, kErrorDiffusion, 0.50),
      R2("inked-100-r2-photo", kA4Width, kSeriesHeight, kPhoto, kErrorDiffusion, 1.00),
  };
}

// The value of one 4-bit source level on output plane j, read straight from
// the split tables.
uint8_t SplitLevel(int j, int level) {
  return level < corvane::LevelLimit[j] ? corvane::SplitTable[j][level] : 0;
}

// Output plane j of a colour-mode-5 page: source plane j mod 4, each pixel
// through the plane's table. A line of w pixels takes ceil(w / 2) bytes,
// plus one that stays zero when w is odd.
std::vector<uint8_t> SplitPlane(const Page& raster, int j, size_t stride) {
  const size_t source = static_cast<size_t>(j % 4);
  const int height = raster.format.height;
  std::vector<uint8_t> plane(stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = raster.Line(source, y);
    uint8_t* out = plane.data() + stride * static_cast<size_t>(y);
    for (size_t k = 0; k < raster.strides[source]; ++k) {
      out[k] = static_cast<uint8_t>(SplitLevel(j, in[k] >> 4) << 4 | SplitLevel(j, in[k] & 0x0F));
    }
  }
  return plane;
}

void Prepare(const Workload& workload, PreparedPage* prepared) {
  const Page& raster = prepared->raster;
  const int width = workload.format.width;
  if (workload.splitsPlanes) {
    const size_t bytes = static_cast<size_t>(width + 1) / 2 + static_cast<size_t>(width & 1);
    for (int j = 0; j < 8; ++j) {
      prepared->splitPlanes.push_back(SplitPlane(raster, j, bytes));
      prepared->encoded.push_back(
          {prepared->splitPlanes.back().data(), bytes, static_cast<int16_t>(bytes), 0});
    }
    return;
  }
  for (size_t p = 0; p < raster.planes.size(); ++p) {
    const int bits = workload.format.planes[p].bitsPerPixel;
    const auto shift = static_cast<int16_t>(bits == 1 ? 3 : bits == 2 ? 2 : 1);
    prepared->encoded.push_back(
        {raster.planes[p].data(), raster.strides[p], static_cast<int16_t>(width), shift});
  }
}

struct Current {
  const Workload* workload = nullptr;
  std::unique_ptr<PreparedPage> page;
};

Current current;

}  // namespace

const std::vector<Workload>& Workloads() {
  static const std::vector<Workload> workloads = MakeWorkloads();
  return workloads;
}

size_t EncodedPlane::LineBytes() const {
  return static_cast<size_t>(((extentEnd - 1) >> shift) + 1);
}

PreparedPage& PageOf(const Workload& workload) {
  if (current.workload != &workload) {
    current.page.reset();
    current.workload = &workload;
    current.page = std::make_unique<PreparedPage>();
    current.page->raster = MakePage(workload.format);
    Prepare(workload, current.page.get());
    CheckRecordsOrDie(workload, *current.page);
  }
  return *current.page;
}

}  // namespace corvane_bench
