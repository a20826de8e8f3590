// SPDX-License-Identifier: Apache-2.0
// The printer application as IPP clients see it: a real server on a free
// loopback port with its state, spool and log in a temporary directory, a
// printer of each family printing into files, jobs submitted with ipptool,
// and every stream decoded by the team's decoder.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corvane/host/page_planes.h"
#include "corvane/stream_decoder.h"
#include "printer_app/media_types.h"
#include "printer_app/mode_choice.h"
#include "test_documents.h"
#include "test_processes.h"

namespace corvane::printer_app::testing {
namespace {

namespace fs = std::filesystem;
using decode::Ink;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The attributes ipptool DISPLAYs: "        name (type) = value".
std::map<std::string, std::string> Displayed(const std::string& output) {
  std::map<std::string, std::string> values;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t open = line.find(" (");
    const size_t equals = line.find(") = ");
    if (line.rfind("        ", 0) != 0 || open == std::string::npos || equals == std::string::npos)
      continue;
    const std::string name = line.substr(8, open - 8);
    if (name.find(' ') != std::string::npos) continue;
    values[name] = line.substr(equals + 4);
  }
  return values;
}

constexpr const char* kPrintTest = R"({
	NAME "Print-Job"
	OPERATION Print-Job
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $user
	ATTR name job-name $jobname
	ATTR mimeMediaType document-format $format
	GROUP job-attributes-tag
	ATTR keyword print-color-mode $colormode
	ATTR enum print-quality $quality
	ATTR resolution printer-resolution $resolution
	ATTR collection media-col {
		MEMBER keyword media-size-name $media
		MEMBER keyword media-type $mediatype
	}
	FILE $filename
	DELAY "0,0.1"
	STATUS successful-ok
	STATUS server-error-busy REPEAT-MATCH REPEAT-LIMIT 1200
	EXPECT job-id OF-TYPE integer WITH-VALUE >0
	DISPLAY job-id
}
)";

// The same with copies and a page range.
constexpr const char* kPrintCopiesTest = R"({
	NAME "Print-Job with copies and page-ranges"
	OPERATION Print-Job
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $user
	ATTR name job-name $jobname
	ATTR mimeMediaType document-format $format
	GROUP job-attributes-tag
	ATTR integer copies $copies
	ATTR rangeOfInteger page-ranges $ranges
	ATTR enum print-quality 3
	ATTR keyword media iso_a6_105x148mm
	FILE $filename
	STATUS successful-ok
	EXPECT job-id OF-TYPE integer WITH-VALUE >0
	DISPLAY job-id
}
)";

constexpr const char* kWaitTest = R"({
	NAME "Wait for the job"
	OPERATION Get-Job-Attributes
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR integer job-id $jobid
	ATTR name requesting-user-name $user
	STATUS successful-ok
	DELAY "0,0.1"
	EXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH REPEAT-LIMIT 3000
	DISPLAY job-state
	DISPLAY job-state-message
	DISPLAY job-state-reasons
	DISPLAY job-impressions-completed
}
)";

constexpr const char* kAttributesTest = R"({
	NAME "Get-Printer-Attributes"
	OPERATION Get-Printer-Attributes
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR keyword requested-attributes all
	STATUS successful-ok
	DISPLAY print-quality-supported
	DISPLAY print-quality-default
	DISPLAY print-color-mode-supported
	DISPLAY print-color-mode-default
	DISPLAY printer-resolution-supported
	DISPLAY media-type-supported
	DISPLAY media-col-default
	DISPLAY media-supported
	DISPLAY document-format-supported
	DISPLAY printer-make-and-model
}
)";

// Under LeakSanitizer, what PAPPL's main loop leaks is not ours to report.
constexpr const char* kLeakSuppressions =
    "LSAN_OPTIONS=suppressions=" CORVANE_PRINTER_APP_LSAN_SUPPRESSIONS;

// One server for the whole suite.
struct Server {
  std::string dir;
  int port = -1;
  pid_t pid = -1;
  std::vector<std::string> env;  // for the server and its sub-commands

  std::string Uri(const std::string& printer) const {
    return "ipp://localhost:" + std::to_string(port) + "/ipp/print/" + printer;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
};

class PrinterAppServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  static void StartServer();

  static RunResult App(std::vector<std::string> args) {
    args.insert(args.begin(), CORVANE_PRINTER_APP_PATH);
    return RunProgram(args, server_->env, 60);
  }

  static RunResult Ipptool(const std::string& printer, const std::string& test,
                           const std::vector<std::string>& defines, int timeoutSeconds = 120) {
    std::vector<std::string> args = {"ipptool", "-t"};
    for (const std::string& d : defines) {
      args.push_back("-d");
      args.push_back(d);
    }
    args.push_back(server_->Uri(printer));
    args.push_back(server_->Path(test));
    return RunProgram(args, {}, timeoutSeconds);
  }

  struct Submission {
    std::string printer;
    std::string name;
    int id = -1;
  };

  // Print-Job; the job's id, or -1 with the reason in a test failure.
  static Submission Submit(const std::string& printer, const std::string& name,
                           const std::string& document, const std::string& format,
                           const std::string& colorMode, int quality, const std::string& resolution,
                           const std::string& media, const std::string& mediaType) {
    const RunResult run =
        Ipptool(printer, "print.test",
                {"jobname=" + name, "filename=" + server_->Path(document), "format=" + format,
                 "colormode=" + colorMode, "quality=" + std::to_string(quality),
                 "resolution=" + resolution, "media=" + media, "mediatype=" + mediaType});
    Submission job{printer, name, -1};
    const auto values = Displayed(run.output);
    if (run.output.find("[PASS]") != std::string::npos && values.count("job-id")) {
      job.id = std::atoi(values.at("job-id").c_str());
    }
    EXPECT_GT(job.id, 0) << name << ": " << run.output;
    return job;
  }

