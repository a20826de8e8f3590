// SPDX-License-Identifier: Apache-2.0
// JPEG images through libjpeg-turbo: grey, YCbCr (delivered as RGB), and
// CMYK or YCCK (delivered as CMYK ink, undoing the inversion of files with
// an Adobe marker, which store 0 for full ink), turned upright by their EXIF
// orientation. An ICC profile carried in APP2 markers comes along.
//
// libjpeg reports errors by longjmp, and a file that ends early only as a
// warning; both end the decoding here. The decoding function keeps no
// object with a destructor alive across a libjpeg call.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE before it, and jerror.h needs jpeglib.h.
#include <jerror.h>
#include <jpeglib.h>

#include "decoded_image.h"

namespace corvane::print {
namespace {

struct JpegContext {
  jpeg_error_mgr errors;  // first, so that the library's pointer is ours too
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool truncated = false;
  bool tooLarge = false;
  std::FILE* file = nullptr;
  DecodedImage* image = nullptr;
  SourceFailure* failure = nullptr;
  const std::string* path = nullptr;
  jpeg_decompress_struct decoder;
};

[[noreturn]] void OnJpegError(j_common_ptr decoder) {
  auto* context = reinterpret_cast<JpegContext*>(decoder->err);
  decoder->err->format_message(decoder, context->message);
  std::longjmp(context->jump, 1);
}

// Warnings about damaged data would otherwise let a grey or garbled image
// print as if it were whole.
void OnJpegMessage(j_common_ptr decoder, int level) {
  if (level >= 0) return;  // trace messages
  const int code = decoder->err->msg_code;
  if (code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegContext*>(decoder->err)->truncated = true;
    OnJpegError(decoder);
  }
  if (code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC || code == JWRN_NOT_SEQUENTIAL) {
    OnJpegError(decoder);
  }
}

bool DecodeJpeg(JpegContext* context) {
  // The decoder lives in the context, not in this frame: libjpeg changes it
  // between setjmp and a longjmp.
  jpeg_decompress_struct& decoder = context->decoder;
  std::memset(&decoder, 0, sizeof decoder);
  decoder.err = jpeg_std_error(&context->errors);
  context->errors.error_exit = OnJpegError;
  context->errors.emit_message = OnJpegMessage;
  if (setjmp(context->jump)) {
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  jpeg_create_decompress(&decoder);
  jpeg_stdio_src(&decoder, context->file);
  jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&decoder, TRUE);
  // Refused before libjpeg sizes its own buffers by the header: a
  // progressive image would otherwise have a buffer for all its
  // coefficients allocated first.
  const uint64_t headerBytes = uint64_t{decoder.image_width} * decoder.image_height *
                               static_cast<uint64_t>(std::max(1, decoder.num_components));
  if (headerBytes > kMaxDecodedImageBytes) {
    *context->failure = UnreadableInput(
        *context->path, "the image is too large to print (" + std::to_string(decoder.image_width) +
                            " x " + std::to_string(decoder.image_height) +
                            " pixels, more than 1 GiB decoded)");
    context->tooLarge = true;
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  decoder.mem->max_memory_to_use = static_cast<long>(kMaxDecodedImageBytes);

  PixelFormat format = PixelFormat::Rgb8;
  switch (decoder.jpeg_color_space) {
    case JCS_GRAYSCALE:
      decoder.out_color_space = JCS_GRAYSCALE;
      format = PixelFormat::Gray8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      decoder.out_color_space = JCS_CMYK;
      format = PixelFormat::Cmyk8;
      break;
    default:
      decoder.out_color_space = JCS_RGB;
      format = PixelFormat::Rgb8;
      break;
  }
  jpeg_start_decompress(&decoder);
  if (decoder.output_components != host::ChannelsOf(format) ||
      !AllocateImage(*context->path, format, static_cast<int>(decoder.output_width),
                     static_cast<int>(decoder.output_height), context->image, context->failure)) {
    if (context->failure->message.empty()) {
      *context->failure = UnreadableInput(*context->path, "unexpected JPEG colour layout");
    }
    context->tooLarge = true;
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  DecodedImage* image = context->image;
  if (decoder.density_unit == 1 || decoder.density_unit == 2) {
    const double perInch = decoder.density_unit == 1 ? 1.0 : 2.54;
    image->dpiX = decoder.X_density * perInch;
    image->dpiY = decoder.Y_density * perInch;
  }
  JOCTET* profile = nullptr;
  unsigned int profileLength = 0;
  if (jpeg_read_icc_profile(&decoder, &profile, &profileLength) && profile != nullptr) {
    image->iccProfile.assign(profile, profile + profileLength);
    std::free(profile);
  }
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW row = image->Row(static_cast<int>(decoder.output_scanline));
    jpeg_read_scanlines(&decoder, &row, 1);
  }
  const bool invertedInk = format == PixelFormat::Cmyk8 && decoder.saw_Adobe_marker;
  int orientation = 1;
  for (jpeg_saved_marker_ptr marker = decoder.marker_list; marker; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1) {
      orientation = ExifOrientation(marker->data, marker->data_length);
      break;
    }
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);

  if (invertedInk) {
    for (uint8_t& sample : image->pixels)
      sample = static_cast<uint8_t>(255 - sample);
  }
  // Cameras store a photo as the sensor saw it and record how it was held.
  OrientImage(orientation, image);
  if (!ProfileFitsFormat(image->iccProfile, format)) image->iccProfile.clear();
  return true;
}

}  // namespace

std::unique_ptr<ImageSequence> OpenJpegImages(const std::string& path, SourceFailure* failure) {
  return SingleImageFile<JpegContext, DecodeJpeg>::Open(path, "JPEG", failure);
}

}  // namespace corvane::print
