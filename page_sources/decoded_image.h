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
#include "subprocess/stop_request.h"

namespace corvane::print {

// The most memory the decoding of one image may hold at once, every buffer
// counted: the decoded pixels, the decoder's working lines and buffers (a
// line per plane read, samples with alpha before they are composited, the
// codec's own pool). A 100-megapixel photo at 16 bits per sample fits;
// larger images are refused before they are decoded.
constexpr size_t kMaxImageMemoryBytes = size_t{1} << 30;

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

// "what: the system's reason" for an errno value, taken before anything
// else can change errno.
std::string SystemFailure(const char* what, int error);

// A failure of an unreadable input: exit code 3, the path first.
SourceFailure UnreadableInput(const std::string& path, const std::string& what);

// Whether bytes of memory for an image of width x height pixels fit in
// kMaxImageMemoryBytes. False, with *failure set (exit code 3, "too large
// to print"), when they do not.
bool FitsImageMemory(const std::string& path, int64_t width, int64_t height, uint64_t bytes,
                     SourceFailure* failure);

// Checks that an image's pixels and the working memory its decoder holds
// beside them fit in kMaxImageMemoryBytes, and allocates the pixels, white
// (or only sets the size, for a decoder that allocates the pixels itself).
// False, with *failure set, when they do not.
bool AllocateImage(const std::string& path, PixelFormat format, int width, int height,
                   DecodedImage* image, SourceFailure* failure, uint64_t workingBytes = 0,
                   bool allocate = true);

// The images of one file, in order: one for most files, one per page of a
// multi-page TIFF or of a stream of PNM images.
class ImageSequence {
 public:
  virtual ~ImageSequence() = default;
  // Decodes the next image. False at the end (failure->message empty) or
  // when the image cannot be decoded (message set, exit code 3).
  virtual bool NextImage(DecodedImage* image, SourceFailure* failure) = 0;
  // A stop request the decoding watches between lines (null: none).
  void WatchStop(const process::StopRequest* stop) { stop_ = stop; }

 protected:
  bool StopRequested() const { return stop_ && stop_->Requested(); }
  // What a stopped decoding reports.
  static SourceFailure Stopped(const std::string& path) {
    return UnreadableInput(path, "stopped while the image was being decoded");
  }
  const process::StopRequest* stop_ = nullptr;
};

// Each is nothing, with *failure set, when the file cannot be opened.
std::unique_ptr<ImageSequence> OpenPngImages(const std::string& path, SourceFailure* failure);
std::unique_ptr<ImageSequence> OpenJpegImages(const std::string& path, SourceFailure* failure);
std::unique_ptr<ImageSequence> OpenTiffImages(const std::string& path, SourceFailure* failure);
std::unique_ptr<ImageSequence> OpenPnmImages(const std::string& path, SourceFailure* failure);

// An EXIF/TIFF orientation: how an image was stored (1 to 8: 1 is upright,
// 6 was taken with the camera turned a quarter to the right, ...); other
// values count as 1. From 5 on the stored width is the upright height.
int UsableOrientation(int orientation);
inline bool IsQuarterTurn(int orientation) {
  return UsableOrientation(orientation) >= 5;
}

// Puts stored line y (of an image stored storedWidth x storedHeight in the
// orientation) where it belongs in the upright image, which is already
// allocated at the upright size: the image is turned as it is decoded,
// without a second copy of its pixels.
void PlaceStoredLine(int orientation, int storedWidth, int storedHeight, int y, const uint8_t* line,
                     DecodedImage* upright);

// The orientation an EXIF block (the body of a JPEG APP1 marker, from
// "Exif\0\0" on) records; 1 when it records none or cannot be read.
int ExifOrientation(const uint8_t* bytes, size_t size);

// An embedded profile is kept only when its colour space is the image's:
// a grey profile on an RGB image would not load for separation.
bool ProfileFitsFormat(const std::vector<uint8_t>& profile, PixelFormat format);

// A file that holds one image, decoded by Decode from the open file. The
// context carries the file, the image, the failure, the path and the stop
// request in, and tells whether the decoder ran out of bytes (truncated),
// refused a size it had already reported (tooLarge), was stopped
// (stopped), or what the library said (message); kind names the format in
// messages ("PNG", "JPEG").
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
    context.stop = stop_;
    if (Decode(&context)) return true;
    if (context.stopped) {
      *failure = Stopped(path_);
    } else if (!context.tooLarge) {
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
