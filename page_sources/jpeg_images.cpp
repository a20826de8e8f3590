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
#include <utility>

// jpeglib.h needs size_t and FILE before it, and jerror.h needs jpeglib.h.
#include <jerror.h>
#include <jpeglib.h>

#include "decoded_image.h"
#include "subprocess/stop_request.h"

namespace corvane::print {
namespace {

struct JpegContext {
  jpeg_error_mgr errors;  // first, so that the library's pointer is ours too
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool truncated = false;
  bool tooLarge = false;
  bool stopped = false;
  const process::StopRequest* stop = nullptr;
  std::FILE* file = nullptr;
  DecodedImage* image = nullptr;
  SourceFailure* failure = nullptr;
  const std::string* path = nullptr;
  jpeg_decompress_struct decoder;
};

[[noreturn]] void OnJpegError(j_common_ptr decoder) {
  auto* context = reinterpret_cast<JpegContext*>(decoder->err);
  const int code = decoder->err->msg_code;
  if (code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY) {
    // libjpeg's own buffers would take more than the memory left for them.
    auto* d = reinterpret_cast<j_decompress_ptr>(decoder);
    FitsImageMemory(*context->path, d->image_width, d->image_height, UINT64_MAX, context->failure);
    context->tooLarge = true;
  }
  decoder->err->format_message(decoder, context->message);
  std::longjmp(context->jump, 1);
}

// Warnings about damaged data would otherwise let a grey or garbled image
// print as if it were whole: libjpeg fills what it could not decode with
// grey. A scan that meets a marker before its data is complete (the data
// cut short and an end marker appended) is such damage.
void OnJpegMessage(j_common_ptr decoder, int level) {
  if (level >= 0) return;  // trace messages
  const int code = decoder->err->msg_code;
  if (code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegContext*>(decoder->err)->truncated = true;
    OnJpegError(decoder);
  }
  if (code == JWRN_HUFF_BAD_CODE || code == JWRN_MUST_RESYNC || code == JWRN_NOT_SEQUENTIAL ||
      code == JWRN_HIT_MARKER || code == JWRN_BOGUS_PROGRESSION) {
    OnJpegError(decoder);
  }
}

// The most bytes of metadata markers kept for a photo (its EXIF block and
// its ICC profile, which may take 255 markers of 64 KiB).
constexpr uint64_t kMostMetadataBytes = uint64_t{17} << 20;

// The bytes of the APP1 and APP2 markers (EXIF, ICC) before the first scan,
// which libjpeg keeps in memory when asked to save them; read from the
// file's headers, which are left to be read again from the start.
uint64_t MetadataMarkerBytes(std::FILE* file) {
  uint64_t total = 0;
  if (std::fgetc(file) != 0xFF || std::fgetc(file) != 0xD8) {
    std::rewind(file);
    return 0;
  }
  for (;;) {
    int byte = std::fgetc(file);
    while (byte != EOF && byte != 0xFF)
      byte = std::fgetc(file);
    while (byte == 0xFF)
      byte = std::fgetc(file);
    // The end of the headers (a scan, the image's end) or of the file.
    if (byte == EOF || byte == 0xDA || byte == 0xD9) break;
    // Markers without a length.
    if (byte == 0x01 || (byte >= 0xD0 && byte <= 0xD7)) continue;
    const int high = std::fgetc(file);
    const int low = std::fgetc(file);
    if (high == EOF || low == EOF) break;
    const long length = high << 8 | low;
    if (length < 2) break;
    if (byte == 0xE1 || byte == 0xE2) total += static_cast<uint64_t>(length);
    if (std::fseek(file, length - 2, SEEK_CUR) != 0) break;
  }
  std::rewind(file);
  return total;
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
  // The metadata libjpeg will keep is counted (and bounded) first: a file
  // of nothing but markers would otherwise be held whole.
  const uint64_t metadataBytes = MetadataMarkerBytes(context->file);
  if (metadataBytes > kMostMetadataBytes) {
    *context->failure = UnreadableInput(
        *context->path, "corrupt JPEG: " + std::to_string(metadataBytes >> 20) +
                            " MiB of metadata markers, more than any photo carries");
    context->tooLarge = true;
    return false;
  }
  jpeg_create_decompress(&decoder);
  jpeg_stdio_src(&decoder, context->file);
  jpeg_save_markers(&decoder, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&decoder, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&decoder, TRUE);
  int orientation = 1;
  for (jpeg_saved_marker_ptr marker = decoder.marker_list; marker; marker = marker->next) {
    if (marker->marker == JPEG_APP0 + 1) {
      orientation = ExifOrientation(marker->data, marker->data_length);
      break;
    }
  }
  // Refused before libjpeg sizes its own buffers by the header: the pixels,
  // and a line to turn the photo upright from, must leave room under the
  // cap, and libjpeg's buffers (all the coefficients of a progressive
  // image) must fit in what is left.
  const uint64_t lineBytes =
      uint64_t{decoder.image_width} * static_cast<uint64_t>(std::max(1, decoder.num_components));
  const uint64_t workingBytes = (orientation == 1 ? 0 : lineBytes) + metadataBytes;
  const uint64_t pixelBytes = lineBytes * decoder.image_height;
  if (!FitsImageMemory(*context->path, decoder.image_width, decoder.image_height,
                       pixelBytes + workingBytes, context->failure)) {
    context->tooLarge = true;
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  decoder.mem->max_memory_to_use =
      static_cast<long>(std::max<uint64_t>(kMaxImageMemoryBytes - pixelBytes - workingBytes, 1));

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
  const int storedWidth = static_cast<int>(decoder.output_width);
  const int storedHeight = static_cast<int>(decoder.output_height);
  const bool turned = IsQuarterTurn(orientation);
  if (decoder.output_components != host::ChannelsOf(format) ||
      !AllocateImage(*context->path, format, turned ? storedHeight : storedWidth,
                     turned ? storedWidth : storedHeight, context->image, context->failure,
                     workingBytes)) {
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
  // Cameras store a photo as the sensor saw it and record how it was held:
  // each line goes where it belongs upright as it is decoded. The line
  // buffer is libjpeg's, so that nothing of ours needs freeing after a
  // longjmp.
  JSAMPARRAY stored = orientation == 1 ? nullptr
                                       : (*decoder.mem->alloc_sarray)(
                                             reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                             static_cast<JDIMENSION>(lineBytes), 1);
  while (decoder.output_scanline < decoder.output_height) {
    if (context->stop && context->stop->Requested()) {
      context->stopped = true;
      jpeg_destroy_decompress(&decoder);
      return false;
    }
    const int y = static_cast<int>(decoder.output_scanline);
    JSAMPROW row = stored ? stored[0] : image->Row(y);
    if (jpeg_read_scanlines(&decoder, &row, 1) != 1) {
      std::snprintf(context->message, sizeof context->message, "line %d could not be decoded", y);
      jpeg_destroy_decompress(&decoder);
      return false;
    }
    if (stored) PlaceStoredLine(orientation, storedWidth, storedHeight, y, row, image);
  }
  const bool invertedInk = format == PixelFormat::Cmyk8 && decoder.saw_Adobe_marker;
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  if (turned) std::swap(image->dpiX, image->dpiY);

  if (invertedInk) {
    for (uint8_t& sample : image->pixels)
      sample = static_cast<uint8_t>(255 - sample);
  }
  if (!ProfileFitsFormat(image->iccProfile, format)) image->iccProfile.clear();
  return true;
}

}  // namespace

std::unique_ptr<ImageSequence> OpenJpegImages(const std::string& path, SourceFailure* failure) {
  return SingleImageFile<JpegContext, DecodeJpeg>::Open(path, "JPEG", failure);
}

}  // namespace corvane::print
