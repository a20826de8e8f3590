// SPDX-License-Identifier: Apache-2.0
// The print-mode catalogue, read from each family's expanded table: the
// mode of one set of settings, and the list of every combination a family
// prints.
#include "corvane/host/print_modes.h"

#include <algorithm>

#include "config/model_data.h"
#include "config/print_mode.h"
#include "config/print_mode_rules.h"
#include "host/family_data.h"
#include "raster/plane_split.h"

namespace corvane::host {
namespace {

// A raster block holds its 5-byte header and every record of one block row.
constexpr int kRasterBlockCapacity = 62464;
constexpr int kRasterBlockHeader = 5;
constexpr int kWidestLine = 32767;

const family_data::FamilyTable& TableOf(Family family) {
  static const family_data::FamilyTable a = family_data::FamilyTableA();
  static const family_data::FamilyTable b = family_data::FamilyTableB();
  return family == Family::A ? a : b;
}

int CeilDiv(int a, int b) {
  return (a + b - 1) / b;
}

// The longest record a line of `bytes` bytes can take. A line that starts
// with one zero byte is the worst case: its leading-blank code takes two
// bytes for the one zero, and the compressor adds a count byte for every 126
// bytes of the rest.
int LongestRecord(int bytes) {
  const int whole = 2 + bytes + CeilDiv(bytes, 126);
  if (bytes < 2) return whole;
  const int rest = bytes - 1;
  return std::max(whole, 2 + 2 + rest + CeilDiv(rest, 126));
}

// The widest raster whose lines at bitsPerPixel always fit: a block row of
// linesPerBlock records of the longest kind.
int WidestRaster(int bitsPerPixel, int linesPerBlock) {
  const int room = kRasterBlockCapacity - kRasterBlockHeader;
  int bytes = CeilDiv(kWidestLine * bitsPerPixel, 8);
  while (bytes > 0 && linesPerBlock * LongestRecord(bytes) > room)
    --bytes;
  return std::min(kWidestLine, bytes * 8 / bitsPerPixel);
}

constexpr Ink kInksOfMode[6][5] = {
    {},
    {Ink::C, Ink::M, Ink::Y, Ink::k},
    {Ink::K},
    {Ink::C, Ink::M, Ink::Y, Ink::K},
    {Ink::C, Ink::M, Ink::Y, Ink::K, Ink::k},
    {Ink::C, Ink::M, Ink::Y, Ink::k},
};

std::optional<PrintMode> ModeOfRow(const PrintModeRow& row) {
  if (row.colourMode <= kColourNone || row.colourMode > kColourCMYkSplit) return std::nullopt;
  PrintMode mode;
  mode.colourMode = row.colourMode;
  mode.sourcePlaneCount = kSourcePlaneCountOf[row.colourMode];
  mode.outputPlaneCount = kPlaneCountOf[row.colourMode];
  mode.linesPerBlock = row.linesPerBlock;
  int deepest = 0;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
    plane.ink = kInksOfMode[row.colourMode][p];
    plane.levels = row.planeSpecs[p].levels;
    // The module reads only the low five bits of the code.
    plane.bitsPerPixel = row.planeSpecs[p].bitsCode & 0x1F;
    if (plane.levels < 2 || plane.levels > 8 ||
        (plane.bitsPerPixel != 1 && plane.bitsPerPixel != 2 && plane.bitsPerPixel != 4) ||
        plane.levels > (1 << plane.bitsPerPixel)) {
      return std::nullopt;
    }
    deepest = std::max(deepest, plane.bitsPerPixel);
  }
  // The eight output planes of colour mode 5 are 4 bits per pixel, like its
  // source planes.
  if (row.colourMode == kColourCMYkSplit) deepest = 4;
  if (mode.linesPerBlock <= 0) return std::nullopt;
  mode.maxRasterWidth = WidestRaster(deepest, mode.linesPerBlock);
  return mode;
}

// The index of a value in the list of the field's valid values, or NoIndex.
int IndexIn(std::initializer_list<int16_t> values, int16_t value) {
  int index = 0;
  for (const int16_t v : values) {
    if (v == value) return index;
    ++index;
  }
  return NoIndex;
}

constexpr int16_t kQualities[4] = {15, 10, 5, 0};

std::vector<CatalogueEntry> BuildCatalogue(Family family) {
  const family_data::FamilyTable& table = TableOf(family);
  std::vector<CatalogueEntry> entries;
  for (size_t key = 0; key < table.rows.size(); ++key) {
    const std::optional<PrintMode> mode = ModeOfRow(table.rows[key]);
    if (!mode) continue;
    auto rest = static_cast<int>(key);
    CatalogueEntry entry;
    const int mediaIndex = rest / kRowsPerMedia;
    rest %= kRowsPerMedia;
    entry.selectorB = static_cast<int16_t>(rest / 72);
    rest %= 72;
    entry.selectorA = static_cast<int16_t>(rest / 36);
    rest %= 36;
    entry.inkSet = kInkSetValues[rest / 12];
    rest %= 12;
    entry.monoSelect = static_cast<int16_t>(rest / 4);
    entry.quality = kQualities[rest % 4];
    for (const MediaEntry& media : table.mediaTable) {
      if (media.index == mediaIndex) entry.mediaCode = media.mediaCode;
    }
    entry.mode = *mode;
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

std::optional<Family> FamilyByName(std::string_view name) {
  if (name == "a" || name == "corvane_a") return Family::A;
  if (name == "b" || name == "corvane_b") return Family::B;
  return std::nullopt;
}

std::string_view FamilyName(Family family) {
  return family == Family::A ? "a" : "b";
}

std::string_view LibraryName(Family family) {
  return family == Family::A ? "corvane_a" : "corvane_b";
}

int16_t ModelIdentifierOf(Family family) {
  return TableOf(family).modelIdentifier;
}

char InkLetter(Ink ink) {
  switch (ink) {
    case Ink::C:
      return 'C';
    case Ink::M:
      return 'M';
    case Ink::Y:
      return 'Y';
    case Ink::K:
      return 'K';
    case Ink::k:
      return 'k';
  }
  return '?';
}

std::optional<PrintMode> PrintModeFor(Family family, const JobSettings& settings) {
  const family_data::FamilyTable& table = TableOf(family);
  const uint8_t media = MediaIndexIn(table.mediaTable, settings.mediaCode);
  const int quality = IndexIn({15, 10, 5, 0}, settings.quality);
  const int inkSet = IndexIn({1, 2, 4}, settings.inkSet);
  const int mono = IndexIn({0, 1, 2}, settings.monoSelect);
  const int selectorA = IndexIn({0, 1}, settings.selectorA);
  const int selectorB = IndexIn({0, 1, 2}, settings.selectorB);
  if (media == NoIndex || quality == NoIndex || inkSet == NoIndex || mono == NoIndex ||
      selectorA == NoIndex || selectorB == NoIndex) {
    return std::nullopt;
  }
  const int32_t key = PrintModeKey(media, selectorB, selectorA, inkSet, mono, quality);
  return ModeOfRow(PrintModeRowIn(table.rows, key));
}

const std::vector<CatalogueEntry>& Catalogue(Family family) {
  static const std::vector<CatalogueEntry> a = BuildCatalogue(Family::A);
  static const std::vector<CatalogueEntry> b = BuildCatalogue(Family::B);
  return family == Family::A ? a : b;
}

std::vector<int16_t> MediaCodes(Family family) {
  std::vector<int16_t> codes;
  for (const MediaEntry& media : TableOf(family).mediaTable)
    codes.push_back(media.mediaCode);
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string ModeName(const PrintMode& mode) {
  std::string name;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    const PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
    if (!name.empty()) name += '-';
    name += InkLetter(plane.ink);
    name += std::to_string(plane.levels) + '/' + std::to_string(plane.bitsPerPixel);
  }
  if (mode.outputPlaneCount != mode.sourcePlaneCount) name += "x2";
  return name;
}

std::optional<PrintMode> ModeByName(Family family, std::string_view name) {
  for (const CatalogueEntry& entry : Catalogue(family)) {
    if (ModeName(entry.mode) == name) return entry.mode;
  }
  return std::nullopt;
}

SplitValues SplitValuesOf(int sourcePlane, int level) {
  if (sourcePlane < 0 || sourcePlane >= 4 || level < 0) return {};
  const auto valueOf = [level](int plane) -> uint8_t {
    return level < LevelLimit[plane] && level < 8 ? SplitTable[plane][level] : 0;
  };
  return SplitValues{valueOf(sourcePlane), valueOf(sourcePlane + 4)};
}

}  // namespace corvane::host
