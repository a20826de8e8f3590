// SPDX-License-Identifier: Apache-2.0
// The page header check of the raster callbacks: a page prints only when
// its width suits the mode and its lines hold exactly the bytes of that
// width in its colours; a line length the header makes up, longer or
// shorter, is refused before a line is read.
#include "printer_app/page_header_check.h"

#include <gtest/gtest.h>

#include <cstring>

namespace corvane::printer_app {
namespace {

using host::PixelFormat;

cups_page_header2_t Header(unsigned width, unsigned bytesPerLine, unsigned height = 100) {
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.cupsWidth = width;
  header.cupsHeight = height;
  header.cupsBytesPerLine = bytesPerLine;
  header.HWResolution[0] = header.HWResolution[1] = 600;
  return header;
}

TEST(PageHeaderCheck, TakesOnlyAWidthTheModeTakesAndLinesOfExactlyItsBytes) {
  struct Case {
    const char* what;
    cups_page_header2_t header;
    PixelFormat format;
    const char* problem;  // a part of the refusal; null when the page prints
  };
  const Case cases[] = {
      {"RGB lines", Header(1000, 3000), PixelFormat::Rgb8, nullptr},
      {"grey lines", Header(1000, 1000), PixelFormat::Gray8, nullptr},
      {"exactly the widest", Header(7738, 3 * 7738), PixelFormat::Rgb8, nullptr},
      {"one pixel wider", Header(7739, 3 * 7739), PixelFormat::Rgb8,
       "Page 2 is 7739 pixels wide at 600 dpi; in this mode the printer takes 1 to 7738."},
      {"no width", Header(0, 0), PixelFormat::Rgb8, "is 0 pixels wide"},
      {"no lines", Header(1000, 3000, 0), PixelFormat::Rgb8, "is 1000 pixels wide"},
      {"a pixel's bytes more per line", Header(1000, 3003), PixelFormat::Rgb8,
       "Page 2 says 3003 bytes per line; its width and colours make 3000."},
      {"a byte more per line", Header(1000, 1001), PixelFormat::Gray8,
       "says 1001 bytes per line; its width and colours make 1000"},
      {"a pixel's bytes fewer per line", Header(1000, 2997), PixelFormat::Rgb8,
       "says 2997 bytes per line"},
      {"RGB-sized lines of a grey page", Header(1000, 3000), PixelFormat::Gray8,
       "says 3000 bytes per line; its width and colours make 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> problem = PageHeaderProblem(c.header, c.format, 7738, 2);
    if (c.problem == nullptr) {
      EXPECT_FALSE(problem) << *problem;
    } else {
      ASSERT_TRUE(problem);
      EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
    }
  }
}

}  // namespace
}  // namespace corvane::printer_app