  // Waits until the job has ended and gives its state attributes.
  // PAPPL 1.3.1 now and then drops a status request's connection while a
  // job ends (the client reads no response; the server answers again a few
  // seconds later), so a request the server never answered is asked again.
  static std::map<std::string, std::string> Wait(const Submission& job) {
    RunResult run;
    for (int attempt = 0; attempt < 3; ++attempt) {
      run = Ipptool(job.printer, "wait.test", {"jobid=" + std::to_string(job.id)}, 300);
      if (run.output.find("Unable to read response") == std::string::npos) break;
    }
    EXPECT_NE(run.output.find("[PASS]"), std::string::npos) << job.name << ": " << run.output;
    return Displayed(run.output);
  }

  // Each job's stream is a file of its own: the job's id and name.
  static std::string OutputOf(const Submission& job) {
    return server_->Path((job.printer == "fama" ? "out-a/" : "out-b/") + std::to_string(job.id) +
                         "-" + job.name + ".prn");
  }

  static bool ServerRuns() {
    int status = 0;
    return server_->pid > 0 && waitpid(server_->pid, &status, WNOHANG) == 0;
  }

  static Server* server_;
};

Server* PrinterAppServer::server_ = nullptr;

void PrinterAppServer::StartServer() {
  server_->port = FreeLoopbackPort();
  ASSERT_GT(server_->port, 0);
  server_->pid = StartProgram(
      {CORVANE_PRINTER_APP_PATH, "server", "-o", "server-port=" + std::to_string(server_->port),
       "-o", "spool-directory=" + server_->Path("spool"), "-o",
       "log-file=" + server_->Path("server.log"), "-o", "state-file=" + server_->Path("state"),
       "-o", "module-directory=" CORVANE_MODULE_DIRECTORY, "-o", "log-level=debug"},
      server_->env, server_->Path("server.out"));
  ASSERT_GT(server_->pid, 0);
  ASSERT_TRUE(WaitForPort(server_->port, server_->pid, 30))
      << ReadFile(server_->Path("server.out"));
  for (int i = 0; i < 200 && !fs::exists(server_->Path("corvane-printer-app.sock")); ++i) {
    usleep(50000);
  }
  // A sub-command that finds no server starts one of its own.
  ASSERT_TRUE(fs::exists(server_->Path("corvane-printer-app.sock")));
}

