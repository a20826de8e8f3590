// SPDX-License-Identifier: Apache-2.0
// The one rule every front end takes a job's settings by: the layers (page,
// choices, defaults), and the nearest printable settings when the asked
// ones do not print, with the warning that says what was printed instead.
#include "corvane/host/settings_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::host {
namespace {

using F = Firmness;

// Each field is taken from the first layer that names it, and its firmness records which layer
// that was. Monochrome from the page beats the chosen Color and is Fixed, High beats the default
// Draft and is Chosen, and inks, named only in the defaults, come through as Default. A field no
// layer names also counts as Default.
TEST(LayeredRequest, ThePageWinsThenChoicesThenDefaults) {
  SettingsLayer page, chosen, defaults;
  page.colorMode = ColorMode::Monochrome;
  chosen.colorMode = ColorMode::Color;
  chosen.quality = Quality::High;
  defaults.quality = Quality::Draft;
  defaults.inks = InkChoice::Color;
  defaults.mediaCode = 7;
  chosen.mediaCode = 51;
  const SettingsRequest request = LayeredRequest(page, chosen, defaults);
  EXPECT_EQ(request.named.colorMode, ColorMode::Monochrome);
  EXPECT_EQ(request.firmness.colorMode, F::Fixed);
  EXPECT_EQ(request.named.quality, Quality::High);
  EXPECT_EQ(request.firmness.quality, F::Chosen);
  EXPECT_EQ(request.named.inks, InkChoice::Color);
  EXPECT_EQ(request.firmness.inks, F::Default);
  // Media follows the same order, 51 over the default 7, but only its value is checked, as the
  // firmness has no entry for it.
  EXPECT_EQ(request.named.mediaCode, 51);
  // Nobody said anything about the selectors: NamedSettings' own defaults.
  EXPECT_EQ(request.named.selectorA, 0);
  EXPECT_EQ(request.firmness.selectorB, F::Default);
}

// Firmness depends on the value as well as on the layer. Color stands in both layers and so comes
// out as Default, free to give way like any default, while Normal has no default to equal and
// stays Chosen.
TEST(LayeredRequest, AChoiceEqualToItsDefaultCountsAsTheDefault) {
  // cupsd copies a queue's defaults into every job, where they look chosen.
  SettingsLayer chosen, defaults;
  chosen.colorMode = ColorMode::Color;
  defaults.colorMode = ColorMode::Color;
  chosen.quality = Quality::Normal;  // no default for it: a choice
  const SettingsRequest request = LayeredRequest({}, chosen, defaults);
  EXPECT_EQ(request.firmness.colorMode, F::Default);
  EXPECT_EQ(request.firmness.quality, F::Chosen);
}

// One row of the table: each asked value followed by its firmness, then what must be printed. Rows
// are filled by position, so a new or moved field shifts every row. Selector B and the width are
// not in the table; the loop leaves the first at its default and sets the second.
struct Case {
  const char* what;
  Family family;
  int media;
  Quality quality;
  F qualityFirmness;
  ColorMode colour;
  F colourFirmness;
  InkChoice inks;
  F inksFirmness;
  int selectorA;
  F selectorAFirmness;
  // What is printed.
  Quality printedQuality;
  ColorMode printedColour;
  InkChoice printedInks;
  int printedSelectorA;
  const char* warning;  // a piece of it, or "" for none
};

TEST(ChooseSettings, PrintsAsAskedOrTheNearestThatPrints) {
  using Q = Quality;
  using C = ColorMode;
  using I = InkChoice;
  // Firmness decides which setting gives way. The two rows that ask for colour with black ink on
  // media 0 differ only in the firmness of the colour: as a Default it turns monochrome and black
  // ink stays, as a Chosen one it stays and the inks become all. In the same way a default draft
  // on media 7 becomes normal to keep selector A 1, while on media 8 the selector itself drops to
  // 0 and the chosen quality high stays.
  const Case cases[] = {
      {"printable as asked", Family::A, 0, Q::Draft, F::Chosen, C::Monochrome, F::Chosen, I::Black,
       F::Chosen, 0, F::Default, Q::Draft, C::Monochrome, I::Black, 0, ""},
      {"draft on photo paper: the nearest quality, the better on a tie", Family::A, 51, Q::Draft,
       F::Chosen, C::Color, F::Default, I::All, F::Default, 0, F::Default, Q::Normal, C::Color,
       I::All, 0, "media 51 has no mode for quality draft; printing with quality normal instead"},
      {"photo on plain paper: high, the nearest", Family::B, 0, Q::Photo, F::Chosen, C::Color,
       F::Default, I::All, F::Default, 0, F::Default, Q::High, C::Color, I::All, 0,
       "printing with quality high"},
      {"anything on an envelope prints at high", Family::A, 18, Q::Draft, F::Chosen, C::Monochrome,
       F::Chosen, I::All, F::Default, 0, F::Default, Q::High, C::Monochrome, I::All, 0,
       "quality draft, color mode monochrome"},
      {"black ink alone with the default colour: monochrome", Family::A, 0, Q::Normal, F::Default,
       C::Color, F::Default, I::Black, F::Chosen, 0, F::Default, Q::Normal, C::Monochrome, I::Black,
       0,
       "has no mode for color mode color, inks black; printing with color mode monochrome instead"},
      {"black ink and colour both chosen: the colour mode stays", Family::A, 0, Q::Normal,
       F::Default, C::Color, F::Chosen, I::Black, F::Chosen, 0, F::Default, Q::Normal, C::Color,
       I::All, 0, "printing with inks all instead"},
      {"a grey page stays monochrome even against chosen colour inks", Family::B, 0, Q::High,
       F::Chosen, C::Monochrome, F::Fixed, I::Black, F::Chosen, 0, F::Default, Q::High,
       C::Monochrome, I::Black, 0, ""},
      {"black ink on media without a black mode: all inks in grey", Family::A, 16, Q::Normal,
       F::Chosen, C::Monochrome, F::Fixed, I::Black, F::Chosen, 0, F::Default, Q::Normal,
       C::Monochrome, I::All, 0, "printing with inks all instead"},
      {"a default quality gives way before a chosen selector", Family::A, 7, Q::Draft, F::Default,
       C::Color, F::Default, I::Color, F::Default, 1, F::Chosen, Q::Normal, C::Color, I::Color, 1,
       "printing with quality normal instead"},
      {"a selector the media lacks is dropped", Family::A, 8, Q::High, F::Chosen, C::Color,
       F::Default, I::All, F::Default, 1, F::Chosen, Q::High, C::Color, I::All, 0,
       "printing with selector A 0 instead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, so that nothing carries over from the row before.
    SettingsRequest request;
    request.named.mediaCode = c.media;
    request.named.quality = c.quality;
    request.named.colorMode = c.colour;
    request.named.inks = c.inks;
    request.named.selectorA = c.selectorA;
    // A width has to be set, since 0 is refused whatever the other settings are. 100 is narrow
    // enough that it never decides a row.
    request.named.rasterWidth = 100;
    // By position: quality, colour, inks, selector A, selector B. All five have the same type, so
    // the compiler would not notice two of them swapped.
    request.firmness = {c.qualityFirmness, c.colourFirmness, c.inksFirmness, c.selectorAFirmness,
                        F::Default};
    std::string error;
    const std::optional<SettingsChoice> choice = ChooseSettings(c.family, request, &error);
    // ASSERT, not EXPECT, because the lines below dereference the choice. A failure here ends the
    // whole test, and later rows do not run.
    ASSERT_TRUE(choice) << error;
    EXPECT_EQ(choice->printed.quality, c.printedQuality);
    EXPECT_EQ(choice->printed.colorMode, c.printedColour);
    EXPECT_EQ(choice->printed.inks, c.printedInks);
    EXPECT_EQ(choice->printed.selectorA, c.printedSelectorA);
    // Media has no expected column, since a choice never moves to another media to find a mode.
    EXPECT_EQ(choice->printed.mediaCode, c.media);
    // What is printed is exactly what ResolveSettings makes of it.
    const auto resolved = ResolveSettings(c.family, choice->printed, &error);
    ASSERT_TRUE(resolved) << error;
    EXPECT_EQ(choice->resolved.mode.colourMode, resolved->mode.colourMode);
    EXPECT_EQ(choice->resolved.job.quality, resolved->job.quality);
    // The flag follows the colour mode that is printed, not the one asked: the row with black ink
    // and a default colour asks for Color and must still come out monochrome.
    EXPECT_EQ(choice->resolved.monochrome, c.printedColour == C::Monochrome);
    if (*c.warning == '\0') {
      EXPECT_EQ(choice->warning, "");
    } else {
      // Only a piece is looked for, so a row can pin the part that matters to it and leave the
      // rest of the wording free.
      EXPECT_NE(choice->warning.find(c.warning), std::string::npos) << choice->warning;
    }
  }
}

// Walks 4 qualities, 2 colour modes, 3 ink choices and 3 values of selector B, which makes 72
// requests for each media of each family.
TEST(ChooseSettings, EveryRequestOnEveryMediaPrints) {
  // Whatever combination is asked, on a media the family knows, something
  // prints, on that media, and keeps what the page fixed.
  for (const Family family : {Family::A, Family::B}) {
    for (const int16_t media : MediaCodes(family)) {
      for (const Quality q : {Quality::Draft, Quality::Normal, Quality::High, Quality::Photo}) {
        for (const ColorMode colour : {ColorMode::Color, ColorMode::Monochrome}) {
          for (const InkChoice inks : {InkChoice::Color, InkChoice::Black, InkChoice::All}) {
            for (const int selectorB : {0, 1, 2}) {
              SettingsRequest request;
              // Selector A is always 1 here, so on media that lack it the choice has to drop it
              // along with whatever else does not fit.
              request.named = {q, colour, inks, media, 1, selectorB, 200};
              // Only the colour mode is Fixed. The rest are Chosen and may still give way, which
              // is why colour and media are the only values checked for having been kept.
              request.firmness = {F::Chosen, F::Fixed, F::Chosen, F::Chosen, F::Chosen};
              std::string error;
              const auto choice = ChooseSettings(family, request, &error);
              ASSERT_TRUE(choice) << media << ": " << error;
              EXPECT_EQ(choice->printed.mediaCode, media);
              EXPECT_EQ(choice->printed.colorMode, colour);
              // The warning is empty exactly when the request resolves as it stands. This catches
              // both a silent substitution and a warning about settings that were printed as
              // asked.
              EXPECT_EQ(choice->warning.empty(),
                        ResolveSettings(family, request.named, nullptr).has_value());
            }
          }
        }
      }
    }
  }
}

// Looking for the nearest settings does not extend to these values: an unknown media, a selector
// out of range or an unusable width ends in an error, not in a replacement with a warning.
TEST(ChooseSettings, RefusesValuesOutsideTheKnownSet) {
  const struct {
    const char* what;
    NamedSettings named;
    const char* error;
  } cases[] = {
      {"unknown media", {.mediaCode = 1, .rasterWidth = 100}, "media 1 is not known"},
      {"media of the other family", {.mediaCode = 160, .rasterWidth = 100}, "media 160"},
      {"selector A out of range", {.selectorA = 2, .rasterWidth = 100}, "selector A 2"},
      {"selector B out of range", {.selectorB = -1, .rasterWidth = 100}, "selector B -1"},
      {"no width", {.rasterWidth = 0}, "raster width 0"},
      {"too wide for the mode", {.quality = Quality::High, .rasterWidth = 9000}, "wider"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // Every row runs against family A, which is what makes media 160 unknown; family B has it.
    EXPECT_FALSE(ChooseSettings(Family::A, {c.named, {}}, &error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace corvane::host
