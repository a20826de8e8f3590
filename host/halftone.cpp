// SPDX-License-Identifier: Apache-2.0
// Halftoning: the methods by name, the format checks and the choice of
// halftoner. The halftoners themselves are in error_diffusion.cpp and
// ordered_dither.cpp.
#include "corvane/host/halftone.h"

#include <algorithm>
#include <vector>

#include "host/blue_noise_mask.h"
#include "host/halftoners.h"

namespace corvane::host {
namespace {

// The bit depth is tested first, so the shift in the levels test only sees 1, 2 or 4. Three levels
// at 1 bit fail (3 > 2), while at 2 bits they pass (3 <= 4).
bool IsValidFormat(const HalftoneFormat& format) {
  const int bits = format.bitsPerPixel;
  if (bits != 1 && bits != 2 && bits != 4) return false;
  if (format.levels < 2 || format.levels > 8 || format.levels > (1 << bits)) return false;
  return format.width >= 1 && format.width <= 32767;
}

constexpr size_t kMostPlanes = 8;

// Diffusion: each plane after the ones before it, all reading and adding to
// one count of the dots at each pixel.
class JointDiffusion final : public LineHalftoner {
 public:
  // Needs at least one format, all of one width, because taken_ is sized from the first;
  // MakeLineHalftoner checks both before constructing.
  explicit JointDiffusion(std::span<const HalftoneFormat> formats)
      : taken_(static_cast<size_t>(formats[0].width)) {
    for (const HalftoneFormat& format : formats)
      planes_.push_back(MakeDiffusionHalftoner(format));
  }
  void HalftoneLine(const uint16_t* const* tones, uint8_t* const* packed) override {
    // With no planes this would wrap to the largest size_t.
    const size_t last = planes_.size() - 1;
    for (size_t p = 0; p <= last; ++p) {
      using Place = JointPlaneHalftoner::Place;
      // The single-plane case must be tested first, since p == 0 would also match it as First.
      // Three planes run as First, Middle, Last.
      const Place place = last == 0   ? Place::Only
                          : p == 0    ? Place::First
                          : p == last ? Place::Last
                                      : Place::Middle;
      planes_[p]->HalftoneLineBeside(tones[p], packed[p], taken_.data(), place);
    }
  }
  // taken_ needs no clearing here or between lines, as the first plane overwrites it whatever it
  // holds.
  void StartPage() override {
    for (auto& plane : planes_)
      plane->StartPage();
  }

 private:
  std::vector<std::unique_ptr<JointPlaneHalftoner>> planes_;
  std::vector<uint8_t> taken_;
};

// Ordered: each plane's thresholds moved on by the planes before it.
class JointDither final : public LineHalftoner {
 public:
  explicit JointDither(std::span<const HalftoneFormat> formats)
      : formats_(formats.begin(), formats.end()),
        levels_(static_cast<size_t>(formats[0].width)),
        below_(static_cast<size_t>(formats[0].width)) {}
  void HalftoneLine(const uint16_t* const* tones, uint8_t* const* packed) override {
    // The sums belong to one line, so they restart at zero and the first plane reads its
    // thresholds unshifted. The last plane skips adding its own, which nothing would read.
    std::fill(below_.begin(), below_.end(), uint16_t{0});
    for (size_t p = 0; p < formats_.size(); ++p)
      DitherLine(formats_[p], line_, tones[p], levels_.data(), packed[p], below_.data(),
                 p + 1 < formats_.size());
    // Wrapping with the tile keeps the counter small however long the page is.
    line_ = (line_ + 1) & kMaskWrap;
  }
  void StartPage() override { line_ = 0; }

 private:
  // A copy, because the span passed in does not own its formats and they are read on every line.
  std::vector<HalftoneFormat> formats_;
  std::vector<uint8_t> levels_;
  // Fractions in 1/65536 of a step, modulo a step: 40000 and 30000 leave 4464.
  std::vector<uint16_t> below_;
  int line_ = 0;
};

}  // namespace

std::optional<HalftoneMethod> HalftoneMethodByName(std::string_view name) {
  if (name == "diffusion") return HalftoneMethod::Diffusion;
  if (name == "ordered") return HalftoneMethod::Ordered;
  return std::nullopt;
}

std::string_view HalftoneMethodName(HalftoneMethod method) {
  return method == HalftoneMethod::Ordered ? "ordered" : "diffusion";
}

// Rounds up to whole bytes: 10 pixels at 2 bits are 20 bits, so (20 + 7) / 8 = 3. Sizes of zero or
// less give 0 instead of wrapping in the cast to size_t.
size_t PackedLineBytes(int width, int bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 7) / 8;
}

TileOffset TileOffsetOf(uint32_t seed) {
  // Steps of (21, 34) around the 64 x 64 tile keep the first planes at least
  // 20 cells apart from each other; higher seed bits move the whole series.
  const uint32_t high = (seed >> kMaskBits) * 0x9E3779B9u;
  // Unsigned products may wrap harmlessly, and the mask brings both offsets back inside the tile.
  // Seed 2 gives x = 42 and y = 68 - 64 = 4.
  return {static_cast<int>((seed * 21u + (high >> 7)) & kMaskWrap),
          static_cast<int>((seed * 34u + (high >> 19)) & kMaskWrap)};
}

std::unique_ptr<PlaneHalftoner> MakeHalftoner(HalftoneMethod method, const HalftoneFormat& format) {
  if (!IsValidFormat(format)) return nullptr;
  switch (method) {
    case HalftoneMethod::Diffusion:
      return MakeDiffusionHalftoner(format);
    case HalftoneMethod::Ordered:
      return MakeOrderedHalftoner(format);
  }
  // Reached only by a method value that is none of the enumerators.
  return nullptr;
}

std::unique_ptr<LineHalftoner> MakeLineHalftoner(HalftoneMethod method,
                                                 std::span<const HalftoneFormat> formats) {
  // Must come before the loop and the constructors, which rely on formats[0] existing.
  if (formats.empty() || formats.size() > kMostPlanes) return nullptr;
  for (const HalftoneFormat& format : formats) {
    if (!IsValidFormat(format) || format.width != formats[0].width) return nullptr;
  }
  switch (method) {
    case HalftoneMethod::Diffusion:
      return std::make_unique<JointDiffusion>(formats);
    case HalftoneMethod::Ordered:
      return std::make_unique<JointDither>(formats);
  }
  return nullptr;
}

}  // namespace corvane::host
