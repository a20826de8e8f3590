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
// Paper white (tone 0) and solid (tone 65535) pixels print exactly their
// level and take no error, so no stray dot is ever laid in blank paper and
// no error leaks out of a solid edge.
#include <array>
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

class DiffusionHalftoner final : public PlaneHalftoner {
 public:
  explicit DiffusionHalftoner(const HalftoneFormat& format)
      : format_(format),
        offset_(TileOffsetOf(format.seed ^ 0x5bd1e995u)),
        tile_(ShiftTile()),
        errors_(static_cast<size_t>(format.width) + 2, 0),
        levels_(static_cast<size_t>(format.width)) {}

  void HalftoneLine(const uint16_t* tones, uint8_t* packed) override {
    const int32_t* source =
        &tile_[static_cast<size_t>((line_ + offset_.y) & kMaskWrap) * kMaskSize];
    int32_t row[kMaskSize];
    for (int k = 0; k < kMaskSize; ++k)
      row[k] = kHalfStep + source[(k + offset_.x) & kMaskWrap];
    if ((line_ & 1) == 0) {
      DiffuseForward(tones, row);
    } else {
      DiffuseBackward(tones, row);
    }
    PackLevels(levels_.data(), format_.width, format_.bitsPerPixel, packed);
    line_ = (line_ + 1) & kMaskWrap;
  }

  void StartPage() override {
    std::fill(errors_.begin(), errors_.end(), 0);
    line_ = 0;
  }

 private:
  // One pixel: its level, and the error it leaves (0 for white and solid).
  struct Decision {
    uint8_t level;
    int32_t error;
  };
  static Decision Decide(uint32_t tone, uint32_t steps, int32_t incoming, int32_t threshold) {
    const uint32_t position = ToneOnLevelScale(tone, steps);
    const int32_t fraction = static_cast<int32_t>(position & kLevelFraction);
    const int32_t value = fraction + incoming;
    const int32_t up = value > threshold ? 1 : 0;
    const int32_t keep = tone - 1u < 65534u ? 1 : 0;  // neither white nor solid
    return {static_cast<uint8_t>((position >> kLevelShift) + static_cast<uint32_t>(up & keep)),
            (value - (up << kLevelShift)) * keep};
  }

  // errors_[x + 1] holds the error the line above left for pixel x. While a
  // line is worked, each pixel reads its own entry and, once the entry
  // behind it has been read, stores there the finished error for the line
  // below; the two entries still being summed are kept in registers.
  void DiffuseForward(const uint16_t* tones, const int32_t* row) {
    const uint32_t steps = static_cast<uint32_t>(format_.levels - 1);
    int32_t* errors = errors_.data();
    uint8_t* levels = levels_.data();
    int32_t ahead = 0, belowNear = 0, belowFar = 0;
    for (int x = 0; x < format_.width; ++x) {
      const Decision d = Decide(tones[x], steps, ahead + errors[x + 1], row[x & kMaskWrap]);
      levels[x] = d.level;
      const int32_t e7 = (d.error * 7) >> 4, e3 = (d.error * 3) >> 4, e5 = (d.error * 5) >> 4;
      errors[x] = belowNear + e3;  // the pixel below and behind is complete
      belowNear = belowFar + e5;
      belowFar = d.error - e7 - e3 - e5;
      ahead = e7;
    }
    errors[format_.width] = belowNear;
  }

  void DiffuseBackward(const uint16_t* tones, const int32_t* row) {
    const uint32_t steps = static_cast<uint32_t>(format_.levels - 1);
    int32_t* errors = errors_.data();
    uint8_t* levels = levels_.data();
    int32_t ahead = 0, belowNear = 0, belowFar = 0;
    for (int x = format_.width - 1; x >= 0; --x) {
      const Decision d = Decide(tones[x], steps, ahead + errors[x + 1], row[x & kMaskWrap]);
      levels[x] = d.level;
      const int32_t e7 = (d.error * 7) >> 4, e3 = (d.error * 3) >> 4, e5 = (d.error * 5) >> 4;
      errors[x + 2] = belowNear + e3;
      belowNear = belowFar + e5;
      belowFar = d.error - e7 - e3 - e5;
      ahead = e7;
    }
    errors[1] = belowNear;
  }

  HalftoneFormat format_;
  TileOffset offset_;
  const std::array<int32_t, kMaskCells>& tile_;
  std::vector<int32_t> errors_;  // width + 2: an unread guard entry at each end
  std::vector<uint8_t> levels_;
  int line_ = 0;
};

}  // namespace

std::unique_ptr<PlaneHalftoner> MakeDiffusionHalftoner(const HalftoneFormat& format) {
  return std::make_unique<DiffusionHalftoner>(format);
}

}  // namespace corvane::host