void PrinterAppServer::SetUpTestSuite() {
  server_ = new Server;
  char dir[] = "/tmp/corvane-printer-app-test.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  server_->dir = dir;
  // PAPPL's sub-commands reach the server through a control socket, which it
  // keeps in $SNAP_COMMON when that is set (else in /run or /tmp, shared by
  // every run on the machine).
  server_->env = {"SNAP_COMMON=" + server_->dir, kLeakSuppressions};

  WritePostScript(server_->Path("doc.ps"));
  ASSERT_EQ(MakePdf(server_->Path("doc.ps"), server_->Path("doc.pdf")), "");
  ASSERT_EQ(MakePwgRaster(server_->Path("doc.ps"), server_->Path("doc-rgb.pwg"), 300, false), "");
  ASSERT_EQ(MakePwgRaster(server_->Path("doc.ps"), server_->Path("doc-grey.pwg"), 300, true), "");
  // 20000 pixels at 600 dpi: wider than any print mode above draft takes.
  ASSERT_EQ(MakeWidePwgRaster(server_->Path("wide.pwg"), 600, 2400, 48), "");
  ASSERT_TRUE(WriteJpeg(server_->Path("bands.jpg"), 600, 400));
  WriteFile(server_->Path("broken.pdf"), "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n%%EOF\n");
  WriteFile(server_->Path("print.test"), kPrintTest);
  WriteFile(server_->Path("print-copies.test"), kPrintCopiesTest);
  WriteFile(server_->Path("wait.test"), kWaitTest);
  WriteFile(server_->Path("attributes.test"), kAttributesTest);
  ASSERT_EQ(mkdir(server_->Path("out-a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(server_->Path("out-b").c_str(), 0700), 0);

  StartServer();
  if (::testing::Test::HasFatalFailure()) return;
  for (const auto& [name, driver, out] :
       {std::tuple{"fama", "corvane_a", "out-a"}, std::tuple{"famb", "corvane_b", "out-b"}}) {
    const RunResult add =
        App({"add", "-d", name, "-m", driver, "-v", "file://" + server_->Path(out)});
    ASSERT_TRUE(add.Succeeded()) << name << ": " << add.output;
  }
}

void PrinterAppServer::TearDownTestSuite() {
  if (!server_) return;
  if (::testing::UnitTest::GetInstance()->Failed()) {
    std::cout << "---- server log ----\n"
              << ReadFile(server_->Path("server.log")) << "\n"
              << "---- server output ----\n"
              << ReadFile(server_->Path("server.out")) << "\n";
  }
  if (server_->pid > 0) {
    // An idle server runs no helper (no Ghostscript left from a job).
    EXPECT_EQ(ChildrenOf(server_->pid), std::vector<pid_t>{});
    const int status = StopProgram(server_->pid, 60);
    EXPECT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "server wait status " << status << "\n"
        << ReadFile(server_->Path("server.out"));
    EXPECT_EQ(ProcessesMentioning(server_->dir), std::vector<pid_t>{});
    EXPECT_EQ(ProcessesMentioning(CORVANE_PRINTER_APP_PATH), std::vector<pid_t>{});
  }
  std::error_code error;
  fs::remove_all(server_->dir, error);
  EXPECT_FALSE(fs::exists(server_->dir));
  delete server_;
  server_ = nullptr;
}

std::set<Ink> InksOf(const std::string& letters) {
  std::set<Ink> inks;
  for (char c : letters)
    inks.insert(*decode::InkFromLetter(static_cast<uint8_t>(c)));
  return inks;
}

std::string LettersOf(const std::set<Ink>& inks) {
  std::string letters;
  for (Ink ink : inks)
    letters += std::string(decode::InkName(ink));
  return letters;
}

TEST_F(PrinterAppServer, OffersWhatThePrintModesOffer) {
  struct Case {
    const char* printer;
    host::Family family;
    const char* makeAndModel;
  };
  for (const Case& c : {Case{"fama", host::Family::A, "Corvane Family A (model 605)"},
                        Case{"famb", host::Family::B, "Corvane Family B (model 604)"}}) {
    SCOPED_TRACE(c.printer);
    const RunResult run = Ipptool(c.printer, "attributes.test", {});
    ASSERT_NE(run.output.find("[PASS]"), std::string::npos) << run.output;
    auto values = Displayed(run.output);
    EXPECT_EQ(values["print-quality-supported"], "draft,normal,high");
    EXPECT_EQ(values["print-quality-default"], "normal");
    EXPECT_EQ(values["print-color-mode-supported"], "auto,color,monochrome");
    EXPECT_EQ(values["print-color-mode-default"], "color");
    EXPECT_EQ(values["printer-resolution-supported"], "300dpi,600dpi");
    EXPECT_EQ(values["printer-make-and-model"], c.makeAndModel);
    std::string types;
    for (const MediaTypeName& type : MediaTypesOf(c.family)) {
      if (!types.empty()) types += ',';
      types += type.keyword;
    }
    EXPECT_EQ(values["media-type-supported"], types);
    EXPECT_EQ(values["media-type-supported"].find("self-adhesive-film") != std::string::npos,
              c.family == host::Family::B);
    EXPECT_NE(values["media-col-default"].find("media-type=stationery"), std::string::npos);
    EXPECT_NE(values["media-col-default"].find("iso_a4_210x297mm"), std::string::npos);
    for (const char* size : {"iso_a4_210x297mm", "na_letter_8.5x11in", "na_legal_8.5x14in"}) {
      EXPECT_NE(values["media-supported"].find(size), std::string::npos) << size;
    }
    for (const char* format : {"application/pdf", "application/postscript", "image/jpeg",
                               "image/png", "image/pwg-raster", "image/urf"}) {
      EXPECT_NE(values["document-format-supported"].find(format), std::string::npos) << format;
    }
  }
}

TEST_F(PrinterAppServer, PrintsDocumentsOfEveryKindInTheModeAsked) {
  struct Case {
    const char* name;
    const char* printer;
    const char* document;
    const char* format;
    const char* colorMode;
    int quality;  // 3 draft, 4 normal, 5 high
    const char* media;
    const char* mediaType;
    size_t pages;
    const char* allowedInks;
    const char* requiredInks;
    size_t widthBytes;    // 0: not checked
    const char* warning;  // logged for the job when no mode prints what was asked; or ""
  };
  const Case cases[] = {
      // PDF and PostScript through Ghostscript; 1240 pixels across A6 at 300 dpi.
      {"pdf-a-draft-colour", "fama", "doc.pdf", "application/pdf", "color", 3, "iso_a6_105x148mm",
       "stationery", 2, "CMYK", "CMYK", 155, ""},
      {"pdf-b-high-mono", "famb", "doc.pdf", "application/pdf", "monochrome", 5, "iso_a6_105x148mm",
       "stationery", 2, "K", "K", 620, ""},
      {"ps-a-normal-colour", "fama", "doc.ps", "application/postscript", "color", 4,
       "iso_a6_105x148mm", "stationery", 2, "CMYK", "CMYK", 310, ""},
      // JPEG through PAPPL, placed inside the margins.
      {"jpeg-a-normal-photo", "fama", "bands.jpg", "image/jpeg", "color", 4, "na_index-4x6_4x6in",
       "photographic-glossy", 1, "CMYk", "CMYk", 0, ""},
      {"jpeg-b-draft-mono", "famb", "bands.jpg", "image/jpeg", "monochrome", 3,
       "na_index-4x6_4x6in", "stationery", 1, "K", "K", 0, ""},
      // Envelopes print at high quality only: a draft job prints at high.
      {"jpeg-a-envelope-draft", "fama", "bands.jpg", "image/jpeg", "color", 3, "iso_dl_110x220mm",
       "envelope", 1, "CMYk", "CMYk", 0, "printing with quality high instead"},
      // PWG raster as it comes, at its own resolution.
      {"pwg-b-normal-colour", "famb", "doc-rgb.pwg", "image/pwg-raster", "color", 4,
       "iso_a6_105x148mm", "stationery", 2, "CMYK", "CMYK", 310, ""},
      {"pwg-a-high-grey", "fama", "doc-grey.pwg", "image/pwg-raster", "monochrome", 5,
       "iso_a6_105x148mm", "stationery-inkjet", 2, "K", "K", 310, ""},
      // A grey page prints in monochrome, whatever the job asked.
      {"pwg-a-grey-colour-asked", "fama", "doc-grey.pwg", "image/pwg-raster", "color", 4,
       "iso_a6_105x148mm", "stationery", 2, "K", "K", 310, ""},
      {"pwg-b-auto-grey", "famb", "doc-grey.pwg", "image/pwg-raster", "auto", 4, "iso_a6_105x148mm",
       "stationery", 2, "K", "K", 310, ""},
  };
  // One job at a time: PAPPL 1.3.1 can deadlock when a printer's job ends
  // while a document for the same printer is being received and the state is
  // being saved.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Submission job = Submit(c.printer, c.name, c.document, c.format, c.colorMode, c.quality,
                                  "300dpi", c.media, c.mediaType);
    if (job.id <= 0) continue;
    auto state = Wait(job);
    ASSERT_EQ(state["job-state"], "completed") << state["job-state-message"];
    if (*c.warning != '\0') {
      const std::string log = ReadFile(server_->Path("server.log"));
      EXPECT_NE(log.find("[Job " + std::to_string(job.id) + "] Media type"), std::string::npos);
      EXPECT_NE(log.find(c.warning), std::string::npos);
    }

    const std::string stream = ReadFile(OutputOf(job));
    ASSERT_FALSE(stream.empty()) << OutputOf(job);
    const decode::DecodeResult decoded =
        decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    ASSERT_TRUE(decoded.ok) << decoded.error << " at " << decoded.errorOffset;
    ASSERT_EQ(decoded.pages.size(), c.pages);
    std::set<Ink> seen;
    for (const decode::Page& page : decoded.pages) {
      EXPECT_EQ(page.linesPerBlock, 16);
      EXPECT_GT(page.heightLines, 0);
      for (const decode::Plane& plane : page.planes) {
        if (!plane.lines.empty()) seen.insert(plane.ink);
      }
      if (c.widthBytes) {
        EXPECT_NEAR(page.WidthBytes(), c.widthBytes, 1);
      }
    }
    const std::set<Ink> allowed = InksOf(c.allowedInks);
    for (Ink ink : seen)
      EXPECT_TRUE(allowed.count(ink)) << "ink " << decode::InkName(ink);
    for (Ink ink : InksOf(c.requiredInks)) {
      EXPECT_TRUE(seen.count(ink)) << "no " << decode::InkName(ink) << " in " << LettersOf(seen);
    }
  }
}

// The packed planes the host library makes of an 8-bit sRGB PWG raster
// file in a mode, with a halftoner, a fresh one for each page:
// [page][source plane][line]. Empty when the file cannot be read.
std::vector<std::vector<std::vector<std::vector<uint8_t>>>> HostPlanesOf(
    const std::string& path, const host::PrintMode& mode, host::HalftoneMethod halftone) {
  std::vector<std::vector<std::vector<std::vector<uint8_t>>>> pages;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return pages;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  while (raster && cupsRasterReadHeader2(raster, &header)) {
    host::PlaneMakerOptions options;
    options.halftone = halftone;
    std::string error;
    const int width = static_cast<int>(header.cupsWidth);
    auto maker = host::MakePlaneMaker(mode, host::PixelFormat::Rgb8, width, options, &error);
    EXPECT_TRUE(maker) << error;
    if (!maker) break;
    auto& page = pages.emplace_back(static_cast<size_t>(mode.sourcePlaneCount));
    std::vector<uint8_t> pixels(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      EXPECT_EQ(cupsRasterReadPixels(raster, pixels.data(), header.cupsBytesPerLine),
                header.cupsBytesPerLine);
      LineInput line{};
      EXPECT_TRUE(
          maker->MakeLine(pixels.data(), pixels.size(), static_cast<int32_t>(y), &line, &error))
          << error;
      for (int p = 0; p < mode.sourcePlaneCount; ++p) {
        const uint8_t* data = line.planeLines[p].data;
        page[static_cast<size_t>(p)].emplace_back(
            data,
            data + host::PackedLineBytes(width, mode.planes[static_cast<size_t>(p)].bitsPerPixel));
      }
    }
  }
  if (raster) cupsRasterClose(raster);
  close(fd);
  return pages;
}

// Each quality prints with its halftoner: draft with the ordered dither
// (fast, its lines independent), the others with error diffusion. PWG raster
// reaches the callbacks as it is, so the stream's planes are exactly what
// the host library makes of the file's pixels with that halftoner.
TEST_F(PrinterAppServer, PrintsEachQualityWithItsHalftoner) {
  struct Case {
    const char* name;
    int quality;  // 3 draft, 4 normal, 5 high
    JobQuality printed;
    host::HalftoneMethod halftone;
  };
  const Case cases[] = {
      {"halftone-draft", 3, JobQuality::Draft, host::HalftoneMethod::Ordered},
      {"halftone-normal", 4, JobQuality::Normal, host::HalftoneMethod::Diffusion},
      {"halftone-high", 5, JobQuality::High, host::HalftoneMethod::Diffusion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<ModeChoice> choice = ChooseMode(
        {host::Family::A, *MediaCodeOf(host::Family::A, "stationery"), c.printed, false}, &error);
    ASSERT_TRUE(choice) << error;
    ASSERT_EQ(choice->mode.outputPlaneCount, choice->mode.sourcePlaneCount);
    const auto expected = HostPlanesOf(server_->Path("doc-rgb.pwg"), choice->mode, c.halftone);
    ASSERT_EQ(expected.size(), 2u);

    const Submission job = Submit("fama", c.name, "doc-rgb.pwg", "image/pwg-raster", "color",
                                  c.quality, "300dpi", "iso_a6_105x148mm", "stationery");
    if (job.id <= 0) continue;
    auto state = Wait(job);
    ASSERT_EQ(state["job-state"], "completed") << state["job-state-message"];
    const std::string stream = ReadFile(OutputOf(job));
    const decode::DecodeResult decoded =
        decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    ASSERT_TRUE(decoded.ok) << decoded.error << " at " << decoded.errorOffset;
    ASSERT_EQ(decoded.pages.size(), expected.size());
    std::istringstream inks(InkListOf(choice->mode));
    for (int p = 0; p < choice->mode.sourcePlaneCount; ++p) {
      std::string letter;
      inks >> letter;
      const Ink ink = *decode::InkFromLetter(static_cast<uint8_t>(letter[0]));
      for (size_t n = 0; n < expected.size(); ++n) {
        const decode::Plane* plane = decoded.pages[n].FindPlane(ink);
        const auto& lines = expected[n][static_cast<size_t>(p)];
        size_t differing = 0;
        for (size_t y = 0; y < lines.size(); ++y) {
          const std::vector<uint8_t> got =
              plane ? plane->LinePadded(static_cast<int64_t>(y), lines[y].size())
                    : std::vector<uint8_t>(lines[y].size(), 0);
          if (got != lines[y]) ++differing;
        }
        EXPECT_EQ(differing, 0u) << "page " << n + 1 << ", ink " << letter << ": " << differing
                                 << " of " << lines.size() << " lines differ";
      }
    }
  }
}

// The log's time of day, in milliseconds, of the first line that holds both
// texts; -1 when there is none.
long long LogTime(const std::string& log, const std::string& a, const std::string& b) {
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(a) == std::string::npos || line.find(b) == std::string::npos) continue;
    // "I [2026-12-20T14:12:11.692Z] ...": hours, minutes, seconds, milliseconds.
    const size_t t = line.find('T');
    if (t == std::string::npos || line.size() < t + 13) continue;
    const int h = std::atoi(line.substr(t + 1, 2).c_str());
    const int m = std::atoi(line.substr(t + 4, 2).c_str());
    const int s = std::atoi(line.substr(t + 7, 2).c_str());
    const int ms = std::atoi(line.substr(t + 10, 3).c_str());
    return ((h * 60LL + m) * 60 + s) * 1000 + ms;
  }
  return -1;
}

