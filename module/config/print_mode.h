// SPDX-License-Identifier: Apache-2.0
// The print-mode row format: what one combination of settings prints with.
#pragma once

#include <cstdint>

namespace corvane {

// One source plane as the host delivers it.
struct PlaneSpec {
  int16_t levels;    // tone levels in the halftoned data (2 .. 8); 0 = unused slot
  int16_t bitsCode;  // bits per pixel (1, 2 or 4) in the low five bits; 0 = unused slot
};

// The inks, in plane order, of the raster the module sends.
enum ColourMode : int16_t {
  kColourNone = 0,      // no print mode
  kColourCMYk = 1,      // C, M, Y, k
  kColourK = 2,         // K alone
  kColourCMYK = 3,      // C, M, Y, K
  kColourCMYKk = 4,     // C, M, Y, K, k
  kColourCMYkSplit = 5  // C, M, Y, k, then a second plane of each
};

struct PrintModeRow {
  PlaneSpec planeSpecs[5];
  int16_t colourMode;
  int16_t linesPerBlock;   // 16 in every valid row, 0 in invalid rows
  int16_t conversionKind;  // 1 in every row
  int16_t reserved;        // 1 in colour mode 5 rows, else 0; not interpreted
};

static_assert(sizeof(PlaneSpec) == 4 && sizeof(PrintModeRow) == 28,
              "rows are fourteen signed 16-bit values");

// Output and source plane counts by colour mode 0 .. 5.
inline constexpr int16_t kPlaneCountOf[6] = {0, 4, 1, 4, 5, 8};
inline constexpr int16_t kSourcePlaneCountOf[6] = {0, 4, 1, 4, 5, 4};

}  // namespace corvane
