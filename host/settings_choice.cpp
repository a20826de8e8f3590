// SPDX-License-Identifier: Apache-2.0
// The layered request of a job and the nearest printable settings to it.
#include "corvane/host/settings_choice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace corvane::host {
namespace {

// Merges three layers of print settings into one request and finds what the family can print for
// it. LayeredRequest comes first: for each setting it records the winning value and, except for
// the media, how firmly it is held. ChooseSettings then resolves the request as it stands if it
// can; otherwise it scores the catalogue entries for the same media by their distance from the
// request, takes the nearest and describes the substitution in a warning. The recorded firmness
// drives both the scoring and the wording of that warning.
constexpr int kWidestLine = 32767;

// The layer that supplies the value also sets the firmness. A chosen value equal to the default is
// held only as Default, so it gives way as easily as one nobody chose; without a default to
// compare with, it counts as Chosen. When no layer has a value, both outputs keep what they held
// before the call.
template <typename T>
void Take(const std::optional<T>& page, const std::optional<T>& chosen,
          const std::optional<T>& defaults, T* value, Firmness* firmness) {
  if (page) {
    *value = *page;
    *firmness = Firmness::Fixed;
  } else if (chosen && !(defaults && *defaults == *chosen)) {
    *value = *chosen;
    *firmness = Firmness::Chosen;
  } else if (defaults) {
    *value = *defaults;
    *firmness = Firmness::Default;
  }
}

// Each of the values the request names is one the family knows.
bool KnownValues(Family family, const NamedSettings& named) {
  const std::vector<int16_t> media = MediaCodes(family);
  // The enum checks need no lower bound: cast to uint8_t, a value of -1 becomes 255 and fails the
  // upper one.
  return named.rasterWidth >= 1 && named.rasterWidth <= kWidestLine &&
         std::find(media.begin(), media.end(), named.mediaCode) != media.end() &&
         named.selectorA >= 0 && named.selectorA <= 1 && named.selectorB >= 0 &&
         named.selectorB <= 2 && static_cast<uint8_t>(named.quality) <= uint8_t(Quality::Photo) &&
         static_cast<uint8_t>(named.colorMode) <= uint8_t(ColorMode::Monochrome) &&
         static_cast<uint8_t>(named.inks) <= uint8_t(InkChoice::All);
}

// Draft, normal, high, photo: each better than the one before.
int QualityRank(Quality quality) {
  return static_cast<int>(quality);
}

// The inks a mode falls back to, nearest first: all inks (which include
// black), then the colour inks.
int InksRank(InkChoice asked, InkChoice offered) {
  // Asked for Black, an offer of All scores 1 and Color 2; asked for Color, All scores 1 and Black
  // 3.
  if (asked == offered) return 0;
  switch (offered) {
    case InkChoice::All:
      return 1;
    case InkChoice::Color:
      return 2;
    case InkChoice::Black:
      return 3;
  }
  return 4;
}

// How far a printable combination is from the request, compared in order;
// nothing when it changes a setting the page fixes.
using Distance = std::array<int, 7>;

// std::array compares from the front, so an earlier element outweighs all later ones together: an
// offer that changes four default settings, {0, 4, ...}, is nearer than one that changes a single
// chosen setting, {1, 0, ...}.
std::optional<Distance> DistanceTo(const SettingsRequest& request, const NamedSettings& offered) {
  const NamedSettings& asked = request.named;
  const SettingsFirmness& firmness = request.firmness;
  int chosenChanged = 0;
  int defaultsChanged = 0;
  bool fixedChanged = false;
  const auto count = [&](bool changed, Firmness how) {
    if (!changed) return;
    if (how == Firmness::Fixed) fixedChanged = true;
    if (how == Firmness::Chosen) ++chosenChanged;
    if (how == Firmness::Default) ++defaultsChanged;
  };
  count(asked.quality != offered.quality, firmness.quality);
  count(asked.colorMode != offered.colorMode, firmness.colorMode);
  count(asked.inks != offered.inks, firmness.inks);
  count(asked.selectorA != offered.selectorA, firmness.selectorA);
  count(asked.selectorB != offered.selectorB, firmness.selectorB);
  if (fixedChanged) return std::nullopt;
  // The size of the step is compared before its direction. Offers one rank below and one rank
  // above the request both give 1, and then the better quality wins with 0 against 1, provided the
  // earlier elements are equal.
  const int qualityStep = QualityRank(offered.quality) - QualityRank(asked.quality);
  return Distance{chosenChanged,
                  defaultsChanged,
                  asked.colorMode != offered.colorMode ? 1 : 0,
                  std::abs(qualityStep),
                  qualityStep < 0 ? 1 : 0,
                  InksRank(asked.inks, offered.inks),
                  std::abs(asked.selectorA - offered.selectorA) +
                      std::abs(asked.selectorB - offered.selectorB)};
}

// "quality draft, color mode color": the settings that differ from other's,
// and with withChosen also those the request chose or the page fixed.
std::string SettingsWords(const NamedSettings& settings, const NamedSettings& other,
                          const SettingsRequest& request, bool withChosen) {
  std::string text;
  const auto add = [&](bool differs, Firmness how, const std::string& words) {
    if (!differs && !(withChosen && how != Firmness::Default)) return;
    if (!text.empty()) text += ", ";
    text += words;
  };
  const SettingsFirmness& f = request.firmness;
  add(settings.quality != other.quality, f.quality,
      "quality " + std::string(QualityName(settings.quality)));
  add(settings.colorMode != other.colorMode, f.colorMode,
      "color mode " + std::string(ColorModeName(settings.colorMode)));
  add(settings.inks != other.inks, f.inks, "inks " + std::string(InkChoiceName(settings.inks)));
  add(settings.selectorA != other.selectorA, f.selectorA,
      "selector A " + std::to_string(settings.selectorA));
  add(settings.selectorB != other.selectorB, f.selectorB,
      "selector B " + std::to_string(settings.selectorB));
  return text;
}

}  // namespace

