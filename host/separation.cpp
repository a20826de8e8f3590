// SPDX-License-Identifier: Apache-2.0
// Colour separation: pixels of any supported format into the ink amounts of
// a print mode's source planes, by the roads separation_engine.h describes.
//
// Which black each colour mode prints with (K and k are different inks):
//   1 (C M Y k) and 5 (C M Y k, split by the module): k;
//   2 (K) and 3 (C M Y K): K;
//   4 (C M Y K k): separated and monochrome black is shared, k alone up to
//   half black, then K growing to full while k stays at half; device CMYK
//   (and a printer profile's output, which is device CMYK) keeps its K on K
//   and leaves k empty, so that it prints exactly the inks it names.
#include "corvane/host/separation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "host/colour_data.h"
#include "host/separation_engine.h"
#include "host/srgb_tables.h"

namespace corvane::host {
namespace {

constexpr int kWidestLine = 32767;
constexpr uint32_t kFull = 65535;

bool KnownFormat(PixelFormat format) {
  return static_cast<uint8_t>(format) <= static_cast<uint8_t>(PixelFormat::Cmyk16);
}

bool IsGray(PixelFormat f) {
  return f == PixelFormat::Gray8 || f == PixelFormat::Gray16;
}
constexpr bool IsCmyk(PixelFormat f) {
  return f == PixelFormat::Cmyk8 || f == PixelFormat::Cmyk16;
}

cmsColorSpaceSignature SpaceOf(PixelFormat f) {
  if (IsGray(f)) return cmsSigGrayData;
  if (IsCmyk(f)) return cmsSigCmykData;
  return cmsSigRgbData;
}

// Sample ch of the pixel at `pixel`, on 0 .. 65535.
template <PixelFormat kFormat>
inline uint32_t SampleOf(const uint8_t* pixel, int ch) {
  if constexpr (kFormat == PixelFormat::Gray8 || kFormat == PixelFormat::Rgb8 ||
                kFormat == PixelFormat::Cmyk8) {
    return pixel[ch] * 257u;
  } else {
    uint16_t value;
    std::memcpy(&value, pixel + 2 * ch, sizeof value);
    return value;
  }
}

// How the black of a road is shared between K and k in a colour mode.
struct BlackShare {
  CurveTable toK;
  CurveTable tok;
  bool kIsIdentity;  // toK is v -> v (the tone curve alone applies)
  bool smallIsIdentity;
  bool kIsZero;
  bool smallIsZero;
};

BlackShare ShareOf(int colourMode, SeparationRoad road) {
  BlackShare share{ZeroCurve(), ZeroCurve(), false, false, false, false};
  const bool onSmallBlack = colourMode == 1 || colourMode == 5;
  const bool shared = colourMode == 4 && road != SeparationRoad::Device;
  if (shared) {
    const uint32_t half = colour_data::kFiveInkBlackShare;
    for (int i = 0; i <= CurveTable::kIntervals; ++i) {
      const uint32_t v = (static_cast<uint32_t>(i) * kFull + 2048) / 4096;
      share.tok.points[static_cast<size_t>(i)] = static_cast<uint16_t>(std::min(v, half));
      share.toK.points[static_cast<size_t>(i)] =
          v <= half ? 0 : static_cast<uint16_t>(((v - half) * kFull) / (kFull - half));
    }
    return share;
  }
  share.smallIsIdentity = onSmallBlack;
  share.kIsIdentity = !onSmallBlack;
  share.kIsZero = onSmallBlack;
  share.smallIsZero = !onSmallBlack;
  return share;
}

// The curve of one black ink: its tone curve after the share, after black
// generation on the Separate road.
CurveTable BlackCurve(const CurveTable& tone, const CurveTable& share, bool identity, bool zero,
                      SeparationRoad road) {
  if (zero) return ZeroCurve();
  if (road == SeparationRoad::Separate) {
    return identity ? ComposeCurves(tone, colour_data::kBlackGenerationTable)
                    : ComposeCurves(tone, ComposeCurves(share, colour_data::kBlackGenerationTable));
  }
  return identity ? tone : ComposeCurves(tone, share);
}

// What one ink prints for each amount: the user's curve, or else the
// built-in one; with a printer profile (made from raw prints) the straight
// curve in place of the built-in one; raw, always the straight curve.
CurveTable ToneCurveFor(Ink ink, const ColourOptions& options) {
  if (options.correction == ColourCorrection::Raw) return IdentityCurve();
  const std::vector<TonePoint>& points = options.toneCurves.Of(ink);
  if (!points.empty()) {
    std::vector<double> x, y;
    for (const TonePoint& point : points) {
      x.push_back(point.asked / 100);
      y.push_back(point.printed / 100);
    }
    return ExpandPoints(x.data(), y.data(), x.size());
  }
  if (!options.printerProfilePath.empty()) return IdentityCurve();
  return colour_data::ToneCurveOf(ink);
}

// Why the options cannot be used together; empty when they can.
std::string ConflictOf(const ColourOptions& options) {
  if (options.correction != ColourCorrection::Raw) return {};
  if (!options.toneCurves.Empty()) {
    return "raw colour correction prints without tone curves; leave out the tone curves";
  }
  if (options.totalInkLimitPercent > 0) {
    return "raw colour correction prints without an ink limit; leave out the ink limit";
  }
  if (!options.printerProfilePath.empty()) {
    return "raw colour correction prints the file's own inks; leave out the printer profile";
  }
  return {};
}

std::string ModeWords(const PrintMode& mode) {
  std::string words = "colour mode ";
  words += std::to_string(mode.colourMode);
  return words;
}

bool ModeIsValid(const PrintMode& mode) {
  static constexpr int kSourcePlanes[6] = {0, 4, 1, 4, 5, 4};
  static constexpr Ink kInks[6][5] = {{},
                                      {Ink::C, Ink::M, Ink::Y, Ink::k},
                                      {Ink::K},
                                      {Ink::C, Ink::M, Ink::Y, Ink::K},
                                      {Ink::C, Ink::M, Ink::Y, Ink::K, Ink::k},
                                      {Ink::C, Ink::M, Ink::Y, Ink::k}};
  if (mode.colourMode < 1 || mode.colourMode > 5) return false;
  if (mode.sourcePlaneCount != kSourcePlanes[mode.colourMode]) return false;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    if (mode.planes[static_cast<size_t>(p)].ink != kInks[mode.colourMode][p]) return false;
  }
  return true;
}

class LineSeparator final : public Separator {
 public:
  explicit LineSeparator(std::unique_ptr<SeparationEngine> engine)
      : engine_(std::move(engine)), scratch_(SeparationEngine::ScratchValues(engine_->width())) {}

