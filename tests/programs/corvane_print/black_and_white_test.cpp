// SPDX-License-Identifier: Apache-2.0
// corvane-print as a user runs it, on documents and images of our own, at
// every quality, with both halftoners, for both printer families: black (in
// RGB, Gray, CMYK and ICC-based spaces) prints on the mode's black ink
// alone and at its full level, white paper with an embedded profile that is
// not sRGB's gets no dot, and the preview shows solid black equally dark at
// every quality.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvane/host/preview_levels.h"
#include "corvane/host/settings.h"
#include "corvane/stream_decoder.h"
#include "print_test_support.h"
#include "test_profiles.h"

namespace corvane::print {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ProgramRun;
using testing::RunProgram;
using testing::TemporaryDirectory;

// The paper of these tests: 80 x 40 mm at 150 dpi, 472 x 236 pixels.
const std::vector<std::string> kPaper = {"--paper", "80x40mm", "--resolution", "150"};

// One job's settings per quality, each on a different black: draft on K
// (colour mode 3), normal with colour inks on k (mode 1), high with all
// five inks on K (mode 4), photo on k split into two planes (mode 5); and
// two monochrome jobs, whose documents Ghostscript renders in grey.
struct Job {
  const char* what;
  std::vector<std::string> options;
  host::NamedSettings named;
};
std::vector<Job> Jobs() {
  std::vector<Job> jobs;
  host::NamedSettings draft;
  draft.quality = host::Quality::Draft;
  jobs.push_back({"draft", {"--quality", "draft"}, draft});
  host::NamedSettings normal;
  normal.inks = host::InkChoice::Color;
  jobs.push_back({"normal, colour inks", {"--inks", "color"}, normal});
  host::NamedSettings high;
  high.quality = host::Quality::High;
  high.selectorB = 1;
  jobs.push_back({"high, five inks", {"--quality", "high", "--selector-b", "1"}, high});
  host::NamedSettings photo;
  photo.quality = host::Quality::Photo;
  photo.mediaCode = 51;
  jobs.push_back({"photo", {"--quality", "photo", "--media", "51"}, photo});
  // Monochrome jobs: the K-only mode (colour mode 2), and grey on k alone
  // in a mode with colour inks.
  host::NamedSettings monochrome;
  monochrome.colorMode = host::ColorMode::Monochrome;
  jobs.push_back({"monochrome", {"--color-mode", "monochrome"}, monochrome});
  host::NamedSettings monochromeColourInks = monochrome;
  monochromeColourInks.quality = host::Quality::High;
  monochromeColourInks.inks = host::InkChoice::Color;
  jobs.push_back({"high, monochrome, colour inks",
                  {"--quality", "high", "--color-mode", "monochrome", "--inks", "color"},
                  monochromeColourInks});
  return jobs;
}

// Every case of the table: a job, a halftoner and a family.
struct Case {
  Job job;
  const char* halftone;
  host::Family family;
  host::PrintMode mode;
  std::string What() const {
    return std::string(job.what) + ", " + halftone + ", family " +
           std::string(host::FamilyName(family));
  }
  std::vector<std::string> Options() const {
    std::vector<std::string> options = job.options;
    options.insert(options.end(),
                   {"--halftone", halftone, "--printer", std::string(host::FamilyName(family))});
    options.insert(options.end(), kPaper.begin(), kPaper.end());
    return options;
  }
};
std::vector<Case> EveryCase() {
  std::vector<Case> cases;
  for (const Job& job : Jobs()) {
    for (const char* halftone : {"diffusion", "ordered"}) {
      for (const host::Family family : {host::Family::A, host::Family::B}) {
        host::NamedSettings named = job.named;
        named.rasterWidth = 472;
        std::string error;
        const auto resolved = host::ResolveSettings(family, named, &error);
        EXPECT_TRUE(resolved) << error;
        if (resolved) cases.push_back({job, halftone, family, resolved->mode});
      }
    }
  }
  return cases;
}

// The black plane of a mode and the value a pixel of full black has on it
// (the top level; in the split mode, on both planes of the black).
struct Black {
  decode::Ink ink;
  decode::Ink second;  // the split mode's second plane, else the same ink
  int full;
  int secondFull;
};
Black BlackOf(const host::PrintMode& mode) {
  const host::Ink ink = mode.colourMode == 1 || mode.colourMode == 5 ? host::Ink::k : host::Ink::K;
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    const host::PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
    if (plane.ink != ink) continue;
    const decode::Ink decoded = host::DecodedInkOf(ink);
    if (mode.outputPlaneCount == mode.sourcePlaneCount)
      return {decoded, decoded, plane.levels - 1, plane.levels - 1};
    const host::SplitValues values = host::SplitValuesOf(p, plane.levels - 1);
    return {decoded, host::SecondDecodedInkOf(ink), values.first, values.second};
  }
  ADD_FAILURE() << "no black plane";
  return {};
}

