// SPDX-License-Identifier: Apache-2.0
// Documents through the real Ghostscript: the example PostScript, a PDF and
// an EPS made from it, every device format; a document Ghostscript rejects,
// a missing Ghostscript, and a reader that stops early.
#include "ghostscript_source.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "byte_stream.h"
#include "pnm_reader.h"
#include "print_test_support.h"

extern char** environ;

namespace corvane::print {
namespace {

using testing::ReadAllPages;
using testing::TemporaryDirectory;

const std::string kSample = std::string(CORVANE_EXAMPLES_DIR) + "/corvane-sample.ps";

// A4 at a low resolution keeps Ghostscript's part of the tests cheap.
RenderRequest A4At(int resolution, PixelFormat format = PixelFormat::Rgb8) {
  RenderRequest request;
  request.resolution = resolution;
  request.paper = *PaperByName("a4", nullptr);
  request.documentFormat = format;
  return request;
}

// Runs a program to its end; its exit status.
int RunProgram(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The share of a page's samples that are not white.
double InkedShare(const testing::ReadPage& page) {
  size_t inked = 0;
  for (uint8_t sample : page.pixels)
    inked += IsInkFormat(page.info.format) ? sample != 0 : sample != 255;
  return static_cast<double>(inked) / static_cast<double>(page.pixels.size());
}

TEST(GhostscriptArguments, UseAGenericDeviceAtThePageAndPassThePathSafely) {
  RenderRequest request = A4At(600, PixelFormat::Cmyk8);
  const std::vector<std::string> arguments =
      GhostscriptArguments("-dNOSAFER.pdf", InputKind::Pdf, request);
  const std::vector<std::string> expected = {"gs",
                                             "-dSAFER",
                                             "-dBATCH",
                                             "-dNOPAUSE",
                                             "-sDEVICE=pwgraster",
                                             "-dcupsColorSpace=6",
                                             "-dcupsBitsPerColor=8",
                                             "-r600",
                                             "-g4960x7015",
                                             "-dFIXEDMEDIA",
                                             "-dPDFFitPage",
                                             "-sstdout=%stderr",
                                             "-sOutputFile=-",
                                             "-dUseFastColor",
                                             "-c",
                                             "<< /Margins [0 -1.6667] >> setpagedevice",
                                             "-f",
                                             "./-dNOSAFER.pdf"};
  EXPECT_EQ(arguments, expected);
  // Rich black's curves are applied by the plain CMYK device only, which
  // needs no page offset.
  request.black = host::BlackChoice::Rich;
  const auto rich = GhostscriptArguments("a.pdf", InputKind::Pdf, request);
  EXPECT_EQ(rich[4], "-sDEVICE=pamcmyk32");
  EXPECT_EQ(rich[rich.size() - 4], "-c");
  EXPECT_TRUE(rich[rich.size() - 3].starts_with("{ 16 mul")) << rich[rich.size() - 3];
  request.black = host::BlackChoice::Ink;
  request.documentFormat = PixelFormat::Gray8;
  request.ghostscript = "/opt/gs/bin/gs";
  const auto grey = GhostscriptArguments("/abs/@list", InputKind::Eps, request);
  EXPECT_EQ(grey.front(), "/opt/gs/bin/gs");
  EXPECT_EQ(grey[4], "-sDEVICE=pgmraw");
  EXPECT_EQ(grey[8], "-dEPSFitPage");
  EXPECT_EQ(grey.back(), "/abs/@list");
  // Gray takes fast colour's plain conversion too (CMYK's black is then
  // grey 0), but only CMYK is told how to make its black.
  EXPECT_EQ(grey[grey.size() - 3], "-sOutputFile=-");
  EXPECT_EQ(grey[grey.size() - 2], "-dUseFastColor");
  // RGB crosses the pipe as 8-bit sRGB PWG raster; a lane's pages are listed.
  const auto rgb = GhostscriptArguments("a.pdf", InputKind::Pdf, A4At(300), "2,5,8");
  EXPECT_EQ(std::vector<std::string>(rgb.begin() + 4, rgb.begin() + 7),
            (std::vector<std::string>{"-sDEVICE=pwgraster", "-dcupsColorSpace=19",
                                      "-dcupsBitsPerColor=8"}));
  EXPECT_NE(std::find(rgb.begin(), rgb.end(), "-sPageList=2,5,8"), rgb.end());
  EXPECT_EQ(rgb.back(), "./a.pdf");
}

TEST(GhostscriptSource, RendersEveryPageOfTheExampleAtThePageSize) {
  for (PixelFormat format : {PixelFormat::Rgb8, PixelFormat::Cmyk8, PixelFormat::Gray8}) {
    SCOPED_TRACE(static_cast<int>(format));
    const RenderRequest request = A4At(36, format);
    SourceFailure failure;
    auto source = OpenPageSource(kSample, request, &failure);
    ASSERT_TRUE(source) << failure.message;
    const auto pages = ReadAllPages(*source, &failure);
    EXPECT_TRUE(failure.message.empty()) << failure.message;
    ASSERT_EQ(pages.size(), 4u);
    for (const auto& page : pages) {
      EXPECT_EQ(page.info.format, format);
      EXPECT_EQ(page.info.width, request.PageWidth());
      EXPECT_EQ(page.info.height, request.PageHeight());
      EXPECT_GT(InkedShare(page), 0.002);
    }
    // Page 3's top left patch is light cyan ink, seen in every format.
    const testing::ReadPage& fills = pages[2];
    const uint8_t* patch = fills.Pixel(fills.info.width * 15 / 100, fills.info.height * 18 / 100);
    if (format == PixelFormat::Cmyk8) {
      EXPECT_GT(patch[0], 20);
      EXPECT_EQ(patch[1], 0);
    } else if (format == PixelFormat::Rgb8) {
      EXPECT_LT(patch[0], patch[2]);
    } else {
      EXPECT_LT(patch[0], 255);
    }
  }
}

// Makes a PDF of a PostScript file of ours with Ghostscript; its exit
// status.
int MakePdf(const std::string& postscript, const std::string& pdf) {
  return RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                     "-sOutputFile=" + pdf, postscript});
}

TEST(GhostscriptSource, RendersAPdfAndAnEpsOfOurOwn) {
  TemporaryDirectory directory;
  const std::string pdf = directory.File("sample.pdf");
  ASSERT_EQ(MakePdf(kSample, pdf), 0);
  const std::string eps = directory.File("mark.eps");
  testing::WriteText(eps,
                     "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 50\n%%EndComments\n"
                     "0 0 0 setrgbcolor 0 0 100 50 rectfill\n");
  // The same EPS behind the binary header of a DOS EPS file, without a
  // preview.
  const std::vector<uint8_t> epsBytes = testing::ReadBytes(eps);
  std::vector<uint8_t> dos = {0xC5, 0xD0, 0xD3, 0xC6, 30, 0, 0, 0};
  for (int shift = 0; shift < 32; shift += 8) {
    dos.push_back(static_cast<uint8_t>(epsBytes.size() >> shift));
  }
  dos.resize(28, 0);
  dos.push_back(0xFF);
  dos.push_back(0xFF);
  dos.insert(dos.end(), epsBytes.begin(), epsBytes.end());
  const std::string dosEps = directory.File("mark-dos.eps");
  testing::WriteBytes(dosEps, dos);
  const struct {
    std::string path;
    size_t pages;
    double leastInk;
  } cases[] = {{pdf, 4, 0.01}, {eps, 1, 0.25}, {dosEps, 1, 0.25}};
  for (const auto& test : cases) {
    SourceFailure failure;
    auto source = OpenPageSource(test.path, A4At(30), &failure);
    ASSERT_TRUE(source) << failure.message;
    const auto pages = ReadAllPages(*source, &failure);
    EXPECT_TRUE(failure.message.empty()) << failure.message;
    ASSERT_EQ(pages.size(), test.pages) << test.path;
    // The EPS is scaled to the paper's width: a black band, half as tall.
    EXPECT_GT(InkedShare(pages[0]), test.leastInk) << test.path;
  }
}

// The pages of a PNM or PAM file, as the PNM reader gives them.
std::vector<std::vector<uint8_t>> PnmPages(const std::string& path) {
  const std::vector<uint8_t> bytes = testing::ReadBytes(path);
  MemoryByteStream input(bytes.data(), bytes.size());
  PnmReader reader(&input);
  std::vector<std::vector<uint8_t>> pages;
  PnmHeader header;
  std::string error;
  while (reader.ReadHeader(&header, &error) == PnmHeaderResult::Image) {
    const size_t line = host::LineBytesOf(header.format, header.width);
    std::vector<uint8_t> pixels(line * static_cast<size_t>(header.height));
    for (int y = 0; y < header.height; ++y) {
      if (!reader.ReadRow(pixels.data() + line * static_cast<size_t>(y), &error)) break;
    }
    pages.push_back(std::move(pixels));
  }
  EXPECT_EQ(error, "") << path;
  return pages;
}

TEST(GhostscriptSource, CompressedRasterGivesThePixelsOfThePlainDevices) {
  // Text and rules at fractional positions, on a page of another size that
  // is fitted to the paper: every edge shows where the page lies to a
  // fraction of a pixel. Only colours on which the devices agree (the
  // document's CMYK and grey, and neutral RGB) are used.
  TemporaryDirectory directory;
  const std::string ps = directory.File("edges.ps");
  testing::WriteText(ps,
                     "%!PS\n<< /PageSize [612 792] >> setpagedevice\n"
                     "/Helvetica findfont 9.3 scalefont setfont\n"
                     "0 1 30 { /i exch def\n"
                     "  0 0 0 1 setcmykcolor 30 i 24.37 mul 10.13 add moveto (Edges 0123) show\n"
                     "  0.5 setgray 200.3 i 24.37 mul 3.77 add 101.7 7.31 rectfill\n"
                     "  0.2 0.4 0.6 0.1 setcmykcolor 330.6 i 24.37 mul 6.1 add 80.2 3.3 rectfill\n"
                     "  0.3 0.3 0.3 setrgbcolor 430.2 i 24.37 mul 1.9 add 60.9 9.9 rectfill\n"
                     "} for showpage\n");
  const std::string pdf = directory.File("edges.pdf");
  ASSERT_EQ(MakePdf(ps, pdf), 0);
  // A page painted past its edges, whose first and last lines show
  // whether the page's clip sits where the plain devices put it.
  const std::string bleed = directory.File("bleed.ps");
  testing::WriteText(bleed,
                     "%!PS\n0.3 setgray -10 -10 700 900 rectfill\n"
                     "0.2 0.4 0.6 0.1 setcmykcolor -10 125 700 40 rectfill showpage\n");
  // At 100 dpi an A4 page is 1169 lines high, 841.68 points: not a whole
  // number. So is a paper of 50 mm at 600 dpi: 1181 lines, 141.72 points,
  // more than two lines short of 142 points.
  RenderRequest small = A4At(600, PixelFormat::Cmyk8);
  small.paper = *PaperByName("50x50mm", nullptr);
  const struct {
    PixelFormat format;
    std::string path;
    std::vector<std::string> plain;  // the same rendering by a plain device
    RenderRequest request = A4At(100);
  } cases[] = {
      {PixelFormat::Cmyk8,
       pdf,
       {"-sDEVICE=pamcmyk32", "-dPDFFitPage", "-dUseFastColor", "-c",
        "{} setblackgeneration {} setundercolorremoval", "-f"}},
      {PixelFormat::Cmyk8,
       ps,
       {"-sDEVICE=pamcmyk32", "-dFitPage", "-dUseFastColor", "-c",
        "{} setblackgeneration {} setundercolorremoval", "-f"}},
      {PixelFormat::Rgb8, pdf, {"-sDEVICE=ppmraw", "-dPDFFitPage"}},
      {PixelFormat::Cmyk8,
       bleed,
       {"-sDEVICE=pamcmyk32", "-dFitPage", "-dUseFastColor", "-c",
        "{} setblackgeneration {} setundercolorremoval", "-f"},
       small},
      {PixelFormat::Rgb8, bleed, {"-sDEVICE=ppmraw", "-dFitPage"}, small},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " in format " + std::to_string(static_cast<int>(c.format)) + " at " +
                 std::to_string(c.request.resolution) + " dpi");
    RenderRequest request = c.request;
    request.documentFormat = c.format;
    SourceFailure failure;
    auto source = OpenPageSource(c.path, request, &failure);
    ASSERT_TRUE(source) << failure.message;
    const auto pages = ReadAllPages(*source, &failure);
    ASSERT_TRUE(failure.message.empty()) << failure.message;
    const std::string plain = directory.File("plain.pnm");
    std::vector<std::string> arguments = {
        "gs",
        "-q",
        "-dSAFER",
        "-dBATCH",
        "-dNOPAUSE",
        "-r" + std::to_string(request.resolution),
        "-g" + std::to_string(request.PageWidth()) + "x" + std::to_string(request.PageHeight()),
        "-dFIXEDMEDIA",
        "-sOutputFile=" + plain};
    arguments.insert(arguments.end(), c.plain.begin(), c.plain.end());
    arguments.push_back(c.path);
    ASSERT_EQ(RunProgram(arguments), 0);
    const auto expected = PnmPages(plain);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(pages[0].pixels.size(), expected[0].size());
    EXPECT_GT(InkedShare(pages[0]), 0.02);
    size_t differ = 0;
    for (size_t i = 0; i < expected[0].size(); ++i)
      differ += pages[0].pixels[i] != expected[0][i];
    EXPECT_EQ(differ, 0u) << "of " << expected[0].size() << " samples";
  }
}