  bool SeparateLine(const void* pixels, size_t byteCount, uint16_t* const* tones,
                    std::string* error) override {
    const size_t needed = LineBytesOf(engine_->format(), engine_->width());
    if (!pixels || byteCount < needed) {
      if (error) {
        *error = "a line of " + std::to_string(pixels ? byteCount : 0) +
                 " bytes is shorter than the " + std::to_string(needed) + " bytes of " +
                 std::to_string(engine_->width()) + " " +
                 std::string(PixelFormatName(engine_->format())) + " pixels";
      }
      return false;
    }
    if (!tones) {
      if (error) *error = "no tone lines to separate into";
      return false;
    }
    for (int p = 0; p < engine_->planeCount(); ++p) {
      if (!tones[p]) {
        if (error) *error = "no tone line for plane " + std::to_string(p);
        return false;
      }
    }
    engine_->SeparateSpan(static_cast<const uint8_t*>(pixels), 0, engine_->width(), tones,
                          scratch_.data());
    return true;
  }

 private:
  std::unique_ptr<SeparationEngine> engine_;
  std::vector<uint16_t> scratch_;
};

}  // namespace

std::string_view PixelFormatName(PixelFormat format) {
  switch (format) {
    case PixelFormat::Gray8:
      return "Gray8";
    case PixelFormat::Gray16:
      return "Gray16";
    case PixelFormat::Rgb8:
      return "Rgb8";
    case PixelFormat::Rgb16:
      return "Rgb16";
    case PixelFormat::Cmyk8:
      return "Cmyk8";
    case PixelFormat::Cmyk16:
      return "Cmyk16";
  }
  return "unknown";
}

std::optional<BlackChoice> BlackChoiceByName(std::string_view name) {
  if (name == "ink") return BlackChoice::Ink;
  if (name == "rich") return BlackChoice::Rich;
  return std::nullopt;
}

std::string_view BlackChoiceName(BlackChoice black) {
  return black == BlackChoice::Rich ? "rich" : "ink";
}

RichBlackCurves RichBlackCurvesOf() {
  return RichBlackCurves{colour_data::kBlackGeneration, colour_data::kUnderColourRemoval};
}

std::optional<ColourCorrection> ColourCorrectionByName(std::string_view name) {
  if (name == "normal") return ColourCorrection::Normal;
  if (name == "raw") return ColourCorrection::Raw;
  return std::nullopt;
}

std::string_view ColourCorrectionName(ColourCorrection correction) {
  return correction == ColourCorrection::Raw ? "raw" : "normal";
}

std::optional<RenderingIntent> RenderingIntentByName(std::string_view name) {
  if (name == "perceptual") return RenderingIntent::Perceptual;
  if (name == "relative" || name == "relative-colorimetric") {
    return RenderingIntent::RelativeColorimetric;
  }
  if (name == "saturation") return RenderingIntent::Saturation;
  if (name == "absolute" || name == "absolute-colorimetric") return RenderingIntent::Absolute;
  return std::nullopt;
}

SeparationEngine::~SeparationEngine() = default;

