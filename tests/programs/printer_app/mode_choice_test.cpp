// SPDX-License-Identifier: Apache-2.0
// The print mode a job's quality, colour mode and media type print with.
#include "printer_app/mode_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "printer_app/media_types.h"

namespace corvane::printer_app {
namespace {

using host::Family;

struct Case {
  Family family;
  int16_t mediaCode;
  JobQuality asked;
  bool monochrome;
  JobQuality printed;
  bool replaced;
  int colourMode;
  int firstPlaneLevels;
};

std::string Describe(const Case& c) {
  return std::string(host::FamilyName(c.family)) + " media " + std::to_string(c.mediaCode) +
         " quality " + std::to_string(QualityValueOf(c.asked)) +
         (c.monochrome ? " monochrome" : " colour");
}

TEST(ModeChoice, PicksTheRowOfTheAskedOrNearestQuality) {
  const Case cases[] = {
      // Stationery has every quality, in C M Y K and with K alone.
      {Family::A, 0, JobQuality::Draft, false, JobQuality::Draft, false, 3, 2},
      {Family::A, 0, JobQuality::Normal, false, JobQuality::Normal, false, 3, 3},
      {Family::A, 0, JobQuality::High, false, JobQuality::High, false, 3, 6},
      {Family::A, 0, JobQuality::Draft, true, JobQuality::Draft, false, 2, 2},
      {Family::A, 0, JobQuality::High, true, JobQuality::High, false, 2, 3},
      {Family::B, 0, JobQuality::High, true, JobQuality::High, false, 2, 4},
      // Media 7 has a black-only row at normal and high, no draft.
      {Family::A, 7, JobQuality::Normal, true, JobQuality::Normal, false, 2, 3},
      {Family::A, 7, JobQuality::Draft, false, JobQuality::Normal, true, 4, 3},
      // Photographic media: no draft, and monochrome prints with the colour inks.
      {Family::A, 42, JobQuality::Draft, false, JobQuality::Normal, true, 1, 5},
      {Family::A, 42, JobQuality::Normal, true, JobQuality::Normal, false, 1, 5},
      {Family::B, 42, JobQuality::High, false, JobQuality::High, false, 1, 6},
      // Media printed at high quality only.
      {Family::A, 18, JobQuality::Draft, false, JobQuality::High, true, 1, 5},
      {Family::A, 162, JobQuality::Normal, false, JobQuality::High, true, 1, 3},
      {Family::B, 160, JobQuality::Normal, true, JobQuality::High, true, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    std::string error;
    std::optional<ModeChoice> choice =
        ChooseMode({c.family, c.mediaCode, c.asked, c.monochrome}, &error);
    ASSERT_TRUE(choice) << error;
    EXPECT_EQ(choice->quality, c.printed);
    EXPECT_EQ(choice->settings.quality, QualityValueOf(c.printed));
    EXPECT_EQ(choice->qualityReplaced, c.replaced);
    EXPECT_EQ(choice->mode.colourMode, c.colourMode);
    EXPECT_EQ(choice->mode.planes[0].levels, c.firstPlaneLevels);
    EXPECT_EQ(choice->blackOnly, c.colourMode == 2);
    EXPECT_EQ(choice->settings.mediaCode, c.mediaCode);
    // Monochrome sends grey to black only, in a colour mode too.
    EXPECT_EQ(choice->monochrome, c.monochrome);
    // A replaced quality is said, by what was asked and what is printed.
    EXPECT_EQ(choice->warning.empty(), !c.replaced) << choice->warning;
    if (c.replaced) {
      const std::string printed =
          "printing with quality " + std::string(c.printed == JobQuality::High ? "high" : "normal");
      EXPECT_NE(choice->warning.find(printed), std::string::npos) << choice->warning;
    }
  }
}

TEST(ModeChoice, EveryOfferedMediaTypeQualityAndColourModePrints) {
  for (Family family : {Family::A, Family::B}) {
    for (const MediaTypeName& type : MediaTypesOf(family)) {
      for (JobQuality quality : {JobQuality::Draft, JobQuality::Normal, JobQuality::High}) {
        for (bool monochrome : {false, true}) {
          std::string error;
          std::optional<ModeChoice> choice =
              ChooseMode({family, type.mediaCode, quality, monochrome}, &error);
          ASSERT_TRUE(choice) << type.keyword << ": " << error;
          // What the module is given is a row of its own table.
          EXPECT_TRUE(host::PrintModeFor(family, choice->settings)) << type.keyword;
          EXPECT_EQ(choice->settings.rasterWidth, 0);
          EXPECT_EQ(choice->settings.formFeedMode, 0);
        }
      }
    }
  }
}

TEST(ModeChoice, TheDefaultsAreAModeOfTheirOwn) {
  for (Family family : {Family::A, Family::B}) {
    std::string error;
    std::optional<ModeChoice> choice = ChooseMode({family, 0, JobQuality::Normal, false}, &error);
    ASSERT_TRUE(choice) << error;
    EXPECT_FALSE(choice->qualityReplaced);
  }
}

TEST(ModeChoice, RefusesAMediaCodeTheBuildDoesNotKnow) {
  const struct {
    Family family;
    int16_t code;
  } cases[] = {{Family::A, 160}, {Family::A, 1}, {Family::B, -1}, {Family::B, 171}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ChooseMode({c.family, c.code, JobQuality::Normal, false}, &error)) << c.code;
    EXPECT_NE(error.find(std::to_string(c.code)), std::string::npos) << error;
  }
}

TEST(ModeChoice, ListsTheInksOfAMode) {
  std::string error;
  EXPECT_EQ(InkListOf(ChooseMode({Family::A, 0, JobQuality::Normal, false}, &error)->mode),
            "C M Y K");
  EXPECT_EQ(InkListOf(ChooseMode({Family::A, 0, JobQuality::Normal, true}, &error)->mode), "K");
  EXPECT_EQ(InkListOf(ChooseMode({Family::A, 28, JobQuality::Normal, false}, &error)->mode),
            "C M Y k");
}

}  // namespace
}  // namespace corvane::printer_app
