// SPDX-License-Identifier: Apache-2.0
// Colour separation: contone pixels into the ink amounts of a print mode.
//
// A Separator is made for one print mode, one pixel format and one width.
// Each call turns one line of pixels into one line of ink amounts per source
// plane of the mode (0 = no ink, 65535 = full ink), after black generation,
// under-colour removal, the total ink limit and each ink's tone curve, ready
// for the plane's halftoner.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/host/tone_curves.h"

namespace corvane::host {

// Samples are interleaved per pixel; 16-bit samples are native-endian
// uint16_t. Gray and RGB are additive (0 = black); CMYK is ink (0 = none).
enum class PixelFormat : uint8_t { Gray8, Gray16, Rgb8, Rgb16, Cmyk8, Cmyk16 };
constexpr int ChannelsOf(PixelFormat format) {
  switch (format) {
    case PixelFormat::Gray8:
    case PixelFormat::Gray16:
      return 1;
    case PixelFormat::Rgb8:
    case PixelFormat::Rgb16:
      return 3;
    case PixelFormat::Cmyk8:
    case PixelFormat::Cmyk16:
      return 4;
  }
  return 0;
}
constexpr int BytesPerSampleOf(PixelFormat format) {
  return format == PixelFormat::Gray16 || format == PixelFormat::Rgb16 ||
                 format == PixelFormat::Cmyk16
             ? 2
             : 1;
}
// 0 for an unknown format or width < 1.
constexpr size_t LineBytesOf(PixelFormat format, int width) {
  if (width < 1) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(ChannelsOf(format)) *
         static_cast<size_t>(BytesPerSampleOf(format));
}
std::string_view PixelFormatName(PixelFormat format);  // "Gray8" ... "Cmyk16"

enum class RenderingIntent : uint8_t { Perceptual, RelativeColorimetric, Saturation, Absolute };
std::optional<RenderingIntent> RenderingIntentByName(std::string_view name);
// "perceptual", "relative", "saturation", "absolute"

// What black and the neutral greys print with. Ink: the mode's black ink
// alone, at its full level for black (the default, as a good driver prints
// text). Rich: black with colour under it, deeper in large dark areas.
enum class BlackChoice : uint8_t { Ink, Rich };
std::optional<BlackChoice> BlackChoiceByName(std::string_view name);  // "ink", "rich"
std::string_view BlackChoiceName(BlackChoice black);

// The curves of rich black as they are written: the black generated and the
// colour removed under it at every sixteenth of the grey component (the
// smallest of C, M and Y), in tenths of a percent; for a renderer that makes
// CMYK of RGB itself (Ghostscript) and should make the same rich black.
struct RichBlackCurves {
  std::array<uint16_t, 17> blackGeneration;
  std::array<uint16_t, 17> underColourRemoval;
};
RichBlackCurves RichBlackCurvesOf();

// Whether the inks are corrected for the printer.
enum class ColourCorrection : uint8_t {
  // Each ink through its tone curve (the built-in one or the user's) and
  // the total ink limited.
  Normal,
  // Neither: device CMYK prints exactly the ink amounts of the file and Gray
  // its darkness on the mode's black alone, so that a chart printed to be
  // measured (to make a profile or tone curves) shows the printer itself.
  // RGB keeps its separation (black generation, under-colour removal)
  // without curves or limit.
  Raw,
};
std::optional<ColourCorrection> ColourCorrectionByName(std::string_view name);  // "normal", "raw"
std::string_view ColourCorrectionName(ColourCorrection correction);

struct ColourOptions {
  // An ICC profile that came with the input (PNG iCCP, JPEG APP2, TIFF tag);
  // empty means sRGB for RGB and Gray, device CMYK for CMYK.
  std::vector<uint8_t> inputProfile;
  // A printer (output) profile to separate through Little CMS; empty means
  // the built-in separation. The profile describes the printer as it prints
  // raw, so its output takes no built-in tone curve (a user's curve still
  // applies, and the ink limit).
  std::string printerProfilePath;
  RenderingIntent intent = RenderingIntent::Perceptual;
  // Most total ink per pixel, in percent of one full ink (e.g. 260).
  int totalInkLimitPercent = 0;  // 0: the mode's default
  ColourCorrection correction = ColourCorrection::Normal;
  // The user's tone curves, each in place of the ink's built-in curve; not
  // with Raw.
  UserToneCurves toneCurves;
  // Print grey in black only, also in a colour mode (a monochrome job whose
  // media has no K-only mode; see ResolvedSettings::monochrome).
  bool monochrome = false;
  // Black ink alone for black and the neutral greys, or rich black.
  BlackChoice black = BlackChoice::Ink;
};

// One Separator is used by one thread at a time.
class Separator {
 public:
  virtual ~Separator() = default;
  // Separates one line. pixels holds byteCount bytes, at least
  // LineBytesOf(format, width); a shorter line is refused. tones[p] receives
  // width values for source plane p of the mode (p < sourcePlaneCount).
  virtual bool SeparateLine(const void* pixels, size_t byteCount, uint16_t* const* tones,
                            std::string* error) = 0;
};

// Nothing, with *error set, for a width outside 1 .. 32767, an unknown pixel
// format, a profile that does not load, an invalid mode, or Raw with tone
// curves, an ink limit or a printer profile.
std::unique_ptr<Separator> MakeSeparator(const PrintMode& mode, PixelFormat format, int width,
                                         const ColourOptions& options, std::string* error);

}  // namespace corvane::host
