// SPDX-License-Identifier: Apache-2.0
// The printer's media codes by their PWG media-type keywords, the same
// keyword for a code as the printer application offers. The stationery
// keywords are the codes with draft, black-only and two-bit modes; the coated
// and photographic ones are the codes whose modes are four-bit only; the
// special media are the codes that print at high quality alone.
#include "cups/media_types.h"

#include <array>

namespace corvane::cups {
namespace {

constexpr std::array<MediaType, 23> kMediaTypes = {{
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

}  // namespace

std::span<const MediaType> MediaTypes() {
  return kMediaTypes;
}

std::optional<MediaType> MediaTypeByName(std::string_view name) {
  for (const MediaType& type : kMediaTypes) {
    if (type.name == name) return type;
  }
  return std::nullopt;
}

std::optional<MediaType> MediaTypeByCode(int code) {
  for (const MediaType& type : kMediaTypes) {
    if (type.code == code) return type;
  }
  return std::nullopt;
}

}  // namespace corvane::cups
