// SPDX-License-Identifier: Apache-2.0
// TIFF images through libtiff, one per page of the file: grey (1 to 16
// bits, either polarity), RGB and CMYK (8 or 16 bits, contiguous or in
// separate planes), palette images, and an alpha channel composited on
// white, each turned upright by its orientation tag. Other layouts (tiles,
// YCbCr, Lab, ...) go through libtiff's RGBA reader as 8-bit RGB.
// Reduced-resolution pages (thumbnails) are skipped. An ICC profile tag
// comes along.
#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "decoded_image.h"
#include "subprocess/stop_request.h"

namespace corvane::print {
namespace {

// libtiff allocates strips and tiles as their tags say; this bounds what a
// crafted file can make it allocate at once.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t{256} << 20;

// The most samples per pixel a page may declare: colours, alpha and spot
// channels together. More is a crafted file (each would be a plane to read).
constexpr uint16_t kMostSamplesPerPixel = 64;

// Lives on the heap because libtiff keeps the raw pointer given to it in OpenTiffImages: the
// object moves between owners there, but its address must not change while the TIFF is open.
struct TiffMessages {
  std::string firstError;
};

// Keeps the first error since the last clear, as later ones are often just its consequences. The
// text is cut at 255 characters. Returning 1 tells libtiff the error is handled, so its global
// handler does not print it as well.
int OnTiffError(TIFF*, void* data, const char* module, const char* format, va_list arguments) {
  auto* messages = static_cast<TiffMessages*>(data);
  if (messages->firstError.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    messages->firstError = module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}

// Returning 1 without storing anything drops the warning; with 0 libtiff would go on to its global
// handler, which prints to stderr by default.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// What the tags of one page say, in the terms the decoders need. samplesPerPixel may exceed
// colours plus alpha; the samples beyond them are not used by the direct decoder.
struct TiffLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samplesPerPixel = 1;
  uint16_t bitsPerSample = 1;
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t planar = PLANARCONFIG_CONTIG;
  // Colour samples stored per pixel: 1 for grey, and also for a palette page, whose single sample
  // is an index.
  int colours = 1;
  int alphaSample = -1;  // the sample that holds alpha, or -1
  // True when the colours were already multiplied by alpha in the file, which changes the
  // compositing formula in DecodeDirect.
  bool premultiplied = false;
  int orientation = ORIENTATION_TOPLEFT;
};

// Walks the file's directories in order, decoding one per NextImage call. It owns the TIFF handle
// and the messages that the handle's error handler writes to.
class TiffImages : public ImageSequence {
 public:
  TiffImages(std::string path, TIFF* tiff, std::unique_ptr<TiffMessages> messages)
      : path_(std::move(path)), tiff_(tiff), messages_(std::move(messages)) {}
  // The destructor body runs before the members are destroyed, so messages_ is still there if
  // libtiff reports an error while closing.
  ~TiffImages() override { TIFFClose(tiff_); }

  bool NextImage(DecodedImage* image, SourceFailure* failure) override {
    *failure = SourceFailure{};
    *image = DecodedImage{};
    // Repeats only to pass over reduced-resolution directories; the first other directory leaves
    // the loop.
    for (;;) {
      // Opening the file has already read the first directory, so advancing on the first call
      // would lose page 1.
      if (started_) {
        // libtiff returns 0 both after the last directory and when the next one cannot be read.
        // The recorded message decides: with none, the sequence ends and failure stays clear.
        if (!TIFFReadDirectory(tiff_)) {
          if (!messages_->firstError.empty()) Fail("corrupt TIFF page", failure);
          return false;
        }
      }
      started_ = true;
      // Counts skipped directories too, so the number in an error message is the position in the
      // file, starting at 1.
      ++page_;
      uint32_t subfile = 0;
      // The tag is a set of bits, hence the mask: 3 (reduced image and page of a document) is
      // skipped, while 2 (page of a document) is decoded.
      if (TIFFGetField(tiff_, TIFFTAG_SUBFILETYPE, &subfile) && (subfile & FILETYPE_REDUCEDIMAGE)) {
        continue;
      }
      break;
    }
    // On failure the general message is only a fallback for an empty one, and the image is reset
    // so that the caller gets no half-decoded pixels.
    if (!DecodePage(image, failure)) {
      if (failure->message.empty()) Fail("corrupt TIFF page", failure);
      *image = DecodedImage{};
      return false;
    }
    return true;
  }

