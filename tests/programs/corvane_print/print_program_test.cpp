// SPDX-License-Identifier: Apache-2.0
// corvane-print as a user runs it: images and documents of our own go in,
// and the stream that comes out, read back by the team's decoder, holds
// exactly the planes the host library makes of the same pages; the previews
// show exactly those planes. Documents go through the real Ghostscript.
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/host/page_planes.h"
#include "corvane/host/preview_levels.h"
#include "corvane/host/settings.h"
#include "corvane/png_preview.h"
#include "corvane/stream_decoder.h"
#include "document_road.h"
#include "open_page_source.h"
#include "page_source.h"
#include "print_test_support.h"
#include "stream_preview.h"

namespace corvane::print {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testing::ProgramRun;
using testing::RunProgram;

// Each test writes its input into a temporary directory, runs the program as a child process and
// checks the file it leaves behind. ExpectStreamHoldsTheHostPlanes is the core: it resolves the
// same job in-process, runs the program, decodes the stream and compares it with what
// ReferencePlanes gets by rendering the input a second time. A Settings value carries the job in
// two forms, command-line options and host library values, and a case holds only while the two
// agree. Bytes read back go through ReadFile, which gives an empty result for a file that cannot
// be opened, so callers that compare files must rule out emptiness themselves.
Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An RGB photograph stand-in: hue across, lightness down, a dark disc.
void WriteRgbPng(const fs::path& path, int width, int height) {
  // Three bytes per pixel with no padding between rows, the layout that a row stride of 0 tells
  // libpng to assume when the file is written.
  Bytes pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      // The radius is a quarter of the height: a 240 x 160 picture has a disc of radius 40 around
      // (120, 80).
      const bool disc = std::hypot(x - width / 2.0, y - height / 2.0) < height / 4.0;
      // The ramp stops just short of full scale: at x = 239 of 240, 255 * 239 / 240 gives 253, and
      // blue, its mirror, ends at 2.
      p[0] = disc ? 20 : static_cast<uint8_t>(255 * x / width);
      p[1] = disc ? 30 : static_cast<uint8_t>(255 * y / height);
      p[2] = disc ? 40 : static_cast<uint8_t>(255 - 255 * x / width);
    }
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.format = PNG_FORMAT_RGB;
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr))
      << image.message;
}

// Ink wedges in CMYK: C across, M down, Y and K in bands.
void WriteCmykTiff(const fs::path& path, int width, int height) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  // Separated photometric, the CMYK ink set and four samples together make the samples ink
  // amounts, with 255 as full ink. The contiguous layout set below interleaves them, so one
  // scanline is width * 4 bytes, as the row buffer is sized.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
  // TIFFSetField is variadic and reads a double here, so the value must stay a floating-point
  // literal.
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 150.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 150.0);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  Bytes row(static_cast<size_t>(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[static_cast<size_t>(x) * 4 + 0] = static_cast<uint8_t>(255 * x / width);
      row[static_cast<size_t>(x) * 4 + 1] = static_cast<uint8_t>(255 * y / height);
      // Yellow switches every 16 columns between 0 and 200. Black is full in the first 20 rows of
      // every 60, so rows 0 to 19 and 60 to 79 are solid and rows 20 to 59 have none.
      row[static_cast<size_t>(x) * 4 + 2] = (x / 16) % 2 ? 200 : 0;
      row[static_cast<size_t>(x) * 4 + 3] = (y / 20) % 3 == 0 ? 255 : 0;
    }
    ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0), 1);
  }
  // Closing writes out the image directory, without which the program could not read the file.
  TIFFClose(tiff);
}

// Three pages of our own PostScript: a wedge, a disc and text, and lines.
const char* kPostScript = R"(%!PS-Adobe-3.0
%%Pages: 3
%%EndComments
%%Page: 1 1
0 1 9 { dup 0.1 mul 1 exch sub setgray 20 mul 20 add 40 20 80 rectfill } for
1 0 0 0 setcmykcolor 20 150 60 40 rectfill
showpage
%%Page: 2 2
0 0.6 0.9 setrgbcolor 80 100 45 0 360 arc fill
/Helvetica findfont 18 scalefont setfont 0 0 0 setrgbcolor 20 20 moveto (Corvane) show
showpage
%%Page: 3 3
0.3 setlinewidth 0 4 140 { dup 10 exch moveto 150 exch lineto } for stroke
showpage
%%EOF
)";

