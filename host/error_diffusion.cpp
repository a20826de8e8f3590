// SPDX-License-Identifier: Apache-2.0
// The quality halftoner: multi-level error diffusion, serpentine, with a
// threshold that depends on the tone, on a noise field that never repeats,
// on where the dots already are and on the dots other inks laid there.
//
// Each pixel's tone falls between two adjacent levels, and the pixel takes
// the lower or the upper one; what that choice gets wrong is passed on to
// the pixels not yet decided with the Floyd-Steinberg weights (7/16 ahead,
// 3/16, 5/16 and 1/16 on the line below), so the mean level of any area
// follows its tone. Choosing only between the two levels around the tone
// keeps a flat area to those two levels and the carried error below a step.
//
// Plain error diffusion has three faults a person sees: in light and dark
// tones the dots line up into "worms"; near simple fractions (1/2, 1/3, 1/4
// of a step) it settles into regular patterns; and where a tint starts
// below paper white or a solid area, it lays no dot for many lines and then
// a crowded band. The threshold answers each, by the tone's fraction of a
// step:
//
// - Noise. The threshold moves by a fraction of a step read from the
//   blue-noise tile. Every 64 x 64 block of the page reads the tile turned,
//   mirrored and shifted its own way (chosen by a hash of the block and the
//   plane's seed), so the field has no period the diffusion could lock to.
//   Its strength follows the tone: strong enough near a half, a third and a
//   quarter to break the patterns, weak where the diffusion forms none (the
//   noise costs visible grain in the middle tones).
// - Spacing. In the lightest and darkest tones each pixel knows its distance
//   to the nearest minority pixel (dots in light tones, gaps in dark ones),
//   carried from the line above and the pixel before; the threshold rises
//   near one closer than the tone's natural spacing and falls far from one,
//   so the minority pixels keep their spacing instead of forming worms.
// - Start. Error diffusion in a steady tint carries an error that waits
//   just below the threshold; a tint that starts under white or solid
//   pixels has none. Its first pixels are given the charge a steady tint
//   carries (the part that would have come from above), spread by a second
//   noise field, so the tint has its density from its first line. Distances
//   to dots are unknown there and leave the threshold alone.
// - Other inks. A plane halftoned beside others (JointPlaneHalftoner) reads
//   how many of the planes before it went up at each pixel and raises its
//   threshold by half a step for each: in light mixtures the dots of
//   different inks go to different pixels; where the inks must overlap the
//   diffusion still lays every dot the tone asks for.
//
// All of this only moves where dots fall: the error is kept exactly, so the
// tone of every area is. Paper white (tone 0) and solid (tone 65535) pixels
// print exactly their level, so no dot is ever laid on a pixel of no ink;
// long runs of them take no error, so none leaks out of a solid edge, and
// short ones pass on what they receive, so a tint with white pixels
// scattered through it keeps its tone. A line of only white and solid
// pixels costs a fill.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/blue_noise_mask.h"
#include "host/error_diffusion_kernels.h"
#include "host/halftoners.h"
#include "host/level_packing.h"

