// SPDX-License-Identifier: Apache-2.0
// Reading PWG raster, one line at a time, from a stream of pages one after
// another, as Ghostscript's PWG raster device writes a document.
//
// PWG raster packs each line in runs of repeated pixels and repeats whole
// lines, so a page of text takes a few megabytes where the same page as
// plain pixels takes a hundred; it is the form in which pages cross the
// pipe from Ghostscript. Only what that device writes for our requests is
// read: 8-bit chunky grey, RGB or CMYK. Headers and runs are checked
// before anything is written, so a damaged stream is refused with what is
// wrong and never writes outside the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "pixel_layout.h"

namespace corvane::print {

struct PwgPage {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Rgb8;  // Gray8, Rgb8 or Cmyk8
};

enum class PwgHeaderResult : uint8_t { Page, End, Malformed };

class PwgReader {
 public:
  // Pages larger than maxWidth x maxHeight are refused.
  PwgReader(ByteStream* input, int maxWidth, int maxHeight);

  // Reads the header of the next page (the stream's sync word before the
  // first). End when the stream ends where a page could begin.
  PwgHeaderResult ReadHeader(PwgPage* page, std::string* error);
  // Reads the next line of the current page into row, which holds
  // host::LineBytesOf(page.format, page.width) bytes.
  bool ReadRow(uint8_t* row, std::string* error);
  // Reads past the lines of the current page that were not read.
  bool SkipRows(std::string* error);
  int RowsLeft() const { return rowsLeft_; }

 private:
  bool DecodeLine(uint8_t* row, std::string* error);

  BufferedByteReader input_;
  int maxWidth_;
  int maxHeight_;
  bool synced_ = false;

  PwgPage page_;
  size_t pixelBytes_ = 0;
  int rowsLeft_ = 0;
  // The last line decoded and how many more times it repeats.
  std::vector<uint8_t> line_;
  int repeatsLeft_ = 0;
};

}  // namespace corvane::print
