// SPDX-License-Identifier: Apache-2.0
// Placing images on the paper and resampling them.
#include "image_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane::print {
namespace {

// Works out where an image lands on a page and resamples it to that size. PlaceImage settles the
// rectangle; an ImageScaler built for that size prepares one table of weights per axis with
// BuildTaps. ScaleRow then mixes source lines that HorizontalRow has already resampled across,
// keeping recent ones in a small cache for neighbouring output lines. The scaler refers to the
// caller's image, which must outlive it, and its cache and sum buffer change on each resampled
// line, so one scaler must not be used by two threads at once.
std::string Millimetres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

}  // namespace

std::optional<ImagePlacement> PlaceImage(const std::string& path, int imageWidth, int imageHeight,
                                         double dpiX, double dpiY, const RenderRequest& request,
                                         SourceFailure* failure) {
  const int pageWidth = request.PageWidth();
  const int pageHeight = request.PageHeight();
  // Keeps zero out of the divisions below and gives the clamps a valid range.
  if (imageWidth < 1 || imageHeight < 1 || pageWidth < 1 || pageHeight < 1) {
    *failure = SourceFailure{kExitUsage, path + ": the image or the page has no pixels"};
    return std::nullopt;
  }
  ImagePlacement placement;
  if (request.placement == Placement::Fit) {
    // The tighter axis decides. A 3000 x 2000 image on a 2480 x 3508 page has ratios of about
    // 0.827 and 1.754; the first wins and gives 2480 x 1653.
    const double scale = std::min(static_cast<double>(pageWidth) / imageWidth,
                                  static_cast<double>(pageHeight) / imageHeight);
    // A very thin image could round to nothing: 10000 x 1 scaled to a width of 1000 has a height
    // of 0.1, which is raised to 1 because the scaler divides by the target size.
    placement.width = std::clamp(static_cast<int>(std::lround(imageWidth * scale)), 1, pageWidth);
    placement.height =
        std::clamp(static_cast<int>(std::lround(imageHeight * scale)), 1, pageHeight);
  } else {
    // Both axes must be stated; if either is missing, the assumed resolution replaces both.
    const bool stated = dpiX > 0 && dpiY > 0;
    const double ownX = stated ? dpiX : kUnstatedImageDpi;
    const double ownY = stated ? dpiY : kUnstatedImageDpi;
    const double width = std::round(imageWidth * request.resolution / ownX);
    const double height = std::round(imageHeight * request.resolution / ownY);
    // A scan of the whole paper may round to a pixel or so more than the
    // page; up to a millimetre is cut off rather than refused.
    const double allowance = std::max(1.0, std::floor(request.resolution / 25.4));
    if (width > pageWidth + allowance || height > pageHeight + allowance) {
      const double widthMm = imageWidth / ownX * 25.4;
      const double heightMm = imageHeight / ownY * 25.4;
      *failure = SourceFailure{
          kExitUsage,
          path + ": the image is " + Millimetres(widthMm) + " x " + Millimetres(heightMm) +
              " mm at " + (stated ? "its own " : "an assumed ") + Millimetres(ownX) +
              " dpi, larger than the " + request.paper.name + " paper (" +
              Millimetres(request.paper.widthMm) + " x " + Millimetres(request.paper.heightMm) +
              " mm): use --fit to scale it to the paper, or a larger --paper"};
      return std::nullopt;
    }
    placement.width = std::max(1, static_cast<int>(width));
    placement.height = std::max(1, static_cast<int>(height));
  }
  // Division truncates toward zero, so an odd overhang loses its extra pixel on the right: 2480 -
  // 2485 gives left -2, cutting two columns on the left and three on the right. The same holds for
  // top and bottom.
  placement.left = (pageWidth - placement.width) / 2;
  placement.top = (pageHeight - placement.height) / 2;
  return placement;
}

// Builds the weights of one axis. Those of all output positions lie end to end in one array, and
// offset tells where each position's run begins.
ImageScaler::Taps ImageScaler::BuildTaps(int sourceSize, int targetSize) {
  Taps taps;
  taps.start.resize(static_cast<size_t>(targetSize));
  taps.count.resize(static_cast<size_t>(targetSize));
  taps.offset.resize(static_cast<size_t>(targetSize));
  const double ratio = static_cast<double>(sourceSize) / targetSize;
  for (int i = 0; i < targetSize; ++i) {
    const size_t at = static_cast<size_t>(i);
    taps.offset[at] = taps.weights.size();
    if (sourceSize == targetSize) {
      taps.start[at] = i;
      taps.count[at] = 1;
      taps.weights.push_back(1.0f);
      continue;
    }
    if (targetSize < sourceSize) {
      // Each output pixel averages the source it covers, edges pro rata.
      const double begin = i * ratio;
      const double end = std::min<double>(sourceSize, (i + 1) * ratio);
      // Shrinking 5 to 2 has a ratio of 2.5: output 0 covers 0 to 2.5, so sources 0, 1 and 2 have
      // shares 1, 1 and 0.5, giving weights 0.4, 0.4 and 0.2.
      const int first = static_cast<int>(std::floor(begin));
      const int last = std::min(sourceSize - 1, static_cast<int>(std::ceil(end)) - 1);
      double total = 0;
      std::vector<double> shares;
      for (int j = first; j <= last; ++j) {
        const double share = std::min<double>(end, j + 1) - std::max<double>(begin, j);
        shares.push_back(std::max(0.0, share));
        total += shares.back();
      }
      taps.start[at] = first;
      taps.count[at] = static_cast<int>(shares.size());
      // Dividing by the total makes the weights add up to one, so a flat area keeps its value.
      for (double share : shares)
        taps.weights.push_back(static_cast<float>(share / total));
    } else {
      // Each output pixel interpolates between the two nearest source
      // pixel centres.
      const double centre =
          std::clamp((i + 0.5) * ratio - 0.5, 0.0, static_cast<double>(sourceSize - 1));
      // Growing 2 to 4 puts the centres at 0, 0.25, 0.75 and 1 after clamping. Output 1 takes 0.75
      // of source 0 and 0.25 of source 1; the last output sits on the final pixel, which has no
      // right neighbour, and needs one weight.
      const int first = static_cast<int>(std::floor(centre));
      const double fraction = centre - first;
      taps.start[at] = first;
      if (first + 1 < sourceSize && fraction > 0) {
        taps.count[at] = 2;
        taps.weights.push_back(static_cast<float>(1.0 - fraction));
        taps.weights.push_back(static_cast<float>(fraction));
      } else {
        taps.count[at] = 1;
        taps.weights.push_back(1.0f);
      }
    }
    taps.widest = std::max(taps.widest, taps.count[at]);
  }
  return taps;
}