template <PixelFormat kFormat, SeparationRoad kRoad>
inline void SeparationEngine::SeparatePixel(const uint8_t* pixel, uint32_t ink[5]) const {
  constexpr bool kBytes = kFormat == PixelFormat::Gray8 || kFormat == PixelFormat::Rgb8 ||
                          kFormat == PixelFormat::Cmyk8;
  if constexpr (kBytes && kRoad == SeparationRoad::Device) {
    const ByteCurves& bytes = *byteCurves_;
    ink[0] = bytes.ink[0][pixel[0]];
    ink[1] = bytes.ink[1][pixel[1]];
    ink[2] = bytes.ink[2][pixel[2]];
    ink[3] = bytes.ink[3][pixel[3]];
    ink[4] = bytes.ink[4][pixel[3]];
  } else if constexpr (kBytes && kRoad == SeparationRoad::Separate) {
    const ByteCurves& bytes = *byteCurves_;
    uint32_t c, m, y;
    if constexpr (kFormat == PixelFormat::Gray8) {
      c = m = y = 255u - pixel[0];
    } else {
      c = 255u - pixel[0];
      m = 255u - pixel[1];
      y = 255u - pixel[2];
    }
    const uint32_t grey = std::min(c, std::min(m, y));
    if (neutralBlack_ && grey != 0) {
      const uint32_t spread = std::max(c, std::max(m, y)) - grey;
      if (spread == 0) {
        // A grey: black alone, from its own tables (C, M and Y at their
        // curves' start, which only a user's curve lifts above no ink).
        ink[0] = bytes.colourAfterRemoval[0][0];
        ink[1] = bytes.colourAfterRemoval[1][0];
        ink[2] = bytes.colourAfterRemoval[2][0];
        ink[3] = bytes.neutralInk[0][grey];
        ink[4] = bytes.neutralInk[1][grey];
        return;
      }
      const uint32_t weight = bytes.neutralWeight[spread];
      if (weight != 0) {
        // As SeparateNearNeutral, from the tables of 8-bit values and of
        // every 1/4096 of the scale.
        const uint32_t g = grey * 257;
        const uint32_t richRemoved = bytes.underColour[grey];
        const uint32_t removed = richRemoved + (((g - richRemoved) * weight) >> 16);
        const uint32_t richBlack = bytes.blackGeneration[grey];
        const uint32_t black = richBlack + (((g - richBlack) * weight) >> 16);
        ink[0] = bytes.colourAfterRemoval[0][(c * 257 - removed) >> 4];
        ink[1] = bytes.colourAfterRemoval[1][(m * 257 - removed) >> 4];
        ink[2] = bytes.colourAfterRemoval[2][(y * 257 - removed) >> 4];
        ink[3] = bytes.neutralBlackSteps[0][black >> 4];
        ink[4] = bytes.neutralBlackSteps[1][black >> 4];
        return;
      }
    }
    const uint32_t removed = bytes.underColour[grey];
    ink[0] = bytes.colourAfterRemoval[0][(c * 257 - removed) >> 4];
    ink[1] = bytes.colourAfterRemoval[1][(m * 257 - removed) >> 4];
    ink[2] = bytes.colourAfterRemoval[2][(y * 257 - removed) >> 4];
    ink[3] = bytes.ink[3][grey];
    ink[4] = bytes.ink[4][grey];
  } else if constexpr (kFormat == PixelFormat::Gray8 && kRoad == SeparationRoad::Luminance) {
    const ByteCurves& bytes = *byteCurves_;
    ink[0] = ink[1] = ink[2] = 0;
    ink[3] = bytes.ink[3][255 - pixel[0]];
    ink[4] = bytes.ink[4][255 - pixel[0]];
  } else if constexpr (kRoad == SeparationRoad::Device) {
    ink[0] = curves_.ink[0](SampleOf<kFormat>(pixel, 0));
    ink[1] = curves_.ink[1](SampleOf<kFormat>(pixel, 1));
    ink[2] = curves_.ink[2](SampleOf<kFormat>(pixel, 2));
    const uint32_t black = SampleOf<kFormat>(pixel, 3);
    ink[3] = curves_.ink[3](black);
    ink[4] = curves_.ink[4](black);
  } else {
    uint32_t c, m, y;
    if constexpr (kFormat == PixelFormat::Gray8 || kFormat == PixelFormat::Gray16) {
      c = m = y = kFull - SampleOf<kFormat>(pixel, 0);
    } else if constexpr (kFormat == PixelFormat::Rgb8 || kFormat == PixelFormat::Rgb16) {
      c = kFull - SampleOf<kFormat>(pixel, 0);
      m = kFull - SampleOf<kFormat>(pixel, 1);
      y = kFull - SampleOf<kFormat>(pixel, 2);
    } else {
      // Device CMYK seen as light: each colour's reflectance under its black.
      const uint32_t white = kFull - SampleOf<kFormat>(pixel, 3);
      c = kFull - ((kFull - SampleOf<kFormat>(pixel, 0)) * white + 32767) / kFull;
      m = kFull - ((kFull - SampleOf<kFormat>(pixel, 1)) * white + 32767) / kFull;
      y = kFull - ((kFull - SampleOf<kFormat>(pixel, 2)) * white + 32767) / kFull;
    }
    if constexpr (kRoad == SeparationRoad::Separate) {
      const uint32_t grey = std::min(c, std::min(m, y));
      if (neutralBlack_ && grey != 0) {
        const uint32_t spread = std::max(c, std::max(m, y)) - grey;
        if (spread < colour_data::kNeutralRange) {
          SeparateNearNeutral(
              c, m, y, grey,
              ((colour_data::kNeutralRange - spread) << 16) / colour_data::kNeutralRange, ink);
          return;
        }
      }
      const uint32_t removed = curves_.underColour(grey);
      ink[0] = curves_.ink[0](c - removed);
      ink[1] = curves_.ink[1](m - removed);
      ink[2] = curves_.ink[2](y - removed);
      ink[3] = curves_.ink[3](grey);
      ink[4] = curves_.ink[4](grey);
    } else {
      uint32_t black;
      if constexpr (kFormat == PixelFormat::Gray8 || kFormat == PixelFormat::Gray16) {
        black = c;
      } else {
        const SrgbTables& srgb = Srgb();
        uint32_t r, g, b;
        if constexpr (kFormat == PixelFormat::Rgb8) {
          r = srgb.linearOf8[pixel[0]];
          g = srgb.linearOf8[pixel[1]];
          b = srgb.linearOf8[pixel[2]];
        } else {
          r = srgb.linearOf16(kFull - c);
          g = srgb.linearOf16(kFull - m);
          b = srgb.linearOf16(kFull - y);
        }
        black = kFull - srgb.encodedOfLinear(LinearLuminance(r, g, b));
      }
      ink[0] = ink[1] = ink[2] = 0;
      ink[3] = curves_.ink[3](black);
      ink[4] = curves_.ink[4](black);
    }
  }
}