TEST_F(PrinterAppServer, PrintsTheCopiesAndPagesAsked) {
  const RunResult run = Ipptool("fama", "print-copies.test",
                                {"jobname=copies", "filename=" + server_->Path("doc.pdf"),
                                 "format=application/pdf", "copies=2", "ranges=2-2"});
  const auto values = Displayed(run.output);
  ASSERT_TRUE(values.count("job-id")) << run.output;
  const Submission job{"fama", "copies", std::atoi(values.at("job-id").c_str())};
  ASSERT_EQ(Wait(job)["job-state"], "completed");
  const std::string stream = ReadFile(OutputOf(job));
  const decode::DecodeResult decoded =
      decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  ASSERT_TRUE(decoded.ok) << decoded.error;
  // Page 2 (the grey ramp) twice, the same both times.
  ASSERT_EQ(decoded.pages.size(), 2u);
  const decode::Page& first = decoded.pages[0];
  const decode::Page& second = decoded.pages[1];
  ASSERT_EQ(first.planes.size(), second.planes.size());
  ASSERT_FALSE(first.planes.empty());
  for (size_t p = 0; p < first.planes.size(); ++p) {
    EXPECT_EQ(first.planes[p].ink, second.planes[p].ink);
    EXPECT_EQ(first.planes[p].bytes, second.planes[p].bytes);
  }
  // Page 2's ink starts 80 points (333 lines) from the top, page 1's
  // colour bars at 30 points (123 lines).
  int64_t top = INT64_MAX;
  for (const decode::Plane& plane : first.planes) {
    if (!plane.lines.empty()) top = std::min(top, plane.lines.front().line);
  }
  EXPECT_GT(top, 300);
  EXPECT_LT(top, 360);
}