TEST(GhostscriptSource, APdfRenderedBySeveralProcessesGivesThePagesOfOne) {
  TemporaryDirectory directory;
  const std::string pdf = directory.File("sample.pdf");
  ASSERT_EQ(MakePdf(kSample, pdf), 0);
  SourceFailure failure;
  // Every road: RGB and CMYK (behind its way back to RGB) as PWG raster,
  // rich black's CMYK and grey as PNM.
  const struct {
    PixelFormat format;
    int processes;
    host::BlackChoice black;
  } cases[] = {{PixelFormat::Rgb8, 2, host::BlackChoice::Ink},
               {PixelFormat::Rgb8, 8, host::BlackChoice::Ink},
               {PixelFormat::Cmyk8, 3, host::BlackChoice::Ink},
               {PixelFormat::Cmyk8, 3, host::BlackChoice::Rich},
               {PixelFormat::Gray8, 3, host::BlackChoice::Ink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.processes << " processes, format " << static_cast<int>(c.format) << ", black "
                 << static_cast<int>(c.black));
    RenderRequest oneProcess = A4At(30, c.format);
    oneProcess.black = c.black;
    auto one = OpenPageSource(pdf, oneProcess, &failure);
    ASSERT_TRUE(one) << failure.message;
    EXPECT_EQ(one->LaneCount(), 1);
    const auto expected = ReadAllPages(*one, &failure);
    ASSERT_TRUE(failure.message.empty()) << failure.message;
    ASSERT_EQ(expected.size(), 4u);
    const int processes = c.processes;
    RenderRequest request = oneProcess;
    request.documentProcesses = processes;
    // Read in order through the source...
    auto source = OpenPageSource(pdf, request, &failure);
    ASSERT_TRUE(source) << failure.message;
    EXPECT_EQ(source->LaneCount(), std::min(processes, 4));
    const auto pages = ReadAllPages(*source, &failure);
    EXPECT_TRUE(failure.message.empty()) << failure.message;
    ASSERT_EQ(pages.size(), expected.size());
    for (size_t i = 0; i < pages.size(); ++i)
      EXPECT_EQ(pages[i].pixels, expected[i].pixels) << "page " << i + 1;
    // ... and by lanes, each on a thread of its own.
    auto laned = OpenPageSource(pdf, request, &failure);
    ASSERT_TRUE(laned) << failure.message;
    const int lanes = laned->LaneCount();
    std::vector<std::vector<std::vector<uint8_t>>> read(static_cast<size_t>(lanes));
    std::vector<std::string> failures(static_cast<size_t>(lanes));
    {
      std::vector<std::jthread> threads;
      for (int lane = 0; lane < lanes; ++lane) {
        threads.emplace_back([&, lane] {
          const auto at = static_cast<size_t>(lane);
          PageInfo page;
          SourceFailure laneFailure;
          while (laned->NextPageOfLane(lane, &page, &laneFailure)) {
            const size_t bytes = host::LineBytesOf(page.format, page.width);
            std::vector<uint8_t> pixels(bytes * static_cast<size_t>(page.height));
            for (int y = 0; y < page.height; ++y) {
              if (!laned->ReadLineOfLane(lane, pixels.data() + bytes * static_cast<size_t>(y),
                                         &laneFailure)) {
                break;
              }
            }
            read[at].push_back(std::move(pixels));
          }
          failures[at] = laneFailure.message;
        });
      }
    }
    size_t total = 0;
    for (int lane = 0; lane < lanes; ++lane) {
      const auto at = static_cast<size_t>(lane);
      EXPECT_EQ(failures[at], "") << "lane " << lane;
      for (size_t k = 0; k < read[at].size(); ++k) {
        const size_t page = at + k * static_cast<size_t>(lanes);
        ASSERT_LT(page, expected.size());
        EXPECT_EQ(read[at][k], expected[page].pixels) << "page " << page + 1;
        ++total;
      }
    }
    EXPECT_EQ(total, expected.size());
  }
  // PostScript is a program whose pages may depend on each other: one
  // process renders it, whatever may be asked.
  RenderRequest request = A4At(30);
  request.documentProcesses = 4;
  auto ps = OpenPageSource(kSample, request, &failure);
  ASSERT_TRUE(ps) << failure.message;
  EXPECT_EQ(ps->LaneCount(), 1);
}