void SeparationEngine::SeparateNearNeutral(uint32_t c, uint32_t m, uint32_t y, uint32_t grey,
                                           uint32_t weight, uint32_t ink[5]) const {
  // Between the rich separation's removal and black and the whole grey
  // component, by how neutral the pixel is; what differs from the grey
  // (the pixel's colour) stays on C, M and Y.
  const uint32_t richRemoved = curves_.underColour(grey);
  const uint32_t removed =
      richRemoved + static_cast<uint32_t>((uint64_t{grey - richRemoved} * weight) >> 16);
  const uint32_t richBlack = curves_.blackGeneration(grey);
  const uint32_t black =
      richBlack +
      static_cast<uint32_t>((uint64_t{grey - std::min(grey, richBlack)} * weight) >> 16);
  ink[0] = curves_.ink[0](c - removed);
  ink[1] = curves_.ink[1](m - removed);
  ink[2] = curves_.ink[2](y - removed);
  ink[3] = curves_.neutralBlack[0](black);
  ink[4] = curves_.neutralBlack[1](black);
}

void SeparationEngine::MapStageEnds(uint16_t* values, int count) const {
  const int channels = stageEnds_.channels;
  for (int i = 0; i < count; ++i) {
    uint16_t* pixel = values + static_cast<size_t>(i) * static_cast<size_t>(channels);
    for (int ch = 0; ch < channels; ++ch) {
      // Exact at both ends: the transform's white is the stage's white to
      // the last unit, so no halftoner gathers a dot from its remainder.
      const uint32_t low = stageEnds_.low[ch];
      const uint32_t span = stageEnds_.span[ch];
      const uint32_t v = pixel[ch] > low ? std::min<uint32_t>(pixel[ch] - low, span) : 0;
      pixel[ch] = static_cast<uint16_t>((uint64_t{v} * kFull + span / 2) / span);
    }
  }
}

// The transform's output for the input's white and black: white becomes
// the stage's white (no ink), and in sRGB or Gray black becomes full black.
// A profile that maps them there already changes nothing.
void SeparationEngine::FindStageEnds(PixelFormat input) {
  const bool subtractive = IsCmyk(stageFormat_);
  const int channels = ChannelsOf(stageFormat_);
  // The input's white and black, 16 bits a sample at most.
  uint8_t white[8] = {};
  uint8_t black[8] = {};
  const int inputChannels = ChannelsOf(input);
  const int sampleBytes = BytesPerSampleOf(input);
  for (int ch = 0; ch < inputChannels; ++ch) {
    const bool ink = IsCmyk(input);
    // CMYK's black is K alone, the black a user names.
    const bool blackFull = ink ? ch == 3 : false;
    for (int b = 0; b < sampleBytes; ++b) {
      white[ch * sampleBytes + b] = ink ? 0 : 0xFF;
      black[ch * sampleBytes + b] = ink ? (blackFull ? 0xFF : 0) : 0;
    }
  }
  uint16_t whiteOut[4] = {};
  uint16_t blackOut[4] = {};
  cmsDoTransform(transform_.get(), white, whiteOut, 1);
  cmsDoTransform(transform_.get(), black, blackOut, 1);
  StageEnds ends;
  ends.channels = channels;
  for (int ch = 0; ch < channels; ++ch) {
    uint32_t low, high;
    if (subtractive) {
      low = whiteOut[ch];  // the ink the profile puts on white
      high = kFull;
    } else {
      low = blackOut[ch];
      high = whiteOut[ch];
    }
    // A profile whose ends lie this close together is left as it is.
    if (high < low + kFull / 4) return;
    ends.low[ch] = static_cast<uint16_t>(low);
    ends.span[ch] = high - low;
    if (low != 0 || high != kFull) ends.active = true;
  }
  stageEnds_ = ends;
}

