// The shared parts of the image readers.
#include "decoded_image.h"

#include <cstring>

namespace corvane::print {

SourceFailure UnreadableInput(const std::string& path, const std::string& what) {
  return SourceFailure{kExitUnreadable, path + ": " + what};
}

bool AllocateImage(const std::string& path, PixelFormat format, int width, int height,
                   DecodedImage* image, SourceFailure* failure) {
  if (width < 1 || height < 1) {
    *failure = UnreadableInput(path, "the image has no pixels");
    return false;
  }
  const size_t rowBytes = RowBytesOf(format, width);
  if (rowBytes > kMaxDecodedImageBytes / static_cast<size_t>(height)) {
    *failure =
        UnreadableInput(path, "the image is too large to print (" + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels, more than 1 GiB decoded)");
    return false;
  }
  image->format = format;
  image->width = width;
  image->height = height;
  image->pixels.assign(rowBytes * static_cast<size_t>(height),
                       WhiteSampleOf(format) == 0 ? 0x00 : 0xFF);
  return true;
}

bool ProfileFitsFormat(const std::vector<uint8_t>& profile, PixelFormat format) {
  // The colour space signature sits at bytes 16 to 19 of the profile header.
  if (profile.size() < 128) return false;
  const char* space = reinterpret_cast<const char*>(profile.data() + 16);
  switch (SamplesPerPixelOf(format)) {
    case 1:
      return std::memcmp(space, "GRAY", 4) == 0;
    case 3:
      return std::memcmp(space, "RGB ", 4) == 0;
    case 4:
      return std::memcmp(space, "CMYK", 4) == 0;
  }
  return false;
}

}  // namespace corvane::print