// A PDF of one page written by hand.
std::string MinimalPdf() {
  // The stream's length is taken from this string when object 4 is built, so the drawing can be
  // edited freely.
  const std::string content = "0.2 0.5 0.9 rg 20 20 100 60 re f 0 0 0 RG 2 w 10 10 m 140 90 l S";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 150 100] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  // Objects are numbered by position from 1, so the references 2 0 R, 3 0 R and 4 0 R hold only
  // while the list keeps its order.
  return testing::PdfOfObjects(objects);
}

// The eight-plane mode: the printer receives two planes per source plane,
// each 4-bit pixel of which the module derives from the source pixel's
// level by these tables (levels past a table's end give 0).
constexpr uint8_t kSplitTable[8][8] = {
    {0x0, 0x1, 0x2, 0x2, 0x5, 0x5, 0x7, 0x9}, {0x0, 0x0, 0x3, 0x4, 0x5, 0x6, 0x8, 0xA},
    {0x0, 0x1, 0x2, 0x2, 0x5, 0x5, 0x7, 0x8}, {0x0, 0x0, 0x3, 0x4, 0x5, 0x0, 0x0, 0x0},
    {0x0, 0x0, 0x3, 0x4, 0x5, 0x6, 0x8, 0xA}, {0x0, 0x1, 0x2, 0x2, 0x5, 0x5, 0x7, 0x9},
    {0x0, 0x0, 0x3, 0x4, 0x5, 0x6, 0x6, 0x8}, {0x0, 0x1, 0x2, 0x2, 0x5, 0x0, 0x0, 0x0}};
// How many leading entries of each row count. Rows 3 and 7 have five, so their last three zeros
// are only filler.
constexpr int kSplitLevels[8] = {8, 8, 8, 5, 8, 8, 8, 5};

// The bound also keeps the index inside the row, since a 4-bit level can be as high as 15. Plane 0
// turns level 7 into 9, while level 12 gives 0 on any plane.
uint8_t SplitLevel(int plane, int level) {
  return level < kSplitLevels[plane] ? kSplitTable[plane][level] : 0;
}

// Here plane is the output plane, 0 to 7, while source is the line of the source plane it derives
// from. Each byte holds two pixels, the first in the high nibble, and the length stays the same.
// On plane 1 the byte 0x37 becomes 0x4A: level 3 maps to 4 and level 7 to 0xA.
Bytes SplitLine(const Bytes& source, int plane) {
  Bytes split(source.size());
  for (size_t i = 0; i < source.size(); ++i) {
    split[i] = static_cast<uint8_t>(SplitLevel(plane, source[i] >> 4) << 4 |
                                    SplitLevel(plane, source[i] & 0xF));
  }
  return split;
}

// The second-set ink that carries a source plane's second value.
decode::Ink SecondInkOf(decode::Ink ink) {
  // Any ink other than C, M and Y falls through to k2, so this is meant only for the four source
  // inks.
  switch (ink) {
    case decode::Ink::C:
      return decode::Ink::C2;
    case decode::Ink::M:
      return decode::Ink::M2;
    case decode::Ink::Y:
      return decode::Ink::Y2;
    default:
      return decode::Ink::k2;
  }
}

// The print settings a case uses, as options and as the host library's.
struct Settings {
  // Nothing derives the options from the host values or the other way round. A change to one needs
  // the matching change to the other, or the program and the reference run different jobs.
  std::vector<std::string> options;
  host::NamedSettings named;
  host::HalftoneMethod halftone = host::HalftoneMethod::Diffusion;
  host::ColourOptions colour;  // as the options ask
};