 private:
  // Appends the page number directly to what, so callers word it to end where a number fits:
  // "corrupt TIFF page" on page 3 gives "corrupt TIFF page 3", followed by libtiff's message if
  // there is one.
  void Fail(const std::string& what, SourceFailure* failure) {
    std::string text = what + " " + std::to_string(page_);
    if (!messages_->firstError.empty()) text += ": " + messages_->firstError;
    *failure = UnreadableInput(path_, text);
  }

  bool ReadLayout(TiffLayout* layout, SourceFailure* failure);
  bool DecodePage(DecodedImage* image, SourceFailure* failure);
  bool DecodeDirect(const TiffLayout& layout, DecodedImage* image, SourceFailure* failure);
  bool DecodeThroughRgba(const TiffLayout& layout, DecodedImage* image, SourceFailure* failure);
  void ReadResolutionAndProfile(DecodedImage* image);

  std::string path_;
  TIFF* tiff_;
  std::unique_ptr<TiffMessages> messages_;
  bool started_ = false;
  int page_ = 0;
};

// Gathers the tags and fills in defaults, but leaves the choice of decoder to DecodePage. It also
// switches the JPEG codec's colour mode, so it has to run before any line or strip size is asked
// for.
bool TiffImages::ReadLayout(TiffLayout* layout, SourceFailure* failure) {
  if (!TIFFGetField(tiff_, TIFFTAG_IMAGEWIDTH, &layout->width) ||
      !TIFFGetField(tiff_, TIFFTAG_IMAGELENGTH, &layout->height)) {
    Fail("TIFF page without a size:", failure);
    return false;
  }
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_SAMPLESPERPIXEL, &layout->samplesPerPixel);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_BITSPERSAMPLE, &layout->bitsPerSample);
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_PLANARCONFIG, &layout->planar);
  // Without the tag the sample count decides: 3 or more are taken as RGB, fewer as grey with 0 as
  // black.
  if (!TIFFGetField(tiff_, TIFFTAG_PHOTOMETRIC, &layout->photometric)) {
    layout->photometric = layout->samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  }
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_ORIENTATION, &orientation);
  layout->orientation = UsableOrientation(orientation);
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_JPEG && layout->photometric == PHOTOMETRIC_YCBCR) {
    // libtiff's JPEG codec converts to RGB itself.
    TIFFSetField(tiff_, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    // From here on the page counts as ordinary RGB and can take the direct path, which has no
    // YCbCr conversion of its own.
    layout->photometric = PHOTOMETRIC_RGB;
  }
  switch (layout->photometric) {
    case PHOTOMETRIC_RGB:
      layout->colours = 3;
      break;
    case PHOTOMETRIC_SEPARATED:
      layout->colours = 4;
      break;
    // Covers grey and palette pages, and also the layouts that DecodePage later sends to the RGBA
    // reader, where this count does not steer the decoding.
    default:
      layout->colours = 1;
      break;
  }
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  // Alpha is recognised only as the first extra sample, directly after the colours. RGB with 4
  // samples gives alphaSample 3; with 3 samples the tag is ignored, because sample 3 would lie
  // outside the pixel.
  if (TIFFGetField(tiff_, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0 &&
      extraTypes != nullptr &&
      (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA) &&
      layout->samplesPerPixel > layout->colours) {
    layout->alphaSample = layout->colours;
    layout->premultiplied = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
  }
  return true;
}

// Needs the image's final format for the profile check, so it runs after the pixels are decoded.
void TiffImages::ReadResolutionAndProfile(DecodedImage* image) {
  float resolutionX = 0, resolutionY = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tiff_, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Without a unit, or with either value missing or not positive, the image's resolution is left
  // as it was.
  if (unit != RESUNIT_NONE && TIFFGetField(tiff_, TIFFTAG_XRESOLUTION, &resolutionX) &&
      TIFFGetField(tiff_, TIFFTAG_YRESOLUTION, &resolutionY) && resolutionX > 0 &&
      resolutionY > 0) {
    // Values per centimetre become values per inch: 100 per centimetre is 254 dpi.
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    image->dpiX = resolutionX * perInch;
    image->dpiY = resolutionY * perInch;
  }
  uint32_t profileLength = 0;
  void* profile = nullptr;
  if (TIFFGetField(tiff_, TIFFTAG_ICCPROFILE, &profileLength, &profile) && profile != nullptr) {
    const auto* bytes = static_cast<const uint8_t*>(profile);
    // Copied because the tag's memory belongs to libtiff and does not outlast the current
    // directory.
    image->iccProfile.assign(bytes, bytes + profileLength);
  }
  // The profile must suit the format delivered, not the one stored: a palette page, for instance,
  // is delivered as RGB.
  if (!ProfileFitsFormat(image->iccProfile, image->format)) image->iccProfile.clear();
}

bool TiffImages::DecodePage(DecodedImage* image, SourceFailure* failure) {
  // Drops messages from before this page's decoding, so that Fail does not blame them for what
  // goes wrong here.
  messages_->firstError.clear();
  TiffLayout layout;
  if (!ReadLayout(&layout, failure)) return false;
  // The upper limit of 2^24 also keeps both sizes within int, to which the decoders cast them.
  if (layout.width < 1 || layout.height < 1 || layout.width > (1u << 24) ||
      layout.height > (1u << 24)) {
    Fail("TIFF page with no or too many pixels:", failure);
    return false;
  }
  if (layout.samplesPerPixel > kMostSamplesPerPixel) {
    Fail("too many samples per pixel (" + std::to_string(layout.samplesPerPixel) + ", at most " +
             std::to_string(kMostSamplesPerPixel) + ") on TIFF page",
         failure);
    return false;
  }
  const uint16_t bits = layout.bitsPerSample;
  const bool gray =
      layout.photometric == PHOTOMETRIC_MINISBLACK || layout.photometric == PHOTOMETRIC_MINISWHITE;
  const bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
  const bool wholeSamples = bits == 8 || bits == 16;
  // The direct path reads by scanline, which libtiff does not offer for tiled files, and it needs
  // a stored sample for each colour. The tests below narrow it further by photometric type.
  bool direct = !TIFFIsTiled(tiff_) && layout.samplesPerPixel >= layout.colours;
  if (gray) {
    // Other grey depths, such as 12 bits, are left to the RGBA reader.
    direct = direct && (bits == 1 || bits == 2 || bits == 4 || wholeSamples);
  } else if (palette) {
    direct = direct && bits <= 8;
  } else if (layout.photometric == PHOTOMETRIC_RGB) {
    direct = direct && wholeSamples;
  } else if (layout.photometric == PHOTOMETRIC_SEPARATED) {
    // Separated pages may use inks other than CMYK, which cannot be delivered as CMYK samples. A
    // missing tag counts as CMYK.
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff_, TIFFTAG_INKSET, &inkSet);
    direct = direct && wholeSamples && inkSet == INKSET_CMYK;
  } else {
    direct = false;
  }
  const bool ok =
      direct ? DecodeDirect(layout, image, failure) : DecodeThroughRgba(layout, image, failure);
  if (!ok) return false;
  ReadResolutionAndProfile(image);
  // Lines read one by one were placed upright as they came; the RGBA
  // reader turns them itself.
  if (direct && IsQuarterTurn(layout.orientation)) std::swap(image->dpiX, image->dpiY);
  return true;
}