// A test file without the blocks (the { ... } at the top level) for which
// drop is true.
std::string WithoutBlocks(const std::string& text, bool (*drop)(const std::string& block)) {
  std::istringstream lines(text);
  std::string kept, block, line;
  bool inBlock = false;
  while (std::getline(lines, line)) {
    if (!inBlock && line == "{") inBlock = true;
    if (!inBlock) {
      kept += line + "\n";
      continue;
    }
    block += line + "\n";
    if (line == "}") {
      if (!drop(block)) kept += block;
      block.clear();
      inBlock = false;
    }
  }
  return kept;
}

TEST_F(PrinterAppServer, TwoPrintersPrintAtTheSameTime) {
  const Submission a = Submit("fama", "together-a", "doc.pdf", "application/pdf", "color", 4,
                              "600dpi", "iso_a6_105x148mm", "stationery");
  const Submission b = Submit("famb", "together-b", "doc.ps", "application/postscript", "color", 4,
                              "600dpi", "iso_a6_105x148mm", "stationery");
  ASSERT_GT(a.id, 0);
  ASSERT_GT(b.id, 0);
  EXPECT_EQ(Wait(a)["job-state"], "completed");
  EXPECT_EQ(Wait(b)["job-state"], "completed");
  // Each job's module job opened before the other's ended.
  const std::string log = ReadFile(server_->Path("server.log"));
  const long long startA = LogTime(log, "\"together-a\" on fama", "media code");
  const long long endA = LogTime(log, "\"together-a\"", "to the printer");
  const long long startB = LogTime(log, "\"together-b\" on famb", "media code");
  const long long endB = LogTime(log, "\"together-b\"", "to the printer");
  ASSERT_TRUE(startA >= 0 && endA >= 0 && startB >= 0 && endB >= 0) << log;
  EXPECT_LT(startA, endB);
  EXPECT_LT(startB, endA);
  for (const Submission& job : {a, b}) {
    const std::string stream = ReadFile(OutputOf(job));
    const decode::DecodeResult decoded =
        decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    EXPECT_TRUE(decoded.ok) << job.name << ": " << decoded.error;
    EXPECT_EQ(decoded.pages.size(), 2u) << job.name;
  }
}