// A PDF of one page is rendered by one process even when several are
// allowed: the one started while its pages are counted, which gives the
// page a process alone on it gives. (One of several pages stops that
// process and shares the pages out, above.)
TEST(GhostscriptSource, APdfOfOnePageIsRenderedByOneProcessWhateverIsAllowed) {
  TemporaryDirectory directory;
  const std::string pdf = directory.File("one.pdf");
  ASSERT_EQ(RunProgram({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite",
                        "-dLastPage=1", "-sOutputFile=" + pdf, kSample}),
            0);
  SourceFailure failure;
  const RenderRequest alone = A4At(30, PixelFormat::Cmyk8);
  auto one = OpenPageSource(pdf, alone, &failure);
  ASSERT_TRUE(one) << failure.message;
  const auto expected = ReadAllPages(*one, &failure);
  ASSERT_TRUE(failure.message.empty()) << failure.message;
  ASSERT_EQ(expected.size(), 1u);
  RenderRequest request = alone;
  request.documentProcesses = 6;
  auto source = OpenPageSource(pdf, request, &failure);
  ASSERT_TRUE(source) << failure.message;
  EXPECT_EQ(source->LaneCount(), 1);
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].pixels, expected[0].pixels);
}

// A PDF of `pages` pages of 10 x 10 points, page n drawn by contents(n)
// (a page with no contents when it gives nothing).
std::string PdfOfSquarePages(int pages, const std::function<std::string(int)>& contents) {
  std::string kids;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  for (int page = 0; page < pages; ++page) {
    kids += std::to_string(objects.size() + 1) + " 0 R ";
    const std::string drawn = contents(page);
    if (drawn.empty()) {
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    } else {
      objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " +
                        std::to_string(objects.size() + 2) + " 0 R >>");
      objects.push_back(testing::PdfStream("", drawn));
    }
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return testing::PdfOfObjects(objects);
}