SettingsRequest LayeredRequest(const SettingsLayer& page, const SettingsLayer& chosen,
                               const SettingsLayer& defaults) {
  SettingsRequest request;
  NamedSettings& named = request.named;
  SettingsFirmness& firmness = request.firmness;
  Take(page.quality, chosen.quality, defaults.quality, &named.quality, &firmness.quality);
  Take(page.colorMode, chosen.colorMode, defaults.colorMode, &named.colorMode, &firmness.colorMode);
  Take(page.inks, chosen.inks, defaults.inks, &named.inks, &firmness.inks);
  Take(page.selectorA, chosen.selectorA, defaults.selectorA, &named.selectorA, &firmness.selectorA);
  Take(page.selectorB, chosen.selectorB, defaults.selectorB, &named.selectorB, &firmness.selectorB);
  // Take needs somewhere to write the firmness; the request does not carry it for the media.
  Firmness mediaFirmness = Firmness::Default;  // the media never gives way
  Take(page.mediaCode, chosen.mediaCode, defaults.mediaCode, &named.mediaCode, &mediaFirmness);
  // The raster width is not layered: it keeps the value NamedSettings starts with, and a width
  // below 1 makes ChooseSettings skip its search.
  return request;
}

std::optional<SettingsChoice> ChooseSettings(Family family, const SettingsRequest& request,
                                             std::string* error) {
  const NamedSettings& asked = request.named;
  SettingsChoice choice;
  choice.printed = asked;
  if (KnownValues(family, asked)) {
    NamedSettings probe = asked;
    // The narrowest width keeps the line width out of this test, so other settings are sought only
    // when the combination itself has no mode, not because the line is too wide for it.
    probe.rasterWidth = 1;
    const bool printable = ResolveSettings(family, probe, nullptr).has_value();
    if (!printable) {
      std::optional<Distance> best;
      for (const CatalogueEntry& entry : Catalogue(family)) {
        // This is what holds the media fixed: entries for another media are never scored.
        if (entry.mediaCode != asked.mediaCode) continue;
        const std::optional<NamedSettings> offered = NamedSettingsOf(entry);
        if (!offered) continue;
        const std::optional<Distance> distance = DistanceTo(request, *offered);
        // The strict comparison lets the earlier catalogue entry win a tie.
        if (distance && (!best || *distance < *best)) {
          best = distance;
          // Width and media code stay as asked, so the resolve at the end tests the real width
          // against the substituted mode.
          choice.printed.quality = offered->quality;
          choice.printed.colorMode = offered->colorMode;
          choice.printed.inks = offered->inks;
          choice.printed.selectorA = offered->selectorA;
          choice.printed.selectorB = offered->selectorB;
        }
      }
      if (best) {
        // If quality was chosen and had to change while the page fixed the color mode, both stand
        // before the semicolon and only the new quality after it.
        choice.warning = "media " + std::to_string(asked.mediaCode) + " has no mode for " +
                         SettingsWords(asked, choice.printed, request, true) + "; printing with " +
                         SettingsWords(choice.printed, asked, request, false) + " instead";
      }
    }
  }
  // Unknown values, and a width the mode does not take, are refused here.
  std::optional<ResolvedSettings> resolved = ResolveSettings(family, choice.printed, error);
  // When no offer was found, printed still equals the request, so it is the asked settings that
  // were refused.
  if (!resolved) return std::nullopt;
  choice.resolved = *resolved;
  return choice;
}

}  // namespace corvane::host
