// SPDX-License-Identifier: Apache-2.0
// Images decoded whole, one at a time, before they are placed on the paper;
// and the readers that decode each image file kind into them.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "page_source.h"
#include "pixel_layout.h"

namespace corvane::print {

// The most bytes one decoded image may take (a 100-megapixel photo at 16
// bits per sample fits); larger images are refused before they are decoded.
constexpr size_t kMaxDecodedImageBytes = size_t{1} << 30;

struct DecodedImage {
  PixelFormat format = PixelFormat::Rgb8;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // height lines of host::LineBytesOf(format, width)
  double dpiX = 0;              // the image's own resolution; 0 when it has none
  double dpiY = 0;
  std::vector<uint8_t> iccProfile;

  const uint8_t* Row(int y) const { return pixels.data() + host::LineBytesOf(format, width) * y; }
  uint8_t* Row(int y) { return pixels.data() + host::LineBytesOf(format, width) * y; }
};

// Checks an image's size against kMaxDecodedImageBytes and allocates its
// pixels, white. False, with *failure set, when it is too large.
bool AllocateImage(const std::string& path, PixelFormat format, int width, int height,
                   DecodedImage* image, SourceFailure* failure);

// The images of one file, in order: one for most files, one per page of a
// multi-page TIFF or of a stream of PNM images.
class ImageSequence {
 public:
  virtual ~ImageSequence() = default;
  // Decodes the next image. False at the end (failure->message empty) or
  // when the image cannot be decoded (message set, exit code 3).
  virtual bool NextImage(DecodedImage* image, SourceFailure* failure) = 0;
};

// Each is nothing, with *failure set, when the file cannot be opened.
std::unique_ptr<ImageSequence> OpenPngImages(const std::string& path, SourceFailure* failure);
std::unique_ptr<ImageSequence> OpenJpegImages(const std::string& path, SourceFailure* failure);
std::unique_ptr<ImageSequence> OpenTiffImages(const std::string& path, SourceFailure* failure);
std::unique_ptr<ImageSequence> OpenPnmImages(const std::string& path, SourceFailure* failure);

// Turns an image upright from how it was stored, by an EXIF/TIFF
// orientation (1 to 8: 1 is upright, 6 was taken with the camera turned a
// quarter to the right, ...). Other values leave it as it is.
void OrientImage(int orientation, DecodedImage* image);

// The orientation an EXIF block (the body of a JPEG APP1 marker, from
// "Exif\0\0" on) records; 1 when it records none or cannot be read.
int ExifOrientation(const uint8_t* bytes, size_t size);

// An embedded profile is kept only when its colour space is the image's:
// a grey profile on an RGB image would not load for separation.
bool ProfileFitsFormat(const std::vector<uint8_t>& profile, PixelFormat format);

// "what: the system's reason" for an errno value, taken before anything
// else can change errno.
std::string SystemFailure(const char* what, int error);

// A failure of an unreadable input: exit code 3, the path first.
SourceFailure UnreadableInput(const std::string& path, const std::string& what);

// A file that holds one image, decoded by Decode from the open file. The
// context carries the file, the image, the failure and the path in, and
// tells whether the decoder ran out of bytes (truncated), refused a size
// it had already reported (tooLarge), or what the library said (message);
// kind names the format in messages ("PNG", "JPEG").
template <typename Context, bool (*Decode)(Context*)>
class SingleImageFile : public ImageSequence {
 public:
  SingleImageFile(std::string path, std::FILE* file, const char* kind)
      : path_(std::move(path)), file_(file), kind_(kind) {}
  ~SingleImageFile() override { std::fclose(file_); }

  bool NextImage(DecodedImage* image, SourceFailure* failure) override {
    *failure = SourceFailure{};
    if (done_) return false;
    done_ = true;
    *image = DecodedImage{};
    Context context;
    context.file = file_;
    context.image = image;
    context.failure = failure;
    context.path = &path_;
    if (Decode(&context)) return true;
    if (!context.tooLarge) {
      *failure = UnreadableInput(
          path_, context.truncated
                     ? "truncated " + kind_ + ": the file ends before the image is complete"
                     : "corrupt " + kind_ + ": " + context.message);
    }
    *image = DecodedImage{};
    return false;
  }

  // Nothing, with *failure set, when the file cannot be opened.
  static std::unique_ptr<ImageSequence> Open(const std::string& path, const char* kind,
                                             SourceFailure* failure) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      *failure = UnreadableInput(path, SystemFailure("cannot open", errno));
      return nullptr;
    }
    return std::make_unique<SingleImageFile>(path, file, kind);
  }

 private:
  std::string path_;
  std::FILE* file_;
  std::string kind_;
  bool done_ = false;
};

}  // namespace corvane::print
