// SPDX-License-Identifier: Apache-2.0
// PPD files for our printers, made from the print-mode catalogue.
//
// A PPD offers options one by one, but the printer prints only some
// combinations of them. WritePpd offers each choice that some printable
// combination uses and forbids the rest with *cupsUIConstraints: for every
// combination of choices no print mode takes, the smallest set of its
// choices that no mode takes together. A print dialog that honours the
// constraints therefore offers exactly what the printer prints, paper and
// resolution included (a page must fit the mode's widest raster).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/host/settings.h"

namespace corvane::cups {

// One printable combination of settings and the widest raster it takes.
struct PpdOffer {
  host::Quality quality = host::Quality::Normal;
  host::ColorMode colorMode = host::ColorMode::Color;
  host::InkChoice inks = host::InkChoice::All;
  int mediaCode = 0;
  int selectorA = 0;
  int selectorB = 0;
  int maxRasterWidth = 0;
};

// Every combination of the family's catalogue that has names.
std::vector<PpdOffer> PpdOffersOf(host::Family family);

struct PaperSize {
  std::string_view name;  // PPD keyword
  std::string_view text;
  int widthPoints;
  int heightPoints;
};
std::span<const PaperSize> PpdPaperSizes();
std::span<const int> PpdResolutions();  // dots per inch, both directions

// Raster pixels across a paper at a resolution, as a rasterizer makes them.
int PaperWidthPixels(const PaperSize& paper, int resolution);

// The PPD text for a family, or nothing with *error when the offers leave
// no valid default.
std::optional<std::string> WritePpd(host::Family family, std::span<const PpdOffer> offers,
                                    std::string* error);

}  // namespace corvane::cups