// The planes the host library makes of every page of the input, each line
// packed as the module receives it.
std::vector<std::vector<std::vector<Bytes>>> ReferencePlanes(const std::string& input,
                                                             const RenderRequest& request,
                                                             const host::PrintMode& mode,
                                                             host::HalftoneMethod halftone,
                                                             const host::ColourOptions& colour) {
  // Indexed by page, then source plane, then line.
  std::vector<std::vector<std::vector<Bytes>>> pages;
  SourceFailure failure;
  auto source = OpenPageSource(input, request, &failure);
  EXPECT_TRUE(source) << failure.message;
  // The function returns a value, so gtest's ASSERT macros cannot be used here. An EXPECT records
  // the failure and a plain return stops the work.
  if (!source) return pages;
  PageInfo page;
  // A false result ends the loop both after the last page and on an error. The check of the
  // failure message after the loop tells the two apart.
  while (source->NextPage(&page, &failure)) {
    std::string error;
    // Options and maker are built anew for each page, because the format, width and input profile
    // come with the page.
    host::PlaneMakerOptions options;
    options.halftone = halftone;
    options.colour = colour;
    options.colour.inputProfile = page.iccProfile;
    auto maker = host::MakePlaneMaker(mode, page.format, page.width, options, &error);
    EXPECT_TRUE(maker) << error;
    if (!maker) return pages;
    const size_t lineBytes = host::LineBytesOf(page.format, page.width);
    Bytes pixels(lineBytes);
    std::vector<std::vector<Bytes>> planes(static_cast<size_t>(mode.sourcePlaneCount));
    for (int y = 0; y < page.height; ++y) {
      EXPECT_TRUE(source->ReadLine(pixels.data(), &failure)) << failure.message;
      LineInput line{};
      EXPECT_TRUE(maker->MakeLine(pixels.data(), lineBytes, y, &line, &error)) << error;
      for (int p = 0; p < mode.sourcePlaneCount; ++p) {
        const size_t bytes =
            host::PackedLineBytes(page.width, mode.planes[static_cast<size_t>(p)].bitsPerPixel);
        const uint8_t* data = line.planeLines[p].data;
        // A null plane line stands for a blank one. It is stored as zeros of full length, so every
        // line can be compared byte for byte. Lines with data are copied before the next line is
        // made.
        planes[static_cast<size_t>(p)].push_back(data ? Bytes(data, data + bytes) : Bytes(bytes));
      }
    }
    pages.push_back(std::move(planes));
  }
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  return pages;
}

class PrintProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's in place, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/corvane-print-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { fs::remove_all(directory_); }

  // Prints input with the settings on a small page and checks the decoded
  // stream against the host library's planes, page by page and line by line.
  void ExpectStreamHoldsTheHostPlanes(const fs::path& input, const Settings& settings,
                                      int expectPages) {
    RenderRequest request;
    std::string error;
    // Paper and resolution must match the arguments given to the program below, or the two sides
    // render pages of different sizes.
    request.paper = *PaperByName("60x45mm", &error);
    request.resolution = 150;
    host::NamedSettings named = settings.named;
    // The mode is resolved for the page's real width: 60 mm at 150 dpi is 60 / 25.4 * 150, about
    // 354 pixels.
    named.rasterWidth = request.PageWidth();
    const auto resolved = host::ResolveSettings(host::Family::A, named, &error);
    ASSERT_TRUE(resolved) << error;
    const host::PrintMode& mode = resolved->mode;
    // Documents take the road the program takes for this job.
    const bool monochrome = resolved->monochrome || mode.colourMode == 2;
    request.documentFormat =
        DocumentFormatFor(monochrome, !settings.colour.printerProfilePath.empty());

    const fs::path stream = directory_ / "out.prn";
    std::vector<std::string> args = {input.string(), "--paper", "60x45mm", "--resolution", "150",
                                     "--threads",    "3",       "-o",      stream.string()};
    args.insert(args.end(), settings.options.begin(), settings.options.end());
    const ProgramRun run = RunProgram(directory_, args);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const Bytes bytes = ReadFile(stream);
    const decode::DecodeResult decoded = decode::DecodeStream(bytes);
    ASSERT_TRUE(decoded.ok) << decoded.error << " at " << decoded.errorOffset;
    host::ColourOptions colour = settings.colour;
    // Set on a copy from the resolved mode, so whatever the case's own colour options hold for
    // this field has no effect.
    colour.monochrome = monochrome;
    const auto reference =
        ReferencePlanes(input.string(), request, mode, settings.halftone, colour);
    // The page counts are asserted before the loop, which indexes both lists with the same n. The
    // expected count also catches a page dropped by both sides.
    ASSERT_EQ(decoded.pages.size(), static_cast<size_t>(expectPages));
    ASSERT_EQ(reference.size(), decoded.pages.size());
    for (size_t n = 0; n < decoded.pages.size(); ++n) {
      const decode::Page& page = decoded.pages[n];
      bool inked = false;
      const bool split = mode.outputPlaneCount != mode.sourcePlaneCount;
      for (int j = 0; j < mode.outputPlaneCount; ++j) {
        // With four source planes and eight output planes, j = 5 takes its pixels from source
        // plane 1, but is split by table row 5 and looked up under the second-set ink. Without a
        // split, j and p are equal.
        const int p = j % mode.sourcePlaneCount;
        decode::Ink ink = host::DecodedInkOf(mode.planes[static_cast<size_t>(p)].ink);
        if (j >= mode.sourcePlaneCount) ink = SecondInkOf(ink);
        const decode::Plane* plane = page.FindPlane(ink);
        const auto& expected = reference[n][static_cast<size_t>(p)];
        for (size_t y = 0; y < expected.size(); ++y) {
          const Bytes want = split ? SplitLine(expected[y], j) : expected[y];
          // A plane missing from the decoded page counts as blank, so it passes only where the
          // host library's line is all zero too.
          const Bytes got =
              plane ? plane->LinePadded(static_cast<int64_t>(y), want.size()) : Bytes(want.size());
          ASSERT_EQ(got, want) << "page " << n + 1 << " plane " << j << " line " << y;
          // Two blank pages would compare equal, so at least one non-zero byte is required on each
          // page.
          inked = inked || std::any_of(got.begin(), got.end(), [](uint8_t b) { return b != 0; });
        }
      }
      EXPECT_TRUE(inked) << "page " << n + 1 << " printed without ink";
    }
  }

  fs::path directory_;
};