// Brings a pixel whose total ink is over the limit down to it: the colours
// under the black give way first; when the black alone is over it, every
// ink gives way alike. Kept out of the loop, where few pixels come.
[[gnu::noinline]] void GiveWay(uint32_t ink[5], uint32_t total, uint32_t limit) {
  const uint32_t blacks = ink[3] + ink[4];
  if (blacks >= limit) {
    for (int i = 0; i < 5; ++i)
      ink[i] = static_cast<uint32_t>(uint64_t{ink[i]} * limit / total);
  } else {
    const uint32_t room = limit - blacks;
    const uint32_t colours = total - blacks;
    for (int i = 0; i < 3; ++i)
      ink[i] = static_cast<uint32_t>(uint64_t{ink[i]} * room / colours);
  }
}

// Holds the total ink of a pixel to the limit.
inline void LimitInk(uint32_t ink[5], uint32_t limit) {
  const uint32_t total = ink[0] + ink[1] + ink[2] + ink[3] + ink[4];
  if (total > limit) [[unlikely]] {
    GiveWay(ink, total, limit);
  }
}

// How many whole pixels from `pixels` on, at most `most`, have every byte
// equal to kWhite: eight bytes compared at a time.
template <size_t kPixelBytes, uint8_t kWhite>
inline int WhitePixels(const uint8_t* pixels, size_t most) {
  const size_t bytes = most * kPixelBytes;
  constexpr uint64_t kPattern = kWhite ? ~uint64_t{0} : 0;
  size_t b = 0;
  while (b + 8 <= bytes) {
    uint64_t word;
    std::memcpy(&word, pixels + b, sizeof word);
    const uint64_t differs = word ^ kPattern;
    if (differs != 0) {
      // The first differing byte: the lowest in memory.
      b += static_cast<size_t>(std::endian::native == std::endian::little
                                   ? std::countr_zero(differs)
                                   : std::countl_zero(differs)) /
           8;
      return static_cast<int>(b / kPixelBytes);
    }
    b += 8;
  }
  while (b < bytes && pixels[b] == kWhite)
    ++b;
  return static_cast<int>(b / kPixelBytes);
}

// How many whole pixels from `pixels` on, at most `most`, repeat the pixel
// just before them: a run repeats its pixel when every byte equals the byte
// one pixel back, so eight bytes are compared with the eight one pixel back
// at a time.
template <size_t kPixelBytes>
inline int RepeatedPixels(const uint8_t* pixels, size_t most) {
  const size_t bytes = most * kPixelBytes;
  const uint8_t* before = pixels - kPixelBytes;
  size_t b = 0;
  while (b + 8 <= bytes) {
    uint64_t word, back;
    std::memcpy(&word, pixels + b, sizeof word);
    std::memcpy(&back, before + b, sizeof back);
    const uint64_t differs = word ^ back;
    if (differs != 0) {
      b += static_cast<size_t>(std::endian::native == std::endian::little
                                   ? std::countr_zero(differs)
                                   : std::countl_zero(differs)) /
           8;
      return static_cast<int>(b / kPixelBytes);
    }
    b += 8;
  }
  while (b < bytes && pixels[b] == before[b])
    ++b;
  return static_cast<int>(b / kPixelBytes);
}

// The pixels of the kernel's blocks, and the room behind a block's row that
// a fill may write past its end.
constexpr int kBlockPixels = 256;
constexpr int kFillStep = 8;
using InkBlock = uint16_t[5][kBlockPixels + kFillStep];

// Puts the same inks on `count` pixels of the block from place i on, eight
// at a time: what it writes past them, up to seven places, the pixels that
// follow write again.
inline void FillInks(InkBlock& block, int i, int count, const uint16_t inks[5]) {
  for (int k = 0; k < 5; ++k) {
    uint16_t* to = &block[k][i];
    const uint16_t value = inks[k];
    for (int j = 0; j < count; j += kFillStep) {
      for (int s = 0; s < kFillStep; ++s)
        to[j + s] = value;
    }
  }
}

// Copies n tones, sixteen bytes at a time (a block's row is short: the
// string copy a compiler puts in for memcpy costs more than it moves).
inline void CopyTones(uint16_t* to, const uint16_t* from, int n) {
  int j = 0;
  for (; j + 8 <= n; j += 8)
    std::memcpy(to + j, from + j, 16);
  for (; j < n; ++j)
    to[j] = from[j];
}

