// SPDX-License-Identifier: Apache-2.0
// Option names and values of a job, each value checked against its list.
#include "cups_filter/job_options.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cups_filter/media_types.h"

namespace corvane::cups {
namespace {

// Turns what a job says into one settings request for the host library. The options string, the
// PPD defaults and the page header each have a JobRequest, in which an unset field means that
// source said nothing. ApplyOptionsString splits the string and feeds the pairs to ApplyJobOption,
// which checks values against fixed tables; RequestFromHeader reads a raster page's header
// instead. SettingsRequestFor then joins the three by rank and checks the media code last. Option
// names must match exactly, while values in the tables match in either ASCII case.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Returns the entry's value or nothing. In the colour mode table the values are themselves
// optional, so a found "auto" is a set result holding an empty one, which differs from a word that
// is not listed.
template <typename T, size_t N>
std::optional<T> Lookup(const std::array<std::pair<std::string_view, T>, N>& table,
                        std::string_view value) {
  for (const auto& [word, result] : table) {
    if (SameWord(word, value)) return result;
  }
  return std::nullopt;
}

template <typename T, size_t N>
std::string Choices(const std::array<std::pair<std::string_view, T>, N>& table) {
  std::string text;
  for (const auto& entry : table) {
    if (!text.empty()) text += ", ";
    text += entry.first;
  }
  return text;
}

using host::ColorMode;
using host::InkChoice;
using host::Quality;

// Both option names share this table, so cupsPrintQuality=4 and print-quality=photo are accepted
// too. Photo has a word but no number.
constexpr std::array<std::pair<std::string_view, Quality>, 7> kQualities = {{
    {"3", Quality::Draft},
    {"4", Quality::Normal},
    {"5", Quality::High},
    {"draft", Quality::Draft},
    {"normal", Quality::Normal},
    {"high", Quality::High},
    {"photo", Quality::Photo},
}};

// print-color-mode keywords and ColorModel choices; "auto" leaves the
// choice to the raster. IPP's grey keywords (auto-monochrome among them,
// which cupsd passes on as it is) all print monochrome, as in the printer
// application.
constexpr std::array<std::pair<std::string_view, std::optional<ColorMode>>, 13> kColorModes = {{
    {"color", ColorMode::Color},
    {"monochrome", ColorMode::Monochrome},
    {"process-monochrome", ColorMode::Monochrome},
    {"auto-monochrome", ColorMode::Monochrome},
    {"bi-level", ColorMode::Monochrome},
    {"process-bi-level", ColorMode::Monochrome},
    {"auto", std::nullopt},
    {"RGB", ColorMode::Color},
    {"CMYK", ColorMode::Color},
    {"Gray", ColorMode::Monochrome},
    {"Grayscale", ColorMode::Monochrome},
    {"Mono", ColorMode::Monochrome},
    {"Black", ColorMode::Monochrome},
}};

constexpr std::array<std::pair<std::string_view, InkChoice>, 3> kInks = {{
    {"color", InkChoice::Color},
    {"black", InkChoice::Black},
    {"all", InkChoice::All},
}};

constexpr std::array<std::pair<std::string_view, int>, 2> kSelectorA = {{{"0", 0}, {"1", 1}}};
constexpr std::array<std::pair<std::string_view, int>, 3> kSelectorB = {
    {{"0", 0}, {"1", 1}, {"2", 2}}};

constexpr std::array<std::pair<std::string_view, host::HalftoneMethod>, 2> kHalftones = {{
    {"diffusion", host::HalftoneMethod::Diffusion},
    {"ordered", host::HalftoneMethod::Ordered},
}};

constexpr std::array<std::pair<std::string_view, host::ColourCorrection>, 2> kCorrections = {{
    {"normal", host::ColourCorrection::Normal},
    {"raw", host::ColourCorrection::Raw},
}};

constexpr std::array<std::pair<std::string_view, host::Family>, 2> kFamilies = {{
    {"a", host::Family::A},
    {"b", host::Family::B},
}};

// Cuts the value at 64 characters so that a long one cannot swell the log line. The result is
// always false, for Set to pass on.
bool Refuse(std::string_view name, std::string_view value, const std::string& choices,
            OptionMessages* messages) {
  messages->error = "option " + std::string(name) + "=" + std::string(value.substr(0, 64)) +
                    " is not one of " + choices;
  return false;
}

template <typename T, typename Out, size_t N>
bool Set(std::string_view name, std::string_view value,
         const std::array<std::pair<std::string_view, T>, N>& table, Out* out,
         OptionMessages* messages) {
  const auto found = Lookup(table, value);
  // A refused value leaves *out as it was. An accepted "auto" clears a colour mode set earlier, so
  // print-color-mode=monochrome followed by ColorModel=auto ends with none.
  if (!found) return Refuse(name, value, Choices(table), messages);
  *out = *found;
  return true;
}

bool IsName(std::string_view name, std::string_view ipp, std::string_view ppd) {
  return name == ipp || name == ppd;
}

// Halftone, correction and family have no place in a layer: the page loop reads the first two by
// itself and gets the family from the job.
host::SettingsLayer LayerOf(const JobRequest& request) {
  host::SettingsLayer layer;
  layer.quality = request.quality;
  layer.colorMode = request.colorMode;
  layer.inks = request.inks;
  layer.mediaCode = request.mediaCode;
  layer.selectorA = request.selectorA;
  layer.selectorB = request.selectorB;
  return layer;
}

}  // namespace

// Has to list each PPD spelling that ApplyJobOption takes. One left out would be applied in the
// first pass, among the IPP names, and could lose to an IPP name later in the string.
bool IsPpdKeyword(std::string_view name) {
  for (const std::string_view keyword :
       {"cupsPrintQuality", "ColorModel", "MediaType", "corvaneInks", "corvaneSelectorA",
        "corvaneSelectorB", "corvaneHalftone", "corvaneColorCorrection"}) {
    if (name == keyword) return true;
  }
  return false;
}

bool ApplyJobOption(std::string_view name, std::string_view value, JobRequest* request,
                    OptionMessages* messages) {
  if (IsName(name, "print-quality", "cupsPrintQuality"))
    return Set(name, value, kQualities, &request->quality, messages);
  if (IsName(name, "print-color-mode", "ColorModel"))
    return Set(name, value, kColorModes, &request->colorMode, messages);
  if (IsName(name, "corvane-inks", "corvaneInks"))
    return Set(name, value, kInks, &request->inks, messages);
  if (IsName(name, "corvane-selector-a", "corvaneSelectorA"))
    return Set(name, value, kSelectorA, &request->selectorA, messages);
  if (IsName(name, "corvane-selector-b", "corvaneSelectorB"))
    return Set(name, value, kSelectorB, &request->selectorB, messages);
  if (IsName(name, "corvane-halftone", "corvaneHalftone"))
    return Set(name, value, kHalftones, &request->halftone, messages);
  if (IsName(name, "corvane-color-correction", "corvaneColorCorrection"))
    return Set(name, value, kCorrections, &request->correction, messages);
  if (name == "corvane-family") return Set(name, value, kFamilies, &request->family, messages);
  if (IsName(name, "media-type", "MediaType")) {
    if (const auto type = MediaTypeByName(value)) {
      request->mediaCode = type->code;
    } else {
      // Stored as a set 0 and not left empty, so the job's unknown type still hides the media of
      // the page header in Overlay.
      request->mediaCode = 0;
      messages->notes.push_back("media type " + std::string(value.substr(0, 64)) +
                                " is not one this printer knows; printing on plain paper");
    }
    return true;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> SplitOptions(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> options;
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && space(text[i]))
      ++i;
    if (i == text.size()) break;
    std::string name;
    while (i < text.size() && !space(text[i]) && text[i] != '=')
      name += text[i++];
    // A name ended by space or by the end of the text has no value. So "a =b" gives a=true, and
    // the b that follows has no name and is dropped.
    if (i == text.size() || text[i] != '=') {
      if (!name.empty()) options.emplace_back(std::move(name), "true");
      continue;
    }
    ++i;  // '='
    std::string value;
    if (i < text.size() && text[i] == '{') {
      // A collection, kept as it is, braces and all.
      int depth = 0;
      // Runs until the braces balance: in "{a={b c}}" the depth goes 1, 2, 1, 0 and the space is
      // kept. Quotes mean nothing here, and an unclosed collection takes the rest of the text.
      do {
        if (text[i] == '{') ++depth;
        if (text[i] == '}') --depth;
        value += text[i++];
      } while (i < text.size() && depth > 0);
    } else {
      char quote = '\0';
      // White space ends the value only outside quotes, and quotes may open in its middle: x'y z'w
      // gives xy zw. An unclosed quote runs to the end of the text.
      while (i < text.size() && (quote != '\0' || !space(text[i]))) {
        const char c = text[i++];
        // Tested before the quotes, so an escaped quote is plain text. A backslash that ends the
        // text has nothing to escape and is kept.
        if (c == '\\' && i < text.size()) {
          value += text[i++];
        } else if (quote == '\0' && (c == '\'' || c == '"')) {
          quote = c;
        } else if (c == quote) {
          quote = '\0';
        } else {
          value += c;
        }
      }
    }
    if (!name.empty()) options.emplace_back(std::move(name), std::move(value));
  }
  return options;
}

bool ApplyOptionsString(const char* options, JobRequest* request, OptionMessages* messages) {
  // Split here rather than by cupsParseOptions, which drops a
  // cupsPrintQuality when a print-quality follows it, as cupsd's own
  // print-quality=4 for Photo does.
  const auto parsed = SplitOptions(options != nullptr ? options : "");
  // IPP names first, PPD keywords over them.
  for (const bool keywords : {false, true}) {
    for (const auto& [name, value] : parsed) {
      // With "ColorModel=Gray print-color-mode=color" the first pass sets Color and the second
      // Monochrome, so the keyword wins although it came first. Within a pass the later of two
      // equal names wins.
      if (IsPpdKeyword(name) != keywords) continue;
      if (!ApplyJobOption(name, value, request, messages)) return false;
    }
  }
  return true;
}

JobRequest RequestFromHeader(const cups_page_header2_t& header, const RasterLayout& layout) {
  JobRequest request;
  // The field may fill its whole array with no terminator, so the length is bounded.
  const std::string_view mediaType(header.MediaType,
                                   strnlen(header.MediaType, sizeof header.MediaType));
  if (const auto type = MediaTypeByName(mediaType)) {
    request.mediaCode = type->code;
  } else if (header.cupsMediaType != 0 && header.cupsMediaType <= 0x7FFF) {
    // The limit, 32767, is the largest int16_t, the type in which the host lists its media codes.
    // A larger code leaves the media unset, without a note, for other sources to fill.
    request.mediaCode = static_cast<int>(header.cupsMediaType);
  }
  // PWG raster carries the job's print-quality in cupsInteger[8].
  const std::string_view mediaClass(header.MediaClass,
                                    strnlen(header.MediaClass, sizeof header.MediaClass));
  if (mediaClass == "PwgRaster") {
    switch (header.cupsInteger[8]) {
      case 3:
        request.quality = Quality::Draft;
        break;
      case 4:
        request.quality = Quality::Normal;
        break;
      case 5:
        request.quality = Quality::High;
        break;
      default:
        break;
    }
  }
  // A grey page has no colour to print; any other prints either way.
  if (layout.channels == 1) request.colorMode = ColorMode::Monochrome;
  return request;
}

JobRequest Overlay(const JobRequest& below, const JobRequest& above) {
  // A field counts when it is set, even to zero: selectorB 0 above replaces 2 below.
  JobRequest result = below;
  if (above.quality) result.quality = above.quality;
  if (above.colorMode) result.colorMode = above.colorMode;
  if (above.inks) result.inks = above.inks;
  if (above.mediaCode) result.mediaCode = above.mediaCode;
  if (above.selectorA) result.selectorA = above.selectorA;
  if (above.selectorB) result.selectorB = above.selectorB;
  if (above.halftone) result.halftone = above.halftone;
  if (above.correction) result.correction = above.correction;
  if (above.family) result.family = above.family;
  return result;
}

host::SettingsRequest SettingsRequestFor(const JobRequest& ppdDefaults, const JobRequest& header,
                                         const JobRequest& options, host::Family family,
                                         int rasterWidth, OptionMessages* messages) {
  host::SettingsLayer page;
  page.colorMode = header.colorMode;
  JobRequest headerChoices = header;
  // The header's colour mode goes in the page layer, which ranks above the choices; left here as
  // well, it would also pass for a choice of the job.
  headerChoices.colorMode.reset();
  host::SettingsRequest request =
      host::LayeredRequest(page, LayerOf(Overlay(headerChoices, options)), LayerOf(ppdDefaults));
  // Checked after the merge, so the code is tested whichever source it came from. PrintPage calls
  // this for each page, so the note is repeated on each page that needs it.
  const std::vector<int16_t> known = host::MediaCodes(family);
  if (std::find(known.begin(), known.end(), request.named.mediaCode) == known.end()) {
    messages->notes.push_back("media code " + std::to_string(request.named.mediaCode) +
                              " is not one this printer knows; printing on plain paper");
    request.named.mediaCode = 0;
  }
  request.named.rasterWidth = rasterWidth;
  return request;
}

host::NamedSettings NamedSettingsFor(const JobRequest& request, host::Family family,
                                     int rasterWidth, OptionMessages* messages) {
  // Takes one request that is merged already, with no ranking of sources. Fields left unset keep
  // the initial values of NamedSettings, and an unset media code is neither checked nor noted.
  host::NamedSettings named;
  if (request.quality) named.quality = *request.quality;
  if (request.colorMode) named.colorMode = *request.colorMode;
  if (request.inks) named.inks = *request.inks;
  if (request.selectorA) named.selectorA = *request.selectorA;
  if (request.selectorB) named.selectorB = *request.selectorB;
  if (request.mediaCode) {
    const std::vector<int16_t> known = host::MediaCodes(family);
    if (std::find(known.begin(), known.end(), *request.mediaCode) != known.end()) {
      named.mediaCode = *request.mediaCode;
    } else {
      messages->notes.push_back("media code " + std::to_string(*request.mediaCode) +
                                " is not one this printer knows; printing on plain paper");
      named.mediaCode = 0;
    }
  }
  named.rasterWidth = rasterWidth;
  return named;
}

}  // namespace corvane::cups
