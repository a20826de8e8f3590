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

// Distances to the nearest dot in fifths of a pixel (a step along a line
// or down is 5, a diagonal step 7), capped at kFar, far enough that no
// tone's spacing reaches it. kUnknown marks pixels with nothing known above
// them (under white or solid, or at the top of the page) and stays above
// every distance for a few hundred lines.
constexpr int16_t kStraight = 5, kDiagonal = 7, kFar = 250, kUnknown = 16000;

// The threshold's strength by the tone's fraction of a step (its top eight
// bits).
struct ToneRule {
  int16_t spacing;        // the natural spacing of the minority pixels
  int32_t shiftPerFifth;  // spacing rule: > 0 for dots, < 0 for gaps
  int32_t noise;          // the noise's full swing, 1/65536 of a step
  int32_t charge;         // the error a steady tint carries (1/65536)
};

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
constexpr int32_t kChargeSpread = static_cast<int32_t>(0.3 * kStep);
// White or solid runs of at most this many pixels along a line pass on the
// error they receive, as a tint's pixel would; longer runs (the edges of
// white and solid areas) take it, so that no error travels across them.
// Without this a light tint with white pixels scattered through it (the
// highlights of a photograph, a dithered image) loses its error at every
// white pixel and prints far too light, or not at all.
constexpr int kLongestPassingRun = 64;
// What another ink's dot on the same pixel adds to the threshold.
constexpr int32_t kOtherInkShift = kHalfStep;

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
  explicit DiffusionHalftoner(const HalftoneFormat& format)
      : format_(format),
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
    aboveUnknown_ = true;
    line_ = 0;
  }

 private:
  // One line, beside the planes whose dots `taken` counts.
  void Halftone(const uint16_t* tones, uint8_t* packed, uint8_t* taken, Place place) {
    const int width = format_.width;
    if (!HasTint(tones, width)) {
      // White and solid only: their levels, and the lines below start
      // afresh.
      const auto top = static_cast<uint8_t>(format_.levels - 1);
      for (int x = 0; x < width; ++x)
        levels_[static_cast<size_t>(x)] = tones[x] == 0 ? 0 : top;
      std::fill(errors_.begin(), errors_.end(), 0);
      std::fill(fresh_.begin(), fresh_.end(), uint8_t{1});
      if (place == Place::First) std::fill(taken, taken + width, uint8_t{0});
      aboveUnknown_ = true;
    } else {
      PlaceNoise(seed_, noise_.data());
      PlaceNoise(Mix(seed_ + 0x51ed27u), starts_.data());
      if (aboveUnknown_) {
        std::fill(upNear_.begin(), upNear_.end(), kUnknown);
        std::fill(downNear_.begin(), downNear_.end(), kUnknown);
      } else {
        NearestFromAbove(upAbove_, &upNear_);
        NearestFromAbove(downAbove_, &downNear_);
      }
      const bool forward = (line_ & 1) == 0;
      switch (place) {
        case Place::First:
          forward ? Diffuse<true, kWrite>(tones, taken) : Diffuse<false, kWrite>(tones, taken);
          break;
        case Place::Middle:
          forward ? Diffuse<true, kRead | kWrite>(tones, taken)
                  : Diffuse<false, kRead | kWrite>(tones, taken);
          break;
        case Place::Last:
          forward ? Diffuse<true, kRead>(tones, taken) : Diffuse<false, kRead>(tones, taken);
          break;
        case Place::Only:
          forward ? Diffuse<true, 0>(tones, taken) : Diffuse<false, 0>(tones, taken);
          break;
      }
      upAbove_.swap(upHere_);
      downAbove_.swap(downHere_);
      aboveUnknown_ = false;
    }
    PackLevels(levels_.data(), width, format_.bitsPerPixel, packed);
    ++line_;
  }

  static size_t Blocks(int width) { return (static_cast<size_t>(width) + kMaskWrap) >> kMaskBits; }

  // Whether any pixel is neither white nor solid.
  static bool HasTint(const uint16_t* tones, int width) {
    for (int x0 = 0; x0 < width; x0 += kMaskSize) {
      const int n = std::min(kMaskSize, width - x0);
      unsigned tint = 0;
      for (int i = 0; i < n; ++i)
        tint |= static_cast<unsigned>(static_cast<uint16_t>(tones[x0 + i] - 1u) < 65534u);
      if (tint != 0) return true;
    }
    return false;
  }

  // Where each 64-pixel block of this line reads a noise field: the tile
  // turned, mirrored and shifted its own way, chosen by a hash of the block
  // and the seed; pixel x reads blocks[x / 64].row[(x + dx) % 64].
  struct NoiseBlock {
    const int16_t* row;
    int dx;
  };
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
  static int32_t NoiseAt(const NoiseBlock* blocks, int x) {
    const NoiseBlock& block = blocks[x >> kMaskBits];
    return block.row[(x + block.dx) & kMaskWrap];
  }

  // near[x + 1]: the distance from pixel x of this line to the nearest
  // minority pixel of the lines above, through the pixel above it or either
  // diagonal neighbour; kUnknown where nothing is known above. Independent
  // of this line's decisions, so it is worked out before them, in a loop the
  // compiler vectorises.
  void NearestFromAbove(const std::vector<int16_t>& above, std::vector<int16_t>* near) const {
    const int16_t* a = above.data();
    int16_t* n = near->data();
    for (int x = 1; x <= format_.width; ++x) {
      const int16_t straight = static_cast<int16_t>(a[x] + kStraight);
      const int16_t diagonal = static_cast<int16_t>(std::min(a[x - 1], a[x + 1]) + kDiagonal);
      const int16_t nearest = std::min(straight, diagonal);
      n[x] = nearest >= kUnknown ? kUnknown : std::min(nearest, kFar);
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
  // is a sign mask, and the threshold's parts, which do not depend on the
  // chain, are worked out beside it. White and solid pixels, which come in
  // runs, take a branch of their own.
  // The length of the run of `tone` that starts at pixel x in the line's
  // direction, at most `left` pixels: four pixels a compare while they
  // match, then one at a time.
  template <bool kForward>
  static int RunOf(const uint16_t* tones, int x, int left, uint16_t tone) {
    const uint64_t four = uint64_t{tone} * 0x0001000100010001u;
    int run = 1;
    for (; run + 4 <= left; run += 4) {
      uint64_t next;
      std::memcpy(&next, tones + (kForward ? x + run : x - run - 3), sizeof next);
      if (next != four) break;
    }
    while (run < left && tones[kForward ? x + run : x - run] == tone)
      ++run;
    return run;
  }

  // What a plane does with the count of other inks' dots.
  static constexpr int kRead = 1, kWrite = 2;

  template <bool kForward, int kTaken>
  void Diffuse(const uint16_t* tones, uint8_t* taken) {
    const auto steps = static_cast<uint32_t>(format_.levels - 1);
    const int width = format_.width;
    int32_t* const errors = errors_.data();
    uint8_t* const levels = levels_.data();
    uint8_t* const fresh = fresh_.data();
    const NoiseBlock* const noiseBlocks = noise_.data();
    const NoiseBlock* const startBlocks = starts_.data();
    // Where the finished error below and behind the pixel goes.
    constexpr int kBehind = kForward ? 0 : 2;
    int16_t* const upHere = upHere_.data();
    int16_t* const downHere = downHere_.data();
    const int16_t* const upNear = upNear_.data();
    const int16_t* const downNear = downNear_.data();
    int32_t ahead = 0, belowNear = 0, belowFar = 0;
    // The distances of the pixel before to the nearest up and down pixels.
    int16_t upBefore = kUnknown, downBefore = kUnknown;
    // Pixels still to come of a short white or solid run.
    int passingLeft = 0;
    for (int i = 0; i < width; ++i) {
      const int x = kForward ? i : width - 1 - i;
      const uint32_t tone = tones[x];
      if (passingLeft > 0) [[unlikely]] {
        // A white or solid pixel of a short run, inside a tint: its own
        // level exactly, no dot and no start charge, and the error it
        // receives goes on as it came (see kLongestPassingRun).
        --passingLeft;
        const int32_t value = (errors[x + 1] + ahead) >> 4;
        fresh[x + 1] = 0;
        upHere[x + 1] = downHere[x + 1] = kUnknown;
        upBefore = downBefore = kUnknown;
        if constexpr (kTaken == kWrite) taken[x] = 0;
        levels[x] = static_cast<uint8_t>(tone == 0 ? 0 : steps);
        errors[x + kBehind] = belowNear + 3 * value;
        belowNear = belowFar + 5 * value;
        belowFar = value;
        ahead = 7 * value;
        continue;
      }
      if (tone - 1u >= 65534u) {
        const int run = RunOf<kForward>(tones, x, width - i, static_cast<uint16_t>(tone));
        if (run <= kLongestPassingRun) {
          passingLeft = run;
          --i;  // this pixel again, as the run's first passing pixel
          continue;
        }
        // A long run of white or solid: it prints its level and passes no
        // error, so past its first two pixels the line below gets no error
        // either; the pixels below it start afresh.
        const auto level = static_cast<uint8_t>(tone == 0 ? 0 : steps);
        const int low = kForward ? x : x - run + 1;  // the run's pixels: low .. low + run - 1
        std::fill(levels + low, levels + low + run, level);
        // White and solid count as no dot for the inks after: they cannot
        // avoid a solid area, and must not be held off at its edge.
        if constexpr (kTaken == kWrite) std::fill(taken + low, taken + low + run, uint8_t{0});
        std::fill(fresh + low + 1, fresh + low + 1 + run, uint8_t{1});
        std::fill(upHere + low + 1, upHere + low + 1 + run, kUnknown);
        std::fill(downHere + low + 1, downHere + low + 1 + run, kUnknown);
        upBefore = downBefore = kUnknown;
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
      const auto fraction = static_cast<int32_t>(position & kLevelFraction);
      const ToneRule& rule = rules_[static_cast<size_t>(fraction >> 8)];
      int32_t start = 0;
      if (fresh[x + 1]) [[unlikely]] {
        // Nothing above: a steady tint's charge, nine sixteenths of it
        // (what the line above would have passed down).
        fresh[x + 1] = 0;
        const int32_t spread = (kChargeSpread * -NoiseAt(startBlocks, x)) >> kLevelShift;
        start = (9 * (rule.charge + spread)) >> 4;
      }
      const int32_t value = fraction + start + ((errors[x + 1] + ahead) >> 4);
      const int16_t upDistance = std::min<int16_t>(upNear[x + 1], upBefore + kStraight);
      const int16_t downDistance = std::min<int16_t>(downNear[x + 1], downBefore + kStraight);
      // At most half a step times half a step: within 32 bits.
      const int32_t noise = (rule.noise * NoiseAt(noiseBlocks, x)) >> kLevelShift;
      int32_t threshold = kHalfStep + noise;
      if constexpr ((kTaken & kRead) != 0) threshold += kOtherInkShift * taken[x];
      // The spacing rule, in the light and dark tones only (tones come in
      // runs, so the branch is well predicted, and the middle tones keep
      // their chain short).
      if (rule.shiftPerFifth != 0) {
        const bool dots = rule.shiftPerFifth > 0;
        const int16_t minority = dots ? upDistance : downDistance;
        const int32_t closer =
            (dots ? upNear : downNear)[x + 1] < kUnknown
                ? std::clamp<int32_t>(rule.spacing - minority, -rule.spacing, rule.spacing)
                : 0;
        threshold += closer * rule.shiftPerFifth;
      }
      // All ones when the value passes the threshold: a sign, not a branch,
      // since the choice is as good as random from pixel to pixel.
      const int32_t up = (threshold - value) >> 31;
      upBefore = up ? int16_t{0} : upDistance;
      downBefore = up ? downDistance : int16_t{0};
      upHere[x + 1] = upBefore;
      downHere[x + 1] = downBefore;
      if constexpr (kTaken == kWrite) taken[x] = static_cast<uint8_t>(up & 1);
      if constexpr (kTaken == (kRead | kWrite))
        taken[x] = static_cast<uint8_t>(taken[x] + (up & 1));
      levels[x] = static_cast<uint8_t>((position >> kLevelShift) + static_cast<uint32_t>(up & 1));
      const int32_t error = value - (up & kStep);
      errors[x + kBehind] = belowNear + 3 * error;
      belowNear = belowFar + 5 * error;
      belowFar = error;
      ahead = 7 * error;
    }
    // Most of what would leave the line at its ends stays on it: the first
    // pixel's share behind and below goes below it, and six of the last
    // pixel's eight sixteenths ahead go below it (all eight crowd the edge
    // column with dots, none leaves it bare), so the columns along the
    // page's edges get their dots like any other. (Entries: the last
    // pixel's, the first pixel's, and the guard the first pixel's share
    // behind went to.)
    const int last = kForward ? width : 1;
    const int first = kForward ? 1 : width;
    const int guard = kForward ? 0 : width + 1;
    errors[last] = belowNear + 6 * belowFar;
    errors[first] += errors[guard];
    errors[guard] = 0;
  }

  HalftoneFormat format_;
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
  int line_ = 0;
};

}  // namespace

std::unique_ptr<JointPlaneHalftoner> MakeDiffusionHalftoner(const HalftoneFormat& format) {
  return std::make_unique<DiffusionHalftoner>(format);
}

}  // namespace corvane::host
