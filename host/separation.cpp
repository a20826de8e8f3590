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

static_assert(kKernelNeutralRange == colour_data::kNeutralRange,
              "the kernels leave black ink alone where the colour data says");

namespace {

// PlaneMaker stores the width in the int16_t field plane.end, so a line any wider would not fit
// there. Make refuses such a width before anything is sized from it.
constexpr int kWidestLine = 32767;
// Full ink or full light on the 16-bit scale. It is unsigned 32-bit so that the product of two
// samples plus a rounding term still fits: 65535 * 65535 + 32767 = 4294868992, just under 2^32.
constexpr uint32_t kFull = 65535;

// Only an upper bound is tested, so Cmyk16 must keep the highest value of the enumeration; a
// format numbered after it would be refused here.
bool KnownFormat(PixelFormat format) {
  return static_cast<uint8_t>(format) <= static_cast<uint8_t>(PixelFormat::Cmyk16);
}

bool IsGray(PixelFormat f) {
  return f == PixelFormat::Gray8 || f == PixelFormat::Gray16;
}
constexpr bool IsCmyk(PixelFormat f) {
  return f == PixelFormat::Cmyk8 || f == PixelFormat::Cmyk16;
}

// Make compares this with the colour space an input profile declares, since a profile for another
// space would read the samples with the wrong meaning or channel count.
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
    // 257 maps the byte range exactly onto the 16-bit one: 0 stays 0, 128 becomes 32896 and 255
    // becomes 65535.
    return pixel[ch] * 257u;
  } else {
    // Copying the two bytes lets a 16-bit sample sit at an odd address; the value is read in the
    // machine's own byte order.
    uint16_t value;
    std::memcpy(&value, pixel + 2 * ch, sizeof value);
    return value;
  }
}

// How the black of a road is shared between K and k in a colour mode.
struct BlackShare {
  // Both curves take the amount of black wanted and give the part each ink carries. BlackCurve
  // reads a curve only when neither flag of that ink is set, so ShareOf may leave the curve at
  // zero whenever it sets one.
  CurveTable toK;
  CurveTable tok;
  bool kIsIdentity;  // toK is v -> v (the tone curve alone applies)
  bool smallIsIdentity;
  bool kIsZero;
  bool smallIsZero;
};