// Works line by line: read the planes in use, then for each pixel unpack, invert or look up, widen
// to 8 bits, composite on white and store. A line that needs turning goes through a buffer first.
bool TiffImages::DecodeDirect(const TiffLayout& layout, DecodedImage* image,
                              SourceFailure* failure) {
  const uint16_t bits = layout.bitsPerSample;
  const bool wide = bits == 16;
  const bool palette = layout.photometric == PHOTOMETRIC_PALETTE;
  PixelFormat format = PixelFormat::Gray8;
  if (palette) {
    format = PixelFormat::Rgb8;
  } else if (layout.colours == 1) {
    format = wide ? PixelFormat::Gray16 : PixelFormat::Gray8;
  } else if (layout.colours == 3) {
    format = wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8;
  } else {
    format = wide ? PixelFormat::Cmyk16 : PixelFormat::Cmyk8;
  }
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height);
  // With a single sample per pixel both planar settings store the same thing, so the simpler
  // contiguous path serves.
  const bool separate = layout.planar == PLANARCONFIG_SEPARATE && layout.samplesPerPixel > 1;
  const int planes = separate ? layout.samplesPerPixel : 1;
  const int samplesPerRow = separate ? 1 : layout.samplesPerPixel;
  const tmsize_t scanline = TIFFScanlineSize(tiff_);
  // Each line must hold the samples that are read from it.
  const uint64_t neededBits = static_cast<uint64_t>(layout.width) * samplesPerRow * bits;
  if (scanline <= 0 || static_cast<uint64_t>(scanline) * 8 < neededBits) {
    Fail("TIFF page with inconsistent line sizes:", failure);
    return false;
  }
  // Only the planes that are used are read: the colours and alpha.
  auto used = [&](int plane) {
    // Contiguous data has one plane holding everything. With separate CMYK planes and two spot
    // channels, planes 4 and 5 are neither read nor given memory.
    return !separate || plane < layout.colours || plane == layout.alphaSample;
  };
  int usedPlanes = 0;
  for (int plane = 0; plane < planes; ++plane)
    usedPlanes += used(plane);
  // Beside the pixels: a line per plane read, libtiff's strip buffer, and a
  // line to turn the image upright from.
  const size_t rowBytes = host::LineBytesOf(format, width);
  // Handed to AllocateImage so that it can weigh these buffers along with the pixels. The strip
  // counts for no more than kMaxTiffAllocation, the largest single allocation libtiff was allowed
  // when the file was opened.
  const uint64_t workingBytes =
      static_cast<uint64_t>(usedPlanes) * static_cast<uint64_t>(scanline) +
      std::min<uint64_t>(static_cast<uint64_t>(std::max<tmsize_t>(0, TIFFStripSize(tiff_))),
                         kMaxTiffAllocation) +
      (layout.orientation == ORIENTATION_TOPLEFT ? 0 : rowBytes);
  const bool turned = IsQuarterTurn(layout.orientation);
  // A quarter turn swaps the sides: 3000 by 2000 stored becomes 2000 by 3000 upright.
  if (!AllocateImage(path_, format, turned ? height : width, turned ? width : height, image,
                     failure, workingBytes)) {
    return false;
  }

  uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
  if (palette && !TIFFGetField(tiff_, TIFFTAG_COLORMAP, &red, &green, &blue)) {
    Fail("TIFF palette page without a colour map:", failure);
    return false;
  }
  // One slot per plane, even for unused ones, which stay empty: sampleAt finds a plane by its
  // sample number.
  std::vector<std::vector<uint8_t>> lines(static_cast<size_t>(planes));
  for (int plane = 0; plane < planes; ++plane) {
    if (used(plane)) lines[static_cast<size_t>(plane)].resize(static_cast<size_t>(scanline));
  }
  // Left empty for an upright image, which is then decoded straight into its own rows; the loop
  // below tests for that.
  std::vector<uint8_t> stored(layout.orientation == ORIENTATION_TOPLEFT ? 0 : rowBytes);
  const uint32_t maxValue = (1u << bits) - 1;
  const bool invert = layout.photometric == PHOTOMETRIC_MINISWHITE;
  const bool ink = IsInkFormat(format);
  const int colours = layout.colours;
  const int outputSamples = host::ChannelsOf(format);

  // Sample s of pixel x from the lines just read.
  auto sampleAt = [&](uint32_t x, int s) -> uint32_t {
    const uint8_t* line = lines[separate ? s : 0].data();
    // In contiguous RGBA, sample 1 of pixel 10 is at index 10 * 4 + 1 = 41; in separate planes it
    // is at index 10 of plane 1.
    const uint64_t index = separate ? x : static_cast<uint64_t>(x) * samplesPerRow + s;
    if (bits == 8) return line[index];
    if (bits == 16) return LoadSample16(line + 2 * index);
    // Samples are packed from the high bits down. With 2 bits, index 5 starts at bit 10: byte 1,
    // shifted right by 8 - 2 - 2 = 4.
    const uint64_t bit = index * bits;
    return (line[bit >> 3] >> (8 - bits - (bit & 7))) & maxValue;
  };

  for (int y = 0; y < height; ++y) {
    if (StopRequested()) {
      *failure = Stopped(path_);
      return false;
    }
    for (int plane = 0; plane < planes; ++plane) {
      if (!used(plane)) continue;
      if (TIFFReadScanline(tiff_, lines[plane].data(), static_cast<uint32_t>(y),
                           static_cast<uint16_t>(plane)) < 0) {
        Fail("truncated or corrupt TIFF page", failure);
        return false;
      }
    }
    uint8_t* row = stored.empty() ? image->Row(y) : stored.data();
    for (uint32_t x = 0; x < layout.width; ++x) {
      uint32_t values[4] = {0, 0, 0, 0};
      if (palette) {
        const uint32_t index = sampleAt(x, 0);
        // Colour map entries have 16 bits; the high byte is the 8-bit value, so 65535 gives 255.
        values[0] = red[index] >> 8;
        values[1] = green[index] >> 8;
        values[2] = blue[index] >> 8;
      } else {
        for (int c = 0; c < colours; ++c) {
          uint32_t value = sampleAt(x, c);
          // Inverted in the stored range, before widening. A 2-bit 1 where 0 is white becomes 3 -
          // 1 = 2, then (2 * 255 + 1) / 3 = 170.
          if (invert) value = maxValue - value;
          // Grey of fewer than 8 bits widens to the full 8.
          if (bits < 8) value = (value * 255 + maxValue / 2) / maxValue;
          values[c] = value;
        }
      }
      if (layout.alphaSample >= 0) {
        const uint64_t full = wide ? 65535 : 255;
        uint64_t alpha = sampleAt(x, layout.alphaSample);
        if (bits < 8) alpha = (alpha * 255 + maxValue / 2) / maxValue;
        for (int c = 0; c < outputSamples; ++c) {
          const uint64_t v = values[c];
          // No ink is white, so ink only has to be thinned by alpha: 200 at alpha 128 becomes 100.
          // Premultiplied ink has had this done already.
          if (ink) {
            values[c] =
                static_cast<uint32_t>(layout.premultiplied ? v : (v * alpha + full / 2) / full);
          } else {
            // In grey and RGB white is the full value, so the uncovered share of it is added.
            // Black at alpha 128 gives 127 by either formula; the minimum catches premultiplied
            // samples larger than their alpha.
            values[c] = static_cast<uint32_t>(
                layout.premultiplied ? std::min<uint64_t>(full, v + (full - alpha))
                                     : (v * alpha + full * (full - alpha) + full / 2) / full);
          }
        }
      }
      for (int c = 0; c < outputSamples; ++c) {
        const size_t index = static_cast<size_t>(x) * outputSamples + c;
        if (wide) {
          StoreSample16(row + 2 * index, static_cast<uint16_t>(values[c]));
        } else {
          row[index] = static_cast<uint8_t>(values[c]);
        }
      }
    }
    if (!stored.empty()) PlaceStoredLine(layout.orientation, width, height, y, row, image);
  }
  return true;
}