// Grey pixels of a 10 x 10 point paper at 72 dpi, by up to `processes`
// Ghostscript processes.
RenderRequest SquarePagesInGrey(int processes) {
  RenderRequest request;
  request.resolution = 72;
  request.paper = Paper{"tiny", 10 * 25.4 / 72, 10 * 25.4 / 72};
  request.documentFormat = PixelFormat::Gray8;
  request.documentProcesses = processes;
  return request;
}

// A PDF whose pages cannot be counted (the count does not take a path
// holding ':') goes through the process that started on the whole document
// while the count ran: every page once, in order, on one lane.
TEST(GhostscriptSource, APdfWhosePagesCannotBeCountedIsRenderedWholeByOneProcess) {
  TemporaryDirectory directory;
  constexpr int kPages = 3;
  const std::string pdf = directory.File("a:b.pdf");
  // Page n is inked on its first n + 1 columns of ten.
  testing::WriteText(pdf, PdfOfSquarePages(kPages, [](int page) {
                       return "0 g 0 0 " + std::to_string(page + 1) + " 10 re f";
                     }));
  const RenderRequest request = SquarePagesInGrey(4);
  SourceFailure failure;
  auto source = OpenPageSource(pdf, request, &failure);
  ASSERT_TRUE(source) << failure.message;
  EXPECT_EQ(source->LaneCount(), 1);
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  ASSERT_EQ(pages.size(), static_cast<size_t>(kPages));
  for (int page = 0; page < kPages; ++page) {
    const auto& pixels = pages[static_cast<size_t>(page)].pixels;
    ASSERT_EQ(pixels.size(), 100u);
    // The middle line: black up to the page's column, white after it.
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(pixels[50 + static_cast<size_t>(x)], x <= page ? 0 : 255)
          << "page " << page + 1 << ", column " << x;
  }
}

