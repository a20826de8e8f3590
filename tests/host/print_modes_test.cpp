// SPDX-License-Identifier: Apache-2.0
// The print-mode catalogue of both families: its size, its media, spot
// checks of modes typed from the print-mode rules, the widest raster of each
// depth, and that the families' data stayed apart (each family's unit has
// the same model names, so a fold at link time would show as one family's
// modes in the other's catalogue).
#include "corvane/host/print_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::host {
namespace {

// Starts from zeroes and fixes the raster width at 100, far below the smallest maximum in the
// table further down (7738). Width is therefore not what decides whether a combination has a mode.
JobSettings Settings(int16_t media, int16_t quality, int16_t inkSet, int16_t mono,
                     int16_t selectorA = 0, int16_t selectorB = 0) {
  JobSettings s{};
  s.mediaCode = media;
  s.quality = quality;
  s.inkSet = inkSet;
  s.monoSelect = mono;
  s.selectorA = selectorA;
  s.selectorB = selectorB;
  s.rasterWidth = 100;
  return s;
}

// One letter for each source plane in plane order, with case kept, so "CMYKk" shows both blacks.
std::string InkLetters(const PrintMode& mode) {
  std::string letters;
  for (int p = 0; p < mode.sourcePlaneCount; ++p)
    letters += InkLetter(mode.planes[static_cast<size_t>(p)].ink);
  return letters;
}

// Writes each plane as levels/bits with a space between planes: four planes of two levels in one
// bit give "2/1 2/1 2/1 2/1". A failed comparison then shows all the planes at once.
std::string PlaneSpecs(const PrintMode& mode) {
  std::string specs;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    const PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
    if (!specs.empty()) specs += ' ';
    specs += std::to_string(plane.levels);
    specs += '/';
    specs += std::to_string(plane.bitsPerPixel);
  }
  return specs;
}

// Runs each entry's own settings back through PrintModeFor and expects the same colour mode and
// planes, so the listing and the lookup can't drift apart. Adding or removing a combination means
// changing the totals here as well.
TEST(PrintModeCatalogue, ListsEachFamilysValidCombinations) {
  EXPECT_EQ(Catalogue(Family::A).size(), 315u);
  EXPECT_EQ(Catalogue(Family::B).size(), 323u);
  for (const Family family : {Family::A, Family::B}) {
    const std::vector<int16_t> media = MediaCodes(family);
    for (const CatalogueEntry& entry : Catalogue(family)) {
      JobSettings s = Settings(entry.mediaCode, entry.quality, entry.inkSet, entry.monoSelect,
                               entry.selectorA, entry.selectorB);
      const std::optional<PrintMode> mode = PrintModeFor(family, s);
      ASSERT_TRUE(mode.has_value());
      EXPECT_EQ(mode->colourMode, entry.mode.colourMode);
      EXPECT_EQ(PlaneSpecs(*mode), PlaneSpecs(entry.mode));
      EXPECT_NE(std::find(media.begin(), media.end(), entry.mediaCode), media.end());
    }
  }
}

TEST(PrintModeCatalogue, KnowsEachFamilysMedia) {
  const std::vector<int16_t> a = MediaCodes(Family::A);
  const std::vector<int16_t> b = MediaCodes(Family::B);
  EXPECT_EQ(a.size(), 22u);
  EXPECT_EQ(b.size(), 23u);
  EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  // Media 160 tells the families apart: A must not have it and B must have it once.
  EXPECT_EQ(std::count(a.begin(), a.end(), 160), 0);
  EXPECT_EQ(std::count(b.begin(), b.end(), 160), 1);
  EXPECT_EQ(ModelIdentifierOf(Family::A), 605);
  EXPECT_EQ(ModelIdentifierOf(Family::B), 604);
}

// When colourMode is 0 the fields after it are not looked at, so those rows leave them empty.
struct ModeCase {
  const char* what;
  Family family;
  JobSettings settings;
  int colourMode;  // 0: no mode
  const char* inks;
  const char* specs;
  int outputPlanes;
  int maxRasterWidth;
};

