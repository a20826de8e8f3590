// SPDX-License-Identifier: Apache-2.0
// The filter's raster intake on arbitrary bytes: the bytes as a page header
// straight into the header check, and as a whole raster stream through
// libcups, the header check and the line reader. Whatever the header says,
// an accepted layout must hang together, and reading its lines must stay
// inside the buffers it sized. The pixels read per input are capped, since
// compressed raster may repeat a line many times for each byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cups_filter/raster_header_check.h"
#include "cups_filter/raster_input.h"

namespace {

using namespace corvane::cups;

constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 20;

void Require(bool holds) {
  if (!holds) std::abort();
}

void CheckLayout(const RasterLayout& layout) {
  Require(layout.width >= 1 && layout.width <= kMaxRasterWidth);
  Require(layout.height >= 1);
  Require(layout.channels == 1 || layout.channels == 3 || layout.channels == 4);
  Require(layout.bytesPerLine == uint32_t(layout.width) * uint32_t(layout.channels));
  Require(layout.xResolution > 0 && layout.yResolution > 0);
}

}  // namespace

// libcups sizes its line buffer from the header's cupsBytesPerLine (up to
// 4 GiB) before the filter can look at the header; such a header then fails
// to read. Large allocations fail here the same way instead of costing the
// fuzzer seconds of mapping memory.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= sizeof(cups_page_header2_t)) {
    cups_page_header2_t header;
    std::memcpy(&header, data, sizeof header);
    std::string error;
    if (const auto layout = CheckRasterHeader(header, &error)) {
      CheckLayout(*layout);
    } else {
      Require(!error.empty());
    }
  }

  RasterInput input(data, size);
  std::string error;
  cups_raster_t* raster = input.Open(&error);
  if (raster == nullptr) {
    Require(!error.empty());
    return 0;
  }
  uint64_t budget = kMaxPixelBytes;
  cups_page_header2_t header;
  while (budget > 0 && cupsRasterReadHeader2(raster, &header)) {
    const auto layout = CheckRasterHeader(header, &error);
    if (!layout) break;
    CheckLayout(*layout);
    RasterPageReader reader(raster, *layout);
    for (int32_t y = 0; y < layout->height && budget > 0; ++y) {
      if (!reader.ReadLine()) return 0;
      Require(reader.pixelBytes() == layout->bytesPerLine);
      // Touch every pixel byte so that a short buffer shows.
      uint8_t sum = 0;
      for (size_t i = 0; i < reader.pixelBytes(); ++i)
        sum ^= reader.pixels()[i];
      (void)sum;
      budget = budget > layout->bytesPerLine ? budget - layout->bytesPerLine : 0;
    }
  }
  Require(input.delivered() <= size);
  return 0;
}
