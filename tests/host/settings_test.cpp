// SPDX-License-Identifier: Apache-2.0
// Settings by name: the name tables, the mapping of named settings to the
// module's fields, every catalogue entry's round trip through its names,
// and the refusals, each of which says what is wrong and what the family
// offers instead.
#include "corvane/host/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace corvane::host {
namespace {

// Turning each value into its name and back must give the same value, so two values sharing a
// name, or a name the lookup does not take, would fail here.
TEST(SettingsNames, NameEveryValueBothWays) {
  for (const Quality q : {Quality::Draft, Quality::Normal, Quality::High, Quality::Photo})
    EXPECT_EQ(QualityByName(QualityName(q)), q);
  for (const ColorMode m : {ColorMode::Color, ColorMode::Monochrome})
    EXPECT_EQ(ColorModeByName(ColorModeName(m)), m);
  for (const InkChoice i : {InkChoice::Color, InkChoice::Black, InkChoice::All})
    EXPECT_EQ(InkChoiceByName(InkChoiceName(i)), i);
  // The lookup also takes a capital letter, though the names are written in lower case.
  EXPECT_EQ(QualityByName("High"), Quality::High);
  EXPECT_EQ(QualityName(Quality::Photo), "photo");
  EXPECT_FALSE(QualityByName("best").has_value());
  EXPECT_FALSE(QualityByName("").has_value());
  // There are no synonyms, and the whole word has to match: "blacks" begins with a known name and
  // is still refused.
  EXPECT_FALSE(ColorModeByName("grey").has_value());
  EXPECT_FALSE(InkChoiceByName("blacks").has_value());
}

// Builds a request from the four settings the tables vary. The selectors and the form feed stay at
// their defaults and are set afterwards where a test needs them. Media and width are plain ints,
// so that values out of range can be passed in, and the default width fits the modes of the rows
// that do not test width.
NamedSettings Named(Quality quality, ColorMode colour, InkChoice inks, int media,
                    int width = 4960) {
  NamedSettings named;
  named.quality = quality;
  named.colorMode = colour;
  named.inks = inks;
  named.mediaCode = media;
  named.rasterWidth = width;
  return named;
}

// A request and what it must become: three fields of the job, then the colour mode and the inks of
// the mode that was found. The ink string has one letter for each source plane, in plane order.
struct MappingCase {
  const char* what;
  Family family;
  NamedSettings named;
  int16_t quality, inkSet, monoSelect;
  int colourMode;
  const char* inks;
};

TEST(SettingsByName, MapToTheModulesFields) {
  // Differs from the "normal all inks" request only in selector B, which is enough to move media 0
  // from colour mode 3 with CMYK to mode 4 with CMYKk.
  NamedSettings fiveInks = Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0);
  fiveInks.selectorB = 1;
  NamedSettings selectorA = Named(Quality::Normal, ColorMode::Monochrome, InkChoice::Color, 7);
  selectorA.selectorA = 1;
  // Quality draft, normal, high and photo become 15, 10, 5 and 0, and inks color, black and all
  // become 1, 2 and 4. The mono select is 0 for colour, 2 for monochrome with black ink and 1 for
  // monochrome with other inks. The colour mode cannot be told from these alone: monochrome with
  // all inks gives K alone on media 72 at normal, but CMYk on media 28 at high.
  const MappingCase cases[] = {
      {"defaults", Family::A, NamedSettings{.rasterWidth = 100}, 10, 4, 0, 3, "CMYK"},
      {"draft colour inks", Family::A, Named(Quality::Draft, ColorMode::Color, InkChoice::Color, 0),
       15, 1, 0, 1, "CMYk"},
      {"normal all inks", Family::B, Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0),
       10, 4, 0, 3, "CMYK"},
      {"high monochrome black", Family::B,
       Named(Quality::High, ColorMode::Monochrome, InkChoice::Black, 0), 5, 2, 2, 2, "K"},
      {"monochrome all inks takes the K-only row", Family::A,
       Named(Quality::Normal, ColorMode::Monochrome, InkChoice::All, 72), 10, 4, 1, 2, "K"},
      {"monochrome all inks where no K-only row", Family::A,
       Named(Quality::High, ColorMode::Monochrome, InkChoice::All, 28), 5, 4, 1, 1, "CMYk"},
      {"monochrome colour inks", Family::B,
       Named(Quality::Normal, ColorMode::Monochrome, InkChoice::Color, 16), 10, 1, 1, 1, "CMYk"},
      {"photo on media 51", Family::A, Named(Quality::Photo, ColorMode::Color, InkChoice::All, 51),
       0, 4, 0, 5, "CMYk"},
      {"five inks with selector B", Family::A, fiveInks, 10, 4, 0, 4, "CMYKk"},
      {"selector A", Family::B, selectorA, 10, 1, 1, 1, "CMYk"},
      {"media 160 in B", Family::B, Named(Quality::High, ColorMode::Color, InkChoice::Color, 160),
       5, 1, 0, 1, "CMYk"},
      {"exactly the widest raster the mode takes", Family::A,
       Named(Quality::High, ColorMode::Color, InkChoice::Color, 28, 7738), 5, 1, 0, 1, "CMYk"},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    const std::optional<ResolvedSettings> resolved = ResolveSettings(c.family, c.named, &error);
    // Stops the test on a refusal and prints its reason; the checks below need a value to read.
    ASSERT_TRUE(resolved.has_value()) << error;
    EXPECT_EQ(resolved->job.quality, c.quality);
    EXPECT_EQ(resolved->job.inkSet, c.inkSet);
    EXPECT_EQ(resolved->job.monoSelect, c.monoSelect);
    // Media, selectors and width have no column of their own because they reach the job unchanged,
    // so the request itself is the expected value.
    EXPECT_EQ(resolved->job.mediaCode, c.named.mediaCode);
    EXPECT_EQ(resolved->job.selectorA, c.named.selectorA);
    EXPECT_EQ(resolved->job.selectorB, c.named.selectorB);
    EXPECT_EQ(resolved->job.rasterWidth, c.named.rasterWidth);
    // No row asks for a form feed; the test below covers the other value.
    EXPECT_EQ(resolved->job.formFeedMode, 0);
    EXPECT_EQ(resolved->mode.colourMode, c.colourMode);
    std::string inks;
    // Reads only as many planes as the mode says it has. Since the letters are joined in order,
    // planes in the wrong order fail as well as wrong inks.
    for (int p = 0; p < resolved->mode.sourcePlaneCount; ++p)
      inks += InkLetter(resolved->mode.planes[static_cast<size_t>(p)].ink);
    EXPECT_EQ(inks, c.inks);
    EXPECT_EQ(resolved->monochrome, c.named.colorMode == ColorMode::Monochrome);
  }
}