// Ghostscript takes no argument of more than about 2 KiB, so the lanes'
// page lists of a long PDF (more than a thousand pages for two lanes) do
// not fit: such a PDF is rendered whole, by one process.
TEST(GhostscriptSource, APdfTooLongForTheLanesPageListsIsRenderedByOneProcess) {
  TemporaryDirectory directory;
  constexpr int kPages = 1100;
  const std::string pdf = directory.File("long.pdf");
  testing::WriteText(pdf, PdfOfSquarePages(kPages, [](int) { return std::string(); }));
  const RenderRequest request = SquarePagesInGrey(2);
  SourceFailure failure;
  auto source = OpenPageSource(pdf, request, &failure);
  ASSERT_TRUE(source) << failure.message;
  EXPECT_EQ(source->LaneCount(), 1);
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  EXPECT_EQ(pages.size(), static_cast<size_t>(kPages));
}

TEST(GhostscriptSource, ADocumentGhostscriptRejectsFailsWithItsMessage) {
  TemporaryDirectory directory;
  const std::string broken = directory.File("broken.ps");
  testing::WriteText(broken, "%!PS\n0 0 moveto nosuchoperator\nshowpage\n");
  SourceFailure failure;
  auto source = OpenPageSource(broken, A4At(30), &failure);
  ASSERT_TRUE(source) << failure.message;
  PageInfo page;
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_EQ(failure.exitCode, kExitGhostscript);
  EXPECT_NE(failure.message.find("Ghostscript failed"), std::string::npos) << failure.message;
  EXPECT_NE(failure.message.find("undefined in nosuchoperator"), std::string::npos)
      << failure.message;
  // Once failed, it stays ended.
  EXPECT_FALSE(source->NextPage(&page, &failure));
}

