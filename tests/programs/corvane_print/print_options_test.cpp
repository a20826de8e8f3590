// SPDX-License-Identifier: Apache-2.0
// corvane-print's command line: every option reaches its field, and every
// malformed one is refused with a message that names it.
#include "print_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane::print {
namespace {

// The program name goes in before the pointers are collected, because inserting later could move
// the strings and leave argv dangling. argv has no null pointer at its end, so the parser may rely
// on argc only.
std::optional<PrintOptions> Parse(std::vector<std::string> args, std::string* error) {
  args.insert(args.begin(), "corvane-print");
  std::vector<const char*> argv;
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  return ParsePrintOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(PrintOptions, DefaultsPrintTheTestPageOnFamilyAAtSixHundredDpiOnA4) {
  std::string error;
  // An output is the one thing given here, so the expectations below are pure defaults.
  const auto options = Parse({"-o", "out.prn"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->family, host::Family::A);
  EXPECT_EQ(options->render.resolution, 600);
  EXPECT_EQ(options->render.paper.name, "a4");
  EXPECT_EQ(options->render.placement, Placement::Fit);
  EXPECT_EQ(options->settings.quality, host::Quality::Normal);
  EXPECT_TRUE(options->inputs.empty());
  EXPECT_EQ(options->output, "out.prn");
  // No ranges means no restriction: the page selection is empty, not a range that spans the
  // document.
  EXPECT_TRUE(options->pages.ranges.empty());
}

TEST(PrintOptions, EveryOptionReachesItsField) {
  struct Case {
    std::vector<std::string> args;
    // The lambdas take auto&, which deduces const PrintOptions here, so a check cannot alter the
    // options it looks at.
    std::function<bool(const PrintOptions&)> holds;
  };
  // Both spellings, "--name value" and "--name=value", are covered. Size suffixes are binary: 2G
  // gives 2 << 30 = 2147483648, 512k gives 512 << 10 = 524288, and a plain 1000 stays 1000 bytes.
  // The cases with no arguments pin down defaults that the first test leaves out.
  const Case cases[] = {
      {{"--printer", "b"}, [](auto& o) { return o.family == host::Family::B; }},
      {{"--library=/opt/libcorvane_b.so"},
       [](auto& o) { return o.libraryPath == "/opt/libcorvane_b.so"; }},
      // A setting given is a choice, which a default gives way before.
      {{"--quality", "photo"},
       [](auto& o) {
         // Firmness is kept per setting: giving --quality marks quality as Chosen and must leave
         // inks at Default.
         return o.settings.quality == host::Quality::Photo &&
                o.firmness.quality == host::Firmness::Chosen &&
                o.firmness.inks == host::Firmness::Default;
       }},
      {{"--quality=draft"}, [](auto& o) { return o.settings.quality == host::Quality::Draft; }},
      {{"--color-mode", "monochrome"},
       [](auto& o) {
         return o.settings.colorMode == host::ColorMode::Monochrome &&
                o.firmness.colorMode == host::Firmness::Chosen;
       }},
      {{"--inks", "black"},
       [](auto& o) {
         // Black ink does not imply a choice of color mode, which has to stay a Default that can
         // still give way.
         return o.settings.inks == host::InkChoice::Black &&
                o.firmness.inks == host::Firmness::Chosen &&
                o.firmness.colorMode == host::Firmness::Default;
       }},
      {{"--media", "16"}, [](auto& o) { return o.settings.mediaCode == 16; }},
      {{"--selector-a", "1", "--selector-b", "2"},
       [](auto& o) {
         return o.settings.selectorA == 1 && o.settings.selectorB == 2 &&
                o.firmness.selectorA == host::Firmness::Chosen &&
                o.firmness.selectorB == host::Firmness::Chosen;
       }},
      {{"--resolution", "300"}, [](auto& o) { return o.render.resolution == 300; }},
      {{"--resolution=1200dpi"}, [](auto& o) { return o.render.resolution == 1200; }},
      {{"--paper", "letter"}, [](auto& o) { return o.render.paper.name == "letter"; }},
      {{"--paper", "100x150mm"},
       [](auto& o) { return o.render.paper.widthMm == 100 && o.render.paper.heightMm == 150; }},
      {{"--actual-size"}, [](auto& o) { return o.render.placement == Placement::ActualSize; }},
      {{"--pages", "1-3,7"},
       [](auto& o) { return o.pages.Contains(3) && !o.pages.Contains(4) && o.pages.Contains(7); }},
      {{"--halftone", "ordered"},
       [](auto& o) { return o.halftone == host::HalftoneMethod::Ordered; }},
      {{"--icc", "printer.icc", "--intent", "saturation"},
       [](auto& o) {
         return o.iccProfile == "printer.icc" && o.intent == host::RenderingIntent::Saturation;
       }},
      {{"--color-correction", "raw"},
       [](auto& o) { return o.correction == host::ColourCorrection::Raw; }},
      {{"--color-correction=normal", "--tone-curves", "c.txt", "--ink-limit", "260%"},
       [](auto& o) {
         // The percent sign is optional decoration: "260%" is stored as the number 260. Tone
         // curves and an ink limit go with normal correction; the malformed cases show them
         // refused with raw.
         return o.correction == host::ColourCorrection::Normal && o.toneCurvesPath == "c.txt" &&
                o.inkLimitPercent == 260;
       }},
      {{"--gs", "/usr/local/bin/gs"},
       [](auto& o) { return o.render.ghostscript == "/usr/local/bin/gs"; }},
      {{"--preview", "out/page"}, [](auto& o) { return o.previewPrefix == "out/page"; }},
      {{"--keep-partial", "--quiet"}, [](auto& o) { return o.keepPartial && o.quiet; }},
      {{"--threads", "3"}, [](auto& o) { return o.threads == 3; }},
      {{"--timeout", "90"}, [](auto& o) { return o.timeoutSeconds == 90; }},
      {{"--timeout=2.5"}, [](auto& o) { return o.timeoutSeconds == 2.5; }},
      {{}, [](auto& o) { return o.timeoutSeconds == 0 && o.render.maxInputBytes == 1u << 30; }},
      {{"--max-input-size", "2G"},
       [](auto& o) { return o.render.maxInputBytes == uint64_t{2} << 30; }},
      {{"--max-input-size=512k"}, [](auto& o) { return o.render.maxInputBytes == 512u << 10; }},
      {{"--max-input-size", "1000"}, [](auto& o) { return o.render.maxInputBytes == 1000; }},
      {{}, [](auto& o) { return o.render.ghostscriptMemoryBytes == uint64_t{4} << 30; }},
      {{"--gs-memory", "512M"},
       [](auto& o) { return o.render.ghostscriptMemoryBytes == 512u << 20; }},
      {{"a.pdf", "-", "b.png"},
       [](auto& o) {
         // Inputs keep their order on the command line, and a lone "-" counts as an input rather
         // than as an option.
         return o.inputs == std::vector<std::string>{"a.pdf", "-", "b.png"};
       }},
      {{"--", "--odd-name.ps"},
       [](auto& o) { return o.inputs == std::vector<std::string>{"--odd-name.ps"}; }},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args)
      joined += arg + " ";
    SCOPED_TRACE(joined);
    // The output comes first because of the "--" case: whatever follows "--" is an input, so a "-o
    // out.prn" added at the end would be read as two file names and leave the job without an
    // output.
    std::vector<std::string> args = {"-o", "out.prn"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::string error;
    const auto options = Parse(args, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(c.holds(*options));
  }
}

TEST(PrintOptions, MalformedOptionsAreRefusedNamingWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Nearly all cases carry "-o x", so that a missing output cannot be the error found instead of
  // the expected one; the cases about the output leave it out or vary it. Limits are probed just
  // outside: 0 and 501 for an ink limit of 1 to 500. "nan" is there because it compares false with
  // everything, so a test for "0 or less" alone would let it pass. 99999999999G is about 1.07e20
  // bytes, more than 64 bits hold, and has to be refused rather than wrap.
  const Case cases[] = {
      {{"--frobnicate", "-o", "x"}, "unknown option --frobnicate"},
      {{"-x", "-o", "x"}, "unknown option -x"},
      {{"--printer", "c", "-o", "x"}, "--printer c: expected a or b"},
      {{"--quality", "best", "-o", "x"}, "draft, normal, high or photo"},
      {{"--color-mode", "sepia", "-o", "x"}, "color or monochrome"},
      {{"--inks", "blue", "-o", "x"}, "color, black or all"},
      {{"--media", "plain", "-o", "x"}, "a media code"},
      {{"--resolution", "0", "-o", "x"}, "dots per inch"},
      {{"--resolution", "600x600", "-o", "x"}, "dots per inch"},
      {{"--paper", "a7", "-o", "x"}, "--paper a7"},
      {{"--pages", "3-1", "-o", "x"}, "not a page range"},
      {{"--pages", "0", "-o", "x"}, "not a page range"},
      {{"--pages", "1,,2", "-o", "x"}, "not a page range"},
      {{"--halftone", "stochastic", "-o", "x"}, "diffusion or ordered"},
      {{"--intent", "colorimetric", "-o", "x"}, "perceptual, relative"},
      {{"--threads", "0", "-o", "x"}, "1 to 64"},
      {{"--timeout", "0", "-o", "x"}, "--timeout 0: expected seconds above 0"},
      {{"--timeout", "-5", "-o", "x"}, "seconds above 0"},
      {{"--timeout", "soon", "-o", "x"}, "seconds above 0"},
      {{"--timeout", "nan", "-o", "x"}, "seconds above 0"},
      {{"--max-input-size", "0", "-o", "x"}, "a size in bytes above 0"},
      {{"--gs-memory", "1M", "-o", "x"}, "a size of 64M or more"},
      {{"--max-input-size", "1T", "-o", "x"}, "a size in bytes above 0"},
      {{"--max-input-size", "G", "-o", "x"}, "a size in bytes above 0"},
      {{"--max-input-size", "99999999999G", "-o", "x"}, "a size in bytes above 0"},
      {{"--color-correction", "none", "-o", "x"}, "normal or raw"},
      {{"--ink-limit", "0", "-o", "x"}, "from 1 to 500"},
      {{"--ink-limit", "501", "-o", "x"}, "from 1 to 500"},
      {{"--ink-limit", "2.5", "-o", "x"}, "from 1 to 500"},
      {{"--tone-curves=", "-o", "x"}, "tone curve file"},
      {{"--color-correction", "raw", "--ink-limit", "200", "-o", "x"}, "leave out --ink-limit"},
      {{"--color-correction", "raw", "--tone-curves", "c", "-o", "x"}, "leave out --tone-curves"},
      {{"--icc", "p.icc", "--color-correction", "raw", "-o", "x"}, "leave out --icc"},
      {{"--fit", "--actual-size", "-o", "x"}, "exclude each other"},
      {{"a.pdf"}, "no output"},
      {{"-o"}, "needs a file"},
      {{"-o", "a", "-o", "b"}, "given twice"},
      {{"--resolution"}, "needs a value"},
      {{"-", "-", "-o", "x"}, "only once"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args)
      joined += arg + " ";
    SCOPED_TRACE(joined);
    std::string error;
    EXPECT_FALSE(Parse(c.args, &error));
    // Only a telling part of the message is compared, so the wording around it can change without
    // touching the table.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(PrintOptions, HelpAndListModesNeedNoOutput) {
  std::string error;
  const auto help = Parse({"--help"}, &error);
  ASSERT_TRUE(help) << error;
  EXPECT_TRUE(help->help);
  // There is no -o here, yet the options beside --list-modes still count: the family has to come
  // out as B, not the default A.
  const auto list = Parse({"--printer", "b", "--list-modes"}, &error);
  ASSERT_TRUE(list) << error;
  EXPECT_TRUE(list->listModes);
  EXPECT_EQ(list->family, host::Family::B);
}

TEST(PageRanges, SelectsThePagesItNamesAndKnowsWhenNoneFollow) {
  std::string error;
  // "9-" has no upper end, so it selects page 9 and whatever follows.
  const auto ranges = ParsePageRanges("2-3,7,9-", &error);
  ASSERT_TRUE(ranges) << error;
  // Entry page - 1 belongs to the page: pages 2, 3 and 7 are true, 8 is false, and 9 to 11 are
  // true through the open range.
  const bool expected[] = {false, true, true, false, false, false, true, false, true, true, true};
  for (int page = 1; page <= 11; ++page) {
    EXPECT_EQ(ranges->Contains(page), expected[page - 1]) << page;
  }
  // An open range can still select a later page, however far the job has come.
  EXPECT_FALSE(ranges->AllBehind(100));
  const auto closed = ParsePageRanges("1-3,5", &error);
  ASSERT_TRUE(closed);
  // AllBehind takes the page already reached: after page 4 the 5 is still to come, and after page
  // 5 nothing is. A reader that stopped one page early would lose the last selected page.
  EXPECT_FALSE(closed->AllBehind(4));
  EXPECT_TRUE(closed->AllBehind(5));
  // An empty selection stands for every page, so there is no point at which the rest can be
  // skipped.
  EXPECT_FALSE(PageRanges{}.AllBehind(1000));
}

}  // namespace
}  // namespace corvane::print
