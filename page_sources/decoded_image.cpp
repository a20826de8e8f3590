// SPDX-License-Identifier: Apache-2.0
// The shared parts of the image readers.
#include "decoded_image.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace corvane::print {

// Bounds and allocates the memory of a decoded image, turns its stored lines upright as they
// arrive, and checks embedded EXIF and profile data. AllocateImage comes before PlaceStoredLine,
// which writes into pixels that must already have the upright size. Refusals are reported through
// a SourceFailure that begins with the path. Unusable orientation data is no failure and falls
// back to 1, upright.
std::string SystemFailure(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

SourceFailure UnreadableInput(const std::string& path, const std::string& what) {
  return SourceFailure{kExitUnreadable, path + ": " + what};
}

bool FitsImageMemory(const std::string& path, int64_t width, int64_t height, uint64_t bytes,
                     SourceFailure* failure) {
  // The limit is inclusive, and failure is written only on a refusal.
  if (bytes <= kMaxImageMemoryBytes) return true;
  *failure = UnreadableInput(path, "the image is too large to print (" + std::to_string(width) +
                                       " x " + std::to_string(height) +
                                       " pixels, more than 1 GiB of memory to decode)");
  return false;
}

bool AllocateImage(const std::string& path, PixelFormat format, int width, int height,
                   DecodedImage* image, SourceFailure* failure, uint64_t workingBytes,
                   bool allocate) {
  if (width < 1 || height < 1) {
    *failure = UnreadableInput(path, "the image has no pixels");
    return false;
  }
  const size_t rowBytes = host::LineBytesOf(format, width);
  // Dividing the limit avoids a product that could overflow: at height 1000 a line may hold at
  // most 1073741 bytes. With both parts within the limit, the sum formed below cannot wrap.
  if (rowBytes > kMaxImageMemoryBytes / static_cast<size_t>(height) ||
      workingBytes > kMaxImageMemoryBytes) {
    // UINT64_MAX exceeds the limit for certain, so this call always refuses and the message is
    // worded in one place.
    return FitsImageMemory(path, width, height, UINT64_MAX, failure);
  }
  if (!FitsImageMemory(path, width, height, rowBytes * static_cast<size_t>(height) + workingBytes,
                       failure)) {
    return false;
  }
  image->format = format;
  image->width = width;
  image->height = height;
  if (allocate) {
    // One byte value fills samples of any width, as white is either all bits clear or all bits
    // set.
    image->pixels.assign(rowBytes * static_cast<size_t>(height),
                         WhiteSampleOf(format) == 0 ? 0x00 : 0xFF);
  }
  return true;
}

bool ProfileFitsFormat(const std::vector<uint8_t>& profile, PixelFormat format) {
  // The colour space signature sits at bytes 16 to 19 of the profile header.
  if (profile.size() < 128) return false;
  const char* space = reinterpret_cast<const char*>(profile.data() + 16);
  // The signature is compared as four bytes, hence the trailing space in "RGB ". A profile for
  // another colour space is rejected even if its channel count matches, and other channel counts
  // accept none.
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

int UsableOrientation(int orientation) {
  return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

void PlaceStoredLine(int orientation, int storedWidth, int storedHeight, int y, const uint8_t* line,
                     DecodedImage* upright) {
  // From orientation 5 on, the upright image must be storedHeight wide and storedWidth high, or
  // the positions worked out below fall outside it.
  const size_t pixelBytes = PixelBytesOf(upright->format);
  orientation = UsableOrientation(orientation);
  if (orientation == 1 || orientation == 4) {
    // Upright, or only upside down and mirrored: the line stays a line.
    const int to = orientation == 1 ? y : storedHeight - 1 - y;
    std::memcpy(upright->Row(to), line, pixelBytes * static_cast<size_t>(storedWidth));
    return;
  }
  for (int x = 0; x < storedWidth; ++x) {
    // Where stored pixel (x, y) goes in the upright image.
    int toX = x, toY = y;
    switch (orientation) {
      case 2:  // mirrored
        toX = storedWidth - 1 - x;
        break;
      case 3:  // upside down
        toX = storedWidth - 1 - x;
        toY = storedHeight - 1 - y;
        break;
      case 5:  // mirrored, a quarter turn
        toX = y;
        toY = x;
        break;
      case 6:  // a quarter turn to the right
        // For an image stored 4 wide and 3 high, pixel (0, 0) goes to (2, 0) and pixel (3, 2) to
        // (0, 3), in an upright image 3 wide and 4 high.
        toX = storedHeight - 1 - y;
        toY = x;
        break;
      case 7:  // mirrored, three quarters
        toX = storedHeight - 1 - y;
        toY = storedWidth - 1 - x;
        break;
      case 8:  // a quarter turn to the left
        toX = y;
        toY = storedWidth - 1 - x;
        break;
    }
    std::memcpy(upright->Row(toY) + pixelBytes * static_cast<size_t>(toX),
                line + pixelBytes * static_cast<size_t>(x), pixelBytes);
  }
}

int ExifOrientation(const uint8_t* bytes, size_t size) {
  // "Exif\0\0", then a TIFF header: byte order, 42, the first IFD's offset.
  constexpr size_t kTiff = 6;
  // The 8 bytes required after the prefix cover the byte order, the 42 and the offset, so those
  // reads need no further check.
  if (size < kTiff + 8 || std::memcmp(bytes, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = bytes + kTiff;
  const size_t length = size - kTiff;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  // Tag 274 is stored as 01 12 in an "MM" block and as 12 01 in an "II" block. Neither reader
  // checks bounds, so the caller must do so first.
  const auto read16 = [&](size_t at) -> uint32_t {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  const auto read32 = [&](size_t at) -> uint32_t {
    return little ? read16(at) | read16(at + 2) << 16 : read16(at) << 16 | read16(at + 2);
  };
  if (read16(2) != 42) return 1;
  const size_t directory = read32(4);
  // Offsets count from the TIFF header, not from the start of the block. Comparing against the
  // bytes left, rather than adding to the offset, keeps a huge offset from wrapping past the
  // check.
  if (directory > length || length - directory < 2) return 1;
  const size_t entries = read16(directory);
  for (size_t i = 0; i < entries; ++i) {
    // Entries are 12 bytes each and follow the 2-byte count: with the directory at 8, they start
    // at 10, 22, 34 and so on.
    const size_t entry = directory + 2 + 12 * i;
    if (entry > length || length - entry < 12) return 1;
    // Orientation: tag 274, one SHORT.
    if (read16(entry) == 274 && read16(entry + 2) == 3 && read32(entry + 4) == 1) {
      // A single SHORT sits in the first two bytes of the 4-byte value field in either byte order,
      // so it is read as 16 bits.
      const uint32_t value = read16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

}  // namespace corvane::print
