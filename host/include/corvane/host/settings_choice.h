// SPDX-License-Identifier: Apache-2.0
// Which settings a job prints with, when they come from several places and
// not every combination of them prints.
//
// Every front end (corvane-print, the CUPS filter, the printer application)
// gets a job's settings from up to three places: the page itself, the
// choices the user made, and the defaults of the program or the queue. The
// rule is the same in all of them and is written here, once:
//
//   1. What the page itself is wins: a grey page prints in monochrome (it
//      has no colour to print), and its resolution and width are what they
//      are.
//   2. Then every setting the user chose, by whatever name it was given.
//   3. Then the defaults, for the settings nobody chose.
//
// When no print mode prints the combination, the job prints with the nearest
// one that does rather than failing: the media is kept (it is the paper in
// the printer), defaults give way before choices, and a setting the page
// fixes never changes. Among equally near modes the quality nearest the one
// asked for wins, a better one on a tie, and the colour mode is kept over
// the inks. The choice then carries a warning that names what was asked and
// what is printed instead. A value outside the settings' known set (a media
// code the family does not know, a selector out of range, a page too wide
// for the mode) is still refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "corvane/host/print_modes.h"
#include "corvane/host/settings.h"

namespace corvane::host {

// How firmly a setting was asked for, weakest first.
enum class Firmness : uint8_t {
  Default,  // a default of the program or the queue: nobody asked for it
  Chosen,   // the user chose it
  Fixed,    // the page itself says it (a grey page is monochrome)
};

// How firmly each of the settings that can give way was asked for; the
// media never gives way.
struct SettingsFirmness {
  Firmness quality = Firmness::Default;
  Firmness colorMode = Firmness::Default;
  Firmness inks = Firmness::Default;
  Firmness selectorA = Firmness::Default;
  Firmness selectorB = Firmness::Default;
};

struct SettingsRequest {
  NamedSettings named;
  SettingsFirmness firmness;
};

// One place a job's settings come from: each field set, or left to the
// places below it.
struct SettingsLayer {
  std::optional<Quality> quality;
  std::optional<ColorMode> colorMode;
  std::optional<InkChoice> inks;
  std::optional<int> mediaCode;
  std::optional<int> selectorA;
  std::optional<int> selectorB;
};

// The request of a job from its three places, the rule above: each field
// from the page if it says it (Fixed), else from the user's choices
// (Chosen), else from the defaults, else NamedSettings' own (both Default).
// rasterWidth and formFeed are left as NamedSettings has them.
SettingsRequest LayeredRequest(const SettingsLayer& page, const SettingsLayer& chosen,
                               const SettingsLayer& defaults);

struct SettingsChoice {
  ResolvedSettings resolved;
  NamedSettings printed;  // the settings printed
  // Empty when the settings print as asked; otherwise one line that names
  // what was asked and what is printed instead.
  std::string warning;
};

// The settings the request prints with: as asked when a mode prints them,
// else the nearest that prints. Nothing, with *error set as ResolveSettings
// sets it, for a value outside the known set or a raster width the chosen
// mode does not take.
std::optional<SettingsChoice> ChooseSettings(Family family, const SettingsRequest& request,
                                             std::string* error);

}  // namespace corvane::host