TEST(PrintModeCatalogue, GivesTheModeOfEachRule) {
  // The widest raster follows from the bits per pixel: 30952 at one bit, half of that, 15476, at
  // two, and 7738 at four. Each comes to 3869 bytes a line. The two rows with K at three and at
  // four levels use the same settings in both families, so a mix-up of their data shows there.
  const ModeCase cases[] = {
      {"key 0: two-level C M Y k", Family::A, Settings(0, 15, 1, 0), 1, "CMYk", "2/1 2/1 2/1 2/1",
       4, 30952},
      {"quality 0 outside media 51", Family::A, Settings(0, 0, 1, 0), 0, "", "", 0, 0},
      {"eight-plane mode", Family::B, Settings(51, 0, 4, 1), 5, "CMYk", "8/4 8/4 8/4 5/4", 8, 7738},
      {"K at three levels in A", Family::A, Settings(0, 5, 4, 0), 3, "CMYK", "6/4 6/4 4/4 3/4", 4,
       7738},
      {"K at four levels in B", Family::B, Settings(0, 5, 4, 0), 3, "CMYK", "6/4 6/4 4/4 4/4", 4,
       7738},
      {"five inks with selector B", Family::A, Settings(0, 10, 4, 1, 0, 2), 4, "CMYKk",
       "3/2 3/2 2/2 3/2 3/2", 5, 15476},
      {"K alone", Family::B, Settings(0, 15, 2, 2), 2, "K", "2/1", 1, 30952},
      {"K-only row for all inks", Family::A, Settings(7, 10, 4, 1), 2, "K", "3/2", 1, 15476},
      {"colour row for all inks where no K row", Family::A, Settings(28, 10, 4, 1), 1, "CMYk",
       "5/4 5/4 4/4 4/4", 4, 7738},
      {"K alone with ink set 4 and mono 2", Family::A, Settings(0, 10, 4, 2), 0, "", "", 0, 0},
      {"media 160 in A", Family::A, Settings(160, 5, 1, 0), 0, "", "", 0, 0},
      {"media 160 in B", Family::B, Settings(160, 5, 1, 0), 1, "CMYk", "6/4 6/4 4/4 4/4", 4, 7738},
      {"media 27 same at 10 and 5", Family::A, Settings(27, 5, 1, 0), 1, "CMYk", "5/4 5/4 4/4 4/4",
       4, 7738},
      {"media 8 with selector A 1", Family::A, Settings(8, 10, 1, 0, 1), 0, "", "", 0, 0},
      {"media 7 with selector A 1", Family::A, Settings(7, 10, 1, 0, 1), 1, "CMYk",
       "3/2 3/2 2/2 3/2", 4, 15476},
      {"quality 20", Family::A, Settings(0, 20, 1, 0), 0, "", "", 0, 0},
      {"ink set 3", Family::A, Settings(0, 10, 3, 0), 0, "", "", 0, 0},
      {"selector A 2", Family::A, Settings(0, 10, 1, 0, 2), 0, "", "", 0, 0},
      {"selector B 3", Family::A, Settings(0, 10, 1, 0, 0, 3), 0, "", "", 0, 0},
      {"mono select -1", Family::A, Settings(0, 10, 1, -1), 0, "", "", 0, 0},
      {"media -1", Family::B, Settings(-1, 10, 1, 0), 0, "", "", 0, 0},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<PrintMode> mode = PrintModeFor(c.family, c.settings);
    // Nothing more can be compared without a mode, so the row ends here.
    if (c.colourMode == 0) {
      EXPECT_FALSE(mode.has_value());
      continue;
    }
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->colourMode, c.colourMode);
    EXPECT_EQ(InkLetters(*mode), c.inks);
    EXPECT_EQ(PlaneSpecs(*mode), c.specs);
    // Equals the number of source planes in these rows, except in colour mode 5, where four source
    // planes give eight.
    EXPECT_EQ(mode->outputPlaneCount, c.outputPlanes);
    EXPECT_EQ(mode->linesPerBlock, 16);
    EXPECT_EQ(mode->maxRasterWidth, c.maxRasterWidth);
  }
}

// A family is found by its short name or by its library's name, and an unknown name gives no
// value, not a default. K and k are separate inks.
TEST(PrintModeCatalogue, NamesFamiliesAndInks) {
  EXPECT_EQ(FamilyByName("a"), Family::A);
  EXPECT_EQ(FamilyByName("corvane_b"), Family::B);
  EXPECT_FALSE(FamilyByName("c").has_value());
  EXPECT_EQ(LibraryName(Family::B), "corvane_b");
  EXPECT_EQ(FamilyName(Family::A), "a");
  EXPECT_EQ(InkLetter(Ink::K), 'K');
  EXPECT_EQ(InkLetter(Ink::k), 'k');
}

}  // namespace
}  // namespace corvane::host
