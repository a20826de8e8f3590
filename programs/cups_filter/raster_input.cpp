// SPDX-License-Identifier: Apache-2.0
// The filter's raster intake: bytes from the job into libcups, and lines
// out of it into the host library's pixel formats.
#include "cups_filter/raster_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::cups {

// cancelled may be null, in which case an interrupted read is simply tried again. With closeFd
// set, the destructor closes the descriptor.
RasterInput::RasterInput(int fd, const volatile std::sig_atomic_t* cancelled, bool closeFd)
    : fd_(fd), closeFd_(closeFd), cancelled_(cancelled) {}

// The bytes are not copied, so they must outlive this object.
RasterInput::RasterInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

RasterInput::~RasterInput() {
  // The raster goes first, while the input that its callback reads from is still open.
  if (raster_ != nullptr) cupsRasterClose(raster_);
  if (closeFd_ && fd_ >= 0) close(fd_);
}

// libcups hands back the pointer that Open gave it, so the object must stay at the same address
// while the raster is open.
ssize_t RasterInput::Read(void* context, unsigned char* buffer, size_t length) {
  return static_cast<RasterInput*>(context)->ReadSome(buffer, length);
}

// Returns the bytes delivered, 0 at the end of the input and -1 on a read error. It also keeps the
// records that Open and HeaderWasCut need: the first bytes, the running total and the kind of
// request.
ssize_t RasterInput::ReadSome(unsigned char* buffer, size_t length) {
  // Once its buffer is empty, libcups reads a compressed stream's header
  // straight from the input, whole; any other request while a header is
  // read means that the buffer held the header's first part.
  if (length != sizeof(cups_page_header2_t)) partialRequest_ = true;
  ssize_t count = 0;
  if (data_ != nullptr || fd_ < 0) {
    const size_t left = size_ - offset_;
    const size_t n = length < left ? length : left;
    if (n > 0) std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    count = static_cast<ssize_t>(n);
  } else {
    for (;;) {
      count = read(fd_, buffer, length);
      if (count >= 0) break;
      if (errno == EINTR && (cancelled_ == nullptr || *cancelled_ == 0)) continue;
      if (errno == EINTR) return 0;  // cancelled: the input ends here
      readError_ = errno;
      return -1;
    }
  }
  // Collects the sync word even when it arrives in pieces: reads of 1 and then 3 bytes fill
  // positions 0 and 1 to 3.
  for (ssize_t i = 0; i < count && delivered_ + static_cast<uint64_t>(i) < sizeof sync_; ++i)
    sync_[delivered_ + static_cast<uint64_t>(i)] = buffer[i];
  delivered_ += static_cast<uint64_t>(count);
  return count;
}

cups_raster_t* RasterInput::Open(std::string* error) {
  raster_ = cupsRasterOpenIO(&RasterInput::Read, this, CUPS_RASTER_READ);
  if (raster_ == nullptr) {
    // The read error is tested first, since a failed first read also leaves delivered_ at 0 and
    // would pass for an empty input.
    if (readError_ != 0) {
      *error = std::string("the raster could not be read: ") + std::strerror(readError_);
    } else if (delivered_ == 0) {
      *error = "the input is empty; send CUPS or PWG raster";
    } else {
      *error = "the input is not CUPS or PWG raster (no raster sync word at its start)";
    }
    return nullptr;
  }
  // The sync word says how libcups buffers the stream.
  static constexpr char kUnbuffered[][5] = {"RaSt", "tSaR", "RaS3", "3SaR"};
  // Each sync word is listed in both byte orders; one found in neither list leaves Reading::Other.
  static constexpr char kCompressed[][5] = {"RaS2", "2SaR"};
  reading_ = Reading::Other;
  for (const char* sync : kUnbuffered) {
    if (std::memcmp(sync_, sync, sizeof sync_) == 0) reading_ = Reading::Unbuffered;
  }
  for (const char* sync : kCompressed) {
    if (std::memcmp(sync_, sync, sizeof sync_) == 0) reading_ = Reading::Compressed;
  }
  return raster_;
}

// Must come before each header read, because HeaderWasCut compares against the counts taken here.
// pageEnd_ is the caller's count of bytes delivered when the page before ended.
void RasterInput::BeginHeader(uint64_t deliveredAtPageEnd) {
  pageEnd_ = deliveredAtPageEnd;
  headerStart_ = delivered_;
  partialRequest_ = false;
}

// Tells a header that broke off from an input that ended between pages. It is meaningful only
// after a header read failed, since a successful one raises delivered_ too. Unbuffered, with a
// page end at 5000, a total of 5100 means a cut header and 5000 a plain end.
bool RasterInput::HeaderWasCut() const {
  switch (reading_) {
    case Reading::Unbuffered:
      return delivered_ > pageEnd_;
    case Reading::Compressed:
      return delivered_ > headerStart_ || partialRequest_;
    case Reading::Other:
      break;
  }
  return delivered_ > headerStart_;
}

// K can be given as Gray8 because ReadLineInto has already turned ink into light.
host::PixelFormat PixelFormatOf(const RasterLayout& layout) {
  switch (layout.colour) {
    case RasterColour::Gray:
    case RasterColour::Black:
      return host::PixelFormat::Gray8;
    case RasterColour::Rgb:
      return host::PixelFormat::Rgb8;
    case RasterColour::Cmyk:
      return host::PixelFormat::Cmyk8;
  }
  return host::PixelFormat::Rgb8;
}

RasterPageReader::RasterPageReader(cups_raster_t* raster, const RasterLayout& layout)
    : raster_(raster),
      layout_(layout),
      raw_(layout.bytesPerLine),
      pixels_(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.channels)) {}

bool RasterPageReader::ReadLine() {
  return ReadLineInto(pixels_.data());
}

// pixels needs room for width * channels bytes. On false its contents are not to be used: a line
// read in place may be partly overwritten.
bool RasterPageReader::ReadLineInto(uint8_t* pixels) {
  const size_t width = static_cast<size_t>(layout_.width);
  const size_t channels = static_cast<size_t>(layout_.channels);
  // When the stored line already has the host's layout, it is read straight into pixels without a
  // copy. One channel makes banded and chunky the same; K goes through raw_ to be inverted.
  const bool asStored = layout_.colour != RasterColour::Black && (!layout_.banded || channels == 1);
  uint8_t* raw = asStored ? pixels : raw_.data();
  if (cupsRasterReadPixels(raster_, raw, layout_.bytesPerLine) != layout_.bytesPerLine)
    return false;
  if (layout_.colour == RasterColour::Black) {
    // K is ink (0 = none); the host's gray is light (0 = black).
    for (size_t x = 0; x < width; ++x)
      pixels[x] = static_cast<uint8_t>(255 - raw[x]);
  } else if (!asStored) {
    // Gathers the bands into pixels: with RGB and width 100, the green of pixel 2 moves from
    // raw[102] to pixels[7].
    for (size_t c = 0; c < channels; ++c) {
      const uint8_t* band = raw + c * width;
      for (size_t x = 0; x < width; ++x)
        pixels[x * channels + c] = band[x];
    }
  }
  return true;
}

}  // namespace corvane::cups
