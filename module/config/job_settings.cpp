// SPDX-License-Identifier: Apache-2.0
// Settings to print mode: each keyed field maps to a small index, and the
// indexes combine into the row number of the build's print-mode table.
#include "config/job_settings.h"

#include "config/model_data.h"
#include "config/print_mode_rules.h"

namespace corvane {

uint8_t QualityIndexOf(int16_t quality) {
  switch (quality) {
    case 15:
      return 0;
    case 10:
      return 1;
    case 5:
      return 2;
    case 0:
      return 3;
    default:
      return NoIndex;
  }
}

uint8_t InkSetIndexOf(int16_t inkSet) {
  switch (inkSet) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 4:
      return 2;
    default:
      return NoIndex;
  }
}

uint8_t MonoSelectIndexOf(int16_t monoSelect) {
  return monoSelect >= 0 && monoSelect <= 2 ? static_cast<uint8_t>(monoSelect) : NoIndex;
}

uint8_t SelectorAIndexOf(int16_t selectorA) {
  return selectorA >= 0 && selectorA <= 1 ? static_cast<uint8_t>(selectorA) : NoIndex;
}

uint8_t SelectorBIndexOf(int16_t selectorB) {
  return selectorB >= 0 && selectorB <= 2 ? static_cast<uint8_t>(selectorB) : NoIndex;
}

int32_t ModeKey(const JobSettings* settings) {
  const uint8_t media = MediaIndexOf(SettingsField(settings, kMediaCodeOffset));
  const uint8_t selectorB = SelectorBIndexOf(SettingsField(settings, kSelectorBOffset));
  const uint8_t selectorA = SelectorAIndexOf(SettingsField(settings, kSelectorAOffset));
  const uint8_t inkSet = InkSetIndexOf(SettingsField(settings, kInkSetOffset));
  const uint8_t monoSelect = MonoSelectIndexOf(SettingsField(settings, kMonoSelectOffset));
  const uint8_t quality = QualityIndexOf(SettingsField(settings, kQualityOffset));
  if (media == NoIndex || selectorB == NoIndex || selectorA == NoIndex || inkSet == NoIndex ||
      monoSelect == NoIndex || quality == NoIndex) {
    return kNoKey;
  }
  return PrintModeKey(media, selectorB, selectorA, inkSet, monoSelect, quality);
}

const PrintModeRow* PrintModeRowFor(const JobSettings* settings) {
  const int32_t key = ModeKey(settings);
  if (key == kNoKey) return nullptr;
  const PrintModeRow& row = PrintModeRowAt(key);
  return row.colourMode > kColourNone && row.colourMode <= kColourCMYkSplit ? &row : nullptr;
}

}  // namespace corvane
