// SPDX-License-Identifier: Apache-2.0
// The road a document takes through the real Ghostscript: in CMYK its own
// CMYK arrives as written and every neutral as black alone, in Gray its grey
// as it is; a document that cannot be rendered in CMYK comes through RGB
// with one warning, and a damaged PDF prints with a warning that says so.
#include "document_road.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "open_page_source.h"
#include "print_test_support.h"
#include "test_profiles.h"

namespace corvane::print {
namespace {

using host::PixelFormat;
using testing::OnePagePdf;
using testing::ReadAllPages;
using testing::TemporaryDirectory;

// 100 x 20 points at 72 dpi: one patch of 10 x 10 points every 10 points.
RenderRequest PatchPage(PixelFormat format, host::BlackChoice black = host::BlackChoice::Ink) {
  RenderRequest request;
  request.resolution = 72;
  request.paper = Paper{"patches", 100 * 25.4 / 72, 20 * 25.4 / 72};
  request.documentFormat = format;
  request.black = black;
  return request;
}

// Each patch of the test documents: how it is painted in PDF and in
// PostScript, and what a CMYK rendering must give.
struct Patch {
  const char* what;
  const char* pdf;         // PDF colour operators
  const char* postScript;  // "" where PostScript has no such space here
  uint8_t cmyk[4];
};
const Patch kPatches[] = {
    {"device CMYK", "0.2 0.4 0.6 0.8 k", "0.2 0.4 0.6 0.8 setcmykcolor", {51, 102, 153, 204}},
    {"CMYK black", "0 0 0 1 k", "0 0 0 1 setcmykcolor", {0, 0, 0, 255}},
    {"RGB black", "0 0 0 rg", "0 0 0 setrgbcolor", {0, 0, 0, 255}},
    {"Gray black", "0 g", "0 setgray", {0, 0, 0, 255}},
    {"RGB grey", "0.6 0.6 0.6 rg", "0.6 0.6 0.6 setrgbcolor", {0, 0, 0, 102}},
    {"Gray grey", "0.6 g", "0.6 setgray", {0, 0, 0, 102}},
    {"ICC-based RGB black", "/RGBICC cs 0 0 0 sc", "", {0, 0, 0, 255}},
    {"ICC-based CMYK", "/CMYKICC cs 0.2 0.4 0.6 0.8 sc", "", {51, 102, 153, 204}},
    {"ICC-based CMYK black", "/CMYKICC cs 0 0 0 1 sc", "", {0, 0, 0, 255}},
    // Off the neutral axis, RGB gets the compressed raster device's own
    // black generation (k near min^3 / max^2 of 1 - r, 1 - g and 1 - b,
    // taken from each), not the identity.
    {"RGB colour", "0.2 0.4 0.6 rg", "0.2 0.4 0.6 setrgbcolor", {179, 127, 76, 25}},
};
constexpr int kPatchCount = static_cast<int>(std::size(kPatches));

std::string PatchesPdf() {
  std::string content;
  for (int i = 0; i < kPatchCount; ++i) {
    content += std::string(kPatches[i].pdf) + " " + std::to_string(i * 10 + 1) + " 5 8 8 re f\n";
  }
  return OnePagePdf(100, 20, content, testing::WideRgbProfile(), testing::SimpleCmykProfile());
}

std::string PatchesPostScript() {
  std::string ps = "%!PS\n<< /PageSize [100 20] >> setpagedevice\n";
  for (int i = 0; i < kPatchCount; ++i) {
    if (*kPatches[i].postScript == '\0') continue;
    ps += std::string(kPatches[i].postScript) + " " + std::to_string(i * 10 + 1) +
          " 5 8 8 rectfill\n";
  }
  return ps + "showpage\n";
}

std::vector<testing::ReadPage> Render(const std::string& path, const RenderRequest& request,
                                      std::vector<SourceWarning>* warnings = nullptr) {
  SourceFailure failure;
  auto source = OpenPageSource(path, request, &failure);
  EXPECT_TRUE(source) << failure.message;
  if (!source) return {};
  auto pages = ReadAllPages(*source, &failure);
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  if (warnings) *warnings = source->TakeWarnings();
  return pages;
}

TEST(DocumentRoad, ColourJobsRenderInCmykAndMonochromeJobsInGray) {
  const struct {
    bool monochrome, printerProfile;
    PixelFormat format;
  } cases[] = {
      {false, false, PixelFormat::Cmyk8},
      {true, false, PixelFormat::Gray8},
      // Through a CMYK printer profile, which device CMYK would pass by.
      {false, true, PixelFormat::Rgb8},
      // A Gray printer profile takes the grey.
      {true, true, PixelFormat::Gray8},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(DocumentFormatFor(test.monochrome, test.printerProfile), test.format)
        << "monochrome " << test.monochrome << ", printer profile " << test.printerProfile;
  }
}

TEST(DocumentRoad, APrinterProfileSeparatesTheDocumentsColours) {
  // Through corvane-print: a profile whose intents differ gives two prints
  // of the document that differ; a document that passed the profile by
  // would print the same under both.
  TemporaryDirectory directory;
  const std::string pdf = directory.File("patches.pdf");
  const std::string profile = directory.File("printer.icc");
  testing::WriteText(pdf, PatchesPdf());
  testing::WriteBytes(profile, testing::CmykPrinterProfile());
  std::vector<std::vector<uint8_t>> prints;
  for (const char* intent : {"perceptual", "relative"}) {
    const std::string out = directory.File(std::string(intent) + ".prn");
    const testing::ProgramRun run = testing::RunProgram(
        directory.path(), {pdf, "--quiet", "--paper", "36x10mm", "--resolution", "150", "--icc",
                           profile, "--intent", intent, "-o", out});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    prints.push_back(testing::ReadBytes(out));
  }
  EXPECT_TRUE(prints[0] != prints[1]) << "the same print under both intents";
}

TEST(DocumentRoad, CmykArrivesAsWrittenAndEveryNeutralAsBlackAlone) {
  TemporaryDirectory directory;
  const std::string pdf = directory.File("patches.pdf");
  const std::string ps = directory.File("patches.ps");
  testing::WriteText(pdf, PatchesPdf());
  testing::WriteText(ps, PatchesPostScript());
  for (const std::string& path : {pdf, ps}) {
    const auto pages = Render(path, PatchPage(PixelFormat::Cmyk8));
    ASSERT_EQ(pages.size(), 1u) << path;
    ASSERT_EQ(pages[0].info.format, PixelFormat::Cmyk8);
    for (int i = 0; i < kPatchCount; ++i) {
      const Patch& patch = kPatches[i];
      if (path == ps && *patch.postScript == '\0') continue;
      SCOPED_TRACE(std::string(patch.what) + " in " + path);
      const uint8_t* pixel = pages[0].Pixel(i * 10 + 5, 10);
      EXPECT_EQ(std::vector<int>(pixel, pixel + 4), std::vector<int>(patch.cmyk, patch.cmyk + 4));
    }
    // Paper is no ink at all.
    const uint8_t* paper = pages[0].Pixel(95, 2);
    EXPECT_EQ(std::vector<int>(paper, paper + 4), std::vector<int>(4, 0));
  }
}

TEST(DocumentRoad, RichBlackPutsColourUnderRgbBlackOnly) {
  TemporaryDirectory directory;
  const std::string pdf = directory.File("patches.pdf");
  testing::WriteText(pdf, PatchesPdf());
  const auto pages = Render(pdf, PatchPage(PixelFormat::Cmyk8, host::BlackChoice::Rich));
  ASSERT_EQ(pages.size(), 1u);
  const uint8_t* rgbBlack = pages[0].Pixel(2 * 10 + 5, 10);
  EXPECT_EQ(rgbBlack[3], 255);
  EXPECT_GT(rgbBlack[0], 50);
  EXPECT_EQ(rgbBlack[0], rgbBlack[1]);
  EXPECT_EQ(rgbBlack[1], rgbBlack[2]);
  // The document's own CMYK is still as written.
  const uint8_t* device = pages[0].Pixel(5, 10);
  EXPECT_EQ(std::vector<int>(device, device + 4), std::vector<int>({51, 102, 153, 204}));
}

TEST(DocumentRoad, MonochromeJobsGetTheDocumentsGrey) {
  TemporaryDirectory directory;
  const std::string pdf = directory.File("patches.pdf");
  testing::WriteText(pdf, PatchesPdf());
  const auto pages = Render(pdf, PatchPage(PixelFormat::Gray8));
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].info.format, PixelFormat::Gray8);
  EXPECT_EQ(*pages[0].Pixel(3 * 10 + 5, 10), 0);    // Gray black
  EXPECT_EQ(*pages[0].Pixel(5 * 10 + 5, 10), 153);  // Gray 0.6
  EXPECT_EQ(*pages[0].Pixel(95, 2), 255);           // paper
  // Every black and grey, in whichever space the document gives it, is
  // the same grey as in CMYK: black is grey 0, and prints at full black.
  for (int i = 0; i < kPatchCount; ++i) {
    const Patch& patch = kPatches[i];
    if (patch.cmyk[0] != 0 || patch.cmyk[1] != 0 || patch.cmyk[2] != 0) continue;
    SCOPED_TRACE(patch.what);
    EXPECT_EQ(*pages[0].Pixel(i * 10 + 5, 10), 255 - patch.cmyk[3]);
  }
}

