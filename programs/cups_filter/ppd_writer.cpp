// SPDX-License-Identifier: Apache-2.0
// PPD text: the fixed preamble, one UI block per option, and the
// constraints computed from the printable combinations.
#include "cups_filter/ppd_writer.h"

#include <array>
#include <cstdint>
#include <map>
#include <tuple>

#include "cups_filter/media_types.h"

namespace corvane::cups {
namespace {

// Sizes are in points, 72 to the inch. A paper choice carries its index in this table as its
// value, and the default paper is index 0, so reordering the rows changes the default.
constexpr std::array<PaperSize, 3> kPaperSizes = {{
    {"A4", "A4", 595, 842},
    {"Letter", "US Letter", 612, 792},
    {"Legal", "US Legal", 612, 1008},
}};
constexpr std::array<int, 3> kResolutions = {300, 600, 1200};
constexpr int kMarginPoints = 9;  // an eighth of an inch on every side

// One selectable value of an option. The first three strings go into the PPD as "*Option
// keyword/text: "code"", while value is what Printable matches against the offers.
struct Choice {
  std::string keyword;
  std::string text;
  std::string code;
  int value = 0;  // what the choice stands for: an enum, a code, an index
};

// One option with its choices. defaultValue is compared with Choice::value and is not a position
// in choices, so it stays right when WritePpd drops some of them.
struct Dimension {
  std::string keyword;
  std::string text;
  int orderDependency = 0;
  std::vector<Choice> choices;
  int defaultValue = 0;
};

// These numbers index the dimension list, Tuple, and the strides of PartialSpace, and they set the
// order of the choices inside a constraint. kDimCount must stay last because it is the count. The
// order of the UI blocks is a separate list in WritePpd.
enum Dim : size_t { kQuality, kColor, kInks, kMedia, kSelA, kSelB, kPaper, kRes, kDimCount };

std::string QualityKeyword(host::Quality quality) {
  switch (quality) {
    case host::Quality::Draft:
      return "Draft";
    case host::Quality::Normal:
      return "Normal";
    case host::Quality::High:
      return "High";
    case host::Quality::Photo:
      return "Photo";
  }
  return "Normal";
}

// Builds each option with its full list of choices, before anything is known about what prints;
// WritePpd then drops the choices that no printable combination uses. Entries are assigned by Dim,
// so the order of the statements here does not matter.
std::vector<Dimension> AllDimensions(host::Family family) {
  std::vector<Dimension> dims(kDimCount);
  dims[kQuality] = {"cupsPrintQuality", "Print Quality", 40, {}, int(host::Quality::Normal)};
  for (const host::Quality q :
       {host::Quality::Draft, host::Quality::Normal, host::Quality::High, host::Quality::Photo}) {
    const std::string word = QualityKeyword(q);
    dims[kQuality].choices.push_back({word, word, "", int(q)});
  }
  dims[kColor] = {"ColorModel", "Color Mode", 30, {}, int(host::ColorMode::Color)};
  // Colour spaces 19 and 18 are sRGB and sGray, and with order 0 (chunky) and 8 bits per colour
  // they ask for raster that CheckRasterHeader accepts.
  dims[kColor].choices = {
      {"RGB", "Color", "<</cupsColorSpace 19/cupsColorOrder 0/cupsBitsPerColor 8>>setpagedevice",
       int(host::ColorMode::Color)},
      {"Gray", "Grayscale",
       "<</cupsColorSpace 18/cupsColorOrder 0/cupsBitsPerColor 8>>setpagedevice",
       int(host::ColorMode::Monochrome)},
  };
  dims[kInks] = {"corvaneInks", "Inks", 50, {}, int(host::InkChoice::All)};
  dims[kInks].choices = {
      {"All", "All Inks", "", int(host::InkChoice::All)},
      {"Color", "Color Inks without Black K", "", int(host::InkChoice::Color)},
      {"Black", "Black Ink K Only", "", int(host::InkChoice::Black)},
  };
  dims[kMedia] = {"MediaType", "Media Type", 45, {}, 0};
  const std::vector<int16_t> codes = host::MediaCodes(family);
  // The table is the outer loop, so the choices follow its order, not that of the family's codes.
  // A code missing from the table gives no choice.
  for (const MediaType& type : MediaTypes()) {
    for (const int16_t code : codes) {
      if (code == type.code) {
        dims[kMedia].choices.push_back({std::string(type.name), std::string(type.text),
                                        "<</MediaType(" + std::string(type.name) +
                                            ")/cupsMediaType " + std::to_string(type.code) +
                                            ">>setpagedevice",
                                        type.code});
      }
    }
  }
  dims[kSelA] = {"corvaneSelectorA", "Mode Selector A", 60, {}, 0};
  dims[kSelA].choices = {{"0", "Off", "", 0}, {"1", "On", "", 1}};
  dims[kSelB] = {"corvaneSelectorB", "Mode Selector B", 61, {}, 0};
  dims[kSelB].choices = {{"0", "Off", "", 0}, {"1", "Setting 1", "", 1}, {"2", "Setting 2", "", 2}};
  // The value is the paper's index in kPaperSizes. It still finds the right row after pruning,
  // when the position in choices may have changed.
  dims[kPaper] = {"PageSize", "Media Size", 10, {}, 0};
  for (size_t i = 0; i < kPaperSizes.size(); ++i) {
    const PaperSize& paper = kPaperSizes[i];
    dims[kPaper].choices.push_back({std::string(paper.name), std::string(paper.text),
                                    "<</PageSize[" + std::to_string(paper.widthPoints) + " " +
                                        std::to_string(paper.heightPoints) +
                                        "]/ImagingBBox null>>setpagedevice",
                                    int(i)});
  }
  // Here the value is the resolution itself, so the default is 600 and not an index.
  dims[kRes] = {"Resolution", "Resolution", 20, {}, 600};
  for (const int dpi : kResolutions) {
    dims[kRes].choices.push_back(
        {std::to_string(dpi) + "dpi", std::to_string(dpi) + " dpi",
         "<</HWResolution[" + std::to_string(dpi) + " " + std::to_string(dpi) + "]>>setpagedevice",
         dpi});
  }
  return dims;
}

using Tuple = std::array<size_t, kDimCount>;  // a choice index per dimension

// Which full combinations of choices print, as a predicate over indexes.
class Printable {
 public:
  // Several offers may share the same six settings and differ only in width; the map keeps the
  // widest. A new key starts at 0. The dimensions are held by reference, so they must outlive this
  // object, and the indexes it takes refer to their current choices.
  Printable(const std::vector<Dimension>& dims, std::span<const PpdOffer> offers) : dims_(dims) {
    for (const PpdOffer& offer : offers) {
      const auto key = std::make_tuple(int(offer.quality), int(offer.colorMode), int(offer.inks),
                                       offer.mediaCode, offer.selectorA, offer.selectorB);
      int& width = widths_[key];
      if (offer.maxRasterWidth > width) width = offer.maxRasterWidth;
    }
  }
  // Turns the indexes into values and looks up the six settings that an offer names. Paper and
  // resolution are not part of the key: they only decide whether the page is narrow enough for the
  // widest raster found. Height is not tested, so Letter and Legal, both 612 points wide, pass or
  // fail together.
  bool operator()(const Tuple& t) const {
    const auto value = [&](Dim d) { return dims_[d].choices[t[d]].value; };
    const auto found = widths_.find(std::make_tuple(value(kQuality), value(kColor), value(kInks),
                                                    value(kMedia), value(kSelA), value(kSelB)));
    if (found == widths_.end()) return false;
    return PaperWidthPixels(kPaperSizes[size_t(value(kPaper))], value(kRes)) <= found->second;
  }

