// SPDX-License-Identifier: Apache-2.0
// Settings checked by OutputInitTwo: the model identifier, the keyed
// fields' indexes and the build's print modes, through the exports.
#include <gtest/gtest.h>

#include "config/job_settings.h"
#include "config/model_data.h"
#include "core/job_context.h"
#include "interface/phase_machine.h"
#include "support/job_driver.h"

namespace corvane_test {
namespace {

// Lets one test source serve both builds: any identifier other than 605 is taken as build B.
bool IsBuildA() {
  return BuildModelIdentifier() == 605;
}

// Each call opens a job of its own, so no phase carries over from an earlier try, and it passes
// the build's own identifier, so the result turns on the settings.
int16_t InitTwoWith(const Settings& settings) {
  corvane::Job job;
  return job.InitTwo(settings.Record(), BuildModelIdentifier());
}

Settings Colour(int16_t media, int16_t quality) {
  Settings s;
  s.mediaCode = media;
  s.quality = quality;
  s.inkSet = 4;
  s.monoSelect = 0;
  return s;
}

// 0x34 at 0x80 and 0x12 at 0x81 read as 0x1234, low byte first. Two bytes of 0xFF read as -1, so
// fields are signed and a media code can be negative.
TEST(JobSettings, FieldsAreReadAtTheirOffsetsLittleEndian) {
  uint8_t bytes[sizeof(JobSettings)] = {};
  bytes[0x80] = 0x34;
  bytes[0x81] = 0x12;
  bytes[0x02] = 0xFF;
  bytes[0x03] = 0xFF;
  const auto* settings = reinterpret_cast<const JobSettings*>(bytes);
  EXPECT_EQ(corvane::SettingsField(settings, corvane::kRasterWidthOffset), 0x1234);
  EXPECT_EQ(corvane::SettingsField(settings, corvane::kMediaCodeOffset), -1);
}

// 255 marks a value that has no index. Qualities count downwards, 15 giving 0 and 0 giving 3, and
// ink set 4 takes index 2 because 3 is no ink set.
TEST(JobSettings, IndexMappings) {
  struct Case {
    uint8_t (*map)(int16_t);
    int16_t value;
    uint8_t index;
  } cases[] = {
      {corvane::QualityIndexOf, 15, 0},      {corvane::QualityIndexOf, 10, 1},
      {corvane::QualityIndexOf, 5, 2},       {corvane::QualityIndexOf, 0, 3},
      {corvane::QualityIndexOf, 20, 255},    {corvane::QualityIndexOf, 1, 255},
      {corvane::InkSetIndexOf, 1, 0},        {corvane::InkSetIndexOf, 2, 1},
      {corvane::InkSetIndexOf, 4, 2},        {corvane::InkSetIndexOf, 3, 255},
      {corvane::MonoSelectIndexOf, 2, 2},    {corvane::MonoSelectIndexOf, 3, 255},
      {corvane::MonoSelectIndexOf, -1, 255}, {corvane::SelectorAIndexOf, 1, 1},
      {corvane::SelectorAIndexOf, 2, 255},   {corvane::SelectorBIndexOf, 2, 2},
      {corvane::SelectorBIndexOf, 3, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.map(c.value), c.index) << c.value;
}

TEST(JobSettings, ModeKeyCombinesTheIndexes) {
  Settings s;  // media 0, selectorB 0, selectorA 0, inkSet 1, mono 0, quality 15
  JobSettings record = s.Record();
  // Every default has index 0 in its own mapping, so the key is 0; quality 0 has index 3 and the
  // lowest weight, which makes the next key 3.
  EXPECT_EQ(corvane::ModeKey(&record), 0);
  s.quality = 0;
  record = s.Record();
  EXPECT_EQ(corvane::ModeKey(&record), 3);
  s = Settings{};
  s.mediaCode = 28;  // media index 1
  s.selectorB = 2;
  s.selectorA = 1;
  s.inkSet = 4;
  s.monoSelect = 2;
  s.quality = 5;
  record = s.Record();
  // Each index is multiplied by the number of combinations of the fields below it: quality 1, mono
  // 4, ink set 12, selectorA 36, selectorB 72, media 216. Here that is 1*216 + 2*72 + 1*36 + 2*12
  // + 2*4 + 2 = 430.
  EXPECT_EQ(corvane::ModeKey(&record), 216 + 144 + 36 + 24 + 8 + 2);
  s.inkSet = 3;
  record = s.Record();
  // One field without an index voids the whole key; its 255 must not enter the sum, where it could
  // land on the key of another mode.
  EXPECT_EQ(corvane::ModeKey(&record), corvane::kNoKey);
}

TEST(InitTwo, MediaCodesOfEachBuild) {
  // Media 160 is the one row where the builds differ. The quality is given per row because a known
  // media code is still refused at a quality it has no mode for, as 162 is at 10 in the next test.
  struct Case {
    int16_t media;
    int16_t quality;
    bool inA;
    bool inB;
  } cases[] = {
      {160, 5, false, true}, {162, 5, true, true}, {169, 5, true, true},
      {170, 5, true, true},  {163, 5, true, true}, {51, 0, true, true},
      {-1, 5, false, false}, {1, 5, false, false}, {32767, 5, false, false},
  };
  for (const Case& c : cases) {
    Settings s = Colour(c.media, c.quality);
    s.inkSet = 1;
    const bool valid = IsBuildA() ? c.inA : c.inB;
    EXPECT_EQ(InitTwoWith(s), valid ? ResultOk : ResultRefused) << "media " << c.media;
  }
}

TEST(InitTwo, CombinationsWithoutAPrintModeAreRefused) {
  // Some records fail because a field has no index, such as quality 20 or selectorA 2. In the
  // others each field is valid by itself and only the combination has no print mode.
  struct Case {
    const char* what;
    Settings settings;
    int16_t result;
  };
  Settings kOnlyMono = Settings{};
  kOnlyMono.inkSet = 2;
  kOnlyMono.monoSelect = 1;
  Settings colourMono2 = Settings{};
  colourMono2.monoSelect = 2;
  Settings selectorB1 = Colour(28, 10);
  selectorB1.selectorB = 1;
  // The 0 in the name is the default media code; selectorB itself is 1, as in the refused record
  // above, which has media 28.
  Settings selectorB0 = Settings{};
  selectorB0.selectorB = 1;
  Settings selectorBwithA = Settings{};
  selectorBwithA.selectorB = 2;
  selectorBwithA.selectorA = 1;
  selectorBwithA.quality = 10;
  Settings quality0 = Colour(0, 0);
  Settings quality0on51 = Colour(51, 0);
  Settings quality15 = Colour(28, 15);
  Settings quality20 = Colour(0, 20);
  Settings selectorA2 = Settings{};
  selectorA2.selectorA = 2;
  Settings media8A1 = Colour(8, 10);
  media8A1.selectorA = 1;
  Settings media7A1 = Colour(7, 10);
  media7A1.selectorA = 1;
  Settings media162q10 = Colour(162, 10);
  const Case cases[] = {
      {"ink set 2 needs mono 2", kOnlyMono, ResultRefused},
      {"mono 2 needs ink set 2", colourMono2, ResultRefused},
      {"selectorB only with media 0", selectorB1, ResultRefused},
      {"selectorB with media 0", selectorB0, ResultOk},
      {"selectorB only with selectorA 0", selectorBwithA, ResultRefused},
      {"quality 0 only with media 51", quality0, ResultRefused},
      {"quality 0 with media 51", quality0on51, ResultOk},
      {"quality 15 only with media 0", quality15, ResultRefused},
      {"quality without index", quality20, ResultRefused},
      {"selectorA without index", selectorA2, ResultRefused},
      {"media 8 with selectorA 1", media8A1, ResultRefused},
      {"media 7 with selectorA 1", media7A1, ResultOk},
      {"media 162 at quality 10", media162q10, ResultRefused},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InitTwoWith(c.settings), c.result) << c.what;
}

// The page-end mode is stored before the settings are refused, and with it set the refusal leaves
// the job in phase 9. The second call is turned down for that phase and not for its settings,
// which the next test shows to be accepted.
TEST(InitTwo, RecordsThePageEndModeEvenWhenRefused) {
  corvane::Job job;
  Settings s = Colour(0, 20);  // no print mode
  s.formFeedMode = 1;
  EXPECT_EQ(job.InitTwo(s.Record(), BuildModelIdentifier()), ResultRefused);
  // The exports do not show these fields, so the handle is read as the internal context, which is
  // valid only while the job is open.
  auto* context = reinterpret_cast<corvane::JobContext*>(*job.handle());
  EXPECT_EQ(context->formFeedMode, 1);
  EXPECT_EQ(context->phaseWord->phase, 9);
  EXPECT_EQ(job.InitTwo(Colour(0, 10).Record(), BuildModelIdentifier()), ResultPhaseInvalid);
}

// The same two calls without formFeedMode set: here a refusal leaves the phase open for another
// InitTwo on the same job.
TEST(InitTwo, RefusedNormalJobMayTryAgain) {
  corvane::Job job;
  EXPECT_EQ(job.InitTwo(Colour(0, 20).Record(), BuildModelIdentifier()), ResultRefused);
  EXPECT_EQ(job.InitTwo(Colour(0, 10).Record(), BuildModelIdentifier()), ResultOk);
}

}  // namespace
}  // namespace corvane_test
