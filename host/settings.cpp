// SPDX-License-Identifier: Apache-2.0
// Job settings by name: the names people and IPP use turned into the six
// keyed fields of JobSettings, checked against the family's catalogue, with
// refusals that say what the family offers instead.
//
// The colour mode and the ink choice together give the ink set and the
// monochrome selection:
//
//   color      + color inks  -> inkSet 1 (C M Y k), monoSelect 0
//   color      + all inks    -> inkSet 4 (all),     monoSelect 0
//   color      + black ink   -> refused: colour cannot be printed with K alone
//   monochrome + color inks  -> inkSet 1,           monoSelect 1
//   monochrome + black ink   -> inkSet 2 (K alone), monoSelect 2
//   monochrome + all inks    -> inkSet 4,           monoSelect 1: the K-only
//                               mode where the media has one, else the
//                               media's colour mode
//
// A monochrome job whose mode is a colour mode still prints grey in black
// only (ResolvedSettings::monochrome, passed on to the separation).
#include "corvane/host/settings.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace corvane::host {
namespace {

constexpr int kWidestLine = 32767;

// The pieces one after another (appending, which also keeps g++ 12's
// -Wrestrict quiet about operator+ on a literal and a temporary).
std::string Cat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces)
    text.append(piece);
  return text;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

constexpr int16_t QualityValue(Quality quality) {
  switch (quality) {
    case Quality::Draft:
      return 15;
    case Quality::Normal:
      return 10;
    case Quality::High:
      return 5;
    case Quality::Photo:
      return 0;
  }
  return -1;
}

std::optional<Quality> QualityOfValue(int16_t value) {
  for (const Quality q : {Quality::Draft, Quality::Normal, Quality::High, Quality::Photo}) {
    if (QualityValue(q) == value) return q;
  }
  return std::nullopt;
}

// The colour mode and ink choice as the two module fields.
struct InkFields {
  int16_t inkSet;
  int16_t monoSelect;
};

std::optional<InkFields> InkFieldsOf(ColorMode mode, InkChoice inks) {
  if (mode == ColorMode::Color) {
    if (inks == InkChoice::Color) return InkFields{1, 0};
    if (inks == InkChoice::All) return InkFields{4, 0};
    return std::nullopt;
  }
  if (inks == InkChoice::Color) return InkFields{1, 1};
  if (inks == InkChoice::Black) return InkFields{2, 2};
  return InkFields{4, 1};
}

std::string ColourWords(ColorMode mode, InkChoice inks) {
  switch (inks) {
    case InkChoice::Color:
      return Cat({ColorModeName(mode), " with color inks"});
    case InkChoice::Black:
      return Cat({ColorModeName(mode), " with black ink"});
    case InkChoice::All:
      return Cat({ColorModeName(mode), " with all inks"});
  }
  return std::string(ColorModeName(mode));
}

// One aspect of the settings the diagnosis narrows the family's modes by.
struct Aspect {
  // Whether an entry has the asked-for value of this aspect.
  bool (*matches)(const CatalogueEntry& entry, const NamedSettings& named);
  // The aspect of the entry in words ("at quality high").
  std::string (*words)(const NamedSettings& named);
  // The value of the entry in the list of what the family offers ("high").
  std::string (*offer)(const NamedSettings& named);
  // Whether the asked-for value is worth naming when it is not the failing one.
  bool (*notable)(const NamedSettings& named);
};

const Aspect kAspects[] = {
    {[](const CatalogueEntry& e, const NamedSettings& n) { return e.selectorB == n.selectorB; },
     [](const NamedSettings& n) {
       return Cat({"with selector B ", std::to_string(n.selectorB)});
     },
     [](const NamedSettings& n) {
       return Cat({"selector B ", std::to_string(n.selectorB)});
     },
     [](const NamedSettings& n) { return n.selectorB != 0; }},
    {[](const CatalogueEntry& e, const NamedSettings& n) { return e.selectorA == n.selectorA; },
     [](const NamedSettings& n) {
       return Cat({"with selector A ", std::to_string(n.selectorA)});
     },
     [](const NamedSettings& n) {
       return Cat({"selector A ", std::to_string(n.selectorA)});
     },
     [](const NamedSettings& n) { return n.selectorA != 0; }},
    {[](const CatalogueEntry& e, const NamedSettings& n) {
       const std::optional<InkFields> fields = InkFieldsOf(n.colorMode, n.inks);
       return fields && e.inkSet == fields->inkSet && e.monoSelect == fields->monoSelect;
     },
     [](const NamedSettings& n) {
       return Cat({"for ", ColourWords(n.colorMode, n.inks)});
     },
     [](const NamedSettings& n) { return ColourWords(n.colorMode, n.inks); },
     [](const NamedSettings& n) {
       return n.colorMode != ColorMode::Color || n.inks != InkChoice::All;
     }},
    {[](const CatalogueEntry& e, const NamedSettings& n) {
       return e.quality == QualityValue(n.quality);
     },
     [](const NamedSettings& n) {
       return Cat({"at quality ", QualityName(n.quality)});
     },
     [](const NamedSettings& n) { return std::string(QualityName(n.quality)); },
     [](const NamedSettings&) { return false; }},
};

