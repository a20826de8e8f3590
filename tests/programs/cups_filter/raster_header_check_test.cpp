// SPDX-License-Identifier: Apache-2.0
// The header checks: every layout the filter reads is accepted with its
// sizes, and every lie about a size or format is refused by name.
#include "cups_filter/raster_header_check.h"

#include <gtest/gtest.h>

#include <functional>

#include "filter_support.h"

namespace corvane::cups {
namespace {

using testing::MakeHeader;

// Feeds page headers built by MakeHeader to CheckRasterHeader and looks at what comes back: a
// layout for a header it accepts, or none and a message in the error string. The first test walks
// a table of colour space and order pairs and compares the fields of the layout, the second tries
// the edges of what is accepted. The last test starts from a good header, spoils it with one row's
// function and looks for the offending field or format in the message. The tables hold all that
// differs between rows, so a new format or a new refusal is one more row.
struct Accepted {
  const char* name;
  cups_cspace_t space;
  cups_order_t order;
  RasterColour colour;
  // Colour values per pixel. The expected bytes per line are derived from it, so a wrong count
  // here fails two checks.
  int channels;
};

TEST(RasterHeaderCheck, AcceptsEveryReadLayoutWithItsSizes) {
  const Accepted cases[] = {
      {"sGray", CUPS_CSPACE_SW, CUPS_ORDER_CHUNKED, RasterColour::Gray, 1},
      {"K", CUPS_CSPACE_K, CUPS_ORDER_CHUNKED, RasterColour::Black, 1},
      {"sRGB", CUPS_CSPACE_SRGB, CUPS_ORDER_CHUNKED, RasterColour::Rgb, 3},
      {"RGB", CUPS_CSPACE_RGB, CUPS_ORDER_CHUNKED, RasterColour::Rgb, 3},
      {"CMYK", CUPS_CSPACE_CMYK, CUPS_ORDER_CHUNKED, RasterColour::Cmyk, 4},
      {"banded sRGB", CUPS_CSPACE_SRGB, CUPS_ORDER_BANDED, RasterColour::Rgb, 3},
      {"banded CMYK", CUPS_CSPACE_CMYK, CUPS_ORDER_BANDED, RasterColour::Cmyk, 4},
      {"banded K", CUPS_CSPACE_K, CUPS_ORDER_BANDED, RasterColour::Black, 1},
  };
  for (const Accepted& c : cases) {
    // Adds the row's name to any failure below, as the checks themselves do not say which row they
    // belong to.
    SCOPED_TRACE(c.name);
    std::string error;
    const auto layout = CheckRasterHeader(MakeHeader(321, 7, c.space, c.order, 150), &error);
    // An assertion and not an expectation, because the lines below dereference the layout. A
    // refused header ends the whole test here, and later rows are not tried.
    ASSERT_TRUE(layout) << error;
    EXPECT_EQ(layout->colour, c.colour);
    EXPECT_EQ(layout->channels, c.channels);
    EXPECT_EQ(layout->banded, c.order == CUPS_ORDER_BANDED);
    EXPECT_EQ(layout->width, 321);
    EXPECT_EQ(layout->height, 7);
    // The same sum holds for chunked and banded rows, since a banded line still carries all its
    // colours: 321 bytes for gray, 963 for RGB, 1284 for CMYK.
    EXPECT_EQ(layout->bytesPerLine, 321u * unsigned(c.channels));
    EXPECT_EQ(layout->xResolution, 150);
  }
}

TEST(RasterHeaderCheck, AcceptsTheWidthLimitsAndAnOldHeaderWithoutColourCount) {
  std::string error;
  EXPECT_TRUE(CheckRasterHeader(MakeHeader(1, 1, CUPS_CSPACE_SW), &error)) << error;
  // The widest line accepted, with four channels: 32767 pixels make 131068 bytes. The table of
  // refusals below holds the next width, 32768.
  EXPECT_TRUE(CheckRasterHeader(MakeHeader(32767, 1, CUPS_CSPACE_CMYK), &error)) << error;
  cups_page_header2_t old = MakeHeader(10, 10, CUPS_CSPACE_SRGB);
  // A count of 0 stands for a header that does not give one and must pass, while a count that is
  // given and contradicts the colour space is refused, as the row with 4 colours for sRGB shows.
  old.cupsNumColors = 0;
  EXPECT_TRUE(CheckRasterHeader(old, &error)) << error;
}

struct Refused {
  const char* name;
  // Changes the header in place. Some rows set a second field as well, so that the header stays
  // consistent apart from the lie: width 32768 comes with 3 * 32768 bytes per line, and the width
  // is then what the message must name.
  std::function<void(cups_page_header2_t&)> lie;
  // Matched as a part of the message, so the rest of the wording may change without breaking the
  // test.
  const char* named;  // what the message must name
};

TEST(RasterHeaderCheck, RefusesEveryLieByName) {
  const Refused cases[] = {
      {"width 0", [](auto& h) { h.cupsWidth = 0; }, "cupsWidth"},
      {"width 40000", [](auto& h) { h.cupsWidth = 40000, h.cupsBytesPerLine = 120000; },
       "cupsWidth"},
      {"width 32768", [](auto& h) { h.cupsWidth = 32768, h.cupsBytesPerLine = 3 * 32768; },
       "cupsWidth"},
      {"height 0", [](auto& h) { h.cupsHeight = 0; }, "cupsHeight"},
      {"height beyond int32", [](auto& h) { h.cupsHeight = 0x80000000u; }, "cupsHeight"},
      {"bytes per line too small", [](auto& h) { h.cupsBytesPerLine -= 1; }, "cupsBytesPerLine"},
      {"bytes per line too large", [](auto& h) { h.cupsBytesPerLine += 3; }, "cupsBytesPerLine"},
      {"bytes per line of one colour", [](auto& h) { h.cupsBytesPerLine = h.cupsWidth; },
       "cupsBytesPerLine"},
      {"16 bits", [](auto& h) { h.cupsBitsPerColor = 16, h.cupsBitsPerPixel = 48; },
       "bits per colour"},
      {"1 bit", [](auto& h) { h.cupsBitsPerColor = 1; }, "bits per colour"},
      {"bits per pixel of gray", [](auto& h) { h.cupsBitsPerPixel = 8; }, "cupsBitsPerPixel"},
      {"banded with chunky bits per pixel", [](auto& h) { h.cupsColorOrder = CUPS_ORDER_BANDED; },
       "cupsBitsPerPixel"},
      {"planar", [](auto& h) { h.cupsColorOrder = CUPS_ORDER_PLANAR, h.cupsBitsPerPixel = 8; },
       "planar"},
      {"unknown order", [](auto& h) { h.cupsColorOrder = static_cast<cups_order_t>(7); },
       "cupsColorOrder 7"},
      {"colour count", [](auto& h) { h.cupsNumColors = 4; }, "cupsNumColors"},
      {"CIELab", [](auto& h) { h.cupsColorSpace = CUPS_CSPACE_CIELab; }, "CIELab"},
      {"W", [](auto& h) { h.cupsColorSpace = CUPS_CSPACE_W; }, "colour space W"},
      {"RGBA", [](auto& h) { h.cupsColorSpace = CUPS_CSPACE_RGBA; }, "RGBA"},
      {"DeviceN", [](auto& h) { h.cupsColorSpace = CUPS_CSPACE_DEVICE3; }, "DeviceN 3"},
      {"undefined space", [](auto& h) { h.cupsColorSpace = static_cast<cups_cspace_t>(1000); },
       "cupsColorSpace 1000"},
      {"horizontal resolution 0", [](auto& h) { h.HWResolution[0] = 0; }, "horizontal resolution"},
      {"vertical resolution 0", [](auto& h) { h.HWResolution[1] = 0; }, "vertical resolution"},
      {"resolution beyond reason", [](auto& h) { h.HWResolution[0] = 0xFFFFFFFFu; },
       "HWResolution"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so that one lie cannot hide behind an earlier one. At 100 pixels of
    // sRGB a line has 300 bytes, and the rows that alter only the bytes per line try 299, 303 and
    // 100.
    cups_page_header2_t header = MakeHeader(100, 20, CUPS_CSPACE_SRGB);
    c.lie(header);
    std::string error;
    EXPECT_FALSE(CheckRasterHeader(header, &error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace corvane::cups
