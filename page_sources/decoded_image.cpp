// SPDX-License-Identifier: Apache-2.0
// The shared parts of the image readers.
#include "decoded_image.h"

#include <cstring>
#include <utility>

namespace corvane::print {

std::string SystemFailure(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

SourceFailure UnreadableInput(const std::string& path, const std::string& what) {
  return SourceFailure{kExitUnreadable, path + ": " + what};
}

bool AllocateImage(const std::string& path, PixelFormat format, int width, int height,
                   DecodedImage* image, SourceFailure* failure) {
  if (width < 1 || height < 1) {
    *failure = UnreadableInput(path, "the image has no pixels");
    return false;
  }
  const size_t rowBytes = host::LineBytesOf(format, width);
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
  switch (host::ChannelsOf(format)) {
    case 1:
      return std::memcmp(space, "GRAY", 4) == 0;
    case 3:
      return std::memcmp(space, "RGB ", 4) == 0;
    case 4:
      return std::memcmp(space, "CMYK", 4) == 0;
  }
  return false;
}

void OrientImage(int orientation, DecodedImage* image) {
  if (orientation < 2 || orientation > 8 || image->pixels.empty()) return;
  const int width = image->width;
  const int height = image->height;
  const bool turned = orientation >= 5;  // a quarter turn swaps the sides
  const int newWidth = turned ? height : width;
  const int newHeight = turned ? width : height;
  const size_t pixelBytes = PixelBytesOf(image->format);
  std::vector<uint8_t> upright(image->pixels.size());
  for (int y = 0; y < newHeight; ++y) {
    uint8_t* to =
        upright.data() + host::LineBytesOf(image->format, newWidth) * static_cast<size_t>(y);
    for (int x = 0; x < newWidth; ++x) {
      // Where the upright pixel (x, y) was stored.
      int fromX = x, fromY = y;
      switch (orientation) {
        case 2:  // mirrored
          fromX = width - 1 - x;
          break;
        case 3:  // upside down
          fromX = width - 1 - x;
          fromY = height - 1 - y;
          break;
        case 4:  // mirrored upside down
          fromY = height - 1 - y;
          break;
        case 5:  // mirrored, a quarter turn
          fromX = y;
          fromY = x;
          break;
        case 6:  // a quarter turn to the right
          fromX = y;
          fromY = height - 1 - x;
          break;
        case 7:  // mirrored, three quarters
          fromX = width - 1 - y;
          fromY = height - 1 - x;
          break;
        case 8:  // a quarter turn to the left
          fromX = width - 1 - y;
          fromY = x;
          break;
      }
      std::memcpy(to + pixelBytes * static_cast<size_t>(x),
                  image->Row(fromY) + pixelBytes * static_cast<size_t>(fromX), pixelBytes);
    }
  }
  image->pixels = std::move(upright);
  image->width = newWidth;
  image->height = newHeight;
  if (turned) std::swap(image->dpiX, image->dpiY);
}

int ExifOrientation(const uint8_t* bytes, size_t size) {
  // "Exif\0\0", then a TIFF header: byte order, 42, the first IFD's offset.
  constexpr size_t kTiff = 6;
  if (size < kTiff + 8 || std::memcmp(bytes, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = bytes + kTiff;
  const size_t length = size - kTiff;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  const auto read16 = [&](size_t at) -> uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  const auto read32 = [&](size_t at) -> uint32_t {
    return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
  };
  if (read16(2) != 42) return 1;
  const size_t directory = read32(4);
  if (directory > length || length - directory < 2) return 1;
  const size_t entries = read16(directory);
  for (size_t i = 0; i < entries; ++i) {
    const size_t entry = directory + 2 + 12 * i;
    if (entry > length || length - entry < 12) return 1;
    // Orientation: tag 274, one SHORT.
    if (read16(entry) == 274 && read16(entry + 2) == 3 && read32(entry + 4) == 1) {
      const uint32_t value = read16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

}  // namespace corvane::print
