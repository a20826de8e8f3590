// SPDX-License-Identifier: Apache-2.0
// Job settings from options, PPD defaults and page headers: every name and
// value the filter takes, the values it refuses, and which layer wins.
#include "cups_filter/job_options.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <cstring>

#include "cups_filter/filter_messages.h"
#include "cups_filter/media_types.h"
#include "cups_filter/ppd_defaults.h"
#include "filter_support.h"

namespace corvane::cups {
namespace {

using host::ColorMode;
using host::InkChoice;
using host::Quality;

JobRequest Parse(const char* options, OptionMessages* messages) {
  JobRequest request;
  // A function that returns a value cannot use ASSERT, so a refused string is reported and the
  // request still goes back to the caller. Tests of refusals call ApplyOptionsString directly.
  EXPECT_TRUE(ApplyOptionsString(options, &request, messages))
      << options << ": " << messages->error;
  return request;
}

TEST(JobOptions, QualityByIppValueAndPpdChoice) {
  // Numbers and words are both values of print-quality, and 3, 4 and 5 are IPP's draft, normal and
  // high. The PPD keyword cupsPrintQuality sets the same field, and Photo is reached here through
  // its name.
  const std::pair<const char*, Quality> cases[] = {
      {"print-quality=3", Quality::Draft},        {"print-quality=4", Quality::Normal},
      {"print-quality=5", Quality::High},         {"print-quality=high", Quality::High},
      {"cupsPrintQuality=Draft", Quality::Draft}, {"cupsPrintQuality=Photo", Quality::Photo},
  };
  for (const auto& [options, quality] : cases) {
    OptionMessages messages;
    EXPECT_EQ(Parse(options, &messages).quality, quality) << options;
  }
}

TEST(JobOptions, ColourModeInksSelectorsAndHalftone) {
  OptionMessages messages;
  JobRequest r = Parse(
      "print-color-mode=monochrome corvane-inks=black corvane-selector-a=1 corvane-selector-b=2 "
      "corvane-halftone=ordered",
      &messages);
  EXPECT_EQ(r.colorMode, ColorMode::Monochrome);
  EXPECT_EQ(r.inks, InkChoice::Black);
  EXPECT_EQ(r.selectorA, 1);
  EXPECT_EQ(r.selectorB, 2);
  EXPECT_EQ(r.halftone, host::HalftoneMethod::Ordered);
  // The same settings under their PPD keywords, with other values than above: selector A goes from
  // 1 to 0 and selector B from 2 to 1.
  r = Parse("ColorModel=RGB corvaneInks=Color corvaneSelectorA=0 corvaneSelectorB=1", &messages);
  EXPECT_EQ(r.colorMode, ColorMode::Color);
  EXPECT_EQ(r.inks, InkChoice::Color);
  EXPECT_EQ(r.selectorA, 0);
  EXPECT_EQ(r.selectorB, 1);
  EXPECT_EQ(Parse("corvane-color-correction=raw", &messages).correction,
            host::ColourCorrection::Raw);
  EXPECT_EQ(Parse("corvaneColorCorrection=normal", &messages).correction,
            host::ColourCorrection::Normal);
  // No option means no value, not a default value, so that Overlay can let a lower layer's choice
  // through.
  EXPECT_FALSE(Parse("", &messages).correction);
  // auto leaves the colour mode to the raster.
  EXPECT_FALSE(Parse("print-color-mode=auto", &messages).colorMode);
  // Every grey keyword of IPP is monochrome; cupsd passes them on as they are.
  for (const char* grey :
       {"print-color-mode=auto-monochrome", "print-color-mode=process-monochrome",
        "print-color-mode=bi-level", "print-color-mode=process-bi-level"}) {
    EXPECT_EQ(Parse(grey, &messages).colorMode, ColorMode::Monochrome) << grey;
  }
}

TEST(JobOptions, MediaTypeByNameAndUnknownTypeFallsBackToPlainPaper) {
  OptionMessages messages;
  EXPECT_EQ(Parse("media-type=photographic-glossy", &messages).mediaCode, 42);
  EXPECT_EQ(Parse("MediaType=stationery", &messages).mediaCode, 0);
  // Stationery and an unknown type both end as code 0, so the note is the only thing that tells
  // them apart. It has to be absent here and present after papyrus.
  EXPECT_TRUE(messages.notes.empty());
  EXPECT_EQ(Parse("media-type=papyrus", &messages).mediaCode, 0);
  // An ASSERT, because the next line indexes the first note.
  ASSERT_EQ(messages.notes.size(), 1u);
  EXPECT_NE(messages.notes[0].find("papyrus"), std::string::npos);
}

TEST(JobOptions, EveryMediaNameIsUniqueAndFoundAgain) {
  for (const MediaType& type : MediaTypes()) {
    // Looking up in both directions shows duplicates: if two types shared a name but not a code,
    // the lookup would return the wrong code for one of them, and likewise for a shared code.
    EXPECT_EQ(MediaTypeByName(type.name)->code, type.code) << type.name;
    EXPECT_EQ(MediaTypeByCode(type.code)->name, type.name);
  }
}

TEST(JobOptions, RefusesValuesAnOptionDoesNotTake) {
  // The values lie close to good ones: selector A refuses the 2 that selector B takes, and an
  // empty print-quality is an error, not an unset option.
  const char* cases[] = {"print-quality=7",       "print-quality=",
                         "cupsPrintQuality=Best", "print-color-mode=red",
                         "corvane-inks=cyan",     "corvane-selector-a=2",
                         "corvane-selector-b=-1", "corvane-halftone=random",
                         "corvane-family=c",      "corvane-color-correction=none"};
  for (const char* options : cases) {
    JobRequest request;
    OptionMessages messages;
    EXPECT_FALSE(ApplyOptionsString(options, &request, &messages)) << options;
    // The wording is checked so that a refusal for some other reason does not pass as a refused
    // value.
    EXPECT_NE(messages.error.find("is not one of"), std::string::npos) << messages.error;
  }
}

TEST(JobOptions, IgnoresOptionsOfOtherNames) {
  OptionMessages messages;
  // Options meant for other programs must neither fail the job nor set a field. PageSize and
  // Resolution are among them although the PPD offers both.
  const JobRequest r = Parse("job-uuid=urn:x number-up=2 PageSize=A4 Resolution=600dpi", &messages);
  EXPECT_FALSE(r.quality || r.colorMode || r.inks || r.mediaCode || r.selectorA || r.selectorB);
}

TEST(JobOptions, HeaderGivesMediaPwgQualityAndColourMode) {
  cups_page_header2_t header = testing::MakeHeader(10, 10, CUPS_CSPACE_SW);
  std::string error;
  RasterLayout layout = *CheckRasterHeader(header, &error);
  JobRequest r = RequestFromHeader(header, layout);
  EXPECT_EQ(r.colorMode, ColorMode::Monochrome);
  // cupsMediaType is 0 here, and 0 is also the code of stationery. In a header it has to mean that
  // nothing was said, or each such page would override the queue's media type.
  EXPECT_FALSE(r.mediaCode);
  EXPECT_FALSE(r.quality);

  header.cupsMediaType = 27;
  EXPECT_EQ(RequestFromHeader(header, layout).mediaCode, 27);
  std::strcpy(header.MediaType, "photographic-matte");  // the name wins over the code
  EXPECT_EQ(RequestFromHeader(header, layout).mediaCode, 63);

  // The slot counts only once MediaClass says PwgRaster. Until then the same 5 is ignored, since
  // other raster may use cupsInteger for something else.
  header.cupsInteger[8] = 5;
  EXPECT_FALSE(RequestFromHeader(header, layout).quality);  // only PWG raster carries it
  std::strcpy(header.MediaClass, "PwgRaster");
  EXPECT_EQ(RequestFromHeader(header, layout).quality, Quality::High);
  // A quality out of range in a header is dropped without failing, whereas print-quality=7 in the
  // options string is refused.
  header.cupsInteger[8] = 9;
  EXPECT_FALSE(RequestFromHeader(header, layout).quality);

  header = testing::MakeHeader(10, 10, CUPS_CSPACE_CMYK);
  // The layout describes one header, so it has to be worked out again when the header is replaced.
  layout = *CheckRasterHeader(header, &error);
  // A colour page prints in colour or monochrome, as the job says.
  EXPECT_FALSE(RequestFromHeader(header, layout).colorMode);
}

TEST(JobOptions, LaterLayersWinFieldByField) {
  JobRequest ppd;
  ppd.quality = Quality::High;
  ppd.mediaCode = 16;
  ppd.selectorA = 1;
  JobRequest header;
  header.mediaCode = 27;
  header.colorMode = ColorMode::Monochrome;
  JobRequest options;
  options.colorMode = ColorMode::Color;
  // The second argument wins wherever it has a value: media goes from 16 to 27, colour mode from
  // monochrome to colour, and the PPD's quality and selector A survive because no later layer
  // names them.
  const JobRequest r = Overlay(Overlay(ppd, header), options);
  EXPECT_EQ(r.quality, Quality::High);
  EXPECT_EQ(r.mediaCode, 27);
  EXPECT_EQ(r.selectorA, 1);
  EXPECT_EQ(r.colorMode, ColorMode::Color);
  EXPECT_FALSE(r.inks);
}

TEST(JobOptions, SplitsAnOptionsStringAsLibcupsDoesButKeepsEveryOption) {
  // Each text tries a rule of quoting: an escaped space belongs to the value, braces nest, a bare
  // name has no value written, and print-quality=5 inside a quoted job name must not become an
  // option.
  const char* const cases[] = {
      "a=b c='d e' f=\"g h\"",
      "i=j\\ k  l={m n {o}} p",
      "  job-name='x print-quality=5' q=\"it's\" ",
      "",
  };
  for (const char* text : cases) {
    cups_option_t* parsed = nullptr;
    // libcups is the reference here. Starting from 0 options and a null array makes it allocate a
    // new one.
    const int count = cupsParseOptions(text, 0, &parsed);
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < count; ++i)
      expected.emplace_back(parsed[i].name, parsed[i].value);
    // The names and values were copied into strings above, because this frees the ones libcups
    // holds.
    cupsFreeOptions(count, parsed);
    auto split = SplitOptions(text);
    // libcups orders its options by name and SplitOptions does not, so both sides are sorted
    // before they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(split.begin(), split.end());
    EXPECT_EQ(split, expected) << text;
  }
  // libcups keeps only the last of cupsPrintQuality and print-quality.
  const auto both = SplitOptions("cupsPrintQuality=Photo print-quality=4");
  ASSERT_EQ(both.size(), 2u);
  // This result is not sorted, so the first entry is the one written first.
  EXPECT_EQ(both[0].second, "Photo");
}

TEST(JobOptions, KeywordsWinOverIppNamesWhateverTheOrder) {
  // An empty optional says that the field must stay unset. Between a PPD keyword and an IPP name
  // the keyword wins in either order; between two options of one name the later wins, so qualities
  // 5 and then 3 give draft.
  const struct {
    const char* options;
    std::optional<Quality> quality;
    std::optional<ColorMode> colour;
  } cases[] = {
      {"ColorModel=Gray print-color-mode=color", std::nullopt, ColorMode::Monochrome},
      {"print-color-mode=color ColorModel=Gray", std::nullopt, ColorMode::Monochrome},
      {"cupsPrintQuality=Photo print-quality=4", Quality::Photo, std::nullopt},
      {"print-quality=5 print-quality=3", Quality::Draft, std::nullopt},
      {"ColorModel=RGB print-color-mode=monochrome", std::nullopt, ColorMode::Color},
  };
  for (const auto& c : cases) {
    OptionMessages messages;
    const JobRequest r = Parse(c.options, &messages);
    EXPECT_EQ(r.quality, c.quality) << c.options;
    EXPECT_EQ(r.colorMode, c.colour) << c.options;
  }
  // Every PPD keyword, the colour correction's too.
  OptionMessages messages;
  // The keyword stands first in both strings, so a rule that the last option wins would give raw
  // here and diffusion below.
  EXPECT_EQ(
      Parse("corvaneColorCorrection=normal corvane-color-correction=raw", &messages).correction,
      host::ColourCorrection::Normal);
  EXPECT_EQ(Parse("corvaneHalftone=ordered corvane-halftone=diffusion", &messages).halftone,
            host::HalftoneMethod::Ordered);
}

TEST(JobOptions, SettingsRequestTakesThePageThenChoicesThenQueueDefaults) {
  using host::Firmness;
  // Three layers go in: the queue's defaults, what the page header says, and the job's options.
  // Firmness tells the host library how far each value is binding.
  JobRequest ppd;
  ppd.colorMode = ColorMode::Color;
  ppd.quality = Quality::High;
  ppd.mediaCode = 7;
  JobRequest header;
  header.mediaCode = 51;
  header.quality = Quality::Draft;
  JobRequest options;
  options.colorMode = ColorMode::Color;  // what cupsd copies from the queue
  options.inks = InkChoice::Black;
  OptionMessages messages;
  host::SettingsRequest r =
      SettingsRequestFor(ppd, header, options, host::Family::A, 300, &messages);
  EXPECT_EQ(r.named.colorMode, ColorMode::Color);
  // The option equals the queue's own colour mode, so it cannot be told from cupsd's copy and
  // counts only as a default. The PPD names no inks, which makes the inks option a real choice.
  EXPECT_EQ(r.firmness.colorMode, Firmness::Default);
  EXPECT_EQ(r.named.inks, InkChoice::Black);
  EXPECT_EQ(r.firmness.inks, Firmness::Chosen);
  EXPECT_EQ(r.named.quality, Quality::Draft);  // the page header's, over the PPD's
  EXPECT_EQ(r.firmness.quality, Firmness::Chosen);
  EXPECT_EQ(r.named.mediaCode, 51);
  EXPECT_EQ(r.named.rasterWidth, 300);
  // A grey page: monochrome, whatever was chosen.
  header.colorMode = ColorMode::Monochrome;
  options.colorMode = ColorMode::Color;
  // Now the option differs from the queue's default and would count as chosen, and the grey page
  // still has to win over it.
  ppd.colorMode = ColorMode::Monochrome;
  r = SettingsRequestFor(ppd, header, options, host::Family::A, 300, &messages);
  EXPECT_EQ(r.named.colorMode, ColorMode::Monochrome);
  EXPECT_EQ(r.firmness.colorMode, Firmness::Fixed);
  // Checked before the call below, which shares these messages, so that the one note counted there
  // is known to come from the media code.
  EXPECT_TRUE(messages.notes.empty());
  // A media code the family lacks: plain paper, with a note.
  header.mediaCode = 160;
  r = SettingsRequestFor(ppd, header, options, host::Family::A, 300, &messages);
  EXPECT_EQ(r.named.mediaCode, 0);
  EXPECT_EQ(messages.notes.size(), 1u);
}

TEST(JobOptions, MediaCodeTheFamilyLacksBecomesPlainPaper) {
  JobRequest request;
  request.mediaCode = 160;  // known to family B only
  OptionMessages messages;
  // Family B goes first with the same request and messages: it must keep the code without a note
  // before family A drops it and adds one.
  EXPECT_EQ(NamedSettingsFor(request, host::Family::B, 100, &messages).mediaCode, 160);
  EXPECT_TRUE(messages.notes.empty());
  EXPECT_EQ(NamedSettingsFor(request, host::Family::A, 100, &messages).mediaCode, 0);
  EXPECT_EQ(messages.notes.size(), 1u);
}

TEST(PpdDefaults, ReadsFamilyAndDefaultsOfOurOptionsOnly) {
  // The text mixes forms the reader must accept: a quoted and an unquoted value, a carriage return
  // before the newline, and spaces around a value. DefaultPageSize is not ours and must not cause
  // an error.
  const char* text =
      "*PPD-Adobe: \"4.3\"\n"
      "*corvaneFamily: \"b\"\r\n"
      "*DefaultcupsPrintQuality: High\n"
      "*DefaultMediaType:  photographic \n"
      "*DefaultcorvaneSelectorA: 1\n"
      "*DefaultPageSize: Letter\n"
      "*DefaultColorModel: Gray\n"
      "*DefaultcorvaneColorCorrection: raw\n";
  JobRequest request;
  OptionMessages messages;
  ASSERT_TRUE(ReadPpdText(text, &request, &messages)) << messages.error;
  EXPECT_EQ(request.family, host::Family::B);
  EXPECT_EQ(request.quality, Quality::High);
  // The spaces before and after photographic must be trimmed, or the name would not be found and
  // the code would be 0.
  EXPECT_EQ(request.mediaCode, 28);
  EXPECT_EQ(request.selectorA, 1);
  // The queue's default colour model, which lpadmin -o ColorModel=... sets.
  EXPECT_EQ(request.colorMode, ColorMode::Monochrome);
  EXPECT_EQ(request.correction, host::ColourCorrection::Raw);
}

TEST(PpdDefaults, RefusesABadValueAndAFileItCannotRead) {
  JobRequest request;
  OptionMessages messages;
  EXPECT_FALSE(ReadPpdText("*corvaneFamily: \"z\"\n", &request, &messages));
  EXPECT_FALSE(ReadPpdText("*DefaultcorvaneSelectorB: 9\n", &request, &messages));
  EXPECT_FALSE(ReadPpdFile("/nonexistent/corvane.ppd", &request, &messages));
  // All three calls share the messages, and only the last one concerns this path, so finding it
  // shows that the unreadable file left its own error.
  EXPECT_NE(messages.error.find("/nonexistent/corvane.ppd"), std::string::npos);
}

TEST(FilterMessages, EveryLineGetsItsLevelAndNoTextForgesAnother) {
  EXPECT_EQ(FormatFilterMessage("INFO", "one"), "INFO: one\n");
  // CUPS reads a filter's messages line by line. The second line gets the level as well, so a PAGE
  // inside an error text is not counted as a printed page.
  EXPECT_EQ(FormatFilterMessage("ERROR", "bad value\nPAGE: 99 1"),
            "ERROR: bad value\nERROR: PAGE: 99 1\n");
  // A carriage return and other control characters become question marks and start no new line.
  // The hex escape has to end the literal, as it would take in any hex digits after it.
  EXPECT_EQ(FormatFilterMessage("ERROR", "a\rPAGE: 1 1\x1b"), "ERROR: a?PAGE: 1 1?\n");
}

}  // namespace
}  // namespace corvane::cups