ImageScaler::ImageScaler(const DecodedImage& image, int width, int height)
    : image_(image),
      width_(width),
      height_(height),
      samples_(host::ChannelsOf(image.format)),
      wide_(host::BytesPerSampleOf(image.format) == 2),
      horizontal_(BuildTaps(image.width, width)),
      vertical_(BuildTaps(image.height, height)) {
  // A line is needed by at most the output lines around it; one more slot
  // than the widest vertical filter keeps every needed line cached.
  const size_t slots = static_cast<size_t>(vertical_.widest) + 1;
  cache_.assign(slots, std::vector<float>(static_cast<size_t>(width_) * samples_));
  // No source line has the number -1, so every slot starts out as not yet filled.
  cachedLine_.assign(slots, -1);
  sum_.resize(static_cast<size_t>(width_) * samples_);
}

namespace {

// floor(value + 0.5) held to 0 .. full.
inline int RoundedSample(float value, int full) {
  const float half = value + 0.5f;
  // Written as a negated test so that NaN also ends as 0 instead of reaching the integer
  // conversion.
  if (!(half > 0.0f)) return 0;
  if (half >= static_cast<float>(full)) return full;
  return static_cast<int>(half);
}

}  // namespace

// Resamples one source line across the full output width, whatever span ScaleRow wants, so that
// the cached result suits a later call with another span. The pointer holds until another line
// claims the same slot.
const float* ImageScaler::HorizontalRow(int sourceY) {
  const size_t slot = static_cast<size_t>(sourceY) % cache_.size();
  std::vector<float>& row = cache_[slot];
  if (cachedLine_[slot] == sourceY) return row.data();
  cachedLine_[slot] = sourceY;
  const uint8_t* source = image_.Row(sourceY);
  for (int x = 0; x < width_; ++x) {
    const size_t at = static_cast<size_t>(x);
    const float* weights = horizontal_.weights.data() + horizontal_.offset[at];
    for (int s = 0; s < samples_; ++s) {
      float value = 0;
      for (int k = 0; k < horizontal_.count[at]; ++k) {
        const size_t index = static_cast<size_t>(horizontal_.start[at] + k) * samples_ + s;
        const float sample = wide_ ? LoadSample16(source + 2 * index) : source[index];
        value += weights[k] * sample;
      }
      row[at * samples_ + s] = value;
    }
  }
  return row.data();
}

// The caller must keep y within the output height and first + count within its width; nothing is
// checked here. The first pixel asked for lands at the start of into.
void ImageScaler::ScaleRow(int y, int first, int count, uint8_t* into) {
  const size_t at = static_cast<size_t>(y);
  const size_t begin = static_cast<size_t>(first) * samples_;
  const size_t end = static_cast<size_t>(first + count) * samples_;
  // Needs both sizes unchanged. If only one axis matches, the general path runs with single
  // weights of 1 on that axis.
  if (image_.width == width_ && image_.height == height_) {
    const size_t bytes = static_cast<size_t>(host::BytesPerSampleOf(image_.format));
    std::copy(image_.Row(y) + begin * bytes, image_.Row(y) + end * bytes, into);
    return;
  }
  // Local pointers, so that the loops below keep nothing in memory and
  // become vector loops.
  float* const sum = sum_.data();
  // The buffer still holds the previous line's sums; only the span in use is cleared.
  std::fill(sum + begin, sum + end, 0.0f);
  const float* weights = vertical_.weights.data() + vertical_.offset[at];
  for (int k = 0; k < vertical_.count[at]; ++k) {
    const float* row = HorizontalRow(vertical_.start[at] + k);
    const float weight = weights[k];
    for (size_t i = begin; i < end; ++i)
      sum[i] += weight * row[i];
  }
  // Rounded to the nearest and held to the samples' range: for a value at
  // or above zero, truncation is the floor, and anything below zero
  // becomes zero either way (std::floor is a library call on processors
  // without a rounding instruction).
  if (wide_) {
    for (size_t i = begin; i < end; ++i)
      StoreSample16(into + 2 * (i - begin), static_cast<uint16_t>(RoundedSample(sum[i], 65535)));
  } else {
    for (size_t i = begin; i < end; ++i)
      into[i - begin] = static_cast<uint8_t>(RoundedSample(sum[i], 255));
  }
}

}  // namespace corvane::print
