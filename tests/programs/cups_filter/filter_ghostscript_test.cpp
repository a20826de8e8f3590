// SPDX-License-Identifier: Apache-2.0
// Whole jobs: a PDF of our own through Ghostscript's generic raster devices
// into the filter. The filter's stream must decode, page by page and plane
// by plane, to exactly the planes the host library makes from the same
// raster with the settings the job asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "corvane/host/page_planes.h"
#include "corvane/host/settings.h"
#include "corvane/stream_decoder.h"
#include "filter_support.h"

namespace corvane::cups {
namespace {

using testing::FilterRun;
using testing::MessagesOf;
using testing::ReadFile;
using testing::RunFilter;
using testing::RunProgram;
using testing::ScratchDir;

// Two small pages drawn by hand: colour blocks, a ramp of strokes, a
// circle, white space at the top and a second page of one colour.
constexpr const char* kDocument = R"(%!PS-Adobe-3.0
%%Pages: 2
%%Page: 1 1
<< /PageSize [216 144] >> setpagedevice
1 0 0 setrgbcolor 10 10 60 40 rectfill
0 0.6 1 setrgbcolor 80 30 50 50 rectfill
0 1 20 { dup 4 mul 140 add 20 moveto 0.05 mul dup 1 exch sub 0.5 setrgbcolor
  10 80 rlineto 2 setlinewidth stroke } for
0 setgray 108 72 30 0 360 arc stroke
0.5 setgray 20 90 40 10 rectfill
showpage
%%Page: 2 2
<< /PageSize [216 144] >> setpagedevice
0.2 0.8 0.3 setrgbcolor 20 20 176 80 rectfill
0 0 0 1 setcmykcolor 40 40 20 20 rectfill
showpage
%%EOF
)";

// The pages of 216 by 144 points are 3 by 2 inches, so this resolution asks Ghostscript for 300 by
// 200 pixels a page.
constexpr int kDpi = 100;

// Makes the PDF once for the whole suite, since every case starts from the same document. The
// static pointers hold the scratch directory and the path of the PDF; each case then rewrites its
// own raster and log in that directory.
class FilterGhostscript : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir();
    const auto ps = *dir_ / "document.ps";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Ghostscript opens it below.
    std::ofstream(ps) << kDocument;
    pdf_ = new std::string((*dir_ / "document.pdf").string());
    ASSERT_EQ(RunProgram({CORVANE_TEST_GS, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                          "-sDEVICE=pdfwrite", "-sOutputFile=" + *pdf_, ps.string()},
                         *dir_ / "pdfwrite.log"),
              0);
  }
  static void TearDownTestSuite() {
    delete pdf_;
    delete dir_;
  }
  static ScratchDir* dir_;
  static std::string* pdf_;
};
ScratchDir* FilterGhostscript::dir_ = nullptr;
std::string* FilterGhostscript::pdf_ = nullptr;

// One job told three ways: the arguments that make its raster, the options the filter gets, and
// the settings the host library is given directly. Nothing derives one from another, so a row must
// keep them in step by hand: print-quality=3 in options goes with Quality::Draft in named.
struct JobCase {
  const char* name;
  std::vector<std::string> device;  // Ghostscript's device and its raster layout
  const char* options;
  host::Family family;
  host::NamedSettings named;  // what the options and raster ask for
  // Rows that end after named get these two defaults. The fields are filled by position, so a row
  // that changes correction has to spell out halftone first, as the raw colour row does.
  host::HalftoneMethod halftone = host::HalftoneMethod::Diffusion;
  host::ColourCorrection correction = host::ColourCorrection::Normal;
};

