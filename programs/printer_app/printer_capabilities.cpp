// SPDX-License-Identifier: Apache-2.0
// Resolutions and media sizes held against the widest raster of every mode.
#include "printer_app/printer_capabilities.h"

#include <algorithm>
#include <climits>

namespace corvane::printer_app {

// Rounds up, so a part of a pixel counts as a whole one: 21000 (210 mm) at 600 dpi is 12600000 /
// 2540 = 4960.6, giving 4961.
int PixelsAcross(int hundredthsMm, int dpi) {
  const long long dots = static_cast<long long>(hundredthsMm) * dpi;
  return static_cast<int>((dots + 2539) / 2540);
}

PrinterCapabilities CapabilitiesOf(host::Family family) {
  PrinterCapabilities caps;
  caps.widestRaster = INT_MAX;
  for (const host::CatalogueEntry& entry : host::Catalogue(family)) {
    // The narrowest limit of all modes, so that what fits it fits every mode.
    caps.widestRaster = std::min(caps.widestRaster, entry.mode.maxRasterWidth);
  }
  // An empty catalogue leaves the start value, which would let every size through.
  if (caps.widestRaster == INT_MAX) caps.widestRaster = 0;

  int widest = 0;
  for (const MediaSize& size : kMediaSizeCandidates) {
    if (PixelsAcross(size.width, kNormalResolution) <= caps.widestRaster) {
      caps.mediaSizes.push_back(size);
      widest = std::max(widest, size.width);
    }
  }
  // With no size kept, widest is 0 and every resolution would pass the test below.
  if (caps.mediaSizes.empty()) return caps;
  for (int dpi : kResolutionCandidates) {
    // Measured with the widest size kept, so each resolution offered works with each size offered.
    if (PixelsAcross(widest, dpi) <= caps.widestRaster) caps.resolutions.push_back(dpi);
  }
  return caps;
}

}  // namespace corvane::printer_app