 private:
  const std::vector<Dimension>& dims_;
  std::map<std::tuple<int, int, int, int, int, int>, int> widths_;
};

// Calls visit for every full combination of choices.
template <typename Visit>
void ForEachTuple(const std::vector<Dimension>& dims, Visit visit) {
  // Counts like an odometer with dimension 0 turning fastest: a digit that reaches its number of
  // choices goes back to 0 and carries into the next. With 4 qualities and 2 colour modes, (3, 0)
  // is followed by (0, 1). The carry out of the last dimension ends the loop. Every dimension
  // needs at least one choice, since the first visit uses index 0 in each.
  Tuple t{};
  for (;;) {
    visit(t);
    size_t d = 0;
    while (d < kDimCount && ++t[d] == dims[d].choices.size())
      t[d++] = 0;
    if (d == kDimCount) return;
  }
}

// A partial combination: per dimension 0 for "any", else choice index + 1;
// numbered in mixed radix.
struct PartialSpace {
  // Each digit has one value more than the dimension has choices, because 0 means "any". With 4
  // qualities and 2 colour modes the radixes are 5 and 3, so the strides start 1, 5, 15. Choice 2
  // of the first with choice 1 of the second, the rest open, is 3 * 1 + 2 * 5 = 13.
  explicit PartialSpace(const std::vector<Dimension>& dims) {
    size_t stride = 1;
    for (size_t d = 0; d < kDimCount; ++d) {
      strides[d] = stride;
      radix[d] = dims[d].choices.size() + 1;
      stride *= radix[d];
    }
    size = stride;
  }
  // Bit d of mask says whether dimension d is fixed to the tuple's choice; a clear bit leaves its
  // digit at 0, "any". Mask 0 gives index 0.
  size_t IndexOf(const Tuple& full, unsigned mask) const {
    size_t index = 0;
    for (size_t d = 0; d < kDimCount; ++d) {
      if (mask & (1u << d)) index += (full[d] + 1) * strides[d];
    }
    return index;
  }
  // The inverse of IndexOf for one dimension: for index 13 with radixes 5 and 3, 13 / 1 % 5 is 3
  // and 13 / 5 % 3 is 2. Subtract 1 from a digit above 0 to get the choice index.
  size_t Digit(size_t index, size_t d) const { return index / strides[d] % radix[d]; }
  std::array<size_t, kDimCount> strides{};
  std::array<size_t, kDimCount> radix{};
  size_t size = 0;
};

void Line(std::string* out, const std::string& text) {
  *out += text;
  *out += '\n';
}

}  // namespace

std::span<const PaperSize> PpdPaperSizes() {
  return kPaperSizes;
}
std::span<const int> PpdResolutions() {
  return kResolutions;
}

// Adding 71 before the division by 72 rounds a part of a pixel up. A4 at 300 dpi is 595 * 300 / 72
// = 2479.2, which gives 2480; Letter at 600 dpi is exactly 5100 and stays so.
int PaperWidthPixels(const PaperSize& paper, int resolution) {
  return (paper.widthPoints * resolution + 71) / 72;
}

std::vector<PpdOffer> PpdOffersOf(host::Family family) {
  std::vector<PpdOffer> offers;
  for (const host::CatalogueEntry& entry : host::Catalogue(family)) {
    const auto named = host::NamedSettingsOf(entry);
    // Catalogue entries without named settings cannot be expressed as choices, so they take no
    // part in the PPD.
    if (!named) continue;
    offers.push_back({named->quality, named->colorMode, named->inks, named->mediaCode,
                      named->selectorA, named->selectorB, entry.mode.maxRasterWidth});
  }
  return offers;
}

// Works in three steps: drop choices that never print, check that the defaults print together,
// then derive the constraints from the combinations that are left. The order matters, because
// pruning renumbers the choices and so defaults and constraints must be computed after it.
std::optional<std::string> WritePpd(host::Family family, std::span<const PpdOffer> offers,
                                    std::string* error) {
  std::vector<Dimension> dims = AllDimensions(family);
  // Offer only the choices some printable combination uses.
  {
    // This predicate is for the full lists only. Its last call comes before the loop below
    // replaces the choices its indexes refer to.
    const Printable printable(dims, offers);
    std::array<std::vector<bool>, kDimCount> used;
    for (size_t d = 0; d < kDimCount; ++d)
      used[d].assign(dims[d].choices.size(), false);
    ForEachTuple(dims, [&](const Tuple& t) {
      if (!printable(t)) return;
      for (size_t d = 0; d < kDimCount; ++d)
        used[d][t[d]] = true;
    });
    for (size_t d = 0; d < kDimCount; ++d) {
      std::vector<Choice> kept;
      for (size_t c = 0; c < dims[d].choices.size(); ++c) {
        if (used[d][c]) kept.push_back(dims[d].choices[c]);
      }
      // One printable combination marks a choice in every dimension, so an empty list means that
      // nothing printed at all, as with no offers.
      if (kept.empty()) {
        *error = "no printable combination of settings for family " +
                 std::string(host::FamilyName(family));
        return std::nullopt;
      }
      dims[d].choices = std::move(kept);
    }
  }
  // Built again over the pruned lists; tuples from the first pass no longer mean the same choices.
  const Printable printable(dims, offers);
  // A default whose choice was dropped leaves index 0, the first choice kept, and the test below
  // judges the combination that results.
  Tuple defaults{};
  for (size_t d = 0; d < kDimCount; ++d) {
    for (size_t c = 0; c < dims[d].choices.size(); ++c) {
      if (dims[d].choices[c].value == dims[d].defaultValue) defaults[d] = c;
    }
  }
  if (!printable(defaults)) {
    *error =
        "the default settings (A4, 600 dpi, normal quality, colour, all inks, plain paper) "
        "are not printable in family " +
        std::string(host::FamilyName(family));
    return std::nullopt;
  }

  // Every partial combination that some printable one extends.
  const PartialSpace space(dims);
  // One flag for each partial combination. Index 0, with nothing fixed, is sure to be set because
  // the defaults print, so no empty constraint can be written.
  std::vector<uint8_t> extendable(space.size, 0);
  ForEachTuple(dims, [&](const Tuple& t) {
    if (!printable(t)) return;
    // The masks run through the 256 subsets of the tuple's eight choices, so each smaller
    // combination contained in a printable one gets its flag.
    for (unsigned mask = 0; mask < (1u << kDimCount); ++mask)
      extendable[space.IndexOf(t, mask)] = 1;
  });
  // The smallest partial combinations that none extends: forbidding them
  // forbids exactly the combinations that do not print.
  std::vector<std::string> constraints;
  // A partial combination that cannot be extended is worth a constraint only if taking away any
  // single choice makes it extendable. Testing one choice at a time is enough, since whatever is
  // contained in an extendable combination is extendable too. If Photo and Gray never print
  // together but each prints alone, that pair is kept, while Photo, Gray and Legal is skipped
  // because the pair inside it already fails.
  for (size_t index = 0; index < space.size; ++index) {
    if (extendable[index]) continue;
    bool minimal = true;
    for (size_t d = 0; d < kDimCount && minimal; ++d) {
      const size_t digit = space.Digit(index, d);
      // Subtracting digit * stride sets this one digit to 0, "any", and leaves the others alone.
      if (digit != 0 && !extendable[index - digit * space.strides[d]]) minimal = false;
    }
    if (!minimal) continue;
    std::string text;
    for (size_t d = 0; d < kDimCount; ++d) {
      const size_t digit = space.Digit(index, d);
      if (digit == 0) continue;
      if (!text.empty()) text += ' ';
      // Pruning left only choices that print somewhere, so no constraint names fewer than two, for
      // example "*cupsPrintQuality Photo *ColorModel Gray".
      text += "*" + dims[d].keyword + " " + dims[d].choices[digit - 1].keyword;
    }
    constraints.push_back("*cupsUIConstraints: \"" + text + "\"");
  }

  // Any family other than A gets the letter B, so a further family needs its own case here to keep
  // its model and file names distinct.
  const std::string letter(family == host::Family::A ? "A" : "B");
  const std::string model = "Corvane Family " + letter;
  std::string out;
  Line(&out, "*PPD-Adobe: \"4.3\"");
  Line(&out, "*% " + model + " printers, printed through rastertocorvane.");
  Line(&out, "*% Made by corvane-ppdgen from the print modes of corvane_" +
                 std::string(host::FamilyName(family)) + ".");
  Line(&out, "*FormatVersion: \"4.3\"");
  Line(&out, "*FileVersion: \"1.0.0\"");
  Line(&out, "*LanguageVersion: English");
  Line(&out, "*LanguageEncoding: ISOLatin1");
  Line(&out, "*PCFileName: \"CORVANE" + letter + ".PPD\"");
  Line(&out, "*Manufacturer: \"Corvane\"");
  Line(&out, "*Product: \"(" + model + ")\"");
  Line(&out, "*ModelName: \"" + model + "\"");
  Line(&out, "*ShortNickName: \"" + model + "\"");
  Line(&out, "*NickName: \"" + model + ", rastertocorvane\"");
  Line(&out, "*PSVersion: \"(3010.000) 0\"");
  Line(&out, "*LanguageLevel: \"3\"");
  Line(&out, "*ColorDevice: True");
  Line(&out, "*DefaultColorSpace: RGB");
  Line(&out, "*FileSystem: False");
  Line(&out, "*Throughput: \"1\"");
  Line(&out, "*LandscapeOrientation: Plus90");
  Line(&out, "*TTRasterizer: Type42");
  Line(&out, "*cupsVersion: 2.4");
  Line(&out, "*cupsModelNumber: " + std::to_string(host::ModelIdentifierOf(family)));
  Line(&out, "*cupsManualCopies: True");
  // Both raster types lead to the same filter at the same cost, 100.
  Line(&out, "*cupsFilter2: \"application/vnd.cups-raster application/vnd.corvane-" +
                 std::string(host::FamilyName(family)) + " 100 rastertocorvane\"");
  Line(&out, "*cupsFilter2: \"image/pwg-raster application/vnd.corvane-" +
                 std::string(host::FamilyName(family)) + " 100 rastertocorvane\"");
  // ReadPpdText reads this line back, takes off the quotes and applies the value as the job option
  // "corvane-family".
  Line(&out, "*corvaneFamily: \"" + std::string(host::FamilyName(family)) + "\"");

  // The keyword is passed apart from the dimension so that PageRegion can reuse the paper choices.
  // defaultChoice is an index into choices, not a Choice::value. The "*Default" line written here
  // has the form that ReadPpdText looks for.
  const auto writeUi = [&](const Dimension& dim, size_t defaultChoice, const std::string& keyword) {
    Line(&out, "*OpenUI *" + keyword + "/" + dim.text + ": PickOne");
    Line(&out,
         "*OrderDependency: " + std::to_string(dim.orderDependency) + " AnySetup *" + keyword);
    Line(&out, "*Default" + keyword + ": " + dim.choices[defaultChoice].keyword);
    for (const Choice& choice : dim.choices) {
      Line(&out,
           "*" + keyword + " " + choice.keyword + "/" + choice.text + ": \"" + choice.code + "\"");
    }
    Line(&out, "*CloseUI: *" + keyword);
  };
  for (const Dim d : {kPaper, kRes, kColor, kQuality, kMedia, kInks, kSelA, kSelB}) {
    writeUi(dims[d], defaults[d], dims[d].keyword);
  }
  writeUi(dims[kPaper], defaults[kPaper], "PageRegion");
  // Halftoning and colour correction stay outside the dimensions: no offer depends on them, so
  // they are neither pruned nor constrained, and choice 0 is their default.
  const Dimension halftone{
      "corvaneHalftone",
      "Halftoning",
      70,
      {{"diffusion", "Error Diffusion", "", 0}, {"ordered", "Ordered Dither", "", 1}},
      0};
  writeUi(halftone, 0, halftone.keyword);
  // Raw prints a chart to be measured (to make a profile or tone curves):
  // no tone curve, no ink limit.
  const Dimension correction{
      "corvaneColorCorrection",
      "Color Correction",
      70,
      {{"normal", "Normal", "", 0}, {"raw", "None (Raw, for Calibration)", "", 1}},
      0};
  writeUi(correction, 0, correction.keyword);

  const std::string defaultPaper(dims[kPaper].choices[defaults[kPaper]].keyword);
  Line(&out, "*DefaultImageableArea: " + defaultPaper);
  for (const Choice& choice : dims[kPaper].choices) {
    // choice.value indexes the full table, so the row is right even if papers before it were
    // dropped.
    const PaperSize& paper = kPaperSizes[size_t(choice.value)];
    // The numbers are left, bottom, right and top in points: A4 gives "9 9 586 833".
    Line(&out, "*ImageableArea " + std::string(paper.name) + "/" + std::string(paper.text) +
                   ": \"" + std::to_string(kMarginPoints) + " " + std::to_string(kMarginPoints) +
                   " " + std::to_string(paper.widthPoints - kMarginPoints) + " " +
                   std::to_string(paper.heightPoints - kMarginPoints) + "\"");
  }
  Line(&out, "*DefaultPaperDimension: " + defaultPaper);
  for (const Choice& choice : dims[kPaper].choices) {
    const PaperSize& paper = kPaperSizes[size_t(choice.value)];
    Line(&out, "*PaperDimension " + std::string(paper.name) + "/" + std::string(paper.text) +
                   ": \"" + std::to_string(paper.widthPoints) + " " +
                   std::to_string(paper.heightPoints) + "\"");
  }
  for (const std::string& constraint : constraints)
    Line(&out, constraint);
  Line(&out, "*% End of " + model + " PPD");
  return out;
}

}  // namespace corvane::cups