// Leaves rasterWidth alone, because ExpectSamePlanes fills it in from each page's header. The last
// three arguments are plain ints that the compiler can't tell apart: selector B alone is written
// 0, 0, 1.
host::NamedSettings Named(host::Quality quality, host::ColorMode colorMode, host::InkChoice inks,
                          int media = 0, int selectorA = 0, int selectorB = 0) {
  host::NamedSettings named;
  named.quality = quality;
  named.colorMode = colorMode;
  named.inks = inks;
  named.mediaCode = media;
  named.selectorA = selectorA;
  named.selectorB = selectorB;
  return named;
}

// The pixels of a raster line as the host library reads them, worked out
// here apart from the filter's own reading.
std::vector<uint8_t> HostPixels(const cups_page_header2_t& header,
                                const std::vector<uint8_t>& raw) {
  const size_t width = header.cupsWidth;
  // Both layouts keep all colours of a line in cupsBytesPerLine at one byte each, so a CMYK line
  // of 300 pixels has 1200 bytes and gives 4. The width must not be zero.
  const size_t colours = header.cupsBytesPerLine / width;
  std::vector<uint8_t> pixels(width * colours);
  for (size_t x = 0; x < width; ++x) {
    for (size_t c = 0; c < colours; ++c) {
      // Banded lines hold all pixels of one colour before the next, chunky lines all colours of
      // one pixel. With 300 pixels and 4 colours, x = 2 and c = 2 is byte 602 when banded and byte
      // 10 when chunky. The result is chunky either way.
      const uint8_t v =
          header.cupsColorOrder == CUPS_ORDER_BANDED ? raw[c * width + x] : raw[x * colours + c];
      // K counts ink, so 255 is black, while the grey format shared with CUPS_CSPACE_SW has 0 for
      // black. K is therefore turned round here, and FormatOf can give both the same format.
      pixels[x * colours + c] = header.cupsColorSpace == CUPS_CSPACE_K ? uint8_t(255 - v) : v;
    }
  }
  return pixels;
}

// The format must agree with the bytes HostPixels makes: four, one or three to a pixel. Any colour
// space not listed is taken as RGB, so a case with a new one needs a look here first.
host::PixelFormat FormatOf(const cups_page_header2_t& header) {
  switch (header.cupsColorSpace) {
    case CUPS_CSPACE_CMYK:
      return host::PixelFormat::Cmyk8;
    case CUPS_CSPACE_SW:
    case CUPS_CSPACE_K:
      return host::PixelFormat::Gray8;
    default:
      return host::PixelFormat::Rgb8;
  }
}