TEST(DocumentRoad, ADocumentThatCannotBeRenderedInCmykComesThroughRgbWithOneWarning) {
  TemporaryDirectory directory;
  const std::string ps = directory.File("rgb-only.ps");
  // A document that refuses a page device of four colours, as one whose
  // colour spaces Ghostscript cannot render in CMYK does.
  testing::WriteText(ps,
                     "%!PS\ncurrentpagedevice /Colors get 4 eq "
                     "{ nocmykhere } if\n0 0 1 setrgbcolor 0 0 72 72 rectfill showpage\n"
                     "0 setgray 0 0 72 72 rectfill showpage\n");
  std::vector<SourceWarning> warnings;
  const auto pages = Render(ps, PatchPage(PixelFormat::Cmyk8), &warnings);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].info.format, PixelFormat::Rgb8);
  const uint8_t* blue = pages[0].Pixel(5, 10);
  EXPECT_EQ(std::vector<int>(blue, blue + 3), std::vector<int>({0, 0, 255}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_FALSE(warnings[0].incomplete);
  EXPECT_NE(warnings[0].message.find("prints through RGB"), std::string::npos)
      << warnings[0].message;
  EXPECT_NE(warnings[0].message.find("nocmykhere"), std::string::npos) << warnings[0].message;

  // What fails in RGB too is Ghostscript's failure, not a warning.
  const std::string broken = directory.File("broken.ps");
  testing::WriteText(broken, "%!PS\nnosuchoperator showpage\n");
  SourceFailure failure;
  auto source = OpenPageSource(broken, PatchPage(PixelFormat::Cmyk8), &failure);
  ASSERT_TRUE(source) << failure.message;
  PageInfo page;
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_EQ(failure.exitCode, kExitGhostscript);
  EXPECT_NE(failure.message.find("nosuchoperator"), std::string::npos) << failure.message;
  // ... and it does not say that it prints through RGB.
  for (const SourceWarning& warning : source->TakeWarnings())
    ADD_FAILURE() << warning.message;
}

TEST(DocumentRoad, ADocumentWithNothingToPrintSaysWhyAndNothingElse) {
  // Through corvane-print: the failure is said once, in Ghostscript's words
  // that matter (not its banner), with no warning that a print was made.
  TemporaryDirectory directory;
  const struct {
    const char* what;
    const char* document;
    const char* said;  // in the failure
  } cases[] = {
      {"PostScript that shows no page", "%!PS\n% nothing\n",
       "the document is empty or never shows a page"},
      {"a PDF with nothing in it", "%PDF-1.4\ngarbage\n%%EOF\n", "Couldn't initialise file"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string path = directory.File("nothing.doc");
    testing::WriteText(path, test.document);
    const testing::ProgramRun run = testing::RunProgram(
        directory.path(), {path, "--quiet", "--paper", "36x10mm", "--resolution", "150", "-o",
                           directory.File("nothing.prn")});
    EXPECT_EQ(run.exitCode, kExitGhostscript) << run.errors;
    EXPECT_NE(run.errors.find(test.said), std::string::npos) << run.errors;
    for (const char* unwanted : {"warning", "Copyright", "was printed"})
      EXPECT_EQ(run.errors.find(unwanted), std::string::npos) << unwanted << " in\n" << run.errors;
  }
  // The PDF fails in CMYK and again in RGB, and each run finds it damaged:
  // the source says so once.
  const std::string pdf = directory.File("nothing.pdf");
  testing::WriteText(pdf, cases[1].document);
  SourceFailure failure;
  auto source = OpenPageSource(pdf, PatchPage(PixelFormat::Cmyk8), &failure);
  ASSERT_TRUE(source) << failure.message;
  PageInfo page;
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_EQ(source->TakeWarnings().size(), 1u);
}

TEST(DocumentRoad, ADamagedPdfPrintsWhatItCanAndSaysItMayBeIncomplete) {
  TemporaryDirectory directory;
  const std::string whole = OnePagePdf(100, 20, "0 g 1 5 8 8 re f");
  const struct {
    const char* what;
    std::string pdf;
    bool damaged;
  } cases[] = {
      {"a sound PDF", whole, false},
      {"a PDF cut short", whole.substr(0, whole.size() - 60), true},
      {"a PDF with a wrong cross-reference",
       whole.substr(0, whole.rfind("startxref")) + "startxref\n9\n%%EOF\n", true},
      {"a PDF that draws an image it does not hold",
       OnePagePdf(100, 20, "0 g 1 5 8 8 re f /Missing Do"), true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    for (PixelFormat format : {PixelFormat::Cmyk8, PixelFormat::Gray8}) {
      const std::string path = directory.File("case.pdf");
      testing::WriteText(path, test.pdf);
      std::vector<SourceWarning> warnings;
      const auto pages = Render(path, PatchPage(format), &warnings);
      ASSERT_EQ(pages.size(), 1u);
      // The black patch printed all the same.
      EXPECT_EQ(pages[0].Pixel(5, 10)[format == PixelFormat::Gray8 ? 0 : 3],
                format == PixelFormat::Gray8 ? 0 : 255);
      if (!test.damaged) {
        EXPECT_TRUE(warnings.empty()) << warnings[0].message;
        continue;
      }
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_TRUE(warnings[0].incomplete);
      EXPECT_NE(warnings[0].message.find("damaged"), std::string::npos) << warnings[0].message;
      EXPECT_NE(warnings[0].message.find("may be incomplete"), std::string::npos);
    }
  }
}

// Ghostscript ends well on a PDF it cannot read at all, having said it
// repaired it: the CMYK attempt fails, RGB is tried and fails the same way.
// The job fails with what Ghostscript said, and the damage is said once.
TEST(DocumentRoad, APdfGhostscriptCannotReadFailsAndSaysItIsDamagedOnce) {
  TemporaryDirectory directory;
  const std::string path = directory.File("unreadable.pdf");
  testing::WriteText(path, "%PDF-1.4\nnothing here is an object\n%%EOF\n");
  SourceFailure failure;
  auto source = OpenPageSource(path, PatchPage(PixelFormat::Cmyk8), &failure);
  ASSERT_TRUE(source) << failure.message;
  PageInfo page;
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_EQ(failure.exitCode, kExitGhostscript) << failure.message;
  std::vector<std::string> damaged;
  for (const SourceWarning& warning : source->TakeWarnings()) {
    EXPECT_EQ(warning.message.find("prints through RGB"), std::string::npos) << warning.message;
    if (warning.incomplete) damaged.push_back(warning.message);
  }
  // Taken again, nothing is said twice.
  for (const SourceWarning& warning : source->TakeWarnings())
    if (warning.incomplete) damaged.push_back(warning.message);
  EXPECT_EQ(damaged.size(), 1u) << ::testing::PrintToString(damaged);
}

}  // namespace
}  // namespace corvane::print