namespace corvane::host {
namespace {

constexpr int32_t kHalfStep = 1 << (kLevelShift - 1);
constexpr int32_t kStep = 1 << kLevelShift;

// The eight turns and mirrors of the tile, as shifts in 1/65536 of a step
// about the middle: tile k at cell (x, y) is the rank at the turned cell,
// spread evenly over the step, less half a step.
constexpr int kTurns = 8;
const std::vector<int16_t>& TurnedTiles() {
  static const std::vector<int16_t> tiles = [] {
    std::vector<int16_t> t(static_cast<size_t>(kTurns) * kMaskCells);
    const uint16_t* ranks = BlueNoiseRanks();
    for (int k = 0; k < kTurns; ++k) {
      for (int y = 0; y < kMaskSize; ++y) {
        for (int x = 0; x < kMaskSize; ++x) {
          int sx = (k & 1) ? kMaskWrap - x : x;
          int sy = (k & 2) ? kMaskWrap - y : y;
          if (k & 4) std::swap(sx, sy);
          const uint32_t rank = ranks[sy * kMaskSize + sx];
          t[static_cast<size_t>(k * kMaskCells + y * kMaskSize + x)] = static_cast<int16_t>(
              static_cast<int32_t>(((2 * rank + 1) << kLevelShift) / (2 * kMaskCells)) - kHalfStep);
        }
      }
    }
    return t;
  }();
  return tiles;
}

uint32_t Mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  v *= 0x846ca68bu;
  v ^= v >> 16;
  return v;
}

constexpr int16_t kStraight = kDiffusionStraight, kFar = kDiffusionFar,
                  kUnknown = kDiffusionUnknown;
using ToneRule = DiffusionToneRule;

// The noise's swing over the minority fraction 0, 0.1, ... 0.5 of a step,
// and a narrow rise at a half, where the diffusion's checkerboard holds
// against anything weaker. Measured with bench/host/halftone_quality.cpp:
// the weakest swing that breaks every pattern of the benchmark's tones.
constexpr double kNoiseSwing[6] = {0.15, 0.15, 0.20, 0.17, 0.08, 0.10};
constexpr double kHalfToneSwing = 0.30, kHalfToneWidth = 0.05;
// The spacing rule works below a fifth of a step of minority.
constexpr double kSpacingReach = 0.2;
// A steady tint's error: 0.28 of a step in the lightest tones, falling by
// half the minority fraction; spread over 0.3 of a step.
constexpr double kChargeLightest = 0.28, kChargeFall = 0.5;
static_assert(kDiffusionChargeSpread == static_cast<int32_t>(0.3 * kStep));

const std::array<ToneRule, 256>& ToneRules() {
  static const std::array<ToneRule, 256> rules = [] {
    std::array<ToneRule, 256> r{};
    for (int i = 0; i < 256; ++i) {
      const double fraction = (i + 0.5) / 256;
      const double minority = i < 128 ? fraction : 1 - fraction;
      const auto spacing = static_cast<int16_t>(
          std::min<double>(kFar / 2, std::lround(kStraight / std::sqrt(minority))));
      const double reach = std::max(0.0, 1 - minority / kSpacingReach);
      const auto shift = static_cast<int32_t>(reach * kHalfStep / 2 / spacing);
      const double at = minority * 10;
      const int knot = std::min(4, static_cast<int>(at));
      const double swing =
          kNoiseSwing[knot] + (kNoiseSwing[knot + 1] - kNoiseSwing[knot]) * (at - knot) +
          kHalfToneSwing * std::max(0.0, 1 - std::abs(fraction - 0.5) / kHalfToneWidth);
      const double charge = std::max(0.0, kChargeLightest - kChargeFall * minority);
      r[static_cast<size_t>(i)] = {spacing, i < 128 ? shift : -shift,
                                   static_cast<int32_t>(swing * kStep),
                                   static_cast<int32_t>((i < 128 ? charge : -charge) * kStep)};
    }
    return r;
  }();
  return rules;
}

class DiffusionHalftoner final : public JointPlaneHalftoner {
 public:
  DiffusionHalftoner(const HalftoneFormat& format, ProcessorBuild build)
      : format_(format),
        kernels_(DiffusionKernelsOf(build)),
        seed_(Mix(format.seed * 0x9E3779B9u + 0x5bd1e995u)),
        tiles_(TurnedTiles()),
        rules_(ToneRules()),
        errors_(static_cast<size_t>(format.width) + 2, 0),
        fresh_(static_cast<size_t>(format.width) + 2, 1),
        noise_(Blocks(format.width)),
        starts_(Blocks(format.width)),
        levels_(static_cast<size_t>(format.width)) {
    for (auto* line : {&upAbove_, &downAbove_, &upHere_, &downHere_, &upNear_, &downNear_})
      line->assign(static_cast<size_t>(format.width) + 2, kUnknown);
  }

  void HalftoneLine(const uint16_t* tones, uint8_t* packed) override {
    Halftone(tones, packed, nullptr, Place::Only);
  }

  void HalftoneLineBeside(const uint16_t* tones, uint8_t* packed, uint8_t* taken,
                          Place place) override {
    Halftone(tones, packed, taken, place);
  }

  void StartPage() override {
    std::fill(errors_.begin(), errors_.end(), 0);
    std::fill(fresh_.begin(), fresh_.end(), uint8_t{1});
    afresh_ = true;
    aboveUnknown_ = true;
    line_ = 0;
  }