TEST_F(PrinterAppServer, AJobThatCannotPrintFailsWithAMessageAndNoStream) {
  struct Case {
    const char* name;
    const char* document;
    const char* format;
    const char* logged;  // what the job's log says
  };
  const Case cases[] = {
      {"too-wide", "wide.pwg", "image/pwg-raster", "pixels wide"},
      {"broken-pdf", "broken.pdf", "application/pdf", "Ghostscript could not render"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Submission job = Submit("fama", c.name, c.document, c.format, "color", 4, "600dpi",
                                  "iso_a4_210x297mm", "stationery");
    ASSERT_GT(job.id, 0);
    auto state = Wait(job);
    EXPECT_EQ(state["job-state"], "aborted");
    const std::string log = ReadFile(server_->Path("server.log"));
    EXPECT_GE(LogTime(log, "[Job " + std::to_string(job.id) + "]", c.logged), 0) << log;
    // Nothing reached the printer that it could take for a page.
    const std::string stream = ReadFile(OutputOf(job));
    const decode::DecodeResult decoded =
        decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    EXPECT_TRUE(decoded.pages.empty());
  }
}

// ipp-everywhere.test from cups-ipp-utils, and the IPP/1.1 and 2.0 tests it
// includes, with the files they name. Left out: the tests that print PWG's
// sample rasters (those files are not installed), and the Print-Job with
// job-hold-until and its Release-Job (PAPPL 1.3.1 answers that Print-Job
// without job-state-reasons). ipptool reads every file a test names before it
// runs, so the documents of the tests NOPRINT skips are our own.
TEST_F(PrinterAppServer, PassesTheIppEverywhereTests) {
  std::string source;
  for (const char* dir : {"/usr/share/cups/ipptool", "/usr/local/share/cups/ipptool"}) {
    if (fs::exists(std::string(dir) + "/ipp-everywhere.test")) source = dir;
  }
  ASSERT_FALSE(source.empty()) << "ipp-everywhere.test is not installed (cups-ipp-utils)";
  const std::string dir = server_->Path("ipptool");
  fs::create_directory(dir);
  fs::copy_file(source + "/ipp-2.0.test", dir + "/ipp-2.0.test",
                fs::copy_options::overwrite_existing);
  WriteFile(dir + "/ipp-1.1.test",
            WithoutBlocks(ReadFile(source + "/ipp-1.1.test"), [](const std::string& block) {
              return block.find("NAME \"Print-Job with job-hold-until\"") != std::string::npos ||
                     block.find("NAME \"Release-Job\"") != std::string::npos;
            }));
  WriteFile(dir + "/ipp-everywhere.test",
            WithoutBlocks(ReadFile(source + "/ipp-everywhere.test"), [](const std::string& block) {
              return block.find("pwg-raster-samples") != std::string::npos;
            }));
  for (const auto& [copy, original] :
       {std::pair{"color.jpg", "bands.jpg"}, std::pair{"gray.jpg", "bands.jpg"},
        std::pair{"document-a4.pdf", "doc.pdf"}, std::pair{"document-letter.pdf", "doc.pdf"},
        std::pair{"document-a4.ps", "doc.ps"}, std::pair{"document-letter.ps", "doc.ps"}}) {
    fs::copy_file(server_->Path(original), dir + "/" + copy, fs::copy_options::overwrite_existing);
  }

  for (const char* printer : {"fama", "famb"}) {
    SCOPED_TRACE(printer);
    const RunResult run =
        RunProgram({"ipptool", "-t", "-d", "NOPRINT=1", "-f", server_->Path("doc-rgb.pwg"),
                    server_->Uri(printer), "ipp-everywhere.test"},
                   {}, 300, dir);
    EXPECT_EQ(run.output.find("[FAIL]"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cannot be read"), std::string::npos) << run.output;
    for (const char* test : {"Required Operations and Attributes", "Print-Job Operation",
                             "Required Printer Description Attributes"}) {
      const size_t at = run.output.find(test);
      ASSERT_NE(at, std::string::npos) << test << "\n" << run.output;
      EXPECT_EQ(
          run.output.substr(at, run.output.find('\n', at) - at).find("[PASS]") != std::string::npos,
          true)
          << test;
    }
  }
}

// A page's text with its tags dropped and its white space made single
// spaces, as a reader sees it.
std::string VisibleText(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) {
      const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
      if (!space)
        text += c;
      else if (!text.empty() && text.back() != ' ')
        text += ' ';
    }
    if (c == '>') {
      inTag = false;
      if (!text.empty() && text.back() != ' ') text += ' ';
    }
  }
  return text;
}

// Every page of the web interface, each printer's and the system's; a page
// served is never the last thing the server does.
TEST_F(PrinterAppServer, ServesEveryPageOfTheWebInterface) {
  struct Case {
    const char* path;
    int status;
    const char* shows;  // in the page's visible text
  };
  const Case cases[] = {
      {"/", 200, "fama"},
      {"/config", 200, "Corvane Printer Application"},
      {"/network", 200, "Hostname"},
      {"/security", 200, "Password"},
      {"/logs", 200, "Log Level"},
      {"/fama/", 200, "Corvane Family A (model 605)"},
      {"/fama/media", 200, "A4"},
      {"/fama/printing", 200, "Print Quality:"},
      {"/fama/supplies", 200, "Cyan ink Magenta ink Yellow ink Black ink K Black ink k"},
      {"/fama/jobs", 200, "Jobs"},
      {"/fama/config", 200, "Location"},
      {"/famb/", 200, "Corvane Family B (model 604)"},
      {"/famb/media", 200, "Self adhesive film"},
      {"/famb/printing", 200, "Resolution: 300dpi 600dpi"},
      {"/famb/supplies", 200, "Black ink K"},
      {"/famb/jobs", 200, "Jobs"},
      {"/no-such-page", 404, ""},
      {"/fama/no-such-page", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpReply reply = HttpGet(server_->port, c.path, 30);
    ASSERT_TRUE(ServerRuns()) << "the server ended on " << c.path;
    EXPECT_EQ(reply.status, c.status);
    if (c.status != 200) continue;
    const std::string text = VisibleText(reply.body);
    EXPECT_NE(text.find(c.shows), std::string::npos) << text;
    EXPECT_NE(text.find("Corvane printer application"), std::string::npos) << "no footer";
    EXPECT_NE(reply.body.find("</html>"), std::string::npos) << "the page is cut short";
  }
}

// The pages a person opens first, as headless Chromium renders them: the
// printers' names, their media and their state.
TEST_F(PrinterAppServer, RendersTheMainPagesInABrowser) {
  struct Case {
    const char* path;
    std::vector<std::string> rendered;  // in the rendered DOM
  };
  const Case cases[] = {
      {"/", {"fama", "famb", "Idle", "Corvane Family A (model 605)"}},
      {"/fama/", {"fama", "Idle", "Corvane Family A (model 605)", "Supplies"}},
      {"/fama/media",
       {"<option value=\"iso_a4_210x297mm\" selected=\"\">A4",
        "<option value=\"stationery\" "
        "selected=\"\">Stationery"}},
      {"/famb/media",
       {"famb", "Self adhesive film", "<option value=\"iso_a4_210x297mm\" selected"}},
  };
  const std::string profile = server_->Path("chromium-profile");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> args = {"chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile};
    // Chromium's sandbox does not run as root.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("--dump-dom");
    args.push_back("http://127.0.0.1:" + std::to_string(server_->port) + c.path);
    const RunResult run = RunProgram(args, {"HOME=" + server_->dir}, 120);
    ASSERT_TRUE(run.Succeeded()) << "chromium (scripts/install-deps.sh installs it): "
                                 << run.output;
    ASSERT_TRUE(ServerRuns());
    const std::string text = VisibleText(run.output);
    for (const std::string& want : c.rendered) {
      const std::string& where = want[0] == '<' ? run.output : text;
      EXPECT_NE(where.find(want), std::string::npos) << want << "\n" << run.output;
    }
  }
}

// CUPS's own clients against the printers: lp sends its document to
// /printers/NAME, cancel names jobs there too.
TEST_F(PrinterAppServer, CupsClientsPrintListAndCancel) {
  const std::string host = "127.0.0.1:" + std::to_string(server_->port);
  const std::vector<std::string> env = {"HOME=" + server_->dir, "CUPS_SERVER=" + host};
  auto requestId = [](const RunResult& run) {
    // "request id is famb-7 (1 file(s))"
    const size_t at = run.output.find("request id is ");
    if (at == std::string::npos) return -1;
    const size_t dash = run.output.find('-', at);
    return dash == std::string::npos ? -1 : std::atoi(run.output.c_str() + dash + 1);
  };

  const RunResult lp = RunProgram(
      {"lp", "-h", host, "-d", "famb", "-t", "lp-job", server_->Path("doc.pdf")}, env, 60);
  ASSERT_TRUE(lp.Succeeded()) << lp.output;
  const Submission printed{"famb", "lp-job", requestId(lp)};
  ASSERT_GT(printed.id, 0) << lp.output;
  EXPECT_EQ(Wait(printed)["job-state"], "completed");
  const std::string stream = ReadFile(OutputOf(printed));
  const decode::DecodeResult decoded =
      decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
  EXPECT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.pages.size(), 2u);

  const RunResult printers = RunProgram({"lpstat", "-h", host, "-p"}, env, 60);
  EXPECT_TRUE(printers.Succeeded()) << printers.output;
  EXPECT_NE(printers.output.find("printer fama"), std::string::npos) << printers.output;
  EXPECT_NE(printers.output.find("printer famb"), std::string::npos) << printers.output;
  // A job held until released, then cancelled by its printer and id. lpstat
  // asks for the jobs of "/", which is the default printer (fama).
  const RunResult held = RunProgram({"lp", "-h", host, "-d", "fama", "-t", "lp-held", "-o",
                                     "job-hold-until=indefinite", server_->Path("doc.ps")},
                                    env, 60);
  ASSERT_TRUE(held.Succeeded()) << held.output;
  const Submission waiting{"fama", "lp-held", requestId(held)};
  ASSERT_GT(waiting.id, 0) << held.output;
  const std::string name = "fama-" + std::to_string(waiting.id);
  const RunResult queued = RunProgram({"lpstat", "-h", host, "-o", "fama"}, env, 60);
  EXPECT_NE(queued.output.find(name + " "), std::string::npos) << queued.output;
  const RunResult cancel = RunProgram({"cancel", "-h", host, name}, env, 60);
  EXPECT_TRUE(cancel.Succeeded()) << cancel.output;
  EXPECT_EQ(Wait(waiting)["job-state"], "canceled");
  const RunResult after = RunProgram({"lpstat", "-h", host, "-o", "fama"}, env, 60);
  EXPECT_EQ(after.output.find(name + " "), std::string::npos) << after.output;
}

// Jobs of one name each get their own output file, and no job name, however
// long or odd, names a file outside the directory or one too long to make.
TEST_F(PrinterAppServer, EveryJobWritesAFileOfItsOwn) {
  const std::string longName(255, 'x');
  const struct {
    const char* name;
    std::string jobName;
    std::string file;  // after the job id and '-'
  } cases[] = {
      {"first of two", "Untitled", "Untitled.prn"},
      {"second of two", "Untitled", "Untitled.prn"},
      {"a path", "../../escape/me", "_.._.._escape_me.prn"},
      {"hidden", ".profile", "_.profile.prn"},
      {"long", longName, std::string(200, 'x') + ".prn"},
  };
  std::vector<std::pair<Submission, std::string>> jobs;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Submission job = Submit("fama", c.jobName, "doc-grey.pwg", "image/pwg-raster", "auto", 3,
                                  "300dpi", "iso_a6_105x148mm", "stationery");
    ASSERT_GT(job.id, 0);
    EXPECT_EQ(Wait(job)["job-state"], "completed");
    jobs.emplace_back(job, server_->Path("out-a/" + std::to_string(job.id) + "-" + c.file));
  }
  for (const auto& [job, file] : jobs) {
    SCOPED_TRACE(file);
    const std::string stream = ReadFile(file);
    const decode::DecodeResult decoded =
        decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
    EXPECT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.pages.size(), 2u);
  }
  EXPECT_FALSE(fs::exists(server_->Path("escape")));
}

