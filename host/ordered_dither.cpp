// SPDX-License-Identifier: Apache-2.0
// The fast halftoner: a multi-level ordered dither on the blue-noise tile.
//
// Each pixel's tone falls between two adjacent levels; the pixel takes the
// upper one when the tone's fraction above the lower level exceeds the
// tile's threshold at that pixel. The thresholds are the tile's ranks spread
// evenly over one level step, so a flat tone turns on the right share of the
// tile's cells, and the blue-noise order places them evenly. Every pixel is
// decided alone: no state passes from pixel to pixel or line to line, which
// makes the inner loop branch-free and lets the compiler vectorise it.
//
// Planes dithered together share the tile's place, and each plane's
// thresholds are moved on by what the planes before it take at the pixel
// (StackBelow): C takes the cells of the lowest ranks, M the ranks after
// C's, and so on, so light mixtures put each ink's dots on pixels of their
// own while every ink still covers its share of the pixels.
#include <algorithm>
#include <array>
#include <vector>

#include "host/blue_noise_mask.h"
#include "host/halftoners.h"
#include "host/level_packing.h"

namespace corvane::host {
namespace {

// The tile as thresholds within one level step: rank r becomes
// (r + 1/2) / kMaskCells of the step, so none is 0 (a tone exactly on a
// level never moves up) and none reaches the step.
const std::array<uint16_t, kMaskCells>& ThresholdTile() {
  static const std::array<uint16_t, kMaskCells> tile = [] {
    std::array<uint16_t, kMaskCells> t{};
    const uint16_t* ranks = BlueNoiseRanks();
    for (int c = 0; c < kMaskCells; ++c) {
      t[c] = static_cast<uint16_t>(((2u * ranks[c] + 1u) << kLevelShift) / (2u * kMaskCells));
    }
    return t;
  }();
  return tile;
}

class OrderedHalftoner final : public PlaneHalftoner {
 public:
  explicit OrderedHalftoner(const HalftoneFormat& format)
      : format_(format), levels_(static_cast<size_t>(format.width)) {}

  void HalftoneLine(const uint16_t* tones, uint8_t* packed) override {
    DitherLine(format_, line_, tones, levels_.data(), packed);
    line_ = (line_ + 1) & kMaskWrap;
  }

  void StartPage() override { line_ = 0; }

