// SPDX-License-Identifier: Apache-2.0
// What a printer of each family offers over IPP: its resolutions and media
// sizes, worked out from the print-mode catalogue.
//
// The module takes a raster line only up to a width that depends on the
// print mode (the deepest plane's sixteen incompressible lines must fit one
// raster block). A printer offers a media size when the size's full width
// fits every mode at the normal resolution, and a resolution when every
// offered size fits at it, so no combination a client can pick is too wide.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "corvane/host/print_modes.h"

namespace corvane::printer_app {

struct MediaSize {
  std::string_view pwgName;
  int width;   // hundredths of a millimetre
  int length;  // hundredths of a millimetre
};

// The sizes a printer may offer, the default first.
inline constexpr std::array<MediaSize, 12> kMediaSizeCandidates = {{
    {"iso_a4_210x297mm", 21000, 29700},
    {"na_letter_8.5x11in", 21590, 27940},
    {"na_legal_8.5x14in", 21590, 35560},
    {"iso_a3_297x420mm", 29700, 42000},
    {"iso_a5_148x210mm", 14800, 21000},
    {"iso_a6_105x148mm", 10500, 14800},
    {"iso_b5_176x250mm", 17600, 25000},
    {"na_executive_7.25x10.5in", 18415, 26670},
    {"na_index-4x6_4x6in", 10160, 15240},
    {"na_5x7_5x7in", 12700, 17780},
    {"na_number-10_4.125x9.5in", 10478, 24130},
    {"iso_dl_110x220mm", 11000, 22000},
}};

// The resolutions a printer may offer, in dots per inch, ascending.
inline constexpr std::array<int, 3> kResolutionCandidates = {300, 600, 1200};

// The resolution every offered media size must fit.
inline constexpr int kNormalResolution = 600;

// Printable margins on every side, in hundredths of a millimetre.
inline constexpr int kMarginHundredthsMm = 300;

struct PrinterCapabilities {
  int widestRaster = 0;               // pixels every mode of the build takes
  std::vector<int> resolutions;       // ascending
  std::vector<MediaSize> mediaSizes;  // in kMediaSizeCandidates order
};

// Pixels across a length at a resolution, rounded up.
int PixelsAcross(int hundredthsMm, int dpi);

PrinterCapabilities CapabilitiesOf(host::Family family);

}  // namespace corvane::printer_app