Settings MakeSettings(std::vector<std::string> options, host::Quality quality,
                      host::ColorMode colorMode, host::HalftoneMethod halftone) {
  Settings settings;
  settings.options = std::move(options);
  settings.named.quality = quality;
  settings.named.colorMode = colorMode;
  settings.halftone = halftone;
  return settings;
}

// No options are passed, so cases with these settings also check that the program's defaults match
// the values given here.
const Settings kNormal = MakeSettings({}, host::Quality::Normal, host::ColorMode::Color,
                                      host::HalftoneMethod::Diffusion);
const Settings kDraftMonochrome =
    MakeSettings({"--quality", "draft", "--color-mode", "monochrome"}, host::Quality::Draft,
                 host::ColorMode::Monochrome, host::HalftoneMethod::Diffusion);
// Monochrome with the colour inks: a colour mode whose grey goes to the
// black alone.
Settings MonochromeWithColourInks() {
  Settings settings =
      MakeSettings({"--color-mode", "monochrome", "--inks", "color"}, host::Quality::Normal,
                   host::ColorMode::Monochrome, host::HalftoneMethod::Diffusion);
  // MakeSettings has no parameter for the ink choice, so the counterpart of the --inks option is
  // set by hand.
  settings.named.inks = host::InkChoice::Color;
  return settings;
}
const Settings kMonochromeColourInks = MonochromeWithColourInks();
Settings PhotoOnMedia51() {
  Settings settings = MakeSettings({"--media", "51", "--quality", "photo"}, host::Quality::Photo,
                                   host::ColorMode::Color, host::HalftoneMethod::Diffusion);
  // The counterpart of --media 51 in the options above.
  settings.named.mediaCode = 51;
  return settings;
}
const Settings kPhoto = PhotoOnMedia51();
const Settings kHighOrdered =
    MakeSettings({"--quality", "high", "--halftone", "ordered"}, host::Quality::High,
                 host::ColorMode::Color, host::HalftoneMethod::Ordered);

TEST_F(PrintProgram, APngPrintsExactlyTheHostLibrarysPlanes) {
  const fs::path png = directory_ / "photo.png";
  WriteRgbPng(png, 240, 160);
  // The runs share one picture and write to the same output path, so each is decoded and checked
  // before the next replaces it.
  ExpectStreamHoldsTheHostPlanes(png, kNormal, 1);
  ExpectStreamHoldsTheHostPlanes(png, kDraftMonochrome, 1);
  ExpectStreamHoldsTheHostPlanes(png, kMonochromeColourInks, 1);
  ExpectStreamHoldsTheHostPlanes(png, kPhoto, 1);
}

TEST_F(PrintProgram, ACmykTiffPrintsExactlyTheHostLibrarysPlanes) {
  const fs::path tiff = directory_ / "wedges.tif";
  WriteCmykTiff(tiff, 200, 150);
  ExpectStreamHoldsTheHostPlanes(tiff, kNormal, 1);
}

