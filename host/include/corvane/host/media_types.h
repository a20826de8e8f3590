// SPDX-License-Identifier: Apache-2.0
// Media types by name: the PWG media-type keywords that IPP clients, CUPS
// and our PPD files use, and the printer's media codes they stand for.
//
// The module knows its media only by number; every media code of either
// family gets exactly one keyword here, picked by what the code's print
// modes offer: the codes with draft, black-only and two-bit modes are the
// stationery family, the codes whose modes are four-bit only the coated and
// photographic media, and the codes that print at high quality alone the
// special media (envelope, transparency, disc, transfer, fabric, film).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::host {

struct MediaType {
  int16_t code;           // the module's media code
  std::string_view name;  // PWG media-type keyword, also the PPD choice
  std::string_view text;  // what a person sees in a print dialog
};

// Every media code of either family, in code order; 160 exists in family B
// only. A family offers the codes its build knows (MediaCodes).
inline constexpr std::array<MediaType, 23> kMediaTypes = {{
    {0, "stationery", "Plain Paper"},
    {7, "stationery-inkjet", "Inkjet Paper"},
    {8, "stationery-letterhead", "Letterhead"},
    {16, "cardstock", "Card Stock"},
    {18, "envelope", "Envelope"},
    {27, "labels", "Labels"},
    {28, "photographic", "Photo Paper"},
    {42, "photographic-glossy", "Glossy Photo Paper"},
    {50, "photographic-semi-gloss", "Semi-Gloss Photo Paper"},
    {51, "photographic-high-gloss", "High-Gloss Photo Paper"},
    {54, "photographic-satin", "Satin Photo Paper"},
    {63, "photographic-matte", "Matte Photo Paper"},
    {68, "photographic-archival", "Archival Photo Paper"},
    {70, "stationery-coated", "Coated Paper"},
    {71, "stationery-heavyweight", "Heavyweight Paper"},
    {72, "stationery-lightweight", "Lightweight Paper"},
    {160, "self-adhesive-film", "Self-Adhesive Film"},
    {162, "transparency", "Transparency Film"},
    {163, "photographic-film", "Photo Film"},
    {166, "disc", "Printable Disc"},
    {167, "transfer", "Transfer Paper"},
    {169, "fabric", "Fabric"},
    {170, "back-print-film", "Back-Print Film"},
}};

constexpr std::span<const MediaType> MediaTypes() {
  return kMediaTypes;
}

// The media type of a keyword (exact, lower case), or nothing.
constexpr std::optional<MediaType> MediaTypeByName(std::string_view name) {
  for (const MediaType& type : kMediaTypes) {
    if (type.name == name) return type;
  }
  return std::nullopt;
}

// The media type of a code, or nothing for a code without a name.
constexpr std::optional<MediaType> MediaTypeByCode(int code) {
  for (const MediaType& type : kMediaTypes) {
    if (type.code == code) return type;
  }
  return std::nullopt;
}

}  // namespace corvane::host
