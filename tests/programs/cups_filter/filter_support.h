// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the filter's tests: a scratch directory, raster written
// with libcups, and the filter run as CUPS runs it.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::cups::testing {

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A valid header for 8-bit raster of a colour space in chunky or banded
// order.
cups_page_header2_t MakeHeader(unsigned width, unsigned height, cups_cspace_t space,
                               cups_order_t order = CUPS_ORDER_CHUNKED, unsigned dpi = 100);

// Fills line y of a page: bytes has header.cupsBytesPerLine bytes.
using LinePainter = std::function<void(int page, unsigned y, uint8_t* bytes)>;
// A pattern with ink on most lines and some blank ones.
void PaintPattern(int page, unsigned y, uint8_t* bytes, size_t size);

// Raster of the pages written by libcups in the given mode.
std::vector<uint8_t> WriteRaster(const std::vector<cups_page_header2_t>& pages,
                                 cups_mode_t mode = CUPS_RASTER_WRITE,
                                 const LinePainter& paint = {});

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

struct FilterRun {
  int exitCode = -1;            // -1 when the filter did not exit normally
  std::string messages;         // its standard error
  std::vector<uint8_t> output;  // its standard output
};

// Runs rastertocorvane on a raster file with the options string; ppd, when
// not empty, is put in the PPD environment variable; output, when not
// empty, is where its standard output goes instead of a file of dir;
// copies is the copies argument.
FilterRun RunFilter(const ScratchDir& dir, const std::filesystem::path& raster,
                    const std::string& options, const std::string& ppd = {},
                    const std::filesystem::path& output = {}, const std::string& copies = "1");

// The lines of messages that start with the level ("ERROR: ..."), joined.
std::string MessagesOf(const std::string& messages, const std::string& level);

// Runs a program (no shell) with its output to a file; returns its exit
// code, or -1.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& outputFile);

}  // namespace corvane::cups::testing