// Sets every known field of a resolved job back to zero and compares what is left with an empty
// job, byte by byte, so that a stray value outside those fields shows up too.
TEST(SettingsByName, LeaveEveryByteTheModuleDoesNotReadZero) {
  NamedSettings named = Named(Quality::High, ColorMode::Color, InkChoice::All, 0, 32);
  // Asked for here so that the form feed is seen to reach the job as 1 before it is cleared.
  named.formFeed = true;
  const std::optional<ResolvedSettings> resolved = ResolveSettings(Family::A, named, nullptr);
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->job.formFeedMode, 1);
  JobSettings fieldsOnly = resolved->job;
  // These three lines have to name every field that ResolveSettings may fill. A field added to the
  // job and set there needs clearing here as well, or the comparison below fails.
  fieldsOnly.mediaCode = fieldsOnly.monoSelect = fieldsOnly.formFeedMode = 0;
  fieldsOnly.quality = fieldsOnly.inkSet = fieldsOnly.selectorA = fieldsOnly.selectorB = 0;
  fieldsOnly.rasterWidth = 0;
  const JobSettings zero{};
  EXPECT_EQ(std::memcmp(&fieldsOnly, &zero, sizeof zero), 0);
}

// Goes the other way round: each entry is turned into names, and resolving those names must lead
// back to the same entry. Two entries that shared all their names would fail, as one of them could
// not be reached.
TEST(SettingsByName, ReachEveryCatalogueEntryByItsNames) {
  for (const Family family : {Family::A, Family::B}) {
    for (const CatalogueEntry& entry : Catalogue(family)) {
      std::optional<NamedSettings> named = NamedSettingsOf(entry);
      ASSERT_TRUE(named.has_value());
      // An entry has no width of its own, so its names come with 0, which ResolveSettings would
      // refuse. The caller has to fill one in, as the next line does.
      EXPECT_EQ(named->rasterWidth, 0);
      named->rasterWidth = 1000;
      std::string error;
      const std::optional<ResolvedSettings> resolved = ResolveSettings(family, *named, &error);
      ASSERT_TRUE(resolved.has_value()) << error;
      EXPECT_EQ(resolved->job.mediaCode, entry.mediaCode);
      EXPECT_EQ(resolved->job.quality, entry.quality);
      EXPECT_EQ(resolved->job.inkSet, entry.inkSet);
      EXPECT_EQ(resolved->job.monoSelect, entry.monoSelect);
      EXPECT_EQ(resolved->job.selectorA, entry.selectorA);
      EXPECT_EQ(resolved->job.selectorB, entry.selectorB);
      // Equal job fields would not show which mode was picked, so the mode is compared as well.
      EXPECT_EQ(resolved->mode.colourMode, entry.mode.colourMode);
    }
  }
  // Not every set of fields has names. Ink set 2 is black ink alone, and mono select 0 is colour,
  // a pair that no request can ask for.
  CatalogueEntry unnamed;
  unnamed.inkSet = 2;
  unnamed.monoSelect = 0;
  unnamed.quality = 10;
  EXPECT_FALSE(NamedSettingsOf(unnamed).has_value());
  // Mono select 2 makes the ink pair a valid one, so now only the quality, 7 instead of 0, 5, 10
  // or 15, can be the reason for having no names.
  unnamed.monoSelect = 2;
  unnamed.quality = 7;
  EXPECT_FALSE(NamedSettingsOf(unnamed).has_value());
}

