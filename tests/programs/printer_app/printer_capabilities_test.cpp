// SPDX-License-Identifier: Apache-2.0
// The resolutions and media sizes a printer offers all fit every print mode.
#include "printer_app/printer_capabilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvane::printer_app {
namespace {

// Checks the conversion from hundredths of a millimetre (2540 to the inch) to pixels, then uses it
// to show that what CapabilitiesOf offers can be printed. Widths are compared with widestRaster,
// and widestRaster with each mode's own limit, so a size that passes fits every mode.
TEST(PrinterCapabilities, PixelsAcrossRoundsUp) {
  EXPECT_EQ(PixelsAcross(2540, 600), 600);
  EXPECT_EQ(PixelsAcross(21000, 600), 4961);  // 4960.6
  // 21590 * 300 / 2540 is exactly 2550, so rounding up must not add a pixel here.
  EXPECT_EQ(PixelsAcross(21590, 300), 2550);
  EXPECT_EQ(PixelsAcross(1, 300), 1);
}

TEST(PrinterCapabilities, EveryOfferedSizeFitsEveryModeAtEveryOfferedResolution) {
  for (host::Family family : {host::Family::A, host::Family::B}) {
    SCOPED_TRACE(std::string(host::FamilyName(family)));
    const PrinterCapabilities caps = CapabilitiesOf(family);
    ASSERT_GT(caps.widestRaster, 0);
    for (const host::CatalogueEntry& entry : host::Catalogue(family)) {
      // The narrowest mode sets the bound: one catalogue entry below widestRaster fails.
      EXPECT_GE(entry.mode.maxRasterWidth, caps.widestRaster);
    }
    for (const MediaSize& size : caps.mediaSizes) {
      for (int dpi : caps.resolutions) {
        EXPECT_LE(PixelsAcross(size.width, dpi), caps.widestRaster) << size.pwgName << " " << dpi;
      }
    }
  }
}

TEST(PrinterCapabilities, OffersTheCommonSizesAtDraftAndNormalResolution) {
  for (host::Family family : {host::Family::A, host::Family::B}) {
    const PrinterCapabilities caps = CapabilitiesOf(family);
    // Stops the test here when the list is empty, since front() needs an element.
    ASSERT_FALSE(caps.mediaSizes.empty());
    EXPECT_EQ(caps.mediaSizes.front().pwgName, "iso_a4_210x297mm");
    for (std::string_view name :
         {"na_letter_8.5x11in", "na_legal_8.5x14in", "iso_a5_148x210mm", "na_index-4x6_4x6in"}) {
      EXPECT_TRUE(std::any_of(caps.mediaSizes.begin(), caps.mediaSizes.end(),
                              [&](const MediaSize& s) { return s.pwgName == name; }))
          << name;
    }
    // A list that is too short yields 0 and fails the comparison instead of being indexed past its
    // end.
    EXPECT_EQ(caps.resolutions.size() >= 2 ? caps.resolutions[0] : 0, 300);
    EXPECT_EQ(caps.resolutions.size() >= 2 ? caps.resolutions[1] : 0, 600);
    // Letter at 1200 dpi is 10200 pixels: more than a four-bit mode takes.
    EXPECT_EQ(std::count(caps.resolutions.begin(), caps.resolutions.end(), 1200), 0);
  }
}

}  // namespace
}  // namespace corvane::printer_app
