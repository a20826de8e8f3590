// SPDX-License-Identifier: Apache-2.0
// The PWG raster reader: a strict header, then lines unpacked from their
// runs straight into the caller's row.
#include "pwg_reader.h"

#include <algorithm>
#include <cstring>

namespace corvane::print {
namespace {

// Decodes a stream of raster pages that share one sync word, each page being a fixed-size header
// followed by packed lines. ReadHeader checks a header and sets the line size, pixel size and row
// count on which the row calls depend. ReadRow then either copies the stored line or has
// DecodeLine unpack a new one. Nothing moves the stream to the next header by itself, so a page's
// rows must be read or passed with SkipRows before ReadHeader is called again.
constexpr size_t kBufferBytes = 256 * 1024;
constexpr size_t kHeaderBytes = 1796;
// Where the fields read lie in a header (big-endian 32-bit numbers).
constexpr size_t kWidthAt = 372;
constexpr size_t kHeightAt = 376;
constexpr size_t kBitsPerColorAt = 384;
constexpr size_t kBitsPerPixelAt = 388;
constexpr size_t kBytesPerLineAt = 392;
constexpr size_t kColorOrderAt = 396;
constexpr size_t kColorSpaceAt = 400;

uint32_t BigEndianAt(const uint8_t* header, size_t at) {
  return uint32_t{header[at]} << 24 | uint32_t{header[at + 1]} << 16 |
         uint32_t{header[at + 2]} << 8 | uint32_t{header[at + 3]};
}

// Ties a header's colour space code to the pixel format its bytes are read as; the name serves
// error messages. Two codes may share a format, as 19 and 1 do.
struct ColourSpace {
  uint32_t code;
  PixelFormat format;
  const char* name;
};
constexpr ColourSpace kColourSpaces[] = {
    {18, PixelFormat::Gray8, "sGray"},
    {19, PixelFormat::Rgb8, "sRGB"},
    {1, PixelFormat::Rgb8, "RGB"},
    {6, PixelFormat::Cmyk8, "CMYK"},
};

}  // namespace

PwgReader::PwgReader(ByteStream* input, int maxWidth, int maxHeight)
    : input_(input, kBufferBytes, "cannot read the raster: ", "the raster ends inside a page"),
      maxWidth_(maxWidth),
      maxHeight_(maxHeight) {}

PwgHeaderResult PwgReader::ReadHeader(PwgPage* page, std::string* error) {
  error->clear();
  // Cleared before anything can fail, so after a refused header or the end of the stream ReadRow
  // reports that no line is left.
  rowsLeft_ = 0;
  repeatsLeft_ = 0;
  // A failed fill with no error text is a clean end between pages; with text it is a read failure.
  if (!input_.Fill(error))
    return error->empty() ? PwgHeaderResult::End : PwgHeaderResult::Malformed;
  if (!synced_) {
    uint8_t sync[4];
    if (!input_.ReadBytes(sync, sizeof sync, error) || std::memcmp(sync, "RaS2", 4) != 0) {
      *error = "not PWG raster (no RaS2 at the start)";
      return PwgHeaderResult::Malformed;
    }
    synced_ = true;
    // A stream that ends right after its sync word is a document without pages, not a damaged one.
    if (!input_.Fill(error))
      return error->empty() ? PwgHeaderResult::End : PwgHeaderResult::Malformed;
  }
  uint8_t header[kHeaderBytes];
  if (!input_.ReadBytes(header, sizeof header, error)) {
    *error = "the raster ends inside a page header";
    return PwgHeaderResult::Malformed;
  }
  // Ten bytes are compared, so the terminating zero after the nine letters must match too.
  if (std::memcmp(header, "PwgRaster", 10) != 0) {
    *error = "a page header does not start with PwgRaster";
    return PwgHeaderResult::Malformed;
  }
  const uint32_t width = BigEndianAt(header, kWidthAt);
  const uint32_t height = BigEndianAt(header, kHeightAt);
  const uint32_t bitsPerColor = BigEndianAt(header, kBitsPerColorAt);
  const uint32_t bitsPerPixel = BigEndianAt(header, kBitsPerPixelAt);
  const uint32_t bytesPerLine = BigEndianAt(header, kBytesPerLineAt);
  const uint32_t colorOrder = BigEndianAt(header, kColorOrderAt);
  const uint32_t colorSpace = BigEndianAt(header, kColorSpaceAt);
  // The limits are compared unsigned, before the casts to int below, so a huge header value cannot
  // turn into a negative size.
  if (width < 1 || height < 1 || width > static_cast<uint32_t>(maxWidth_) ||
      height > static_cast<uint32_t>(maxHeight_)) {
    *error = "a page of " + std::to_string(width) + " x " + std::to_string(height) +
             " pixels is outside 1 x 1 .. " + std::to_string(maxWidth_) + " x " +
             std::to_string(maxHeight_);
    return PwgHeaderResult::Malformed;
  }
  const ColourSpace* space = nullptr;
  for (const ColourSpace& known : kColourSpaces) {
    if (known.code == colorSpace) space = &known;
  }
  if (space == nullptr || bitsPerColor != 8 || colorOrder != 0) {
    *error = "a page in colour space " + std::to_string(colorSpace) + " at " +
             std::to_string(bitsPerColor) + " bits per colour in order " +
             std::to_string(colorOrder) + " (only 8-bit chunky sGray, RGB or CMYK is read)";
    return PwgHeaderResult::Malformed;
  }
  const uint32_t channels = static_cast<uint32_t>(host::ChannelsOf(space->format));
  // The line length must be exact, with no padding: an RGB page 100 pixels wide must say 24 bits
  // per pixel and 300 bytes per line. DecodeLine counts pixels and relies on this.
  if (bitsPerPixel != 8 * channels || bytesPerLine != width * channels) {
    *error = "a " + std::string(space->name) + " page says " + std::to_string(bitsPerPixel) +
             " bits per pixel and " + std::to_string(bytesPerLine) + " bytes per line for " +
             std::to_string(width) + " pixels";
    return PwgHeaderResult::Malformed;
  }
  page_.width = static_cast<int>(width);
  page_.height = static_cast<int>(height);
  page_.format = space->format;
  pixelBytes_ = channels;
  // Sized once per page; ReadRow and SkipRows take the row length in bytes from this vector.
  line_.resize(static_cast<size_t>(bytesPerLine));
  rowsLeft_ = page_.height;
  *page = page_;
  return PwgHeaderResult::Page;
}

namespace {

// The pixels a run code stands for, checked against the width - x pixels
// left in the line; 0, with the error, for a code that cannot be.
[[gnu::cold]] size_t RunFailure(uint8_t code, size_t count, size_t width, std::string* error) {
  *error = code == 128 ? std::string("a line holds the reserved run code 128")
                       : "a run of " + std::to_string(count) +
                             " pixels passes the end of a line of " + std::to_string(width);
  return 0;
}
inline size_t RunPixels(uint8_t code, size_t x, size_t width, std::string* error) {
  // Codes below 128 repeat one pixel code + 1 times; codes above it announce 257 - code separate
  // pixels. So 2 means three copies of one pixel, and 254 means three pixels that follow in the
  // stream. A valid count is at least 1, which leaves 0 free to signal failure.
  const size_t count = code < 128 ? size_t{code} + 1 : 257 - size_t{code};
  if (code == 128 || count > width - x) [[unlikely]]
    return RunFailure(code, count, width, error);
  return count;
}

// Repeats the pixel at `at` over the count - 1 pixels after it.
void RepeatPixel(uint8_t* at, size_t count, size_t pixelBytes) {
  switch (pixelBytes) {
    case 1:
      // A count of 1 makes this a fill of zero bytes.
      std::memset(at + 1, at[0], count - 1);
      return;
    case 4: {
      uint32_t pixel;
      // Copied through memcpy because a row pointer need not be aligned for a 32-bit access.
      std::memcpy(&pixel, at, sizeof pixel);
      for (size_t i = 1; i < count; ++i)
        std::memcpy(at + 4 * i, &pixel, sizeof pixel);
      return;
    }
    default: {
      // Doubling copies: the filled part is copied after itself.
      size_t filled = pixelBytes;
      const size_t total = count * pixelBytes;
      while (filled < total) {
        // Never more than is already filled, so source and destination cannot overlap. Five RGB
        // pixels grow from 3 bytes to 6, 12 and then 15, the last copy being cut to 3.
        const size_t take = std::min(filled, total - filled);
        std::memcpy(at + filled, at, take);
        filled += take;
      }
    }
  }
}

}  // namespace

// Unpacks runs until exactly width pixels stand in the row. On failure the row may be partly
// written and the stream is left inside the line.
bool PwgReader::DecodeLine(uint8_t* row, std::string* error) {
  const size_t width = static_cast<size_t>(page_.width);
  const size_t pixelBytes = pixelBytes_;
  // The most one run takes: its code and 128 pixels.
  const size_t longestRun = 1 + 128 * pixelBytes;
  size_t x = 0;
  while (x < width) {
    size_t buffered = 0;
    const uint8_t* bytes = input_.Buffered(&buffered);
    size_t used = 0;
    // A line of text holds hundreds of short runs: while the buffer surely
    // holds a whole run, they are unpacked straight from it.
    while (x < width && buffered - used >= longestRun) {
      const uint8_t code = bytes[used];
      const size_t count = RunPixels(code, x, width, error);
      if (count == 0) return false;
      uint8_t* at = row + x * pixelBytes;
      // A repeating run stores a single pixel, a literal run all of its pixels.
      const size_t taken = code > 128 ? count * pixelBytes : pixelBytes;
      std::memcpy(at, bytes + used + 1, taken);
      if (code < 128) RepeatPixel(at, count, pixelBytes);
      used += 1 + taken;
      x += count;
    }
    // The bytes used above must be handed back to the reader before ReadByte, or the same runs
    // would be read twice.
    input_.Take(used);
    // Without this, a line finished in the inner loop would go on to consume the next line's
    // repeat byte as a run code.
    if (x == width) break;
    // Near the buffer's end, one run through the reader, which refills it.
    uint8_t code;
    if (!input_.ReadByte(&code, error)) return false;
    const size_t count = RunPixels(code, x, width, error);
    if (count == 0) return false;
    uint8_t* at = row + x * pixelBytes;
    if (!input_.ReadBytes(at, code > 128 ? count * pixelBytes : pixelBytes, error)) return false;
    if (code < 128) RepeatPixel(at, count, pixelBytes);
    x += count;
  }
  return true;
}

// Each packed line starts with a byte saying how many further rows are equal to it. A value of 2
// yields three rows: one decoded here and two copied by the next two calls.
bool PwgReader::ReadRow(uint8_t* row, std::string* error) {
  error->clear();
  if (rowsLeft_ <= 0) {
    *error = "no line is left on the page";
    return false;
  }
  const size_t bytes = line_.size();
  if (repeatsLeft_ > 0) {
    std::memcpy(row, line_.data(), bytes);
    --repeatsLeft_;
  } else {
    uint8_t repeat;
    if (!input_.ReadByte(&repeat, error)) return false;
    // The row being read counts as one of those left: with 3 left, a repeat of 2 fits and 3 is
    // refused.
    if (repeat >= rowsLeft_) {
      *error = "a line repeats " + std::to_string(repeat) + " times with " +
               std::to_string(rowsLeft_ - 1) + " lines left on the page";
      return false;
    }
    if (!DecodeLine(row, error)) return false;
    repeatsLeft_ = repeat;
    // The copy is kept only when a later row needs it, so line_ is stale after a line that does
    // not repeat.
    if (repeat > 0) std::memcpy(line_.data(), row, bytes);
  }
  --rowsLeft_;
  return true;
}

// Rows are decoded into a scratch line because a packed line's length is unknown until its runs
// have been walked.
bool PwgReader::SkipRows(std::string* error) {
  std::vector<uint8_t> row(line_.size());
  while (rowsLeft_ > 0) {
    if (!ReadRow(row.data(), error)) return false;
  }
  return true;
}

}  // namespace corvane::print