// The colour options reach the separation: raw, an ink limit and a user's
// tone curves each give exactly the host library's planes for them (and
// they differ from the default's, so the options are not lost).
TEST_F(PrintProgram, ColourCorrectionInkLimitAndToneCurvesReachTheSeparation) {
  const fs::path tiff = directory_ / "wedges.tif";
  WriteCmykTiff(tiff, 200, 150);
  const fs::path curves = directory_ / "curves.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it. The middle point takes 50 % cyan down to 30 %, and the other inks are not
  // named.
  std::ofstream(curves) << "# lighter cyan\nC 0:0 50:30 100:100\n";
  Settings raw = kNormal;
  raw.options = {"--color-correction", "raw"};
  raw.colour.correction = host::ColourCorrection::Raw;
  Settings limited = kNormal;
  limited.options = {"--ink-limit", "120"};
  // The wedges go far beyond this limit: at x = 191, y = 139 the samples are 243, 236, 200 and
  // 255, which add up to about 366 %.
  limited.colour.totalInkLimitPercent = 120;
  Settings curved = kNormal;
  curved.options = {"--tone-curves", curves.string()};
  std::string error;
  // The reference gets its curves from the very file the program is given, through the host
  // library's own reader.
  curved.colour.toneCurves = *host::ReadToneCurves(curves.string(), &error);
  for (const Settings* settings : {&raw, &limited, &curved}) {
    SCOPED_TRACE(settings->options[0]);
    ExpectStreamHoldsTheHostPlanes(tiff, *settings, 1);
    // The plane check alone would pass if an option changed nothing in the program and the
    // reference alike. Two more runs, one without the option and one with it, must therefore give
    // different streams.
    const fs::path plain = directory_ / "plain.prn", other = directory_ / "other.prn";
    const std::vector<std::string> small = {"--paper", "60x45mm", "--resolution", "150"};
    std::vector<std::string> args = {tiff.string(), "-o", plain.string()};
    args.insert(args.end(), small.begin(), small.end());
    ASSERT_EQ(RunProgram(directory_, args).exitCode, 0);
    // Index 2 is the path after -o in the list above, so the order of its first three entries
    // matters.
    args[2] = other.string();
    args.insert(args.end(), settings->options.begin(), settings->options.end());
    ASSERT_EQ(RunProgram(directory_, args).exitCode, 0);
    EXPECT_NE(ReadFile(plain), ReadFile(other));
  }
  // A malformed curve file is refused before anything is printed.
  std::ofstream(curves) << "C 0:0 50:30\n";
  const ProgramRun bad = RunProgram(directory_, {tiff.string(), "--tone-curves", curves.string(),
                                                 "-o", (directory_ / "bad.prn").string()});
  // The exact code matters: RunProgram reports death by a signal as 128 plus the signal number, so
  // a crash cannot pass as a refusal.
  EXPECT_EQ(bad.exitCode, 3);
  EXPECT_NE(bad.errors.find("line 1: the last point must be at 100 %"), std::string::npos)
      << bad.errors;
  // Not even an empty output file may be left behind.
  EXPECT_FALSE(fs::exists(directory_ / "bad.prn"));
}

TEST_F(PrintProgram, PostScriptAndPdfPrintThroughGhostscript) {
  const fs::path ps = directory_ / "pages.ps";
  std::ofstream(ps) << kPostScript;
  // The count of 3 is the number of showpage operators in the PostScript, so a page added there
  // must be counted here.
  ExpectStreamHoldsTheHostPlanes(ps, kHighOrdered, 3);
  const fs::path pdf = directory_ / "page.pdf";
  // The cross-reference table holds byte offsets, so the text must reach the file unchanged.
  std::ofstream(pdf, std::ios::binary) << MinimalPdf();
  ExpectStreamHoldsTheHostPlanes(pdf, kNormal, 1);
}