 private:
  HalftoneFormat format_;
  std::vector<uint8_t> levels_;
  int line_ = 0;
};

// The fraction of a step of a tone, as ToneOnLevelScale gives it, in 16-bit
// lanes (twice as many per vector, and no 32-bit multiply, which SSE2
// lacks): tone * steps is high * 65536 + low, the scale adds high plus the
// rounding of low, and a carry out of the low half moves the level up.
struct LevelAndFraction {
  uint16_t level;
  uint16_t fraction;
};
inline LevelAndFraction SplitTone(uint16_t tone, uint16_t steps) {
  const uint32_t scaled = uint32_t{tone} * steps;
  const auto high = static_cast<uint16_t>(scaled >> 16);
  const auto low = static_cast<uint16_t>(scaled);
  const auto fraction = static_cast<uint16_t>(low + high + (low >> 15));
  const uint16_t carry = fraction < low ? 1 : 0;
  return {static_cast<uint16_t>(high + carry), fraction};
}

}  // namespace

void AddToStack(const HalftoneFormat& format, const uint16_t* tones, int width, uint16_t* below) {
  const auto steps = static_cast<uint16_t>(format.levels - 1);
  for (int x = 0; x < width; ++x)
    below[x] = static_cast<uint16_t>(below[x] + SplitTone(tones[x], steps).fraction);
}

void StackBelow(const HalftoneFormat* formats, const uint16_t* const* tones, int count, int width,
                uint16_t* below) {
  std::fill(below, below + width, uint16_t{0});
  for (int p = 0; p < count; ++p)
    AddToStack(formats[p], tones[p], width, below);
}

namespace {

// The levels of a line against its tile row: the loops the processor
// builds below differ in nothing but the instructions the compiler may use.
[[gnu::always_inline]] inline void LevelsOfLine(const uint16_t* row, const uint16_t* tones,
                                                int width, uint16_t steps16, uint16_t* below,
                                                bool stackOwn, uint8_t* levels) {
  for (int x0 = 0; x0 < width; x0 += kMaskSize) {
    const int n = width - x0 < kMaskSize ? width - x0 : kMaskSize;
    const uint16_t* t = tones + x0;
    uint8_t* out = levels + x0;
    if (below && stackOwn) {
      uint16_t* b = below + x0;
      for (int k = 0; k < n; ++k) {
        const LevelAndFraction split = SplitTone(t[k], steps16);
        const auto threshold = static_cast<uint16_t>(row[k] - b[k]);
        out[k] = static_cast<uint8_t>(split.level + (split.fraction > threshold ? 1 : 0));
        b[k] = static_cast<uint16_t>(b[k] + split.fraction);
      }
    } else if (below) {
      const uint16_t* b = below + x0;
      for (int k = 0; k < n; ++k) {
        const LevelAndFraction split = SplitTone(t[k], steps16);
        const auto threshold = static_cast<uint16_t>(row[k] - b[k]);
        out[k] = static_cast<uint8_t>(split.level + (split.fraction > threshold ? 1 : 0));
      }
    } else {
      for (int k = 0; k < n; ++k) {
        const LevelAndFraction split = SplitTone(t[k], steps16);
        out[k] = static_cast<uint8_t>(split.level + (split.fraction > row[k] ? 1 : 0));
      }
    }
  }
}

using LevelsKernel = void (*)(const uint16_t*, const uint16_t*, int, uint16_t, uint16_t*, bool,
                              uint8_t*);

void LevelsBaseline(const uint16_t* row, const uint16_t* tones, int width, uint16_t steps16,
                    uint16_t* below, bool stackOwn, uint8_t* levels) {
  LevelsOfLine(row, tones, width, steps16, below, stackOwn, levels);
}

#if CORVANE_HOST_X86_BUILDS
[[gnu::target("avx2")]] void LevelsAvx2(const uint16_t* row, const uint16_t* tones, int width,
                                        uint16_t steps16, uint16_t* below, bool stackOwn,
                                        uint8_t* levels) {
  LevelsOfLine(row, tones, width, steps16, below, stackOwn, levels);
}

[[gnu::target("avx512f,avx512bw,avx512vl,avx2")]] void LevelsAvx512(const uint16_t* row,
                                                                    const uint16_t* tones,
                                                                    int width, uint16_t steps16,
                                                                    uint16_t* below, bool stackOwn,
                                                                    uint8_t* levels) {
  LevelsOfLine(row, tones, width, steps16, below, stackOwn, levels);
}
#endif

LevelsKernel KernelOf(ProcessorBuild build) {
#if CORVANE_HOST_X86_BUILDS
  if (build == ProcessorBuild::kAvx512) return LevelsAvx512;
  if (build == ProcessorBuild::kAvx2) return LevelsAvx2;
#endif
  static_cast<void>(build);
  return LevelsBaseline;
}

}  // namespace

void DitherLine(const HalftoneFormat& format, int pageLine, const uint16_t* tones, uint8_t* levels,
                uint8_t* packed, uint16_t* below, bool stackOwn) {
  DitherLineWith(FastestProcessorBuild(), format, pageLine, tones, levels, packed, below, stackOwn);
}

void DitherLineWith(ProcessorBuild build, const HalftoneFormat& format, int pageLine,
                    const uint16_t* tones, uint8_t* levels, uint8_t* packed, uint16_t* below,
                    bool stackOwn) {
  // The tile row of this line, turned so that pixel x reads entry x % 64;
  // planes dithered together share one place on the tile.
  const TileOffset offset = TileOffsetOf(below ? 0 : format.seed);
  const uint16_t* source =
      &ThresholdTile()[static_cast<size_t>((pageLine + offset.y) & kMaskWrap) * kMaskSize];
  uint16_t row[kMaskSize];
  for (int k = 0; k < kMaskSize; ++k)
    row[k] = source[(k + offset.x) & kMaskWrap];
  KernelOf(build)(row, tones, format.width, static_cast<uint16_t>(format.levels - 1), below,
                  stackOwn, levels);
  PackLevels(levels, format.width, format.bitsPerPixel, packed);
}

std::unique_ptr<PlaneHalftoner> MakeOrderedHalftoner(const HalftoneFormat& format) {
  return std::make_unique<OrderedHalftoner>(format);
}

}  // namespace corvane::host