// A request that must be refused, with the text expected for it. The text is compared in full
// unless it ends in dots, so a change of wording in ResolveSettings has to be made here too.
struct RefusalCase {
  const char* what;
  Family family;
  NamedSettings named;
  const char* message;  // the whole message, or its start when it ends in "..."
};

TEST(SettingsByName, RefuseWithWhatIsWrongAndWhatIsOffered) {
  NamedSettings selectorB = Named(Quality::Normal, ColorMode::Color, InkChoice::All, 7);
  selectorB.selectorB = 1;
  // Selector A 1 is a valid value that media 8 does not offer, so the message lists what the media
  // has. The value 2 set further down is valid nowhere, and its message gives the range instead.
  NamedSettings selectorA = Named(Quality::Normal, ColorMode::Color, InkChoice::All, 8);
  selectorA.selectorA = 1;
  NamedSettings selectorADraft = Named(Quality::Draft, ColorMode::Color, InkChoice::Color, 0);
  selectorADraft.selectorA = 1;
  NamedSettings badSelectorA = Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0);
  badSelectorA.selectorA = 2;
  NamedSettings badSelectorB = Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0);
  badSelectorB.selectorB = -1;
  NamedSettings fiveInksHigh = Named(Quality::Photo, ColorMode::Color, InkChoice::All, 0);
  fiveInksHigh.selectorB = 2;
  // What is offered depends on the settings named before it: media 0 offers only normal with
  // selector A 1 and color inks, but draft, normal and high with selector B 2. Width has two
  // limits, each tried one pixel past its end: 32768 breaks the general range, and 7739 the limit
  // of the mode, where the mapping table above shows 7738 accepted. The casts make values that
  // have no name, which the message shows as numbers.
  const RefusalCase cases[] = {
      {"quality the media lacks", Family::A,
       Named(Quality::Draft, ColorMode::Color, InkChoice::All, 18),
       "media 18 has no mode at quality draft; it offers: high"},
      {"photo outside media 51", Family::B,
       Named(Quality::Photo, ColorMode::Color, InkChoice::Color, 28),
       "media 28 for color with color inks has no mode at quality photo; it offers: normal, high"},
      {"photo with selector B", Family::A, fiveInksHigh,
       "media 0 with selector B 2 has no mode at quality photo; it offers: draft, normal, high"},
      {"K alone where the media has none", Family::A,
       Named(Quality::High, ColorMode::Monochrome, InkChoice::Black, 28),
       "media 28 has no mode for monochrome with black ink; it offers: color with color inks, "
       "monochrome with color inks, color with all inks, monochrome with all inks"},
      {"selector B off media 0", Family::A, selectorB,
       "media 7 has no mode with selector B 1; it offers: selector B 0"},
      {"selector A on media 8", Family::B, selectorA,
       "media 8 has no mode with selector A 1; it offers: selector A 0"},
      {"quality with selector A", Family::A, selectorADraft,
       "media 0 with selector A 1 for color with color inks has no mode at quality draft; it "
       "offers: normal"},
      {"media of the other family", Family::A,
       Named(Quality::High, ColorMode::Color, InkChoice::Color, 160),
       "media 160 is not known to corvane_a; it knows: 0, 7, 8, 16, 18, 27, 28, 42, 50, 51, 54, "
       "63, 68, 70, 71, 72, 162, 163, 166, 167, 169, 170"},
      {"negative media", Family::B, Named(Quality::High, ColorMode::Color, InkChoice::Color, -1),
       "media -1 is not known to corvane_b; it knows: 0, 7, ..."},
      {"colour with black alone", Family::A,
       Named(Quality::Normal, ColorMode::Color, InkChoice::Black, 0),
       "color mode color cannot print with black ink alone; use color mode monochrome, or inks "
       "color or all"},
      {"selector A out of range", Family::A, badSelectorA,
       "selector A 2 is not valid; it is 0 or 1"},
      {"selector B out of range", Family::B, badSelectorB,
       "selector B -1 is not valid; it is 0, 1 or 2"},
      {"zero width", Family::A, Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0, 0),
       "raster width 0 is outside 1 .. 32767 pixels"},
      {"negative width", Family::A, Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0, -4),
       "raster width -4 is outside 1 .. 32767 pixels"},
      {"width past 32767", Family::B,
       Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0, 32768),
       "raster width 32768 is outside 1 .. 32767 pixels"},
      {"quality out of its names", Family::A,
       Named(static_cast<Quality>(7), ColorMode::Color, InkChoice::All, 0),
       "quality 7 is not valid; it is draft, normal, high or photo"},
      {"color mode out of its names", Family::A,
       Named(Quality::Normal, static_cast<ColorMode>(2), InkChoice::All, 0),
       "color mode 2 is not valid; it is color or monochrome"},
      {"ink choice out of its names", Family::B,
       Named(Quality::Normal, ColorMode::Color, static_cast<InkChoice>(3), 0),
       "ink choice 3 is not valid; it is color, black or all"},
      {"width past what the mode always prints", Family::A,
       Named(Quality::High, ColorMode::Color, InkChoice::Color, 28, 7739),
       "raster width 7739 is wider than this mode can always print; it takes up to 7738 pixels"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(ResolveSettings(c.family, c.named, &error).has_value());
    const std::string expected = c.message;
    // The three dots are cut off and the error is compared up to that length, so for media -1 the
    // text must match through "0, 7, " and the rest of the list is left open. An error shorter
    // than that is not out of bounds for substr; it simply compares unequal.
    if (expected.ends_with("...")) {
      EXPECT_EQ(error.substr(0, expected.size() - 3), expected.substr(0, expected.size() - 3));
    } else {
      EXPECT_EQ(error, expected);
    }
  }
  // The error is optional.
  EXPECT_FALSE(ResolveSettings(Family::A,
                               Named(Quality::Draft, ColorMode::Color, InkChoice::All, 18), nullptr)
                   .has_value());
}

}  // namespace
}  // namespace corvane::host