// Compares every page of the decoded stream with the host library's planes
// of the raster; *pages receives the number of pages of the raster.
void ExpectSamePlanes(const JobCase& c, const std::string& rasterPath,
                      const decode::DecodeResult& decoded, size_t* pages) {
  const int fd = open(rasterPath.c_str(), O_RDONLY);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  size_t& page = *pages;
  page = 0;
  size_t inkedLines = 0;
  // Headers and pixels follow each other in one stream, so every line of a page has to be read
  // before the next header can be. The breaks below leave the loop for good rather than skip a
  // page.
  while (cupsRasterReadHeader2(raster, &header)) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    // Checked before the index is used. The opposite case, a stream with more pages than the
    // raster, is left to the caller, which compares the two counts.
    if (page >= decoded.pages.size()) {
      ADD_FAILURE() << "the stream has fewer pages than the raster";
      break;
    }
    const decode::Page& out = decoded.pages[page];
    // A copy for each page, since the width that settles the mode comes from the page's own
    // header.
    host::NamedSettings named = c.named;
    named.rasterWidth = int(header.cupsWidth);
    std::string error;
    const auto resolved = host::ResolveSettings(c.family, named, &error);
    EXPECT_TRUE(resolved) << error;
    if (!resolved) break;
    host::PlaneMakerOptions options;
    options.halftone = c.halftone;
    options.colour.correction = c.correction;
    options.colour.monochrome = resolved->monochrome;
    // Each page gets a new maker and feeds it lines in order from 0, so nothing a halftone carries
    // from line to line can cross into the next page.
    auto maker = host::MakePlaneMaker(resolved->mode, FormatOf(header), int(header.cupsWidth),
                                      options, &error);
    EXPECT_TRUE(maker) << error;
    if (!maker) break;
    std::vector<uint8_t> raw(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      EXPECT_EQ(cupsRasterReadPixels(raster, raw.data(), header.cupsBytesPerLine),
                header.cupsBytesPerLine);
      const std::vector<uint8_t> pixels = HostPixels(header, raw);
      LineInput line{};
      ASSERT_TRUE(maker->MakeLine(pixels.data(), pixels.size(), int32_t(y), &line, &error))
          << error;
      for (int p = 0; p < resolved->mode.sourcePlaneCount; ++p) {
        const host::PlaneFormat& format = resolved->mode.planes[size_t(p)];
        const size_t bytes = host::PackedLineBytes(int(header.cupsWidth), format.bitsPerPixel);
        std::vector<uint8_t> expected(bytes, 0);
        // A null pointer means the plane has nothing on this line, and expected stays all zero.
        if (line.planeLines[p].data != nullptr)
          std::memcpy(expected.data(), line.planeLines[p].data, bytes);
        const auto ink = decode::InkFromLetter(uint8_t(host::InkLetter(format.ink)));
        // A plane the decoded page lacks, or an ink letter the decoder doesn't know, reads as
        // blank lines. Leaving a plane out thus passes only where the host library puts no ink on
        // it either.
        const decode::Plane* plane = ink ? out.FindPlane(*ink) : nullptr;
        const std::vector<uint8_t> actual =
            plane != nullptr ? plane->LinePadded(y, bytes) : std::vector<uint8_t>(bytes, 0);
        // Stops at the first line that differs, which keeps one wrong page from reporting hundreds
        // of failures.
        ASSERT_EQ(actual, expected) << "plane " << p << " line " << y;
        // Adds one for each plane line with any bit set. Without this count, two blank results
        // would agree and the comparison would prove nothing.
        inkedLines +=
            std::any_of(expected.begin(), expected.end(), [](uint8_t b) { return b != 0; });
      }
    }
    ++page;
  }
  cupsRasterClose(raster);
  // cupsRasterClose frees the raster but leaves the descriptor it was given open.
  close(fd);
  EXPECT_GT(inkedLines, 0u) << "the document put no ink on any plane";
}

