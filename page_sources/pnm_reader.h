// SPDX-License-Identifier: Apache-2.0
// Reading PNM (P1 to P6) and PAM (P7) images, one line at a time, from a
// stream that may hold several images one after another, as Ghostscript
// writes a document's pages.
//
// Headers are parsed strictly and every size is checked against the limits
// before anything is allocated, so that a crafted header cannot make the
// reader allocate or compute beyond them. Lines are delivered in the page
// sources' formats: bitmaps and grey as Gray8/Gray16, RGB as Rgb8/Rgb16,
// CMYK as Cmyk8/Cmyk16; samples are scaled from the image's maxval to the
// full 8 or 16 bits, and alpha is composited on white paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "pixel_layout.h"

namespace corvane::print {

struct PnmLimits {
  int maxWidth = 1 << 20;
  int maxHeight = 1 << 20;
};

enum class PnmTuple : uint8_t { BlackAndWhite, Grayscale, Rgb, Cmyk };

struct PnmHeader {
  char magic = 0;  // '1' to '7'
  int width = 0;
  int height = 0;
  int maxval = 0;  // 1 for bitmaps
  PnmTuple tuple = PnmTuple::Grayscale;
  bool alpha = false;
  PixelFormat format = PixelFormat::Gray8;  // what ReadRow delivers
};

enum class PnmHeaderResult : uint8_t { Image, End, Malformed };

class PnmReader {
 public:
  explicit PnmReader(ByteStream* input, PnmLimits limits = {});

  // Reads the header of the next image. End when the stream ends (after
  // optional white space) where an image could begin.
  PnmHeaderResult ReadHeader(PnmHeader* header, std::string* error);
  // Reads the next line of the current image into row, which holds
  // host::LineBytesOf(header.format, header.width) bytes.
  bool ReadRow(uint8_t* row, std::string* error);
  // Reads past the lines of the current image that were not read.
  bool SkipRows(std::string* error);
  int RowsLeft() const { return rowsLeft_; }

 private:
  bool SkipSpaceAndComments(std::string* error);
  bool ReadNumber(uint64_t limit, uint64_t* value, const char* what, std::string* error);
  bool ReadNetpbmHeader(std::string* error);
  bool ReadPamHeader(std::string* error);
  bool FinishHeader(std::string* error);
  bool ReadPlainSamples(std::string* error);
  void ConvertRow(uint8_t* row) const;

  BufferedByteReader input_;
  PnmLimits limits_;

  PnmHeader header_;
  int depth_ = 0;  // samples per pixel in the file
  int rowsLeft_ = 0;
  std::vector<uint8_t> fileRow_;   // one line as stored (raw formats)
  std::vector<uint16_t> samples_;  // one line of samples, before scaling
};

}  // namespace corvane::print