bool IsColourInk(decode::Ink ink) {
  return ink == decode::Ink::C || ink == decode::Ink::M || ink == decode::Ink::Y ||
         ink == decode::Ink::C2 || ink == decode::Ink::M2 || ink == decode::Ink::Y2;
}

// The value of pixel x of line y of a plane of the given depth.
int ValueAt(const decode::Plane& plane, int bits, int x, int y) {
  const size_t perByte = static_cast<size_t>(8 / bits);
  const Bytes line = plane.LinePadded(y, static_cast<size_t>(x) / perByte + 1);
  const uint8_t byte = line[static_cast<size_t>(x) / perByte];
  const int shift = 8 - bits * static_cast<int>(static_cast<size_t>(x) % perByte + 1);
  return (byte >> shift) & ((1 << bits) - 1);
}

// Prints the input; the decoded stream.
decode::DecodeResult Print(const TemporaryDirectory& directory, const std::string& input,
                           const Case& test, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {input, "--quiet", "-o", directory.File("out.prn")};
  const std::vector<std::string> options = test.Options();
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), more.begin(), more.end());
  const ProgramRun run = RunProgram(directory.path(), args);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const decode::DecodeResult decoded =
      decode::DecodeStream(testing::ReadBytes(directory.File("out.prn")));
  EXPECT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.pages.size(), 1u);
  return decoded;
}

// The pixels of the page that are black with black all round them, from
// Ghostscript's rendering of the same document on the same paper in grey
// (grey 0) or in CMYK (K alone, full).
std::vector<std::pair<int, int>> BlackInteriors(const std::string& document,
                                                host::PixelFormat format) {
  RenderRequest request;
  request.resolution = 150;
  request.paper = Paper{"80x40mm", 80, 40};
  request.documentFormat = format;
  const auto isBlack = [format](const uint8_t* pixel) {
    if (format == host::PixelFormat::Gray8) return pixel[0] == 0;
    return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255;
  };
  SourceFailure failure;
  auto source = OpenPageSource(document, request, &failure);
  EXPECT_TRUE(source) << failure.message;
  std::vector<std::pair<int, int>> interiors;
  if (!source) return interiors;
  const auto pages = testing::ReadAllPages(*source, &failure);
  EXPECT_EQ(pages.size(), 1u);
  if (pages.empty()) return interiors;
  const testing::ReadPage& page = pages[0];
  for (int y = 1; y + 1 < page.info.height; ++y) {
    for (int x = 1; x + 1 < page.info.width; ++x) {
      bool black = true;
      for (int dy = -1; dy <= 1 && black; ++dy)
        for (int dx = -1; dx <= 1 && black; ++dx)
          black = isBlack(page.Pixel(x + dx, y + dy));
      if (black) interiors.emplace_back(x, y);
    }
  }
  return interiors;
}

