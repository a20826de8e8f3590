// The printer's media codes by their PWG media-type keywords. Plain and
// other office papers are the codes the printer also prints in black alone;
// the photographic and speciality media print in colour.
#include "cups/media_types.h"

#include <array>

namespace corvane::cups {
namespace {

constexpr std::array<MediaType, 23> kMediaTypes = {{
    {0, "stationery", "Plain Paper"},
    {7, "stationery-inkjet", "Inkjet Paper"},
    {8, "stationery-coated", "Coated Paper"},
    {16, "photographic-archival", "Archival Photo Paper"},
    {18, "transparency", "Transparency Film"},
    {27, "cardstock", "Card Stock"},
    {28, "photographic", "Photo Paper"},
    {42, "photographic-glossy", "Glossy Photo Paper"},
    {50, "photographic-semi-gloss", "Semi-Gloss Photo Paper"},
    {51, "photographic-high-gloss", "High-Gloss Photo Paper"},
    {54, "photographic-satin", "Satin Photo Paper"},
    {63, "photographic-matte", "Matte Photo Paper"},
    {68, "photographic-film", "Photo Film"},
    {70, "stationery-heavyweight", "Heavyweight Paper"},
    {71, "stationery-lightweight", "Lightweight Paper"},
    {72, "envelope", "Envelope"},
    {160, "disc", "Printable Disc"},
    {162, "back-print-film", "Back-Print Film"},
    {163, "labels", "Labels"},
    {166, "fabric", "Fabric"},
    {167, "stationery-fine", "Fine Art Paper"},
    {169, "transfer", "Transfer Paper"},
    {170, "plastic", "Plastic Card"},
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
