// SPDX-License-Identifier: Apache-2.0
// PNM and PAM image files: every image of the file, one after another.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "byte_stream.h"
#include "decoded_image.h"
#include "pnm_reader.h"

namespace corvane::print {
namespace {

// Hands out the images of one open file in file order. Each call has the reader parse the next
// header, sizes the picture from it, then fills it row by row, looking for a stop before each row.
// The descriptor belongs to this object from construction and is closed with it. A clean end
// returns false with the failure left blank; a stop or a damaged row drops the partly filled
// picture.
class PnmImages : public ImageSequence {
 public:
  PnmImages(std::string path, int descriptor)
      : path_(std::move(path)), descriptor_(descriptor), stream_(descriptor), reader_(&stream_) {}
  ~PnmImages() override { close(descriptor_); }

  bool NextImage(DecodedImage* image, SourceFailure* failure) override {
    *failure = SourceFailure{};
    *image = DecodedImage{};
    PnmHeader header;
    std::string error;
    switch (reader_.ReadHeader(&header, &error)) {
      case PnmHeaderResult::End:
        return false;
      case PnmHeaderResult::Malformed:
        *failure = UnreadableInput(path_, error);
        return false;
      case PnmHeaderResult::Image:
        break;
    }
    // Counted before the rows are read, so a damaged first image is reported as "image 1".
    ++images_;
    if (!AllocateImage(path_, header.format, header.width, header.height, image, failure)) {
      return false;
    }
    for (int y = 0; y < header.height; ++y) {
      if (StopRequested()) {
        *failure = Stopped(path_);
        *image = DecodedImage{};
        return false;
      }
      if (!reader_.ReadRow(image->Row(y), &error)) {
        *failure = UnreadableInput(path_, "image " + std::to_string(images_) + ": " + error);
        *image = DecodedImage{};
        return false;
      }
    }
    return true;
  }

 private:
  std::string path_;
  int descriptor_;
  DescriptorByteStream stream_;
  // Declared after stream_ because it is built from that member's address, and members are
  // initialised in declaration order.
  PnmReader reader_;
  int images_ = 0;
};

}  // namespace

std::unique_ptr<ImageSequence> OpenPnmImages(const std::string& path, SourceFailure* failure) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    *failure = UnreadableInput(path, SystemFailure("cannot open", errno));
    return nullptr;
  }
  return std::make_unique<PnmImages>(path, descriptor);
}

}  // namespace corvane::print