template <PixelFormat kFormat, SeparationRoad kRoad>
void SeparationEngine::RunKernel(const SeparationEngine& engine, const uint8_t* pixels, int count,
                                 uint16_t* const* tones, int offset) {
  constexpr size_t kPixelBytes = (kFormat == PixelFormat::Gray8)    ? 1
                                 : (kFormat == PixelFormat::Gray16) ? 2
                                 : (kFormat == PixelFormat::Rgb8)   ? 3
                                 : (kFormat == PixelFormat::Rgb16)  ? 6
                                 : (kFormat == PixelFormat::Cmyk8)  ? 4
                                                                    : 8;
  // The inks of a run of pixels are worked out into a small block on the
  // stack (a fixed place for every ink, so the loop keeps no pointers), then
  // the mode's inks are copied to their planes.
  constexpr int kRun = kBlockPixels;
  InkBlock block;
  const uint32_t limit = engine.inkLimit_;
  const bool limited = engine.limitApplies_;
  // Paper white, the most common pixel of a page, is found many bytes at a
  // time and takes the inks of white, worked out once.
  constexpr uint8_t kWhiteByte = IsCmyk(kFormat) ? 0x00 : 0xFF;
  uint16_t white[5];
  {
    uint8_t pixel[8];
    std::memset(pixel, kWhiteByte, sizeof pixel);
    uint32_t ink[5];
    engine.SeparatePixel<kFormat, kRoad>(pixel, ink);
    if (limited) LimitInk(ink, limit);
    for (int k = 0; k < 5; ++k)
      white[k] = static_cast<uint16_t>(ink[k]);
  }
  // So is any pixel that repeats the one before it (solid text, rules, flat
  // fills): a run takes the inks of the pixel it repeats, separated once.
  // The inks of the last pixel of a block, for a run that goes on into the
  // next.
  uint16_t last[5] = {};
  for (int x0 = 0; x0 < count; x0 += kRun) {
    const int n = std::min(kRun, count - x0);
    const uint8_t* run = pixels + kPixelBytes * static_cast<size_t>(x0);
    for (int i = 0; i < n; ++i) {
      const uint8_t* pixel = run + kPixelBytes * static_cast<size_t>(i);
      if (*pixel == kWhiteByte) {
        const int whites = WhitePixels<kPixelBytes, kWhiteByte>(pixel, static_cast<size_t>(n - i));
        if (whites > 0) {
          FillInks(block, i, whites, white);
          i += whites - 1;
          continue;
        }
      }
      if (x0 + i > 0 && std::memcmp(pixel, pixel - kPixelBytes, kPixelBytes) == 0) {
        const int repeats = RepeatedPixels<kPixelBytes>(pixel, static_cast<size_t>(n - i));
        if (i > 0) {
          for (int k = 0; k < 5; ++k)
            last[k] = block[k][i - 1];
        }
        FillInks(block, i, repeats, last);
        i += repeats - 1;
        continue;
      }
      uint32_t ink[5];
      engine.SeparatePixel<kFormat, kRoad>(pixel, ink);
      if (limited) LimitInk(ink, limit);
      for (int k = 0; k < 5; ++k)
        block[k][i] = static_cast<uint16_t>(ink[k]);
    }
    for (int k = 0; k < 5; ++k)
      last[k] = block[k][n - 1];
    for (int p = 0; p < engine.planeCount_; ++p) {
      CopyTones(tones[p] + offset + x0, block[engine.planeInk_[p]], n);
    }
  }
}

void SeparationEngine::SeparateSpan(const uint8_t* line, int x0, int x1, uint16_t* const* tones,
                                    uint16_t* scratch) const {
  if (x1 <= x0) return;
  const int count = x1 - x0;
  const uint8_t* pixels = line + static_cast<size_t>(x0) * LineBytesOf(format_, 1);
  if (transform_) {
    cmsDoTransform(transform_.get(), pixels, scratch, static_cast<cmsUInt32Number>(count));
    if (stageEnds_.active) MapStageEnds(scratch, count);
    pixels = reinterpret_cast<const uint8_t*>(scratch);
  }
  kernel_(*this, pixels, count, tones, x0);
}