// The jobs a printer lists, finished or not: "ID STATE USER NAME" lines of
// the jobs sub-command.
std::vector<std::string> JobLines(const RunResult& run) {
  std::vector<std::string> lines;
  std::istringstream in(run.output);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') lines.push_back(line);
  }
  return lines;
}

// Four clients send mixed documents to three printers at once, retrying
// while a printer is busy: every job prints, every stream decodes, no retry
// leaves a job behind, and the server stays up.
TEST_F(PrinterAppServer, ManyClientsManyPrintersMixedFormats) {
  ASSERT_EQ(mkdir(server_->Path("out-c").c_str(), 0700), 0);
  const RunResult add =
      App({"add", "-d", "famc", "-m", "corvane_a", "-v", "file://" + server_->Path("out-c")});
  ASSERT_TRUE(add.Succeeded()) << add.output;
  struct Document {
    const char* file;
    const char* format;
    size_t pages;
  };
  const Document documents[] = {{"doc.pdf", "application/pdf", 2},
                                {"bands.jpg", "image/jpeg", 1},
                                {"doc-rgb.pwg", "image/pwg-raster", 2},
                                {"doc-grey.pwg", "image/pwg-raster", 2}};
  const char* const printers[] = {"fama", "famb", "famc"};
  constexpr int kClients = 4;
  constexpr int kJobsPerClient = 6;
  std::map<std::string, size_t> listedBefore;
  for (const char* printer : printers) {
    listedBefore[printer] = JobLines(App({"jobs", "-d", printer})).size();
  }

  struct Sent {
    Submission job;
    size_t pages;
  };
  std::vector<Sent> sent[kClients];
  std::vector<std::thread> clients;
  for (int client = 0; client < kClients; ++client) {
    clients.emplace_back([&, client] {
      for (int n = 0; n < kJobsPerClient; ++n) {
        const Document& doc = documents[(client + n) % 4];
        const char* printer = printers[(client * kJobsPerClient + n) % 3];
        const std::string name = "load-" + std::to_string(client) + "-" + std::to_string(n);
        const Submission job = Submit(printer, name, doc.file, doc.format, "auto", 3, "300dpi",
                                      "iso_a6_105x148mm", "stationery");
        if (job.id > 0) sent[client].push_back({job, doc.pages});
      }
    });
  }
  for (std::thread& client : clients)
    client.join();
  ASSERT_TRUE(ServerRuns());

  std::map<std::string, size_t> sentTo;
  for (const auto& list : sent) {
    for (const Sent& s : list) {
      SCOPED_TRACE(s.job.name);
      ++sentTo[s.job.printer];
      auto state = Wait(s.job);
      EXPECT_EQ(state["job-state"], "completed") << state["job-state-message"];
      const std::string dir = s.job.printer == "fama"   ? "out-a/"
                              : s.job.printer == "famb" ? "out-b/"
                                                        : "out-c/";
      const std::string stream =
          ReadFile(server_->Path(dir + std::to_string(s.job.id) + "-" + s.job.name + ".prn"));
      const decode::DecodeResult decoded =
          decode::DecodeStream(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());
      EXPECT_TRUE(decoded.ok) << decoded.error;
      EXPECT_EQ(decoded.pages.size(), s.pages);
    }
  }
  // One job in the history for each job sent, whatever the retries.
  size_t total = 0;
  for (const char* printer : printers) {
    total += sentTo[printer];
    EXPECT_EQ(JobLines(App({"jobs", "-d", printer})).size(),
              listedBefore[printer] + sentTo[printer])
        << printer;
  }
  EXPECT_EQ(total, static_cast<size_t>(kClients * kJobsPerClient));
}