// Black text and a black bar in every form a document gives them, and grey
// text beside: in PDF (with ICC-based spaces of our own profiles) and in
// PostScript.
std::string BlackTextPdf() {
  const char* lines[] = {"0 0 0 rg", "0 g", "0 0 0 1 k", "/RGBICC cs 0 0 0 sc",
                         "/CMYKICC cs 0 0 0 1 sc"};
  std::string content = "BT /F1 16 Tf\n";
  int y = 96;
  for (const char* colour : lines) {
    content += std::string(colour) + " 1 0 0 1 8 " + std::to_string(y) + " Tm (Hamburgefonts) Tj\n";
    y -= 18;
  }
  content += "0.5 g 1 0 0 1 150 96 Tm (grey) Tj 0.3 0.3 0.3 rg 1 0 0 1 150 78 Tm (grey) Tj ET\n";
  content += "0 0 0 1 k 150 8 60 40 re f\n";
  return testing::OnePagePdf(227, 113, content, testing::WideRgbProfile(),
                             testing::SimpleCmykProfile());
}

std::string BlackTextPostScript() {
  std::string ps =
      "%!PS\n<< /PageSize [227 113] >> setpagedevice\n/Helvetica-Bold findfont 16 scalefont "
      "setfont\n";
  const char* lines[] = {"0 0 0 setrgbcolor", "0 setgray", "0 0 0 1 setcmykcolor"};
  int y = 96;
  for (const char* colour : lines) {
    ps += std::string(colour) + " 8 " + std::to_string(y) + " moveto (Hamburgefonts) show\n";
    y -= 18;
  }
  ps += "0.5 setgray 150 96 moveto (grey) show 0.3 0.3 0.3 setrgbcolor 150 78 moveto (grey) show\n";
  ps += "0 0 0 setrgbcolor 150 8 60 40 rectfill showpage\n";
  return ps;
}

TEST(BlackInkAlone, BlackTextPrintsOnTheBlackInkAloneAtItsFullLevel) {
  TemporaryDirectory directory;
  const std::string pdf = directory.File("text.pdf");
  const std::string ps = directory.File("text.ps");
  testing::WriteText(pdf, BlackTextPdf());
  testing::WriteText(ps, BlackTextPostScript());
  for (const std::string& document : {pdf, ps}) {
    const auto interiors = BlackInteriors(document, host::PixelFormat::Gray8);
    ASSERT_GT(interiors.size(), 2000u) << document;
    // The grey road of monochrome jobs and the CMYK road of colour jobs see
    // black in the same places: every black of the document, in whichever
    // space it is given, is black on both.
    const auto cmykInteriors = BlackInteriors(document, host::PixelFormat::Cmyk8);
    EXPECT_TRUE(interiors == cmykInteriors)
        << document << ": " << interiors.size() << " black pixels in grey, " << cmykInteriors.size()
        << " in CMYK";
    for (const Case& test : EveryCase()) {
      SCOPED_TRACE(test.What() + ", " + document);
      const decode::DecodeResult decoded = Print(directory, document, test);
      if (decoded.pages.size() != 1) continue;
      const decode::Page& page = decoded.pages[0];
      const decode::PreviewInks inks = host::PreviewInksOf(test.mode);
      // No colour at all: the page is black and grey only.
      for (const decode::Plane& plane : page.planes) {
        if (!IsColourInk(plane.ink)) continue;
        const decode::Coverage coverage = decode::MeasureCoverage(plane, inks.depths.Of(plane.ink));
        EXPECT_EQ(coverage.inkedPixels, 0u) << decode::InkName(plane.ink);
      }
      // Inside the glyphs and the bar, the black's top level on every pixel.
      const Black black = BlackOf(test.mode);
      const decode::Plane* first = page.FindPlane(black.ink);
      const decode::Plane* second = page.FindPlane(black.second);
      ASSERT_TRUE(first && second);
      const int bits = inks.depths.Of(black.ink);
      size_t below = 0;
      for (const auto& [x, y] : interiors) {
        below += ValueAt(*first, bits, x, y) != black.full ||
                 ValueAt(*second, bits, x, y) != black.secondFull;
      }
      EXPECT_EQ(below, 0u) << "of " << interiors.size() << " pixels inside black";
    }
  }
}

