// SPDX-License-Identifier: Apache-2.0
// The PWG media-type keywords the printer application offers, and the media
// code of the module that each one prints with.
//
// The module knows its media only by number. IPP clients choose paper by
// media-type keyword, so every media code of a build gets exactly one
// keyword here. The keyword is picked by what the code's print modes offer:
// the codes with draft, black-only and two-bit modes are the stationery
// family, the codes whose modes are four-bit only are the coated and
// photographic media, and the codes that print at high quality alone are the
// special media (envelope, transparency, disc, transfer, fabric, film).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane/host/print_modes.h"

namespace corvane::printer_app {

struct MediaTypeName {
  std::string_view keyword;  // PWG media-type keyword
  int16_t mediaCode;
};

// One line per media code, in ascending code order; 160 exists in family B
// only (MediaTypesOf filters by the build's own list).
inline constexpr std::array<MediaTypeName, 23> kMediaTypeNames = {{
    {"stationery", 0},
    {"stationery-inkjet", 7},
    {"stationery-letterhead", 8},
    {"cardstock", 16},
    {"envelope", 18},
    {"labels", 27},
    {"photographic", 28},
    {"photographic-glossy", 42},
    {"photographic-semi-gloss", 50},
    {"photographic-high-gloss", 51},
    {"photographic-satin", 54},
    {"photographic-matte", 63},
    {"photographic-archival", 68},
    {"stationery-coated", 70},
    {"stationery-heavyweight", 71},
    {"stationery-lightweight", 72},
    {"self-adhesive-film", 160},
    {"transparency", 162},
    {"photographic-film", 163},
    {"disc", 166},
    {"transfer", 167},
    {"fabric", 169},
    {"back-print-film", 170},
}};

// The media type every printer starts with.
inline constexpr std::string_view kDefaultMediaType = "stationery";

// The media types of a build, in the order of kMediaTypeNames.
std::vector<MediaTypeName> MediaTypesOf(host::Family family);

// The media code a keyword prints with in this build; nothing for a keyword
// the build does not offer.
std::optional<int16_t> MediaCodeOf(host::Family family, std::string_view keyword);

}  // namespace corvane::printer_app
