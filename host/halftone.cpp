// SPDX-License-Identifier: Apache-2.0
// Halftoning: the methods by name, the format checks and the choice of
// halftoner. The halftoners themselves are in error_diffusion.cpp and
// ordered_dither.cpp.
#include "corvane/host/halftone.h"

#include "host/blue_noise_mask.h"
#include "host/halftoners.h"

namespace corvane::host {
namespace {

bool IsValidFormat(const HalftoneFormat& format) {
  const int bits = format.bitsPerPixel;
  if (bits != 1 && bits != 2 && bits != 4) return false;
  if (format.levels < 2 || format.levels > 8 || format.levels > (1 << bits)) return false;
  return format.width >= 1 && format.width <= 32767;
}

}  // namespace

std::optional<HalftoneMethod> HalftoneMethodByName(std::string_view name) {
  if (name == "diffusion") return HalftoneMethod::Diffusion;
  if (name == "ordered") return HalftoneMethod::Ordered;
  return std::nullopt;
}

std::string_view HalftoneMethodName(HalftoneMethod method) {
  return method == HalftoneMethod::Ordered ? "ordered" : "diffusion";
}

size_t PackedLineBytes(int width, int bitsPerPixel) {
  if (width <= 0 || bitsPerPixel <= 0) return 0;
  return (static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel) + 7) / 8;
}

TileOffset TileOffsetOf(uint32_t seed) {
  // Steps of (21, 34) around the 64 x 64 tile keep the first planes at least
  // 20 cells apart from each other; higher seed bits move the whole series.
  const uint32_t high = (seed >> kMaskBits) * 0x9E3779B9u;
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
  return nullptr;
}

}  // namespace corvane::host
