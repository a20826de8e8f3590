// SPDX-License-Identifier: Apache-2.0
// Reading the host's job settings: the eight fields at their byte offsets,
// their indexes, and the mode key that picks the print-mode row.
#pragma once

#include <cstdint>

#include "config/print_mode.h"
#include "corvane/output.h"

namespace corvane {

// Byte offsets of the fields the module reads.
enum SettingsOffset : int32_t {
  kMediaCodeOffset = 0x02,
  kMonoSelectOffset = 0x10,
  kFormFeedModeOffset = 0x1A,
  kQualityOffset = 0x5E,
  kInkSetOffset = 0x68,
  kSelectorAOffset = 0x6A,
  kSelectorBOffset = 0x6C,
  kRasterWidthOffset = 0x80,
};

// A signed 16-bit little-endian field of the host's record.
inline int16_t SettingsField(const JobSettings* settings, int32_t offset) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(settings);
  return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

uint8_t QualityIndexOf(int16_t quality);
uint8_t InkSetIndexOf(int16_t inkSet);
uint8_t MonoSelectIndexOf(int16_t monoSelect);
uint8_t SelectorAIndexOf(int16_t selectorA);
uint8_t SelectorBIndexOf(int16_t selectorB);

inline constexpr int32_t kNoKey = -1;

// The row number of the build's print-mode table for these settings, or
// kNoKey when a keyed field has no index.
int32_t ModeKey(const JobSettings* settings);

// The print-mode row for these settings, or null when they have no key or
// the row has no print mode.
const PrintModeRow* PrintModeRowFor(const JobSettings* settings);

// 1 when the record asks for form-feed page ends, else 0.
inline int16_t FormFeedModeOf(const JobSettings* settings) {
  return SettingsField(settings, kFormFeedModeOffset) == 1 ? 1 : 0;
}

}  // namespace corvane
