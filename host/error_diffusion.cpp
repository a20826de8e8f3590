// SPDX-License-Identifier: Apache-2.0
// The quality halftoner: multi-level error diffusion, serpentine, with the
// threshold modulated by the blue-noise tile.
//
// Each pixel's tone falls between two adjacent levels, and the pixel takes
// the lower or the upper one; what that choice gets wrong is passed on to
// the pixels not yet decided with the Floyd-Steinberg weights (7/16 ahead,
// 3/16, 5/16 and 1/16 on the line below), so the mean level of any area
// follows its tone. Choosing only between the two levels around the tone
// keeps a flat area to those two levels (no dots of a third level) and
// keeps the carried error below one level step.
//
// Plain error diffusion has two well-known faults: in light and dark tones
// the dots line up into "worms", and near simple fractions (1/2, 1/3, 1/4 of
// a step) it settles into regular patterns that show as texture. Lines are
// worked in alternate directions (serpentine), which takes away the
// diagonal drift of the worms, and the threshold between the two levels is
// moved, pixel by pixel, by a fraction of the blue-noise tile. We modulate
// the threshold rather than the weights: random weights add white noise,
// which shows as grain, while a blue-noise threshold only nudges where the
// next dot falls, breaks up worms and patterns alike, keeps the noise at
// high frequencies, costs one table read per pixel and stays deterministic.
// The amplitude is a fraction of a step, small enough that the diffusion
// still decides: the tone of every area is kept exactly.
//
// The blue-noise shift alone leaves the worms of the lightest and darkest
// tones, where dots are far apart and the error ahead lays the next one
// beside the last. So the threshold also follows where the dots already
// are: each pixel knows its distance to the nearest pixel that went up (and
// to the nearest that stayed down), carried from the line above and the
// pixel before, and the threshold rises near a dot closer than the tone's
// natural spacing and falls far from one. The minority pixels (dots in light
// tones, gaps in dark ones) then keep their spacing, as in a well spread
// screen, while the error diffusion still decides how many there are.
//
// Paper white (tone 0) and solid (tone 65535) pixels print exactly their
// level and take no error, so no stray dot is ever laid in blank paper and
// no error leaks out of a solid edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "host/blue_noise_mask.h"
#include "host/halftoners.h"
#include "host/level_packing.h"

namespace corvane::host {
namespace {

constexpr int32_t kHalfStep = 1 << (kLevelShift - 1);

// The tile as threshold shifts of up to a quarter of a level step either way
// (in 1/65536 of a step), evenly spaced, centred on zero. A quarter breaks
// up the patterns (an eighth does not, at a half tone) while the diffusion
// still decides; more only adds the dither's noise.
const std::array<int32_t, kMaskCells>& ShiftTile() {
  static const std::array<int32_t, kMaskCells> tile = [] {
    std::array<int32_t, kMaskCells> t{};
    const uint16_t* ranks = BlueNoiseRanks();
    for (int c = 0; c < kMaskCells; ++c) {
      const int32_t centred = 2 * static_cast<int32_t>(ranks[c]) + 1 - kMaskCells;
      t[c] = centred * (kHalfStep / 2 / kMaskCells);
    }
    return t;
  }();
  return tile;
}

// Distances to the nearest dot in fifths of a pixel (a step along a line
// or down is 5, a diagonal step 7), capped: far enough that no tone's
// spacing reaches it.
constexpr int16_t kStraight = 5, kDiagonal = 7, kFar = 250;

// How the threshold follows the distance to the nearest minority pixel,
// by the tone's fraction of a step (its top eight bits): the tone's natural
// spacing between minority pixels (those that went up below half a step,
// those that stayed down above it), and the threshold shift per fifth of a
// pixel closer than that spacing (positive: a dot is harder to lay near a
// dot; negative: a gap is harder to leave near a gap). The shift reaches
// half of kHalfStep at no distance, and as much the other way at twice the
// spacing and beyond.
struct SpacingRule {
  int16_t spacing;
  int32_t shiftPerFifth;
};

const std::array<SpacingRule, 256>& SpacingRules() {
  static const std::array<SpacingRule, 256> rules = [] {
    std::array<SpacingRule, 256> r{};
    for (int i = 0; i < 256; ++i) {
      const double fraction = (i + 0.5) / 256;
      const double minority = i < 128 ? fraction : 1 - fraction;
      const auto spacing = static_cast<int16_t>(
          std::min<double>(kFar / 2, std::lround(kStraight / std::sqrt(minority))));
      const int32_t shift = kHalfStep / 2 / spacing;
      r[static_cast<size_t>(i)] = {spacing, i < 128 ? shift : -shift};
    }
    return r;
  }();
  return rules;
}

class DiffusionHalftoner final : public PlaneHalftoner {
 public:
  explicit DiffusionHalftoner(const HalftoneFormat& format)
      : format_(format),
        offset_(TileOffsetOf(format.seed ^ 0x5bd1e995u)),
        tile_(ShiftTile()),
        rules_(SpacingRules()),
        errors_(static_cast<size_t>(format.width) + 2, 0),
        levels_(static_cast<size_t>(format.width)) {
    for (auto* line : {&upAbove_, &downAbove_, &upHere_, &downHere_, &upNear_, &downNear_})
      line->assign(static_cast<size_t>(format.width) + 2, kFar);
  }

