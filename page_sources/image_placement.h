// SPDX-License-Identifier: Apache-2.0
// Where an image lands on the paper, and how it is resampled to get there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoded_image.h"
#include "page_source.h"

namespace corvane::print {

// The resolution of an image that does not state its own, at its actual
// size: one pixel to the PostScript point.
constexpr double kUnstatedImageDpi = 72.0;

// The image's pixels on the page: its scaled size and where its top left
// corner falls (negative when an actual-size image overhangs the paper by
// a rounding margin, which is cut off evenly on both sides).
struct ImagePlacement {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Fit: as large as the page allows, keeping the aspect ratio, centred.
// ActualSize: the image's own resolution (kUnstatedImageDpi when it has
// none) at the print resolution, centred; refused (exit code 2, suggesting
// --fit) when it is larger than the paper by more than a millimetre.
std::optional<ImagePlacement> PlaceImage(const std::string& path, int imageWidth, int imageHeight,
                                         double dpiX, double dpiY, const RenderRequest& request,
                                         SourceFailure* failure);

// Resamples an image to a new size, one output line at a time: area
// averaging where it shrinks, bilinear interpolation where it grows, an
// exact copy where the size is kept. Deterministic.
class ImageScaler {
 public:
  ImageScaler(const DecodedImage& image, int width, int height);
  // Writes count pixels of output line y, from column first on, into into
  // (in the image's pixel format).
  void ScaleRow(int y, int first, int count, uint8_t* into);

 private:
  struct Taps {
    std::vector<int> start;      // first source index of each output index
    std::vector<int> count;      // how many source indices contribute
    std::vector<size_t> offset;  // where its weights begin in weights
    std::vector<float> weights;
    int widest = 1;
  };
  static Taps BuildTaps(int sourceSize, int targetSize);
  const float* HorizontalRow(int sourceY);

  const DecodedImage& image_;
  int width_;
  int height_;
  int samples_;
  bool wide_;
  Taps horizontal_;
  Taps vertical_;
  // Source lines already resampled across, by source line modulo the slots.
  std::vector<std::vector<float>> cache_;
  std::vector<int> cachedLine_;
  std::vector<float> sum_;
};

}  // namespace corvane::print