 private:
  // One line, beside the planes whose dots `taken` counts.
  void Halftone(const uint16_t* tones, uint8_t* packed, uint8_t* taken, Place place) {
    const int width = format_.width;
    const DiffusionLineKind kind = kernels_.lineKind(tones, width);
    if (kind != DiffusionLineKind::kTint) {
      // White and solid only: their levels, and the lines below start
      // afresh. Most lines of a page of text are such lines, so they cost
      // a pass over the tones (none for white alone); the state the lines
      // below start from is set only by the first of them.
      if (kind == DiffusionLineKind::kWhite) {
        std::memset(packed, 0, PackedLineBytes(width, format_.bitsPerPixel));
      } else {
        const auto top = static_cast<uint8_t>(format_.levels - 1);
        uint8_t* const levels = levels_.data();
        for (int x = 0; x < width; ++x)
          levels[x] = tones[x] == 0 ? 0 : top;
        PackLevels(levels, width, format_.bitsPerPixel, packed);
      }
      if (!afresh_) {
        std::fill(errors_.begin(), errors_.end(), 0);
        std::fill(fresh_.begin(), fresh_.end(), uint8_t{1});
        afresh_ = true;
      }
      if (place == Place::First) std::fill(taken, taken + width, uint8_t{0});
      aboveUnknown_ = true;
    } else {
      afresh_ = false;
      PlaceNoise(seed_, noise_.data());
      PlaceNoise(Mix(seed_ + 0x51ed27u), starts_.data());
      if (aboveUnknown_) {
        std::fill(upNear_.begin(), upNear_.end(), kUnknown);
        std::fill(downNear_.begin(), downNear_.end(), kUnknown);
      } else {
        kernels_.nearestFromAbove(upAbove_.data(), upNear_.data(), width);
        kernels_.nearestFromAbove(downAbove_.data(), downNear_.data(), width);
      }
      const DiffusionLine line{tones,
                               taken,
                               width,
                               steps_,
                               errors_.data(),
                               levels_.data(),
                               fresh_.data(),
                               noise_.data(),
                               starts_.data(),
                               upHere_.data(),
                               downHere_.data(),
                               upNear_.data(),
                               downNear_.data(),
                               rules_.data()};
      kernels_.diffuse[(line_ & 1) == 0][static_cast<int>(TakenOf(place))](line);
      upAbove_.swap(upHere_);
      downAbove_.swap(downHere_);
      aboveUnknown_ = false;
      PackLevels(levels_.data(), width, format_.bitsPerPixel, packed);
    }
    ++line_;
  }

  static DiffusionTaken TakenOf(Place place) {
    switch (place) {
      case Place::First:
        return DiffusionTaken::kWrite;
      case Place::Middle:
        return DiffusionTaken::kReadWrite;
      case Place::Last:
        return DiffusionTaken::kRead;
      case Place::Only:
        break;
    }
    return DiffusionTaken::kNone;
  }

  static size_t Blocks(int width) { return (static_cast<size_t>(width) + kMaskWrap) >> kMaskBits; }

  // Where each 64-pixel block of this line reads a noise field: the tile
  // turned, mirrored and shifted its own way, chosen by a hash of the block
  // and the seed; pixel x reads blocks[x / 64].row[(x + dx) % 64].
  using NoiseBlock = DiffusionNoiseBlock;
  void PlaceNoise(uint32_t seed, NoiseBlock* blocks) const {
    const auto blockRow = static_cast<uint32_t>(line_) >> kMaskBits;
    const int count = (format_.width + kMaskWrap) >> kMaskBits;
    for (int b = 0; b < count; ++b) {
      const uint32_t h = Mix(seed ^ Mix(blockRow * 0x10001u + static_cast<uint32_t>(b)));
      const auto turn = static_cast<int>(h & (kTurns - 1));
      const int dy = static_cast<int>(h >> 9) & kMaskWrap;
      blocks[b] = {
          &tiles_[static_cast<size_t>(turn * kMaskCells + ((line_ + dy) & kMaskWrap) * kMaskSize)],
          static_cast<int>(h >> 3) & kMaskWrap};
    }
  }
  HalftoneFormat format_;
  DiffusionKernels kernels_;
  uint32_t steps_ = static_cast<uint32_t>(format_.levels - 1);
  uint32_t seed_;
  const std::vector<int16_t>& tiles_;
  const std::array<ToneRule, 256>& rules_;
  std::vector<int32_t> errors_;  // width + 2: an unread guard entry at each end
  // Entry x + 1: 1 where pixel x has nothing above it (a white or solid
  // pixel, or the top of the page).
  std::vector<uint8_t> fresh_;
  // Where this line reads its noise and its start fields.
  std::vector<NoiseBlock> noise_, starts_;
  std::vector<uint8_t> levels_;
  // Distances to the nearest pixel that went up / stayed down, entry x + 1
  // for pixel x (both ends a guard at kUnknown): of the line above, of this
  // line, and of this line through the line above only.
  std::vector<int16_t> upAbove_, downAbove_, upHere_, downHere_, upNear_, downNear_;
  bool aboveUnknown_ = true;  // the line above was white and solid only
  // The errors are all zero and every pixel is fresh: a page's start, or
  // only white and solid lines since the last tint.
  bool afresh_ = true;
  int line_ = 0;
};

}  // namespace

std::unique_ptr<JointPlaneHalftoner> MakeDiffusionHalftoner(const HalftoneFormat& format,
                                                            ProcessorBuild build) {
  return std::make_unique<DiffusionHalftoner>(format, build);
}

}  // namespace corvane::host
