// From contone pixels to the module's planes, one raster line at a time.
//
// A PlaneMaker is made for one print mode, one pixel format and one width.
// Each call takes one line of the page's pixels, separates it into the mode's
// inks and halftones every plane, and gives back the LineInput that
// OutputProduceThree takes, pointing into the maker's own buffers (valid until
// the next call; the module may clean them in the eight-plane mode, which is
// why they are not const).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/halftone.h"
#include "corvane/host/print_modes.h"
#include "corvane/output.h"

namespace corvane::host {

// Samples are interleaved per pixel; 16-bit samples are native-endian
// uint16_t. Gray and RGB are additive (0 = black); CMYK is ink (0 = none).
enum class PixelFormat : uint8_t { Gray8, Gray16, Rgb8, Rgb16, Cmyk8, Cmyk16 };
int ChannelsOf(PixelFormat format);
int BytesPerSampleOf(PixelFormat format);
size_t LineBytesOf(PixelFormat format, int width);

enum class RenderingIntent : uint8_t { Perceptual, RelativeColorimetric, Saturation, Absolute };
std::optional<RenderingIntent> RenderingIntentByName(std::string_view name);
// "perceptual", "relative", "saturation", "absolute"

struct ColourOptions {
  // An ICC profile that came with the input (PNG iCCP, JPEG APP2, TIFF tag);
  // empty means sRGB for RGB and Gray, device CMYK for CMYK.
  std::vector<uint8_t> inputProfile;
  // A printer (output) profile to separate through Little CMS; empty means
  // the built-in separation.
  std::string printerProfilePath;
  RenderingIntent intent = RenderingIntent::Perceptual;
  // Most total ink per pixel, in percent of one full ink (e.g. 260).
  int totalInkLimitPercent = 0;  // 0: the mode's default
};

struct PlaneMakerOptions {
  HalftoneMethod halftone = HalftoneMethod::Diffusion;
  ColourOptions colour;
  int threads = 1;  // planes halftoned on this many threads (1 = caller's)
};

class PlaneMaker {
 public:
  virtual ~PlaneMaker() = default;
  // Makes the planes of one line. pixels holds byteCount bytes, at least
  // LineBytesOf(format, width); a shorter line is refused. On success fills
  // *line (lineNumber as given, every source plane's PlaneLine: the whole
  // width, start 0, tail 0) and returns true; otherwise sets *error.
  virtual bool MakeLine(const void* pixels, size_t byteCount, int32_t lineNumber, LineInput* line,
                        std::string* error) = 0;
  // Starts a new page (halftoners forget the lines above).
  virtual void StartPage() = 0;
};

// Nothing, with *error set, for a width outside 1 .. 32767, an unknown pixel
// format, a profile that does not load, or an invalid mode.
std::unique_ptr<PlaneMaker> MakePlaneMaker(const PrintMode& mode, PixelFormat format, int width,
                                           const PlaneMakerOptions& options, std::string* error);

}  // namespace corvane::host