TEST_F(PrintProgram, ThePreviewShowsExactlyTheDecodedPlanes) {
  const fs::path png = directory_ / "photo.png";
  WriteRgbPng(png, 240, 160);
  for (const Settings* settings : {&kNormal, &kPhoto}) {
    // The two cases are told apart by address, which works because the list points at the
    // namespace-scope constants themselves.
    SCOPED_TRACE(settings == &kPhoto ? "photo" : "normal");
    const fs::path stream = directory_ / "out.prn";
    const std::string prefix = (directory_ / "preview").string();
    std::vector<std::string> args = {png.string(), "--paper", "60x45mm", "--resolution", "150",
                                     "--preview",  prefix,    "-o",      stream.string()};
    args.insert(args.end(), settings->options.begin(), settings->options.end());
    const ProgramRun run = RunProgram(directory_, args);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The program must name the preview it wrote on standard error, with the page number added to
    // the prefix.
    EXPECT_NE(run.errors.find(prefix + "-1.png"), std::string::npos) << run.errors;

    std::string error;
    host::NamedSettings named = settings->named;
    // The width in pixels of a 60 mm page at 150 dpi. It has to follow the paper and resolution
    // arguments above if they change.
    named.rasterWidth = 354;
    const auto resolved = host::ResolveSettings(host::Family::A, named, &error);
    ASSERT_TRUE(resolved) << error;
    const decode::DecodeResult decoded = decode::DecodeStream(ReadFile(stream));
    ASSERT_TRUE(decoded.ok) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), 1u);
    const decode::Page& page = decoded.pages[0];
    const decode::PreviewInks inks = host::PreviewInksOf(resolved->mode);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (prefix + "-1.png").c_str()))
        << image.message;
    // The format is set between the two libpng calls so that the pixels are delivered as RGB
    // whatever the file stores. The buffer size on the next line depends on it, so the order
    // matters.
    image.format = PNG_FORMAT_RGB;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // Width and height are asserted before the pixels, so the row comparison below stays within
    // the buffer.
    ASSERT_EQ(static_cast<int64_t>(image.width), decode::PageWidthPixels(page, inks.depths));
    ASSERT_EQ(static_cast<int64_t>(image.height), page.heightLines);
    Bytes row(static_cast<size_t>(image.width) * 3);
    for (uint32_t y = 0; y < image.height; ++y) {
      // The expected row is composed from the decoded stream and not from the photograph, so the
      // preview is held to what would really be printed.
      decode::ComposeRgbRow(page, inks, y, row);
      ASSERT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + y * row.size())) << y;
    }
    // A picture is one page, so no second preview may appear.
    EXPECT_FALSE(fs::exists(prefix + "-2.png"));
  }
}

TEST_F(PrintProgram, TheStreamIsTheSameOnOneThreadAndOnMany) {
  const fs::path ps = directory_ / "pages.ps";
  std::ofstream(ps) << kPostScript;
  // The PDF's pages are rendered by as many Ghostscript processes as there
  // are page workers, each a share of them: the stream is still that of one.
  const fs::path pdf = directory_ / "pages.pdf";
  {
    // This string must outlive the spawn call, since the argument array keeps only a pointer into
    // it.
    const std::string output = "-sOutputFile=" + pdf.string();
    const char* argv[] = {"gs",           "-q",        "-dSAFER",
                          "-dBATCH",      "-dNOPAUSE", "-sDEVICE=pdfwrite",
                          output.c_str(), ps.c_str(),  nullptr};
    pid_t pid = 0;
    // posix_spawnp looks for gs on the PATH. The cast only satisfies the signature, which takes
    // pointers to non-const characters.
    ASSERT_EQ(posix_spawnp(&pid, "gs", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    // The PDF is complete only once Ghostscript has ended, so the wait must come before the file
    // is used.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const fs::path& input : {ps, pdf}) {
    SCOPED_TRACE(input.string());
    std::vector<Bytes> streams;
    // With three pages, 4 and 12 both ask for more threads than there are pages, while 1 gives the
    // sequential result the others are held to.
    for (const char* threads : {"1", "4", "12"}) {
      const fs::path stream = directory_ / (std::string("out-") + threads + ".prn");
      const ProgramRun run = RunProgram(directory_, {input.string(), "--resolution", "150",
                                                     "--threads", threads, "-o", stream.string()});
      ASSERT_EQ(run.exitCode, 0) << run.errors;
      streams.push_back(ReadFile(stream));
    }
    // A file that could not be read comes back empty, and three empty streams would be equal. This
    // check rules that out.
    EXPECT_FALSE(streams[0].empty());
    EXPECT_EQ(streams[0], streams[1]);
    EXPECT_EQ(streams[0], streams[2]);
  }
}

}  // namespace
}  // namespace corvane::print