  void HalftoneLine(const uint16_t* tones, uint8_t* packed) override {
    const int32_t* source =
        &tile_[static_cast<size_t>((line_ + offset_.y) & kMaskWrap) * kMaskSize];
    int32_t row[kMaskSize];
    for (int k = 0; k < kMaskSize; ++k)
      row[k] = kHalfStep + source[(k + offset_.x) & kMaskWrap];
    NearestFromAbove(upAbove_, &upNear_);
    NearestFromAbove(downAbove_, &downNear_);
    if ((line_ & 1) == 0) {
      Diffuse<true>(tones, row);
    } else {
      Diffuse<false>(tones, row);
    }
    PackLevels(levels_.data(), format_.width, format_.bitsPerPixel, packed);
    upAbove_.swap(upHere_);
    downAbove_.swap(downHere_);
    line_ = (line_ + 1) & kMaskWrap;
  }

  void StartPage() override {
    std::fill(errors_.begin(), errors_.end(), 0);
    for (auto* line : {&upAbove_, &downAbove_})
      std::fill(line->begin(), line->end(), kFar);
    line_ = 0;
  }

 private:
  // near[x + 1]: the distance from pixel x of this line to the nearest
  // minority pixel of the lines above, through the pixel above it or either
  // diagonal neighbour. Independent of this line's decisions, so it is
  // worked out before them, in a loop the compiler vectorises.
  void NearestFromAbove(const std::vector<int16_t>& above, std::vector<int16_t>* near) const {
    const int16_t* a = above.data();
    int16_t* n = near->data();
    for (int x = 1; x <= format_.width; ++x) {
      const int16_t straight = static_cast<int16_t>(a[x] + kStraight);
      const int16_t diagonal = static_cast<int16_t>(std::min(a[x - 1], a[x + 1]) + kDiagonal);
      n[x] = std::min({straight, diagonal, kFar});
    }
  }