// Last of the suite: the server stopped by its process id comes back with
// its printers from the state file.
TEST_F(PrinterAppServer, KeepsItsPrintersAcrossARestart) {
  const int status = StopProgram(server_->pid, 60);
  server_->pid = -1;
  ASSERT_TRUE(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // PAPPL leaves its control socket's file; the next server binds afresh.
  fs::remove(server_->Path("corvane-printer-app.sock"));
  EXPECT_EQ(ProcessesMentioning(server_->dir), std::vector<pid_t>{});
  StartServer();
  const RunResult printers = App({"printers"});
  ASSERT_TRUE(printers.Succeeded()) << printers.output;
  EXPECT_EQ(printers.output, "fama\nfamb\nfamc\n");
  const Submission job = Submit("famb", "after-restart", "doc.pdf", "application/pdf", "color", 3,
                                "300dpi", "iso_a6_105x148mm", "stationery");
  ASSERT_GT(job.id, 0);
  EXPECT_EQ(Wait(job)["job-state"], "completed");
}

// The program without a server.
TEST(PrinterAppCommandLine, HelpAndBadServerOptions) {
  const RunResult help = RunProgram({CORVANE_PRINTER_APP_PATH, "--help"}, {kLeakSuppressions}, 30);
  EXPECT_TRUE(help.Succeeded()) << help.output;
  EXPECT_NE(help.output.find("Usage: corvane-printer-app"), std::string::npos) << help.output;
  EXPECT_NE(help.output.find("state-directory"), std::string::npos);

  char dir[] = "/tmp/corvane-printer-app-cli.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::vector<std::string> env = {std::string("SNAP_COMMON=") + dir, kLeakSuppressions};
  struct Case {
    const char* option;
    const char* says;
  };
  for (const Case& c : {Case{"server-port=http", "server-port must be a number"},
                        Case{"log-level=loud", "log-level must be"}}) {
    const RunResult run = RunProgram({CORVANE_PRINTER_APP_PATH, "server", "-o", c.option, "-o",
                                      std::string("state-directory=") + dir + "/state", "-o",
                                      "module-directory=" CORVANE_MODULE_DIRECTORY},
                                     env, 30);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  std::error_code error;
  fs::remove_all(dir, error);
}

}  // namespace
}  // namespace corvane::printer_app::testing