// An RGB PNG with an embedded profile: white with a black block in it.
void WriteProfiledPng(const std::string& path, int width, int height, const Bytes& profile) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_iCCP(png, info, "wide", PNG_COMPRESSION_TYPE_BASE, profile.data(),
               static_cast<png_uint_32>(profile.size()));
  png_set_pHYs(png, info, 5906, 5906, PNG_RESOLUTION_METER);  // 150 dpi
  png_write_info(png, info);
  Bytes row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool black = x >= width / 4 && x < width / 2 && y >= height / 4 && y < height * 3 / 4;
      std::fill_n(row.begin() + x * 3, 3, black ? 0 : 255);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(BlackInkAlone, WhiteWithAProfileThatIsNotSrgbGetsNoDot) {
  TemporaryDirectory directory;
  const std::string png = directory.File("profiled.png");
  // 400 x 200 pixels at 150 dpi, placed at its size in the middle of the
  // 472 x 236 paper: 36 pixels of paper left and right, 18 above and below.
  WriteProfiledPng(png, 400, 200, testing::WideRgbProfile());
  for (const Case& test : EveryCase()) {
    SCOPED_TRACE(test.What());
    for (const char* intent : {"perceptual", "absolute"}) {
      SCOPED_TRACE(intent);
      const decode::DecodeResult decoded =
          Print(directory, png, test, {"--actual-size", "--intent", intent});
      if (decoded.pages.size() != 1) continue;
      const decode::Page& page = decoded.pages[0];
      const decode::PreviewInks inks = host::PreviewInksOf(test.mode);
      const Black black = BlackOf(test.mode);
      // The block: x 136 .. 235, y 68 .. 167 on the paper.
      size_t dots = 0, blackBelow = 0;
      for (const decode::Plane& plane : page.planes) {
        const int bits = inks.depths.Of(plane.ink);
        for (int y = 0; y < 236; ++y) {
          for (int x = 0; x < 472; ++x) {
            const bool inBlock = x >= 136 && x < 236 && y >= 68 && y < 168;
            const int value = ValueAt(plane, bits, x, y);
            if (!inBlock) {
              dots += value != 0;
            } else if (plane.ink == black.ink || plane.ink == black.second) {
              blackBelow += value != (plane.ink == black.ink ? black.full : black.secondFull);
            } else if (IsColourInk(plane.ink)) {
              dots += value != 0;
            }
          }
        }
      }
      EXPECT_EQ(dots, 0u) << "dots on white, or colour in the black";
      EXPECT_EQ(blackBelow, 0u) << "black pixels below the black's top level";
    }
  }
}

// The preview's pixel at (x, y).
std::vector<int> PreviewPixel(const std::string& path, int x, int y) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  const uint8_t* pixel = pixels.data() + (static_cast<size_t>(y) * image.width + x) * 3;
  return {pixel[0], pixel[1], pixel[2]};
}

TEST(BlackInkAlone, SolidBlackPreviewsEquallyDarkAtEveryQuality) {
  TemporaryDirectory directory;
  const std::string ps = directory.File("bar.ps");
  testing::WriteText(ps,
                     "%!PS\n<< /PageSize [227 113] >> setpagedevice\n"
                     "0 setgray 40 20 140 70 rectfill 0.2 0.5 0.9 setrgbcolor 0 0 20 20 rectfill "
                     "showpage\n");
  for (const Case& test : EveryCase()) {
    SCOPED_TRACE(test.What());
    const std::string prefix = directory.File("preview");
    const decode::DecodeResult decoded = Print(directory, ps, test, {"--preview", prefix});
    // The middle of the bar, and the page's white corner.
    EXPECT_EQ(PreviewPixel(prefix + "-1.png", 236, 118), std::vector<int>({26, 26, 26}));
    EXPECT_EQ(PreviewPixel(prefix + "-1.png", 460, 4), std::vector<int>({255, 255, 255}));
  }
}

}  // namespace
}  // namespace corvane::print