  // errors_[x + 1] holds sixteen times the error the line above left for
  // pixel x: the weights are then whole numbers, the shares need no
  // rounding and no error is lost between pixels; a pixel divides its sum by
  // sixteen once. While a line is worked, each pixel reads its own entry
  // and, once the entry behind it has been read, stores there the finished
  // error for the line below; the two entries still being summed are kept in
  // registers.
  //
  // The loop is one chain from pixel to pixel (the error passed ahead), so
  // it is kept short and free of unpredictable branches: the choice of level
  // is a sign mask, and white and solid pixels, which come in runs, take a
  // branch of their own rather than a mask on every pixel.
  template <bool kForward>
  void Diffuse(const uint16_t* tones, const int32_t* row) {
    const uint32_t steps = static_cast<uint32_t>(format_.levels - 1);
    const int width = format_.width;
    int32_t* const errors = errors_.data();
    uint8_t* const levels = levels_.data();
    // Where the finished error below and behind the pixel goes.
    constexpr int kBehind = kForward ? 0 : 2;
    constexpr int32_t kStep = 1 << kLevelShift;
    int16_t* const upHere = upHere_.data();
    int16_t* const downHere = downHere_.data();
    const int16_t* const upNear = upNear_.data();
    const int16_t* const downNear = downNear_.data();
    int32_t ahead = 0, belowNear = 0, belowFar = 0;
    // The distances of the pixel before to the nearest up and down pixels.
    int16_t upBefore = kFar, downBefore = kFar;
    for (int i = 0; i < width; ++i) {
      const int x = kForward ? i : width - 1 - i;
      const uint32_t tone = tones[x];
      if (tone - 1u >= 65534u) {
        // A run of white or solid: it prints its level and passes no error,
        // so past its first two pixels the line below gets no error either.
        int run = 1;
        while (i + run < width && tones[kForward ? x + run : x - run] == tone)
          ++run;
        const uint8_t level = static_cast<uint8_t>(tone == 0 ? 0 : steps);
        const int low = kForward ? x : x - run + 1;  // the run's pixels: low .. low + run - 1
        std::fill(levels + low, levels + low + run, level);
        // White pixels stayed down and solid ones went up; their distance
        // to the other kind is taken from the line above.
        const bool solid = tone != 0;
        std::fill((solid ? upHere : downHere) + low + 1,
                  (solid ? upHere : downHere) + low + 1 + run, int16_t{0});
        std::copy((solid ? downNear : upNear) + low + 1,
                  (solid ? downNear : upNear) + low + 1 + run,
                  (solid ? downHere : upHere) + low + 1);
        const int last = (kForward ? x + run - 1 : x - run + 1) + 1;
        upBefore = solid ? int16_t{0} : upNear[last];
        downBefore = solid ? downNear[last] : int16_t{0};
        errors[x + kBehind] = belowNear;
        if (run > 1) {
          errors[(kForward ? x + 1 : x - 1) + kBehind] = belowFar;
          // The other pixels of the run leave nothing below them: entries
          // low + 2 .. low + run - 1 in either direction, none of which a
          // pixel after the run still has to read.
          std::fill(errors + low + 2, errors + low + run, 0);
          belowNear = 0;
        } else {
          belowNear = belowFar;
        }
        belowFar = 0;
        ahead = 0;
        i += run - 1;
        continue;
      }
      const uint32_t position = ToneOnLevelScale(tone, steps);
      const int32_t value =
          static_cast<int32_t>(position & kLevelFraction) + ((errors[x + 1] + ahead) >> 4);
      // All ones when the value passes the threshold: a sign, not a branch,
      // since the choice is as good as random from pixel to pixel.
      const int16_t upDistance = std::min<int16_t>(upNear[x + 1], upBefore + kStraight);
      const int16_t downDistance = std::min<int16_t>(downNear[x + 1], downBefore + kStraight);
      const SpacingRule& rule = rules_[(position & kLevelFraction) >> 8];
      const int16_t minority = rule.shiftPerFifth > 0 ? upDistance : downDistance;
      const int32_t closer =
          std::clamp<int32_t>(rule.spacing - minority, -rule.spacing, rule.spacing);
      const int32_t up = (row[x & kMaskWrap] + closer * rule.shiftPerFifth - value) >> 31;
      upBefore = up ? int16_t{0} : upDistance;
      downBefore = up ? downDistance : int16_t{0};
      upHere[x + 1] = upBefore;
      downHere[x + 1] = downBefore;
      levels[x] = static_cast<uint8_t>((position >> kLevelShift) + static_cast<uint32_t>(up & 1));
      const int32_t error = value - (up & kStep);
      errors[x + kBehind] = belowNear + 3 * error;
      belowNear = belowFar + 5 * error;
      belowFar = error;
      ahead = 7 * error;
    }
    errors[kForward ? width : 1] = belowNear;
  }

  HalftoneFormat format_;
  TileOffset offset_;
  const std::array<int32_t, kMaskCells>& tile_;
  const std::array<SpacingRule, 256>& rules_;
  std::vector<int32_t> errors_;  // width + 2: an unread guard entry at each end
  std::vector<uint8_t> levels_;
  // Distances to the nearest pixel that went up / stayed down, entry x + 1
  // for pixel x (both ends a guard at kFar): of the line above, of this
  // line, and of this line through the line above only.
  std::vector<int16_t> upAbove_, downAbove_, upHere_, downHere_, upNear_, downNear_;
  int line_ = 0;
};

}  // namespace

std::unique_ptr<PlaneHalftoner> MakeDiffusionHalftoner(const HalftoneFormat& format) {
  return std::make_unique<DiffusionHalftoner>(format);
}

}  // namespace corvane::host
