// SPDX-License-Identifier: Apache-2.0
// Reading a job's raster: the byte source under libcups, and one page's
// lines as chunky 8-bit pixels.
//
// RasterInput feeds libcups from a file descriptor (or, for tests and the
// fuzzer, from memory), counts what it hands over and stops a blocked read
// when the job is cancelled. RasterPageReader reads the lines of one checked
// page and gives each as interleaved pixels in the format the host library
// separates: banded lines are interleaved, K is turned into gray.
#pragma once

#include <cups/raster.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "corvane/host/separation.h"
#include "cups_filter/raster_header_check.h"

namespace corvane::cups {

class RasterInput {
 public:
  // Reads from fd, which it closes at the end when closeFd is set; a read
  // interrupted while *cancelled is set ends the input.
  RasterInput(int fd, const volatile std::sig_atomic_t* cancelled, bool closeFd = false);
  // Reads from memory (data must outlive the input).
  RasterInput(const uint8_t* data, size_t size);
  ~RasterInput();
  RasterInput(const RasterInput&) = delete;
  RasterInput& operator=(const RasterInput&) = delete;

  // The libcups stream, or null when the input does not start like CUPS or
  // PWG raster; then *error says why.
  cups_raster_t* Open(std::string* error);
  // Bytes handed to libcups so far.
  uint64_t delivered() const { return delivered_; }
  // Call before each cupsRasterReadHeader2, with what had been delivered
  // when the previous page ended.
  void BeginHeader(uint64_t deliveredAtPageEnd);
  // After a header failed to read: whether the input held bytes of another
  // header (a job cut short inside it, or not raster) rather than ending
  // after the last page.
  bool HeaderWasCut() const;
  // The errno of a failed read, or 0.
  int readError() const { return readError_; }

 private:
  static ssize_t Read(void* context, unsigned char* buffer, size_t length);
  ssize_t ReadSome(unsigned char* buffer, size_t length);

  int fd_ = -1;
  bool closeFd_ = false;
  const volatile std::sig_atomic_t* cancelled_ = nullptr;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t offset_ = 0;
  uint64_t delivered_ = 0;
  // How libcups reads the stream: uncompressed raster unbuffered, so that
  // delivered() is exactly what it has consumed; compressed version 2 and
  // PWG raster through a buffer, reading a header's remainder by itself.
  enum class Reading : uint8_t { Unbuffered, Compressed, Other } reading_ = Reading::Other;
  uint64_t headerStart_ = 0;
  uint64_t pageEnd_ = 0;
  bool partialRequest_ = false;
  int readError_ = 0;
  uint8_t sync_[4] = {};
  cups_raster_t* raster_ = nullptr;
};

// The pixel format the host library reads for a layout.
host::PixelFormat PixelFormatOf(const RasterLayout& layout);

class RasterPageReader {
 public:
  RasterPageReader(cups_raster_t* raster, const RasterLayout& layout);
  // Reads the next line. False when the raster ends inside it.
  bool ReadLine();
  // Reads the next line into pixels, which holds pixelBytes() bytes (a
  // chunky line goes there straight from libcups). False when the raster
  // ends inside it.
  bool ReadLineInto(uint8_t* pixels);
  // The last line read, width pixels in PixelFormatOf(layout).
  const uint8_t* pixels() const { return pixels_.data(); }
  size_t pixelBytes() const { return pixels_.size(); }

 private:
  cups_raster_t* raster_;
  RasterLayout layout_;
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> pixels_;
};

}  // namespace corvane::cups
