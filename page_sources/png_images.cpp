// SPDX-License-Identifier: Apache-2.0
// PNG images through libpng: every colour type and bit depth, interlaced or
// not, expanded to 8 or 16 bits of grey or RGB with any transparency
// composited on white paper. An iCCP profile comes along; without one the
// image is taken as sRGB (gAMA and sRGB chunks included).
//
// libpng reports errors by longjmp. The decoding function keeps no object
// with a destructor alive across a libpng call: everything it fills lives in
// the context record that its caller owns.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "decoded_image.h"
#include "subprocess/stop_request.h"

namespace corvane::print {
namespace {

struct PngContext {
  std::FILE* file = nullptr;
  std::jmp_buf jump;
  char message[200] = {};
  bool truncated = false;
  bool tooLarge = false;
  bool stopped = false;
  DecodedImage* image = nullptr;
  SourceFailure* failure = nullptr;
  const std::string* path = nullptr;
  const process::StopRequest* stop = nullptr;
  std::vector<png_bytep> rows;
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  std::longjmp(context->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp png, png_bytep into, size_t length) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (std::fread(into, 1, length, context->file) != length) {
    context->truncated = true;
    png_error(png, "the file ends early");
  }
}

// Composites the grey+alpha or RGBA samples that fill the image's pixels on
// white, in place, into its grey or RGB, and drops the room the alpha took:
// each pixel is written no later than where it was read from, so one buffer
// serves both.
template <typename Sample>
void CompositeOnWhite(DecodedImage* image, int channels) {
  const uint64_t full = sizeof(Sample) == 2 ? 65535 : 255;
  const int colours = channels - 1;
  const size_t pixels = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  Sample* samples = reinterpret_cast<Sample*>(image->pixels.data());
  const Sample* from = samples;
  Sample* to = samples;
  for (size_t i = 0; i < pixels; ++i) {
    const uint64_t alpha = from[colours];
    for (int c = 0; c < colours; ++c) {
      to[c] = static_cast<Sample>((from[c] * alpha + full * (full - alpha) + full / 2) / full);
    }
    from += channels;
    to += colours;
  }
  image->pixels.resize(pixels * static_cast<size_t>(colours) * sizeof(Sample));
}

bool DecodePng(PngContext* context) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, context, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(context->message, sizeof context->message, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(context->jump)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, context, ReadPngBytes);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colourType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) {
    // PNG stores 16-bit samples big-endian; the page sources use native order.
    const uint16_t probe = 1;
    if (*reinterpret_cast<const uint8_t*>(&probe) == 1) png_set_swap(png);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const int channels = png_get_channels(png, info);
  const bool wide = png_get_bit_depth(png, info) == 16;
  const bool alpha = channels == 2 || channels == 4;
  const int colours = alpha ? channels - 1 : channels;
  const PixelFormat format = colours == 1 ? (wide ? PixelFormat::Gray16 : PixelFormat::Gray8)
                                          : (wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8);
  // The decoded lines (with their alpha, which is composited away in
  // place afterwards) and a pointer per line are all the memory it takes.
  const uint64_t rowBytes = png_get_rowbytes(png, info);
  const uint64_t rowPointers = uint64_t{height} * sizeof(png_bytep);
  if (width > (1u << 24) || height > (1u << 24) ||
      !FitsImageMemory(*context->path, width, height, rowBytes * height + rowPointers,
                       context->failure) ||
      !AllocateImage(*context->path, format, static_cast<int>(width), static_cast<int>(height),
                     context->image, context->failure, rowPointers, !alpha)) {
    context->tooLarge = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // With alpha the pixels start as the decoded samples, alpha included.
  if (alpha) context->image->pixels.assign(rowBytes * height, 0);
  uint8_t* target = context->image->pixels.data();
  context->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    context->rows[y] = target + rowBytes * y;

  png_uint_32 resolutionX = 0, resolutionY = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &resolutionX, &resolutionY, &unit) && unit == PNG_RESOLUTION_METER) {
    context->image->dpiX = resolutionX * 0.0254;
    context->image->dpiY = resolutionY * 0.0254;
  }
  png_charp profileName = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &profileName, &compression, &profile, &profileLength) &&
      profile != nullptr) {
    context->image->iccProfile.assign(profile, profile + profileLength);
  }

  // Line by line (each pass of an interlaced image over every line), so
  // that a stop is seen between lines.
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      if (context->stop && context->stop->Requested()) {
        context->stopped = true;
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
      }
      png_read_row(png, context->rows[y], nullptr);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);

  if (alpha) {
    if (wide) {
      CompositeOnWhite<uint16_t>(context->image, channels);
    } else {
      CompositeOnWhite<uint8_t>(context->image, channels);
    }
  }
  if (!ProfileFitsFormat(context->image->iccProfile, format)) context->image->iccProfile.clear();
  return true;
}

}  // namespace

std::unique_ptr<ImageSequence> OpenPngImages(const std::string& path, SourceFailure* failure) {
  return SingleImageFile<PngContext, DecodePng>::Open(path, "PNG", failure);
}

}  // namespace corvane::print