TEST(GhostscriptSource, WhatTheDocumentPrintsStaysOutOfThePages) {
  TemporaryDirectory directory;
  const std::string chatty = directory.File("chatty.ps");
  testing::WriteText(chatty,
                     "%!PS\n(P6\n1 1\n255\nxyz) print flush\n0 setgray 0 0 72 72 rectfill "
                     "(more) = showpage\n");
  SourceFailure failure;
  auto source = OpenPageSource(chatty, A4At(20), &failure);
  ASSERT_TRUE(source) << failure.message;
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].info.width, A4At(20).PageWidth());
  // The inch square at the bottom left is black.
  EXPECT_EQ(*pages[0].Pixel(5, pages[0].info.height - 5), 0);
}

TEST(GhostscriptSource, AnErrorAfterAPageFailsTheDocumentAtTheNextPage) {
  TemporaryDirectory directory;
  const std::string broken = directory.File("second-page-broken.ps");
  testing::WriteText(broken, "%!PS\n0 0 72 72 rectfill showpage\nnosuchoperator\nshowpage\n");
  SourceFailure failure;
  auto source = OpenPageSource(broken, A4At(20), &failure);
  ASSERT_TRUE(source) << failure.message;
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_EQ(pages.size(), 1u);
  EXPECT_EQ(failure.exitCode, kExitGhostscript);
  EXPECT_NE(failure.message.find("undefined in nosuchoperator"), std::string::npos)
      << failure.message;
}