std::unique_ptr<SeparationEngine> SeparationEngine::Make(const PrintMode& mode, PixelFormat format,
                                                         int width, const ColourOptions& options,
                                                         std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (width < 1 || width > kWidestLine) {
    *error = "a width of " + std::to_string(width) + " pixels is outside 1 .. 32767";
    return nullptr;
  }
  if (!KnownFormat(format)) {
    *error = "pixel format " + std::to_string(static_cast<int>(format)) +
             " is unknown; the formats are Gray8, Gray16, Rgb8, Rgb16, Cmyk8 and Cmyk16";
    return nullptr;
  }
  if (!ModeIsValid(mode)) {
    *error = "the print mode (" + ModeWords(mode) +
             ") is not one the module prints; take it from PrintModeFor or the catalogue";
    return nullptr;
  }
  if (options.totalInkLimitPercent < 0) {
    *error = "a total ink limit of " + std::to_string(options.totalInkLimitPercent) +
             " % is below 0 (0 takes the mode's default)";
    return nullptr;
  }
  if (const std::string conflict = ConflictOf(options); !conflict.empty()) {
    *error = conflict;
    return nullptr;
  }
  const bool raw = options.correction == ColourCorrection::Raw;

  std::unique_ptr<SeparationEngine> engine(new SeparationEngine);
  engine->format_ = format;
  engine->stageFormat_ = format;
  engine->width_ = width;
  engine->planeCount_ = mode.sourcePlaneCount;
  for (int p = 0; p < mode.sourcePlaneCount; ++p)
    engine->planeInk_[p] = static_cast<uint8_t>(mode.planes[static_cast<size_t>(p)].ink);
  const int limitPercent = options.totalInkLimitPercent > 0
                               ? options.totalInkLimitPercent
                               : colour_data::kDefaultInkLimitPercent[mode.colourMode];
  engine->inkLimit_ = static_cast<uint32_t>(
      std::min<int64_t>(int64_t{limitPercent} * kFull / 100, int64_t{5} * kFull));
  engine->limitApplies_ =
      !raw && engine->inkLimit_ < static_cast<uint32_t>(mode.sourcePlaneCount) * kFull;
  const bool monochrome = options.monochrome || mode.colourMode == 2;

  // The profiles, and which road the pixels take.
  const bool needsContext = !options.inputProfile.empty() || !options.printerProfilePath.empty();
  icc::Profile input;
  icc::Profile printer;
  cmsColorSpaceSignature printerSpace = cmsSigCmykData;
  if (needsContext) {
    engine->context_ = std::make_unique<icc::Context>();
    if (!engine->context_->get()) {
      *error = "Little CMS could not start (out of memory)";
      return nullptr;
    }
  }
  if (!options.inputProfile.empty()) {
    std::string why;
    input = icc::ProfileFromMemory(*engine->context_, options.inputProfile, &why);
    if (!input) {
      *error = "the input's colour profile does not load: " + why;
      return nullptr;
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(input.get());
    if (space != SpaceOf(format)) {
      *error = "the input's colour profile is for " + icc::ColourSpaceName(space) +
               " but the pixels are " + std::string(PixelFormatName(format));
      return nullptr;
    }
  }
  if (!options.printerProfilePath.empty()) {
    std::string why;
    printer = icc::ProfileFromFile(*engine->context_, options.printerProfilePath, &why);
    if (!printer) {
      *error = "the printer profile " + options.printerProfilePath + " does not load: " + why;
      return nullptr;
    }
    printerSpace = cmsGetColorSpace(printer.get());
    if (printerSpace != cmsSigCmykData && printerSpace != cmsSigGrayData) {
      *error = "the printer profile " + options.printerProfilePath + " is for " +
               icc::ColourSpaceName(printerSpace) +
               "; a printer profile is CMYK (colour) or Gray (monochrome)";
      return nullptr;
    }
    if (printerSpace == cmsSigGrayData && !monochrome) {
      *error = "the printer profile " + options.printerProfilePath +
               " is a Gray profile, which serves monochrome printing only; this job prints in " +
               ModeWords(mode);
      return nullptr;
    }
  }

  // Device CMYK (CMYK without a profile) never goes through a profile.
  const bool deviceCmyk = IsCmyk(format) && !input;
  // A CMYK printer profile serves colour, a Gray one monochrome.
  const bool usePrinter =
      printer && !deviceCmyk &&
      (monochrome ? printerSpace == cmsSigGrayData : printerSpace == cmsSigCmykData);
  if (deviceCmyk) {
    engine->road_ = monochrome ? SeparationRoad::Luminance : SeparationRoad::Device;
  } else if (raw && IsGray(format) && !input) {
    // Raw Gray is its darkness on the black alone, as given.
    engine->road_ = SeparationRoad::Luminance;
  } else if (usePrinter) {
    engine->road_ = monochrome ? SeparationRoad::Luminance : SeparationRoad::Device;
    engine->stageFormat_ = monochrome ? PixelFormat::Gray16 : PixelFormat::Cmyk16;
  } else if (input) {
    engine->road_ = monochrome ? SeparationRoad::Luminance : SeparationRoad::Separate;
    // Gray stays Gray; colour becomes sRGB (grey for a monochrome job).
    engine->stageFormat_ = IsGray(format) || monochrome ? PixelFormat::Gray16 : PixelFormat::Rgb16;
  } else {
    engine->road_ = monochrome ? SeparationRoad::Luminance : SeparationRoad::Separate;
  }

  if (engine->stageFormat_ != format) {
    icc::Profile from;
    if (input) {
      from = std::move(input);
    } else {
      from = IsGray(format) ? icc::SgrayProfile(*engine->context_)
                            : icc::SrgbProfile(*engine->context_);
    }
    icc::Profile to;
    if (usePrinter) {
      to = std::move(printer);
    } else {
      to = engine->stageFormat_ == PixelFormat::Gray16 ? icc::SgrayProfile(*engine->context_)
                                                       : icc::SrgbProfile(*engine->context_);
    }
    if (!from || !to) {
      *error = "Little CMS could not make the sRGB profile (out of memory)";
      return nullptr;
    }
    std::string why;
    engine->transform_ =
        icc::MakeTransform(*engine->context_, from, icc::PixelTypeOf(format), to,
                           icc::PixelTypeOf(engine->stageFormat_), options.intent, &why);
    if (!engine->transform_) {
      *error = "the colour profiles cannot be joined: " + why;
      return nullptr;
    }
    engine->FindStageEnds(format);
  }

  // The curves of the road.
  // Raw Gray keeps its black on one ink, as device CMYK keeps its K.
  const BlackShare share = ShareOf(
      mode.colourMode, raw && IsGray(format) && !input ? SeparationRoad::Device : engine->road_);
  Curves& curves = engine->curves_;
  curves.ink[0] = ToneCurveFor(Ink::C, options);
  curves.ink[1] = ToneCurveFor(Ink::M, options);
  curves.ink[2] = ToneCurveFor(Ink::Y, options);
  curves.ink[3] = BlackCurve(ToneCurveFor(Ink::K, options), share.toK, share.kIsIdentity,
                             share.kIsZero, engine->road_);
  curves.ink[4] = BlackCurve(ToneCurveFor(Ink::k, options), share.tok, share.smallIsIdentity,
                             share.smallIsZero, engine->road_);
  curves.underColour = colour_data::kUnderColourRemovalTable;
  curves.blackGeneration = colour_data::kBlackGenerationTable;
  engine->neutralBlack_ =
      options.black == BlackChoice::Ink && engine->road_ == SeparationRoad::Separate;
  // A black amount without the black generation: the share and the tone
  // curve alone, as on the Device road.
  curves.neutralBlack[0] = BlackCurve(ToneCurveFor(Ink::K, options), share.toK, share.kIsIdentity,
                                      share.kIsZero, SeparationRoad::Device);
  curves.neutralBlack[1] =
      BlackCurve(ToneCurveFor(Ink::k, options), share.tok, share.smallIsIdentity, share.smallIsZero,
                 SeparationRoad::Device);
  // The 8-bit tables: by sample value for Device, by complement (ink
  // amount) for the other roads.
  auto bytes = std::make_unique<ByteCurves>();
  for (uint32_t v = 0; v < 256; ++v) {
    for (int i = 0; i < 5; ++i)
      bytes->ink[i][v] = curves.ink[i](v * 257);
    bytes->underColour[v] = curves.underColour(v * 257);
    // Never more black than grey, so that the way to black alone only adds.
    bytes->blackGeneration[v] =
        static_cast<uint16_t>(std::min<uint32_t>(curves.blackGeneration(v * 257), v * 257));
    bytes->neutralInk[0][v] = curves.neutralBlack[0](v * 257);
    bytes->neutralInk[1][v] = curves.neutralBlack[1](v * 257);
    const uint32_t spread = v * 257;
    bytes->neutralWeight[v] =
        spread >= colour_data::kNeutralRange
            ? 0
            : ((colour_data::kNeutralRange - spread) << 16) / colour_data::kNeutralRange;
  }
  for (int i = 0; i < 3; ++i) {
    for (uint32_t step = 0; step < CurveTable::kIntervals; ++step)
      bytes->colourAfterRemoval[i][step] =
          curves.ink[i](step * 65535 / (CurveTable::kIntervals - 1));
  }
  for (int i = 0; i < 2; ++i) {
    for (uint32_t step = 0; step < CurveTable::kIntervals; ++step)
      bytes->neutralBlackSteps[i][step] =
          curves.neutralBlack[i](step * 65535 / (CurveTable::kIntervals - 1));
  }
  engine->byteCurves_ = std::move(bytes);

  // The kernel for what it reads and its road.
  using F = PixelFormat;
  using R = SeparationRoad;
  const F stage = engine->stageFormat_;
  const R road = engine->road_;
#define CORVANE_KERNEL_FOR(format_, road_) \
  if (stage == F::format_ && road == R::road_) engine->kernel_ = &RunKernel<F::format_, R::road_>;
  CORVANE_KERNEL_FOR(Gray8, Separate)
  CORVANE_KERNEL_FOR(Gray16, Separate)
  CORVANE_KERNEL_FOR(Rgb8, Separate)
  CORVANE_KERNEL_FOR(Rgb16, Separate)
  CORVANE_KERNEL_FOR(Cmyk8, Device)
  CORVANE_KERNEL_FOR(Cmyk16, Device)
  CORVANE_KERNEL_FOR(Gray8, Luminance)
  CORVANE_KERNEL_FOR(Gray16, Luminance)
  CORVANE_KERNEL_FOR(Rgb8, Luminance)
  CORVANE_KERNEL_FOR(Rgb16, Luminance)
  CORVANE_KERNEL_FOR(Cmyk8, Luminance)
  CORVANE_KERNEL_FOR(Cmyk16, Luminance)
#undef CORVANE_KERNEL_FOR
  if (!engine->kernel_) {
    *error = "no separation for " + std::string(PixelFormatName(stage)) + " pixels";
    return nullptr;
  }
  return engine;
}

std::unique_ptr<Separator> MakeSeparator(const PrintMode& mode, PixelFormat format, int width,
                                         const ColourOptions& options, std::string* error) {
  std::unique_ptr<SeparationEngine> engine =
      SeparationEngine::Make(mode, format, width, options, error);
  if (!engine) return nullptr;
  return std::make_unique<LineSeparator>(std::move(engine));
}

}  // namespace corvane::host