TEST_F(FilterGhostscript, OutputDecodesToTheHostPlanesOfTheRaster) {
  using host::ColorMode;
  using host::InkChoice;
  using host::Quality;
  // Eight bits per colour is what HostPixels relies on when it takes each byte as one colour
  // value.
  const std::vector<std::string> cups = {"-sDEVICE=cups", "-dcupsBitsPerColor=8"};
  const auto device = [&](std::initializer_list<std::string> more) {
    std::vector<std::string> args = cups;
    args.insert(args.end(), more);
    return args;
  };
  // Grey rasters are expected to print monochrome even where no option asks for it, as in both
  // sGray rows, while the RGB row needs print-color-mode to get there.
  const JobCase cases[] = {
      {"sRGB chunky, family A defaults", device({"-dcupsColorSpace=19", "-dcupsColorOrder=0"}), "",
       host::Family::A, Named(Quality::Normal, ColorMode::Color, InkChoice::All)},
      {"sGray, draft, family B", device({"-dcupsColorSpace=18", "-dcupsColorOrder=0"}),
       "print-quality=3", host::Family::B,
       Named(Quality::Draft, ColorMode::Monochrome, InkChoice::All)},
      {"CMYK chunky, high, family B", device({"-dcupsColorSpace=6", "-dcupsColorOrder=0"}),
       "print-quality=5 media-type=photographic", host::Family::B,
       Named(Quality::High, ColorMode::Color, InkChoice::All, 28)},
      {"CMYK banded, ordered halftone", device({"-dcupsColorSpace=6", "-dcupsColorOrder=1"}),
       "cupsPrintQuality=High corvane-halftone=ordered", host::Family::A,
       Named(Quality::High, ColorMode::Color, InkChoice::All), host::HalftoneMethod::Ordered},
      {"CMYK chunky, raw colour correction", device({"-dcupsColorSpace=6", "-dcupsColorOrder=0"}),
       "corvane-color-correction=raw", host::Family::A,
       Named(Quality::Normal, ColorMode::Color, InkChoice::All), host::HalftoneMethod::Diffusion,
       host::ColourCorrection::Raw},
      {"K, black ink only", device({"-dcupsColorSpace=3", "-dcupsColorOrder=0"}),
       "corvane-inks=black print-quality=high", host::Family::A,
       Named(Quality::High, ColorMode::Monochrome, InkChoice::Black)},
      {"RGB as monochrome", device({"-dcupsColorSpace=1", "-dcupsColorOrder=0"}),
       "print-color-mode=monochrome", host::Family::B,
       Named(Quality::Normal, ColorMode::Monochrome, InkChoice::All)},
      {"sRGB, colour inks, selector A", device({"-dcupsColorSpace=19"}),
       "corvane-inks=color corvane-selector-a=1", host::Family::A,
       Named(Quality::Normal, ColorMode::Color, InkChoice::Color, 0, 1)},
      {"sRGB, five inks with selector B", device({"-dcupsColorSpace=19"}),
       "corvane-selector-b=1 print-quality=4", host::Family::B,
       Named(Quality::Normal, ColorMode::Color, InkChoice::All, 0, 0, 1)},
      {"PWG raster sRGB",
       {"-sDEVICE=pwgraster", "-dcupsColorSpace=19", "-dcupsBitsPerColor=8"},
       "print-quality=5",
       host::Family::A,
       Named(Quality::High, ColorMode::Color, InkChoice::All)},
      {"PWG raster sGray",
       {"-sDEVICE=pwgraster", "-dcupsColorSpace=18", "-dcupsBitsPerColor=8"},
       "MediaType=stationery-inkjet",
       host::Family::B,
       Named(Quality::Normal, ColorMode::Monochrome, InkChoice::All, 7)},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raster = (*dir_ / "job.ras").string();
    std::vector<std::string> gs = {CORVANE_TEST_GS, "-q",        "-dSAFER",
                                   "-dBATCH",       "-dNOPAUSE", "-r" + std::to_string(kDpi)};
    gs.insert(gs.end(), c.device.begin(), c.device.end());
    gs.push_back("-sOutputFile=" + raster);
    // Ghostscript takes its arguments in order, so the document comes last, after the device and
    // all its settings.
    gs.push_back(*pdf_);
    // The raster's name is the same for every case. Going on after a failure could compare the
    // raster of the case before.
    ASSERT_EQ(RunProgram(gs, *dir_ / "gs.log"), 0);
    const std::string family(host::FamilyName(c.family));
    const FilterRun run =
        RunFilter(*dir_, raster, std::string(c.options) + " corvane-family=" + family);
    ASSERT_EQ(run.exitCode, 0) << run.messages;
    EXPECT_EQ(MessagesOf(run.messages, "ERROR"), "");
    const decode::DecodeResult decoded = decode::DecodeStream(run.output);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    size_t pages = 0;
    ExpectSamePlanes(c, raster, decoded, &pages);
    // A failed assertion inside ExpectSamePlanes returns only from that function, so this still
    // runs and sees the count of pages finished by then. The fixed 2 also catches a raster that
    // lost a page, which comparing the stream with the raster would not show.
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(decoded.pages.size(), pages);
    EXPECT_EQ(MessagesOf(run.messages, "PAGE"), "PAGE: 1 1\nPAGE: 2 1\n");
  }
}

}  // namespace
}  // namespace corvane::cups
