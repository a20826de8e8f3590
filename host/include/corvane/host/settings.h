// SPDX-License-Identifier: Apache-2.0
// Job settings by the names people and IPP use.
//
// A user says "high quality, monochrome, on media 16"; the module reads six
// numeric fields. ResolveSettings turns the one into the other, checks the
// combination against the build's catalogue and, when the build has no mode
// for it, says what is wrong and what the build offers instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "corvane/host/print_modes.h"
#include "corvane/output.h"

namespace corvane::host {

enum class Quality : uint8_t { Draft, Normal, High, Photo };  // quality 15, 10, 5, 0
enum class ColorMode : uint8_t { Color, Monochrome };
enum class InkChoice : uint8_t { Color, Black, All };  // ink set 1 (C M Y k), 2 (K), 4 (all)

std::optional<Quality> QualityByName(std::string_view name);      // "draft" ...
std::optional<ColorMode> ColorModeByName(std::string_view name);  // "color", "monochrome"
std::optional<InkChoice> InkChoiceByName(std::string_view name);  // "color", "black", "all"
std::string_view QualityName(Quality quality);
std::string_view ColorModeName(ColorMode mode);
std::string_view InkChoiceName(InkChoice inks);

// What a user asks for. Defaults are a valid mode in both families.
struct NamedSettings {
  Quality quality = Quality::Normal;
  ColorMode colorMode = ColorMode::Color;
  InkChoice inks = InkChoice::All;
  int mediaCode = 0;
  int selectorA = 0;
  int selectorB = 0;
  int rasterWidth = 0;  // pixels per raster line, 1 .. 32767
  bool formFeed = false;
};

// The module's record for NamedSettings and the mode it selects.
struct ResolvedSettings {
  JobSettings job{};  // every byte the module does not read is zero
  PrintMode mode;
  // A monochrome job: its grey goes to black ink only, even where the mode
  // is a colour mode (pass it on as ColourOptions::monochrome).
  bool monochrome = false;
};

// Resolves and checks the settings. On failure returns nothing and sets
// *error to a message that names what is wrong (the field and its value)
// and what the build offers instead (for example the qualities valid for
// that media); the message is one or a few lines, no trailing newline.
std::optional<ResolvedSettings> ResolveSettings(Family family, const NamedSettings& named,
                                                std::string* error);

// The NamedSettings of a catalogue entry, for listing modes by name (its
// rasterWidth is left 0: the entry does not fix one); nothing for an entry
// no name reaches.
std::optional<NamedSettings> NamedSettingsOf(const CatalogueEntry& entry);

}  // namespace corvane::host