// Sharing between both inks happens only in colour mode 4 off the Device road. In the other cases
// one ink takes all the black and the other none, which the flags alone express.
BlackShare ShareOf(int colourMode, SeparationRoad road) {
  BlackShare share{ZeroCurve(), ZeroCurve(), false, false, false, false};
  const bool onSmallBlack = colourMode == 1 || colourMode == 5;
  const bool shared = colourMode == 4 && road != SeparationRoad::Device;
  if (shared) {
    const uint32_t half = colour_data::kFiveInkBlackShare;
    for (int i = 0; i <= CurveTable::kIntervals; ++i) {
      // Rounds position i of 4096 to the 16-bit scale: i = 2048 gives 32768 and i = 4096 gives
      // 65535.
      const uint32_t v = (static_cast<uint32_t>(i) * kFull + 2048) / 4096;
      share.tok.points[static_cast<size_t>(i)] = static_cast<uint16_t>(std::min(v, half));
      // Below the share K must be cut to 0 explicitly, because v - half is unsigned and would
      // wrap. Above it the remaining range is stretched so that v = 65535 gives K = 65535.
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

// Checks the colour mode, the plane count and the ink of each plane, but not levels or bit depths.
// Make relies on it before it indexes the ink limit table by colour mode and turns each plane's
// ink into an index of the kernel's block.
bool ModeIsValid(const PrintMode& mode) {
  static constexpr int kSourcePlanes[6] = {0, 4, 1, 4, 5, 4};
  static constexpr Ink kInks[6][5] = {{},
                                      {Ink::C, Ink::M, Ink::Y, Ink::k},
                                      {Ink::K},
                                      {Ink::C, Ink::M, Ink::Y, Ink::K},
                                      {Ink::C, Ink::M, Ink::Y, Ink::K, Ink::k},
                                      {Ink::C, Ink::M, Ink::Y, Ink::k}};
  // The range test has to come first, as the colour mode indexes both tables below.
  if (mode.colourMode < 1 || mode.colourMode > 5) return false;
  if (mode.sourcePlaneCount != kSourcePlanes[mode.colourMode]) return false;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    if (mode.planes[static_cast<size_t>(p)].ink != kInks[mode.colourMode][p]) return false;
  }
  return true;
}

// Runs whole lines through an engine it owns, after checking the caller's buffers. The scratch
// buffer belongs to the object, so one separator must not serve two threads at once; PlaneMaker
// calls the engine directly with a scratch buffer per task instead.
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
    // Every plane's pointer is checked before separation starts, so a refused line leaves all tone
    // lines unwritten.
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
  // Must stay declared before scratch_: members are initialised in this order, and the constructor
  // sizes scratch_ from the engine already moved in here.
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

// Names match exactly, including case; anything else gives nullopt, which leaves the choice of a
// fallback or an error to the caller.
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

bool SeparationEngine::UseBuild(ProcessorBuild build) {
  const SeparationKernel kernel = SeparationKernelOf(build, stageFormat_, road_);
  if (!kernel) return false;
  kernel_ = kernel;
  build_ = build;
  if (grayByTable_) {
    // The table of every Gray8 value's inks, by this build's kernel.
    uint8_t values[256];
    for (int v = 0; v < 256; ++v)
      values[v] = static_cast<uint8_t>(v);
    SeparationTables everyInk = tables_;
    everyInk.planeCount = 5;
    uint16_t* inks[5];
    for (int k = 0; k < 5; ++k) {
      everyInk.planeInk[k] = static_cast<uint8_t>(k);
      inks[k] = grayInks_[k];
    }
    kernel_(everyInk, values, 256, inks, 0);
  }
  return true;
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
  if (grayByTable_) {
    for (int p = 0; p < planeCount_; ++p) {
      const uint16_t* inks = grayInks_[tables_.planeInk[p]];
      uint16_t* to = tones[p] + x0;
      for (int x = 0; x < count; ++x)
        to[x] = inks[pixels[x]];
    }
    return;
  }
  kernel_(tables_, pixels, count, tones, x0);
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
  SeparationTables& tables = engine->tables_;
  tables.planeCount = mode.sourcePlaneCount;
  for (int p = 0; p < mode.sourcePlaneCount; ++p)
    tables.planeInk[p] = static_cast<uint8_t>(mode.planes[static_cast<size_t>(p)].ink);
  const int limitPercent = options.totalInkLimitPercent > 0
                               ? options.totalInkLimitPercent
                               : colour_data::kDefaultInkLimitPercent[mode.colourMode];
  engine->inkLimit_ = static_cast<uint32_t>(
      std::min<int64_t>(int64_t{limitPercent} * kFull / 100, int64_t{5} * kFull));
  tables.inkLimit = engine->inkLimit_;
  tables.limitApplies =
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
  tables.neutralBlack =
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
  auto bytes = std::make_unique<SeparationByteCurves>();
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
  // The pairs the vector kernels read (separation_kernels.h).
  for (int v = 0; v < 256; ++v)
    bytes->removalAndBlack[v] =
        bytes->underColour[v] | static_cast<uint32_t>(bytes->blackGeneration[v]) << 16;
  auto blacks = [](uint16_t k, uint16_t small) { return k | static_cast<uint32_t>(small) << 16; };
  for (int v = 0; v < 256; ++v) {
    bytes->blacksByPlace[v] = blacks(bytes->ink[3][v], bytes->ink[4][v]);
    bytes->blacksByPlace[SeparationByteCurves::kNeutralGreyAt + v] =
        blacks(bytes->neutralInk[0][v], bytes->neutralInk[1][v]);
  }
  for (int step = 0; step < CurveTable::kIntervals; ++step)
    bytes->blacksByPlace[SeparationByteCurves::kNearNeutralAt + step] =
        blacks(bytes->neutralBlackSteps[0][step], bytes->neutralBlackSteps[1][step]);
  bytes->end = 0;
  engine->byteCurves_ = std::move(bytes);

  // What the kernels read.
  for (int i = 0; i < 5; ++i)
    tables.ink[i] = curves.ink[i].points.data();
  tables.underColour = curves.underColour.points.data();
  tables.blackGeneration = curves.blackGeneration.points.data();
  tables.neutralBlackCurve[0] = curves.neutralBlack[0].points.data();
  tables.neutralBlackCurve[1] = curves.neutralBlack[1].points.data();
  tables.bytes = engine->byteCurves_.get();
  const SrgbTables& srgb = Srgb();
  tables.srgbLinearOf8 = srgb.linearOf8.data();
  tables.srgbLinearOf16 = srgb.linearOf16.points.data();
  tables.srgbEncodedOfLinear = srgb.encodedOfLinear.points.data();

  // The kernels for what they read and their road, of the fastest build.
  const PixelFormat stage = engine->stageFormat_;
  engine->grayByTable_ = stage == PixelFormat::Gray8 && engine->road_ != SeparationRoad::Device;
  if (!engine->UseBuild(FastestProcessorBuild()) && !engine->UseBuild(ProcessorBuild::kBaseline)) {
    *error = "no separation for " + std::string(PixelFormatName(stage)) + " pixels";
    return nullptr;
  }
  return engine;
}

std::unique_ptr<Separator> MakeSeparator(const PrintMode& mode, PixelFormat format, int width,
                                         const ColourOptions& options, std::string* error) {
  // A null error is fine here, since Make puts a string of its own in its place.
  std::unique_ptr<SeparationEngine> engine =
      SeparationEngine::Make(mode, format, width, options, error);
  if (!engine) return nullptr;
  return std::make_unique<LineSeparator>(std::move(engine));
}

}  // namespace corvane::host