std::string JoinList(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ", ";
    text += item;
  }
  return text;
}

// Why the family has no mode for settings whose fields are each valid: the
// first aspect, in the order selector B, selector A, colour and inks,
// quality, that no mode of the media left by the aspects before it has.
std::string WhyNoMode(Family family, const NamedSettings& named) {
  std::vector<const CatalogueEntry*> left;
  for (const CatalogueEntry& entry : Catalogue(family)) {
    if (entry.mediaCode == named.mediaCode) left.push_back(&entry);
  }
  std::string context = Cat({"media ", std::to_string(named.mediaCode)});
  for (const Aspect& aspect : kAspects) {
    std::vector<const CatalogueEntry*> matching;
    for (const CatalogueEntry* entry : left) {
      if (aspect.matches(*entry, named)) matching.push_back(entry);
    }
    if (matching.empty()) {
      std::vector<std::string> offers;
      for (const CatalogueEntry* entry : left) {
        const std::optional<NamedSettings> offered = NamedSettingsOf(*entry);
        if (!offered) continue;
        const std::string offer = aspect.offer(*offered);
        if (std::find(offers.begin(), offers.end(), offer) == offers.end()) {
          offers.push_back(offer);
        }
      }
      return Cat(
          {context, " has no mode ", aspect.words(named), "; it offers: ", JoinList(offers)});
    }
    if (aspect.notable(named)) context = Cat({context, " ", aspect.words(named)});
    left = std::move(matching);
  }
  return Cat({context, " has no mode for these settings"});
}

}  // namespace

std::optional<Quality> QualityByName(std::string_view name) {
  for (const Quality q : {Quality::Draft, Quality::Normal, Quality::High, Quality::Photo}) {
    if (SameName(name, QualityName(q))) return q;
  }
  return std::nullopt;
}

std::optional<ColorMode> ColorModeByName(std::string_view name) {
  for (const ColorMode m : {ColorMode::Color, ColorMode::Monochrome}) {
    if (SameName(name, ColorModeName(m))) return m;
  }
  return std::nullopt;
}

std::optional<InkChoice> InkChoiceByName(std::string_view name) {
  for (const InkChoice i : {InkChoice::Color, InkChoice::Black, InkChoice::All}) {
    if (SameName(name, InkChoiceName(i))) return i;
  }
  return std::nullopt;
}

std::string_view QualityName(Quality quality) {
  switch (quality) {
    case Quality::Draft:
      return "draft";
    case Quality::Normal:
      return "normal";
    case Quality::High:
      return "high";
    case Quality::Photo:
      return "photo";
  }
  return "?";
}

std::string_view ColorModeName(ColorMode mode) {
  return mode == ColorMode::Color ? "color" : "monochrome";
}

std::string_view InkChoiceName(InkChoice inks) {
  switch (inks) {
    case InkChoice::Color:
      return "color";
    case InkChoice::Black:
      return "black";
    case InkChoice::All:
      return "all";
  }
  return "?";
}

