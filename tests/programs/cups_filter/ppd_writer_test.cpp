// SPDX-License-Identifier: Apache-2.0
// The PPD files offer exactly what the printer prints: every combination
// of choices that the constraints leave open resolves to a print mode that
// takes the page's width, and every other one is constrained.
#include "cups_filter/ppd_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "cups_filter/job_options.h"
#include "cups_filter/ppd_defaults.h"

namespace corvane::cups {
namespace {

struct ParsedPpd {
  std::vector<std::string> keywords;  // in order of appearance
  std::map<std::string, std::vector<std::string>> choices;
  std::map<std::string, std::string> defaults;
  // Each constraint is a list of keyword and choice pairs that forbids a combination only when all
  // its pairs match.
  std::vector<std::vector<std::pair<std::string, std::string>>> constraints;
  std::vector<std::string> filters;
};

ParsedPpd Parse(const std::string& text) {
  ParsedPpd ppd;
  std::istringstream in(text);
  std::string line;
  std::string open;
  while (std::getline(in, line)) {
    if (line.starts_with("*OpenUI *")) {
      // Skips the 9 characters of the prefix and stops at the slash or colon: "*OpenUI
      // *PageSize/Size: PickOne" gives PageSize. Choices are collected for this keyword until
      // CloseUI.
      open = line.substr(9, line.find_first_of("/:") - 9);
      ppd.keywords.push_back(open);
    } else if (line.starts_with("*CloseUI")) {
      open.clear();
    } else if (line.starts_with("*Default")) {
      const size_t colon = line.find(':');
      // The value starts after the colon and one space, so "*DefaultPageSize: A4" stores A4 under
      // PageSize.
      ppd.defaults[line.substr(8, colon - 8)] = line.substr(colon + 2);
    } else if (!open.empty() && line.starts_with("*" + open + " ")) {
      // The 2 covers the asterisk and the space after the keyword: for "*PageSize A4/A4:" the
      // choice starts at 10.
      const size_t start = open.size() + 2;
      ppd.choices[open].push_back(line.substr(start, line.find_first_of("/:", start) - start));
    } else if (line.starts_with("*cupsUIConstraints: \"")) {
      // The prefix is 21 characters long, and 22 leaves out the closing quote too. This needs the
      // whole constraint on one line.
      std::istringstream words(line.substr(21, line.size() - 22));
      std::vector<std::pair<std::string, std::string>> pairs;
      std::string keyword, choice;
      // Words come in pairs, as in "*PageSize A4 *Resolution 600dpi", and the asterisk is cut from
      // each keyword.
      while (words >> keyword >> choice)
        pairs.emplace_back(keyword.substr(1), choice);
      ppd.constraints.push_back(pairs);
    } else if (line.starts_with("*cupsFilter2: ")) {
      ppd.filters.push_back(line);
    }
  }
  return ppd;
}

std::string Generate(host::Family family) {
  std::string error;
  const auto offers = PpdOffersOf(family);
  const auto text = WritePpd(family, offers, &error);
  EXPECT_TRUE(text) << error;
  return text.value_or("");
}

// Whether the filter prints the combination: read as the filter reads PPD
// choices, resolved by the host library at the paper's raster width.
bool Prints(host::Family family, const std::map<std::string, std::string>& chosen) {
  JobRequest request;
  OptionMessages messages;
  for (const auto& [keyword, choice] : chosen) {
    EXPECT_TRUE(ApplyJobOption(keyword, choice, &request, &messages)) << messages.error;
  }
  int widthPoints = 0;
  for (const PaperSize& paper : PpdPaperSizes()) {
    if (paper.name == chosen.at("PageSize")) widthPoints = paper.widthPoints;
  }
  // stoi stops at the first character that is no digit, so 600dpi gives 600.
  const int dpi = std::stoi(chosen.at("Resolution"));
  // Rounds up to whole pixels: 595 points at 600 dpi are 4958.3 pixels and become 4959. Rounding
  // down could accept a paper slightly wider than the mode takes.
  const int width = (widthPoints * dpi + 71) / 72;
  host::NamedSettings named = NamedSettingsFor(request, family, width, &messages);
  // A note would mean that the media fell back to plain paper, and the answer would then be about
  // another combination than the one chosen.
  EXPECT_TRUE(messages.notes.empty());
  std::string error;
  return host::ResolveSettings(family, named, &error).has_value();
}

class PpdWriter : public ::testing::TestWithParam<host::Family> {};

TEST_P(PpdWriter, OffersExactlyThePrintableCombinations) {
  const host::Family family = GetParam();
  const ParsedPpd ppd = Parse(Generate(family));
  std::vector<std::string> dims;
  for (const std::string& keyword : ppd.keywords) {
    // These three are left out of the combinations, so no constraint may name them: chosen.at
    // below would throw.
    if (keyword != "PageRegion" && keyword != "corvaneHalftone" &&
        keyword != "corvaneColorCorrection")
      dims.push_back(keyword);
  }
  // A new option in the PPD fails here until someone decides whether it belongs in the
  // combinations or in the list above.
  ASSERT_EQ(dims.size(), 8u);
  // One position per option, counted up like an odometer so that each combination is visited once.
  std::vector<size_t> index(dims.size(), 0);
  size_t open = 0, printable = 0;
  std::set<std::string> modesOffered;
  for (;;) {
    std::map<std::string, std::string> chosen;
    for (size_t d = 0; d < dims.size(); ++d)
      chosen[dims[d]] = ppd.choices.at(dims[d])[index[d]];
    bool constrained = false;
    for (const auto& constraint : ppd.constraints) {
      // Starts true and falls at the first pair that differs. A constraint without pairs would
      // therefore forbid everything.
      bool all = true;
      for (const auto& [keyword, choice] : constraint)
        all = all && chosen.at(keyword) == choice;
      constrained = constrained || all;
    }
    const bool prints = Prints(family, chosen);
    // Checks both directions: an open combination must print, and a constrained one must not. The
    // text naming the combination is built only on failure.
    ASSERT_EQ(!constrained, prints) << [&] {
      std::string text;
      for (const auto& [k, v] : chosen)
        text += k + "=" + v + " ";
      return text;
    }();
    open += !constrained;
    printable += prints;
    if (prints) {
      // Paper and resolution are left out of the key, so one mode printable on many papers enters
      // the set once. The map's order keeps the key the same each time.
      std::string mode;
      for (const auto& [k, v] : chosen) {
        if (k != "PageSize" && k != "Resolution") mode += k + "=" + v + " ";
      }
      modesOffered.insert(mode);
    }
    // An option that runs past its last choice returns to 0 and carries to the next. With 2 and 3
    // choices the order is 0 0, 1 0, 0 1 and so on; when the carry leaves the last option, all are
    // done.
    size_t d = 0;
    while (d < dims.size() && ++index[d] == ppd.choices.at(dims[d]).size())
      index[d++] = 0;
    if (d == dims.size()) break;
  }
  // Guards against an empty success, as a PPD that forbids everything would match a library that
  // prints nothing.
  EXPECT_GT(open, 0u);
  EXPECT_EQ(open, printable);
  // Every combination of the catalogue that has names is offered at some
  // paper and resolution.
  size_t named = 0;
  // Offers with a maxRasterWidth of 0 are not counted, so the set above must not contain a mode
  // for them.
  for (const PpdOffer& offer : PpdOffersOf(family))
    named += offer.maxRasterWidth > 0;
  EXPECT_EQ(modesOffered.size(), named);
}

TEST_P(PpdWriter, DefaultsAreAPrintableCombination) {
  const ParsedPpd ppd = Parse(Generate(GetParam()));
  std::map<std::string, std::string> chosen;
  // The same eight options that the combinations above run through. A default missing from the PPD
  // makes at() throw.
  for (const std::string keyword :
       {"cupsPrintQuality", "ColorModel", "corvaneInks", "MediaType", "corvaneSelectorA",
        "corvaneSelectorB", "PageSize", "Resolution"}) {
    chosen[keyword] = ppd.defaults.at(keyword);
  }
  EXPECT_TRUE(Prints(GetParam(), chosen));
  EXPECT_EQ(ppd.defaults.at("PageSize"), "A4");
  EXPECT_EQ(ppd.defaults.at("Resolution"), "600dpi");
}

TEST_P(PpdWriter, NamesTheFilterFamilyAndTheCommonPapers) {
  const host::Family family = GetParam();
  const std::string text = Generate(family);
  const ParsedPpd ppd = Parse(text);
  // Without this the loop below would pass on a PPD that names no filter at all.
  ASSERT_FALSE(ppd.filters.empty());
  for (const std::string& filter : ppd.filters)
    EXPECT_NE(filter.find(" rastertocorvane\""), std::string::npos) << filter;
  for (const char* paper : {"A4", "Letter", "Legal"}) {
    const auto& sizes = ppd.choices.at("PageSize");
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), paper), sizes.end()) << paper;
  }
  for (const char* dpi : {"300dpi", "600dpi"}) {
    const auto& resolutions = ppd.choices.at("Resolution");
    EXPECT_NE(std::find(resolutions.begin(), resolutions.end(), dpi), resolutions.end()) << dpi;
  }
  // The filter reads back the family and every default from the text.
  JobRequest request;
  OptionMessages messages;
  ASSERT_TRUE(ReadPpdText(text, &request, &messages)) << messages.error;
  EXPECT_EQ(request.family, family);
  EXPECT_TRUE(messages.notes.empty());
}

TEST(PpdWriterFamilies, OnlyFamilyBOffersItsOwnMedia) {
  const auto media = [](host::Family family) {
    return Parse(Generate(family)).choices.at("MediaType");
  };
  const auto a = media(host::Family::A);
  const auto b = media(host::Family::B);
  EXPECT_EQ(std::count(a.begin(), a.end(), "self-adhesive-film"), 0);
  EXPECT_EQ(std::count(b.begin(), b.end(), "self-adhesive-film"), 1);
  // Together with the two counts this shows that the film is the only entry by which the lists
  // differ in length.
  EXPECT_EQ(b.size(), a.size() + 1);
}

// Each family runs as its own instance under its name. GoogleTest needs those names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(BothFamilies, PpdWriter,
                         ::testing::Values(host::Family::A, host::Family::B), [](const auto& info) {
                           return std::string(host::FamilyName(info.param));
                         });

}  // namespace
}  // namespace corvane::cups