TEST(GhostscriptSource, APdfGhostscriptCannotReadFailsWithItsMessage) {
  TemporaryDirectory directory;
  const std::string broken = directory.File("broken.pdf");
  testing::WriteText(broken, "%PDF-1.4\nthis is not really a PDF\n%%EOF\n");
  // The same whether one process or several may render it.
  for (const int processes : {1, 4}) {
    SCOPED_TRACE(::testing::Message() << processes << " processes");
    RenderRequest request = A4At(30);
    request.documentProcesses = processes;
    SourceFailure failure;
    auto source = OpenPageSource(broken, request, &failure);
    ASSERT_TRUE(source) << failure.message;
    PageInfo page;
    EXPECT_FALSE(source->NextPage(&page, &failure));
    EXPECT_EQ(failure.exitCode, kExitGhostscript);
    EXPECT_NE(failure.message.find("Error"), std::string::npos) << failure.message;
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(GhostscriptSource, ADocumentWithoutPagesIsAFailure) {
  TemporaryDirectory directory;
  const std::string empty = directory.File("nothing.ps");
  testing::WriteText(empty, "%!PS\n(no page here) pop\n");
  SourceFailure failure;
  auto source = OpenPageSource(empty, A4At(30), &failure);
  ASSERT_TRUE(source) << failure.message;
  PageInfo page;
  EXPECT_FALSE(source->NextPage(&page, &failure));
  EXPECT_EQ(failure.exitCode, kExitGhostscript);
  EXPECT_NE(failure.message.find("no pages"), std::string::npos) << failure.message;
}

TEST(GhostscriptSource, AMissingGhostscriptSaysHowToGetOne) {
  RenderRequest request = A4At(30);
  request.ghostscript = "/nonexistent/bin/gs";
  SourceFailure failure;
  EXPECT_FALSE(OpenPageSource(kSample, request, &failure));
  EXPECT_EQ(failure.exitCode, kExitGhostscript);
  EXPECT_NE(failure.message.find("--gs"), std::string::npos) << failure.message;
  // Not on PATH either.
  const char* path = std::getenv("PATH");
  const std::string saved = path ? path : "";
  setenv("PATH", "/nonexistent", 1);
  request.ghostscript.clear();
  EXPECT_FALSE(OpenPageSource(kSample, request, &failure));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(failure.exitCode, kExitGhostscript);
  EXPECT_NE(failure.message.find("install ghostscript"), std::string::npos) << failure.message;
}

TEST(GhostscriptSource, APathThatLooksLikeAnOptionIsReadAsAFile) {
  TemporaryDirectory directory;
  const std::string name = "-dNOSAFER.ps";
  testing::WriteText(directory.File(name),
                     "%!PS\n0 0 0 setrgbcolor 0 0 100 100 rectfill showpage\n");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  SourceFailure failure;
  auto source = OpenPageSource(name, A4At(30), &failure);
  std::filesystem::current_path(previous);
  ASSERT_TRUE(source) << failure.message;
  const auto pages = ReadAllPages(*source, &failure);
  EXPECT_TRUE(failure.message.empty()) << failure.message;
  EXPECT_EQ(pages.size(), 1u);
}

TEST(GhostscriptSource, DroppingTheSourceMidDocumentStopsGhostscript) {
  SourceFailure failure;
  const auto started = std::chrono::steady_clock::now();
  {
    auto source = OpenPageSource(kSample, A4At(150), &failure);
    ASSERT_TRUE(source) << failure.message;
    PageInfo page;
    ASSERT_TRUE(source->NextPage(&page, &failure)) << failure.message;
    std::vector<uint8_t> line(host::LineBytesOf(page.format, page.width));
    ASSERT_TRUE(source->ReadLine(line.data(), &failure));
  }
  // The child was killed and reaped: none is left to wait for.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // So are all the processes of a PDF rendered side by side.
  TemporaryDirectory directory;
  const std::string pdf = directory.File("sample.pdf");
  ASSERT_EQ(MakePdf(kSample, pdf), 0);
  {
    RenderRequest request = A4At(150);
    request.documentProcesses = 3;
    auto source = OpenPageSource(pdf, request, &failure);
    ASSERT_TRUE(source) << failure.message;
    EXPECT_EQ(source->LaneCount(), 3);
    PageInfo page;
    ASSERT_TRUE(source->NextPage(&page, &failure)) << failure.message;
    std::vector<uint8_t> line(host::LineBytesOf(page.format, page.width));
    ASSERT_TRUE(source->ReadLine(line.data(), &failure));
  }
  // The child was killed and reaped: none is left to wait for.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(GhostscriptMessages, ShowErrorLinesAndTheLastLinesShortened) {
  const std::string messages =
      "Error: /undefined in foo\nOperand stack:\n   foo\nExecution stack:\n" +
      std::string(400, 'x') +
      "\nCurrent file position is 14\nGPL Ghostscript: Unrecoverable "
      "error, exit code 1\n";
  const std::string shown = GhostscriptMessagesWorthShowing(messages);
  EXPECT_EQ(shown,
            "  Error: /undefined in foo\n  " + std::string(160, 'x') +
                "...\n  Current file position is 14\n  GPL Ghostscript: Unrecoverable error, "
                "exit code 1");
  EXPECT_EQ(GhostscriptMessagesWorthShowing(""), "");
  // Ghostscript's banner and page progress are left out; its errors are not.
  const std::string banner =
      "GPL Ghostscript 10.0.0 (2022-09-21)\nCopyright (C) 2022 Artifex Software, Inc.  All "
      "rights reserved.\nThis software is supplied under the GNU AGPLv3 and comes with NO "
      "WARRANTY:\nsee the file COPYING for details.\nProcessing pages 1 through 2.\nPage 1\n"
      "Page 2\n";
  EXPECT_EQ(GhostscriptMessagesWorthShowing(banner), "");
  EXPECT_EQ(GhostscriptMessagesWorthShowing(banner + "Page 2 of the proofs is missing\n"),
            "  Page 2 of the proofs is missing");
  EXPECT_EQ(GhostscriptMessagesWorthShowing(banner + messages), shown);
}

}  // namespace
}  // namespace corvane::print