std::optional<ResolvedSettings> ResolveSettings(Family family, const NamedSettings& named,
                                                std::string* error) {
  auto refuse = [error](std::string message) -> std::optional<ResolvedSettings> {
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (named.rasterWidth < 1 || named.rasterWidth > kWidestLine) {
    return refuse(Cat({"raster width ", std::to_string(named.rasterWidth), " is outside 1 .. ",
                       std::to_string(kWidestLine), " pixels"}));
  }
  const std::vector<int16_t> media = MediaCodes(family);
  if (std::find(media.begin(), media.end(), named.mediaCode) == media.end()) {
    std::vector<std::string> codes;
    for (const int16_t code : media)
      codes.push_back(std::to_string(code));
    return refuse(Cat({"media ", std::to_string(named.mediaCode), " is not known to ",
                       LibraryName(family), "; it knows: ", JoinList(codes)}));
  }
  if (named.selectorA < 0 || named.selectorA > 1) {
    return refuse(
        Cat({"selector A ", std::to_string(named.selectorA), " is not valid; it is 0 or 1"}));
  }
  if (named.selectorB < 0 || named.selectorB > 2) {
    return refuse(
        Cat({"selector B ", std::to_string(named.selectorB), " is not valid; it is 0, 1 or 2"}));
  }
  if (static_cast<uint8_t>(named.quality) > static_cast<uint8_t>(Quality::Photo)) {
    return refuse(Cat({"quality ", std::to_string(static_cast<int>(named.quality)),
                       " is not valid; it is draft, normal, high or photo"}));
  }
  if (static_cast<uint8_t>(named.colorMode) > static_cast<uint8_t>(ColorMode::Monochrome)) {
    return refuse(Cat({"color mode ", std::to_string(static_cast<int>(named.colorMode)),
                       " is not valid; it is color or monochrome"}));
  }
  if (static_cast<uint8_t>(named.inks) > static_cast<uint8_t>(InkChoice::All)) {
    return refuse(Cat({"ink choice ", std::to_string(static_cast<int>(named.inks)),
                       " is not valid; it is color, black or all"}));
  }
  const std::optional<InkFields> inks = InkFieldsOf(named.colorMode, named.inks);
  if (!inks) {
    return refuse(
        "color mode color cannot print with black ink alone; use color mode monochrome, or inks "
        "color or all");
  }

  ResolvedSettings resolved;
  JobSettings& job = resolved.job;
  job.mediaCode = static_cast<int16_t>(named.mediaCode);
  job.quality = QualityValue(named.quality);
  job.inkSet = inks->inkSet;
  job.monoSelect = inks->monoSelect;
  job.selectorA = static_cast<int16_t>(named.selectorA);
  job.selectorB = static_cast<int16_t>(named.selectorB);
  job.rasterWidth = static_cast<int16_t>(named.rasterWidth);
  job.formFeedMode = named.formFeed ? 1 : 0;

  const std::optional<PrintMode> mode = PrintModeFor(family, job);
  if (!mode) return refuse(WhyNoMode(family, named));
  if (named.rasterWidth > mode->maxRasterWidth) {
    return refuse(Cat({"raster width ", std::to_string(named.rasterWidth),
                       " is wider than this mode can always print; it takes up to ",
                       std::to_string(mode->maxRasterWidth), " pixels"}));
  }
  resolved.mode = *mode;
  resolved.monochrome = named.colorMode == ColorMode::Monochrome;
  return resolved;
}

std::optional<NamedSettings> NamedSettingsOf(const CatalogueEntry& entry) {
  const std::optional<Quality> quality = QualityOfValue(entry.quality);
  if (!quality) return std::nullopt;
  NamedSettings named;
  named.quality = *quality;
  if (entry.inkSet == 1 && entry.monoSelect == 0) {
    named.colorMode = ColorMode::Color;
    named.inks = InkChoice::Color;
  } else if (entry.inkSet == 4 && entry.monoSelect == 0) {
    named.colorMode = ColorMode::Color;
    named.inks = InkChoice::All;
  } else if (entry.inkSet == 1 && entry.monoSelect == 1) {
    named.colorMode = ColorMode::Monochrome;
    named.inks = InkChoice::Color;
  } else if (entry.inkSet == 2 && entry.monoSelect == 2) {
    named.colorMode = ColorMode::Monochrome;
    named.inks = InkChoice::Black;
  } else if (entry.inkSet == 4 && entry.monoSelect == 1) {
    named.colorMode = ColorMode::Monochrome;
    named.inks = InkChoice::All;
  } else {
    return std::nullopt;
  }
  named.mediaCode = entry.mediaCode;
  named.selectorA = entry.selectorA;
  named.selectorB = entry.selectorB;
  return named;
}

}  // namespace corvane::host