// Lets libtiff do the colour conversion, at the price of 8-bit depth and of holding the whole
// raster at once.
bool TiffImages::DecodeThroughRgba(const TiffLayout& layout, DecodedImage* image,
                                   SourceFailure* failure) {
  char reason[1024] = {};
  // Asked before allocating, and it fills reason with libtiff's explanation for the message.
  if (!TIFFRGBAImageOK(tiff_, reason)) {
    Fail(std::string("TIFF page in a layout that is not read (") + reason + "):", failure);
    return false;
  }
  const int width = static_cast<int>(layout.width);
  const int height = static_cast<int>(layout.height);
  // The RGBA raster takes 4 bytes a pixel, beside libtiff's strip or tile;
  // it becomes the image's RGB in place.
  const tmsize_t block = TIFFIsTiled(tiff_) ? TIFFTileSize(tiff_) : TIFFStripSize(tiff_);
  const uint64_t workingBytes =
      std::min<uint64_t>(static_cast<uint64_t>(std::max<tmsize_t>(0, block)), kMaxTiffAllocation);
  // Cmyk8 is used only for its 4 bytes per pixel, to make room for the raster. The format is
  // corrected once the pixels are packed.
  if (!AllocateImage(path_, PixelFormat::Cmyk8, width, height, image, failure, workingBytes)) {
    return false;
  }
  uint8_t* bytes = image->pixels.data();
  // The orientation is requested explicitly because libtiff's default raster starts with the
  // bottom row.
  if (!TIFFReadRGBAImageOriented(tiff_, layout.width, layout.height,
                                 reinterpret_cast<uint32_t*>(bytes), ORIENTATION_TOPLEFT, 0)) {
    Fail("truncated or corrupt TIFF page", failure);
    return false;
  }
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < pixels; ++i) {
    // Read whole before its three bytes are written, at or before it.
    uint32_t pixel;
    // Pixel 1 is read from bytes 4 to 7 and written to bytes 3 to 5, so going forwards never
    // overwrites a pixel still to be read. The raster holds packed words, so the channels are
    // taken with libtiff's macros rather than by byte position.
    std::memcpy(&pixel, bytes + 4 * i, sizeof pixel);
    // The raster is premultiplied: white shows through what is clear.
    const uint32_t clear = 255 - TIFFGetA(pixel);
    bytes[3 * i] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetR(pixel) + clear));
    bytes[3 * i + 1] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetG(pixel) + clear));
    bytes[3 * i + 2] = static_cast<uint8_t>(std::min<uint32_t>(255, TIFFGetB(pixel) + clear));
  }
  image->format = PixelFormat::Rgb8;
  // Cuts off the last quarter, which holds leftovers of the raster.
  image->pixels.resize(3 * pixels);
  return true;
}

}  // namespace

// Returns null with failure set when the file cannot be opened; otherwise the returned sequence
// takes over both the handle and the messages.
std::unique_ptr<ImageSequence> OpenTiffImages(const std::string& path, SourceFailure* failure) {
  auto messages = std::make_unique<TiffMessages>();
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) {
    *failure = UnreadableInput(path, "cannot open: out of memory");
    return nullptr;
  }
  // Has to be set before opening, since libtiff already allocates for the first directory then.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, messages.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, nullptr);
  // Cleared so that a value left by an earlier call cannot be reported as the reason for this
  // failure.
  errno = 0;
  TIFF* tiff = TIFFOpenExt(path.c_str(), "r", options);
  // libtiff has taken over the settings by now, so the options can go whether or not the file
  // opened.
  TIFFOpenOptionsFree(options);
  if (tiff == nullptr) {
    *failure = UnreadableInput(path, messages->firstError.empty()
                                         ? SystemFailure("cannot open", errno)
                                         : "corrupt TIFF: " + messages->firstError);
    return nullptr;
  }
  return std::make_unique<TiffImages>(path, tiff, std::move(messages));
}

}  // namespace corvane::print
