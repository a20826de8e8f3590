// SPDX-License-Identifier: Apache-2.0
// The printer application as IPP clients see it: a real server on a free
// loopback port with its state, spool and log in a temporary directory, a
// printer of each family printing into files, jobs submitted with ipptool,
// and every stream decoded by the team's decoder.
#include <arpa/inet.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
#include "test_requests.h"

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
	ATTR keyword corvane-color-correction $correction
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
	DISPLAY corvane-color-correction-supported
	DISPLAY corvane-color-correction-default
}
)";

// Requests only the server's own user may make, each with what it needs.
constexpr const char* kPausePrinterTest = R"({
	OPERATION Pause-Printer
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $requester
	STATUS successful-ok
}
)";
constexpr const char* kSetPrinterTest = R"({
	OPERATION Set-Printer-Attributes
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $requester
	GROUP printer-attributes-tag
	ATTR text printer-location "taken over"
	STATUS successful-ok
}
)";
constexpr const char* kDeletePrinterTest = R"({
	OPERATION Delete-Printer
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri system-uri $uri
	ATTR integer printer-id 1
	ATTR name requesting-user-name $requester
	STATUS successful-ok
}
)";
constexpr const char* kCreatePrinterTest = R"({
	OPERATION Create-Printer
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri system-uri $uri
	ATTR name requesting-user-name $requester
	ATTR keyword printer-service-type print
	ATTR uri smi55357-device-uri $deviceuri
	ATTR keyword smi55357-driver corvane_a
	GROUP printer-attributes-tag
	ATTR name printer-name intruder
	STATUS successful-ok
}
)";
constexpr const char* kShutdownTest = R"({
	OPERATION Shutdown-All-Printers
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri system-uri $uri
	ATTR name requesting-user-name $requester
	STATUS successful-ok
}
)";
constexpr const char* kCreateJobTest = R"({
	OPERATION Create-Job
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $requester
	ATTR name job-name $jobname
	STATUS successful-ok
	EXPECT job-id OF-TYPE integer WITH-VALUE >0
	DISPLAY job-id
}
)";
constexpr const char* kCancelJobTest = R"({
	OPERATION Cancel-Job
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR integer job-id $jobid
	ATTR name requesting-user-name $requester
	STATUS successful-ok
}
)";
// PAPPL cancels every job of the printer for it, whoever asks.
constexpr const char* kCancelMyJobsTest = R"({
	OPERATION Cancel-My-Jobs
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $requester
	STATUS successful-ok
}
)";
constexpr const char* kSubscribeTest = R"({
	OPERATION Create-Printer-Subscriptions
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $requester
	GROUP subscription-attributes-tag
	ATTR keyword notify-pull-method ippget
	ATTR keyword notify-events job-completed
	STATUS successful-ok
	EXPECT notify-subscription-id OF-TYPE integer WITH-VALUE >0
	DISPLAY notify-subscription-id
}
)";
constexpr const char* kCancelSubscriptionTest = R"({
	OPERATION Cancel-Subscription
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR integer notify-subscription-id $subid
	ATTR name requesting-user-name $requester
	STATUS successful-ok
}
)";
// A Print-Job whose status is looked at, whatever it is.
constexpr const char* kPrintAnyStatusTest = R"({
	OPERATION Print-Job
	GROUP operation-attributes-tag
	ATTR charset attributes-charset utf-8
	ATTR naturalLanguage attributes-natural-language en
	ATTR uri printer-uri $uri
	ATTR name requesting-user-name $user
	ATTR name job-name $jobname
	ATTR mimeMediaType document-format $format
	FILE $filename
	STATUS successful-ok
	EXPECT job-id OF-TYPE integer WITH-VALUE >0
	DISPLAY job-id
}
)";

// The status an ipptool run of one request ended with: successful-ok when
// it passed, else the status it reports ("client-error-forbidden").
std::string StatusOf(const std::string& output) {
  if (output.find("[PASS]") != std::string::npos) return "successful-ok";
  for (const char* marker : {"(got ", "status-code = "}) {
    const size_t at = output.find(marker);
    if (at == std::string::npos) continue;
    const size_t start = at + std::strlen(marker);
    return output.substr(start, output.find_first_of(" )\n", start) - start);
  }
  return "";
}

std::string UserName() {
  const passwd* user = getpwuid(geteuid());
  return user ? user->pw_name : "";
}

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
    args.push_back(printer.find("://") == std::string::npos ? server_->Uri(printer) : printer);
    args.push_back(server_->Path(test));
    return RunProgram(args, {}, timeoutSeconds);
  }

  // Sends the request and checks the status it is answered with.
  static void ExpectStatus(const std::string& printer, const std::string& test,
                           const std::vector<std::string>& defines, const std::string& status) {
    const RunResult run = Ipptool(printer, test, defines);
    EXPECT_EQ(StatusOf(run.output), status) << test << ": " << run.output;
  }

  // The log, with the part PAPPL has rotated away.
  static std::string ServerLog() {
    return ReadFile(server_->Path("server.log.O")) + ReadFile(server_->Path("server.log"));
  }

  static std::string SystemUri() {
    return "ipp://localhost:" + std::to_string(server_->port) + "/ipp/system";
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
                           const std::string& media, const std::string& mediaType,
                           const std::string& correction = "normal") {
    const RunResult run = Ipptool(
        printer, "print.test",
        {"jobname=" + name, "filename=" + server_->Path(document), "format=" + format,
         "colormode=" + colorMode, "quality=" + std::to_string(quality), "resolution=" + resolution,
         "media=" + media, "mediatype=" + mediaType, "correction=" + correction});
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
       "-o", "module-directory=" CORVANE_MODULE_DIRECTORY, "-o", "log-level=debug", "-o",
       "output-directory=" + server_->Path("out-a") + ":" + server_->Path("out-b") + ":" +
           server_->Path("out-c"),
       "-o", "device-schemes=usb"},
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
  // TMPDIR: the temporary folder every helper of the server would share,
  // which the test can look into.
  server_->env = {"SNAP_COMMON=" + server_->dir, "TMPDIR=" + server_->Path("tmp"),
                  kLeakSuppressions};
  ASSERT_EQ(mkdir(server_->Path("tmp").c_str(), 0700), 0);

  WritePostScript(server_->Path("doc.ps"));
  ASSERT_EQ(MakePdf(server_->Path("doc.ps"), server_->Path("doc.pdf")), "");
  ASSERT_EQ(MakePwgRaster(server_->Path("doc.ps"), server_->Path("doc-rgb.pwg"), 300, false), "");
  ASSERT_EQ(MakePwgRaster(server_->Path("doc.ps"), server_->Path("doc-grey.pwg"), 300, true), "");
  // 20000 pixels at 600 dpi: wider than any print mode above draft takes.
  ASSERT_EQ(MakeWidePwgRaster(server_->Path("wide.pwg"), 600, 2400, 48), "");
  ASSERT_TRUE(WriteJpeg(server_->Path("bands.jpg"), 600, 400));
  WriteFile(server_->Path("broken.pdf"), "%PDF-1.4\n1 0 obj << /Type /Catalog >>\n%%EOF\n");
  // A PNG of 84 bytes that declares 100000 x 100000 pixels.
  WritePngHeaderOnly(server_->Path("bomb.png"), 100000, 100000);
  // A document that never ends.
  WriteFile(server_->Path("endless.ps"), "%!PS\n{} loop\n");
  for (const auto& [name, text] :
       {std::pair{"pause.test", kPausePrinterTest}, std::pair{"set-printer.test", kSetPrinterTest},
        std::pair{"delete-printer.test", kDeletePrinterTest},
        std::pair{"create-printer.test", kCreatePrinterTest},
        std::pair{"shutdown.test", kShutdownTest}, std::pair{"create-job.test", kCreateJobTest},
        std::pair{"cancel-job.test", kCancelJobTest},
        std::pair{"cancel-my-jobs.test", kCancelMyJobsTest},
        std::pair{"subscribe.test", kSubscribeTest},
        std::pair{"cancel-subscription.test", kCancelSubscriptionTest},
        std::pair{"print-any.test", kPrintAnyStatusTest}}) {
    WriteFile(server_->Path(name), text);
  }
  WriteFile(server_->Path("print.test"), kPrintTest);
  WriteFile(server_->Path("print-copies.test"), kPrintCopiesTest);
  WriteFile(server_->Path("wait.test"), kWaitTest);
  WriteFile(server_->Path("attributes.test"), kAttributesTest);
  ASSERT_EQ(mkdir(server_->Path("out-a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(server_->Path("out-b").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(server_->Path("out-c").c_str(), 0700), 0);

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
    EXPECT_EQ(values["corvane-color-correction-supported"], "normal,raw");
    EXPECT_EQ(values["corvane-color-correction-default"], "normal");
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
    const std::string& path, const host::PrintMode& mode, host::HalftoneMethod halftone,
    host::ColourCorrection correction = host::ColourCorrection::Normal) {
  std::vector<std::vector<std::vector<std::vector<uint8_t>>>> pages;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return pages;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t header;
  while (raster && cupsRasterReadHeader2(raster, &header)) {
    host::PlaneMakerOptions options;
    options.halftone = halftone;
    options.colour.correction = correction;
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
// Each quality with its halftoner, and raw colour correction (no tone
// curve, no ink limit) when the job asks for it.
TEST_F(PrinterAppServer, PrintsEachQualityWithItsHalftoner) {
  using host::ColourCorrection;
  struct Case {
    const char* name;
    int quality;  // 3 draft, 4 normal, 5 high
    JobQuality printed;
    host::HalftoneMethod halftone;
    ColourCorrection correction = ColourCorrection::Normal;
  };
  const Case cases[] = {
      {"halftone-draft", 3, JobQuality::Draft, host::HalftoneMethod::Ordered},
      {"halftone-normal", 4, JobQuality::Normal, host::HalftoneMethod::Diffusion},
      {"halftone-high", 5, JobQuality::High, host::HalftoneMethod::Diffusion},
      {"raw-normal", 4, JobQuality::Normal, host::HalftoneMethod::Diffusion, ColourCorrection::Raw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<ModeChoice> choice = ChooseMode(
        {host::Family::A, *MediaCodeOf(host::Family::A, "stationery"), c.printed, false}, &error);
    ASSERT_TRUE(choice) << error;
    ASSERT_EQ(choice->mode.outputPlaneCount, choice->mode.sourcePlaneCount);
    const auto expected =
        HostPlanesOf(server_->Path("doc-rgb.pwg"), choice->mode, c.halftone, c.correction);
    ASSERT_EQ(expected.size(), 2u);
    if (c.correction == ColourCorrection::Raw) {
      // Raw differs from normal, or the case would not show it was used.
      EXPECT_NE(expected, HostPlanesOf(server_->Path("doc-rgb.pwg"), choice->mode, c.halftone));
    }

    const Submission job =
        Submit("fama", c.name, "doc-rgb.pwg", "image/pwg-raster", "color", c.quality, "300dpi",
               "iso_a6_105x148mm", "stationery", std::string(ColourCorrectionName(c.correction)));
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
  const std::string log = ServerLog();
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
      {"broken-pdf", "broken.pdf", "application/pdf", "Ghostscript ended with"},
      // 100000 x 100000 pixels declared in 84 bytes: refused before it is decoded.
      {"png-bomb", "bomb.png", "image/png", "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Submission job = Submit("fama", c.name, c.document, c.format, "color", 4, "600dpi",
                                  "iso_a4_210x297mm", "stationery");
    ASSERT_GT(job.id, 0);
    auto state = Wait(job);
    EXPECT_EQ(state["job-state"], "aborted");
    const std::string log = ServerLog();
    EXPECT_GE(LogTime(log, "[Job " + std::to_string(job.id) + "]", c.logged), 0) << log;
    // The job's message is the server's own: nothing a helper printed.
    EXPECT_EQ(state["job-state-message"].find("Ghostscript:"), std::string::npos);
    EXPECT_EQ(state["job-state-message"].find("Error"), std::string::npos);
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

// Over TCP no request administers the server, whoever it claims to be:
// the requests PAPPL answered for anyone before, each refused, and the
// printers as they were afterwards.
TEST_F(PrinterAppServer, NobodyButTheOwnerAdministersIt) {
  struct Case {
    const char* name;
    bool system;  // sent to the system rather than a printer
    const char* test;
  };
  const Case cases[] = {
      {"Pause-Printer", false, "pause.test"},
      {"Set-Printer-Attributes", false, "set-printer.test"},
      {"Delete-Printer", true, "delete-printer.test"},
      {"Create-Printer", true, "create-printer.test"},
      {"Shutdown-All-Printers", true, "shutdown.test"},
  };
  const std::vector<std::string> requesters = {"mallory", UserName()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& requester : requesters) {
      ExpectStatus(c.system ? SystemUri() : std::string("fama"), c.test,
                   {"requester=" + requester, "deviceuri=file://" + server_->Path("out-a")},
                   "client-error-forbidden");
    }
  }
  const RunResult printers = App({"printers"});
  EXPECT_EQ(printers.output, "fama\nfamb\n");
  const auto attributes = Displayed(Ipptool("fama", "attributes.test", {}).output);
  EXPECT_EQ(attributes.count("printer-make-and-model"), 1u);

  // Another user's job: refused to whoever else names it, cancelled by its owner.
  const RunResult created =
      Ipptool("famb", "create-job.test", {"requester=alice", "jobname=alices-job"});
  const auto values = Displayed(created.output);
  ASSERT_TRUE(values.count("job-id")) << created.output;
  const std::string id = values.at("job-id");
  ExpectStatus("famb", "cancel-job.test", {"requester=mallory", "jobid=" + id},
               "client-error-forbidden");
  ExpectStatus("famb", "cancel-my-jobs.test", {"requester=mallory"}, "client-error-forbidden");
  ExpectStatus("famb", "cancel-job.test", {"requester=alice", "jobid=" + id}, "successful-ok");

  // Another user's subscription: the same.
  const RunResult subscribed = Ipptool("famb", "subscribe.test", {"requester=alice"});
  const auto subscription = Displayed(subscribed.output);
  ASSERT_TRUE(subscription.count("notify-subscription-id")) << subscribed.output;
  const std::string subid = "subid=" + subscription.at("notify-subscription-id");
  ExpectStatus("famb", "cancel-subscription.test", {"requester=mallory", subid},
               "client-error-forbidden");
  ExpectStatus("famb", "cancel-subscription.test", {"requester=alice", subid}, "successful-ok");
}

// The control socket: the owner's only, one server's only.
TEST_F(PrinterAppServer, TheControlSocketIsTheOwnersAlone) {
  const std::string socket = server_->Path("corvane-printer-app.sock");
  struct stat info {};
  ASSERT_EQ(stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A second server of the same user would take the socket over: it does
  // not start.
  const RunResult second = RunProgram({CORVANE_PRINTER_APP_PATH, "server", "-o",
                                       "server-port=" + std::to_string(FreeLoopbackPort()), "-o",
                                       "state-directory=" + server_->Path("second"), "-o",
                                       "module-directory=" CORVANE_MODULE_DIRECTORY},
                                      server_->env, 30);
  EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 1) << second.output;
  EXPECT_NE(second.output.find("another server answers on " + socket), std::string::npos)
      << second.output;
  EXPECT_TRUE(App({"printers"}).Succeeded());

  // Another user who reaches the socket (here opened to everyone) gets no
  // answer: the server checks who connects.
  if (geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
  const std::string request =
      HttpIppPost("localhost", "/ipp/print/fama", NestedCollectionRequest(server_->Uri("fama"), 1));
  ASSERT_EQ(HttpStatusLineOnSocket(socket, request), "HTTP/1.1 200 OK");
  ASSERT_EQ(chmod(server_->dir.c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0777), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(HttpStatusLineOnSocket(socket, request, 10).empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod(socket.c_str(), 0700);
  chmod(server_->dir.c_str(), 0700);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  EXPECT_NE(ServerLog().find("Refused a control socket connection"), std::string::npos);
}

// Printers write only where the administrator said, even when the owner
// asks: outside the output directories, through a link or "..", or by a
// scheme not allowed, the printer is not made. (The printers of the suite
// write into the output directories.)
TEST_F(PrinterAppServer, PrintersWriteOnlyIntoTheOutputDirectories) {
  ASSERT_EQ(symlink(server_->dir.c_str(), server_->Path("out-a/link").c_str()), 0);
  struct Case {
    const char* name;
    std::string uri;
  };
  const Case cases[] = {
      {"another folder", "file://" + server_->Path("tmp")},
      {"a file elsewhere", "file://" + server_->Path("doc.ps")},
      {"a file still to be made elsewhere", "file://" + server_->Path("made.prn")},
      {"up and out", "file://" + server_->Path("out-a/../tmp")},
      {"through a link", "file://" + server_->Path("out-a/link/tmp")},
      {"a directory beside it", "file://" + server_->Path("out-ab")},
      {"a scheme not allowed", "socket://127.0.0.1:9"},
  };
  ASSERT_EQ(mkdir(server_->Path("out-ab").c_str(), 0700), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult add = App({"add", "-d", "extra", "-m", "corvane_a", "-v", c.uri});
    EXPECT_FALSE(add.Succeeded()) << add.output;
  }
  EXPECT_EQ(App({"printers"}).output, "fama\nfamb\n");
  EXPECT_NE(ServerLog().find("is outside the server"), std::string::npos);
  EXPECT_NE(ServerLog().find("the scheme socket: is not allowed"), std::string::npos);
  fs::remove(server_->Path("out-a/link"));
}

// The raw stream is not offered, and nothing reaches a printer unchanged: a
// document sent as the raw stream is refused, and one PAPPL cannot
// recognise fails with nothing written.
TEST_F(PrinterAppServer, PassesNoRawStreamThrough) {
  const auto attributes = Displayed(Ipptool("fama", "attributes.test", {}).output);
  EXPECT_EQ(attributes.at("document-format-supported").find("vnd.corvane"), std::string::npos);
  WriteFile(server_->Path("raw.bin"), std::string(4096, '\x1b'));
  ExpectStatus("fama", "print-any.test",
               {"jobname=raw-named", "filename=" + server_->Path("raw.bin"),
                "format=application/vnd.corvane-stream"},
               "client-error-document-format-not-supported");

  const RunResult unknown = Ipptool("fama", "print-any.test",
                                    {"jobname=raw-unknown", "filename=" + server_->Path("raw.bin"),
                                     "format=application/octet-stream"});
  const auto values = Displayed(unknown.output);
  ASSERT_TRUE(values.count("job-id")) << unknown.output;
  const Submission job{"fama", "raw-unknown", std::atoi(values.at("job-id").c_str())};
  auto state = Wait(job);
  EXPECT_EQ(state["job-state"], "aborted");
  EXPECT_NE(state["job-state-message"].find("not in a format the printer takes"),
            std::string::npos);
  EXPECT_EQ(ReadFile(OutputOf(job)).find('\x1b'), std::string::npos);
}

// Requests no client needs make, refused before they are acted on: one
// nested far deeper than any attribute (which overflowed the stack of
// libcups's reader), and names of other machines in the Host header (a
// browser's request under a name rebound to 127.0.0.1). The server answers
// on afterwards.
TEST_F(PrinterAppServer, RefusesDeepRequestsAndOtherMachinesNames) {
  const std::string port = std::to_string(server_->port);
  struct Case {
    std::string host;
    int depth;
    const char* status;
    Nesting nesting = Nesting::Plain;
  };
  const Case cases[] = {
      {"localhost:" + port, 3, "HTTP/1.1 200 OK"},
      {"127.0.0.1:" + port, 3, "HTTP/1.1 200 OK"},
      {"[::1]:" + port, 3, "HTTP/1.1 200 OK"},
      {"localhost:" + port, 17, "HTTP/1.1 400 Bad Request"},
      {"localhost:" + port, 10000, "HTTP/1.1 400 Bad Request"},
      {"localhost:" + port, 10000, "HTTP/1.1 400 Bad Request", Nesting::ExtendedTags},
      {"localhost:" + port, 10000, "HTTP/1.1 400 Bad Request", Nesting::AfterAnEndTag},
      {"7f000001.c0a80001.rbndr.us:" + port, 3, "HTTP/1.1 400 Bad Request"},
      {"127.0.0.1.example.com", 3, "HTTP/1.1 400 Bad Request"},
      {"printer.local:" + port, 3, "HTTP/1.1 400 Bad Request"},
      {"10.1.2.3:" + port, 3, "HTTP/1.1 400 Bad Request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host + " depth " + std::to_string(c.depth));
    const std::string request =
        HttpIppPost(c.host, "/ipp/print/fama",
                    NestedCollectionRequest(server_->Uri("fama"), c.depth, c.nesting));
    EXPECT_EQ(HttpStatusLine(server_->port, request), c.status);
  }
  EXPECT_NE(Ipptool("fama", "attributes.test", {}).output.find("[PASS]"), std::string::npos);
}

// Cancel-Job stops a document that never ends at once: Ghostscript and the
// reader of its pages with it, no process left.
TEST_F(PrinterAppServer, CancelStopsADocumentThatNeverEnds) {
  const Submission job = Submit("famb", "endless", "endless.ps", "application/postscript", "color",
                                4, "300dpi", "iso_a6_105x148mm", "stationery");
  ASSERT_GT(job.id, 0);
  for (int i = 0; i < 200 && ChildrenOf(server_->pid).empty(); ++i)
    usleep(50000);
  ASSERT_FALSE(ChildrenOf(server_->pid).empty()) << "Ghostscript never started";
  ExpectStatus("famb", "cancel-job.test",
               {"requester=" + UserName(), "jobid=" + std::to_string(job.id)}, "successful-ok");
  // Within a few seconds: well under the job's time limit.
  for (int i = 0; i < 100 && !ChildrenOf(server_->pid).empty(); ++i)
    usleep(50000);
  EXPECT_EQ(ChildrenOf(server_->pid), std::vector<pid_t>{});
  EXPECT_EQ(Wait(job)["job-state"], "canceled");
}

// Under -dSAFER Ghostscript still reads its temporary folder; the server's
// is a private one per run, so a document cannot read what others leave in
// the folder the server's helpers would share, and nothing of the run is
// left in it.
TEST_F(PrinterAppServer, GhostscriptSeesNothingOfTheSharedTemporaryFolder) {
  const std::string secret = "corvane-secret-5b7e1d";
  WriteFile(server_->Path("tmp/pending-document"), secret + "\n");
  WriteFile(server_->Path("reader.ps"), "%!PS\n(" + server_->Path("tmp/pending-document") +
                                            ") (r) file 64 string readstring pop print flush\n"
                                            "showpage\n");
  const Submission job = Submit("fama", "reader", "reader.ps", "application/postscript", "color", 4,
                                "300dpi", "iso_a6_105x148mm", "stationery");
  ASSERT_GT(job.id, 0);
  auto state = Wait(job);
  EXPECT_EQ(state["job-state"], "aborted");
  EXPECT_EQ(state["job-state-message"].find(secret), std::string::npos);
  EXPECT_EQ(ServerLog().find(secret), std::string::npos);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(server_->Path("tmp")))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"pending-document"});
}

// PAPPL's own DNS-SD browsing asserted (and the program aborted) when no
// avahi-daemon runs; the device list now ends without DNS-SD devices.
TEST_F(PrinterAppServer, ListsDevicesWithoutADnsSdDaemon) {
  const RunResult devices = App({"devices"});
  EXPECT_TRUE(devices.Succeeded()) << devices.output;
  EXPECT_EQ(devices.output.find("Assertion"), std::string::npos) << devices.output;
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

namespace corvane::printer_app::testing {
namespace {

// A server of its own, with tight limits, for the cases that would hold up
// the suite's server.
class LimitedServer {
 public:
  explicit LimitedServer(const std::vector<std::string>& extraOptions) {
    char dir[] = "/tmp/corvane-printer-app-limits.XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    // TMPDIR: a server killed outright leaves its helpers' scratch folders.
    env_ = {"SNAP_COMMON=" + dir_, "TMPDIR=" + Path("tmp"), kLeakSuppressions};
    mkdir(Path("out").c_str(), 0700);
    mkdir(Path("tmp").c_str(), 0700);
    port_ = FreeLoopbackPort();
    std::vector<std::string> args = {CORVANE_PRINTER_APP_PATH,
                                     "server",
                                     "-o",
                                     "server-port=" + std::to_string(port_),
                                     "-o",
                                     "state-directory=" + Path("state"),
                                     "-o",
                                     "module-directory=" CORVANE_MODULE_DIRECTORY,
                                     "-o",
                                     "output-directory=" + Path("out")};
    for (const std::string& option : extraOptions) {
      args.push_back("-o");
      args.push_back(option);
    }
    args_ = args;
    Start();
  }
  // Starts the server (again, after a stop) with its state as it was left.
  void Start() {
    // PAPPL leaves its control socket's file behind.
    fs::remove(Path("corvane-printer-app.sock"));
    pid_ = StartProgram(args_, env_, Path("server.out"));
    if (pid_ > 0 && WaitForPort(port_, pid_, 30)) {
      for (int i = 0; i < 200 && !fs::exists(Path("corvane-printer-app.sock")); ++i)
        usleep(50000);
    }
  }
  ~LimitedServer() {
    if (pid_ > 0) StopProgram(pid_, 30);
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  bool Running() const { return pid_ > 0 && fs::exists(dir_ + "/corvane-printer-app.sock"); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Uri() const {
    return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/limited";
  }
  RunResult App(std::vector<std::string> args,
                const std::vector<std::string>& extraEnv = {}) const {
    args.insert(args.begin(), CORVANE_PRINTER_APP_PATH);
    std::vector<std::string> env = env_;
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return RunProgram(args, env, 60);
  }
  RunResult Ipptool(const std::string& test, const std::vector<std::string>& defines) const {
    std::vector<std::string> args = {"ipptool", "-t"};
    for (const std::string& d : defines) {
      args.push_back("-d");
      args.push_back(d);
    }
    args.push_back(Uri());
    args.push_back(Path(test));
    return RunProgram(args, {}, 120);
  }
  // The job's state attributes once it has ended.
  std::map<std::string, std::string> Wait(const std::string& id) const {
    return Displayed(Ipptool("wait.test", {"jobid=" + id}).output);
  }
  pid_t Stop(int seconds) {
    const int status = StopProgram(pid_, seconds);
    pid_ = -1;
    return status;
  }
  // The server has ended and been waited for elsewhere.
  void Forget() { pid_ = -1; }
  pid_t pid() const { return pid_; }
  const std::string& dir() const { return dir_; }
  std::string Log() const { return ReadFile(Path("state/corvane-printer-app.log")); }

 private:
  std::string dir_;
  std::vector<std::string> env_;
  std::vector<std::string> args_;
  int port_ = -1;
  pid_t pid_ = -1;
};

// What ipptool's print-any.test gives back: the job's id, or "" with the
// status in *status.
std::string PrintAny(const LimitedServer& server, const std::string& name,
                     const std::string& document, const std::string& format, std::string* status) {
  const RunResult run = server.Ipptool(
      "print-any.test", {"jobname=" + name, "filename=" + document, "format=" + format});
  *status = StatusOf(run.output);
  const auto values = Displayed(run.output);
  return values.count("job-id") ? values.at("job-id") : "";
}

// A document that never ends stops at the time limit, one too large is not
// spooled, and a server asked to stop while such a document renders stops
// within seconds with nothing of the job left.
TEST(PrinterAppLimits, TimeSizeAndStoppingWhileRendering) {
  LimitedServer server({"job-time-limit=2", "max-document-size=64K"});
  ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
  ASSERT_TRUE(
      server.App({"add", "-d", "limited", "-m", "corvane_b", "-v", "file://" + server.Path("out")})
          .Succeeded());
  WriteFile(server.Path("print-any.test"), kPrintAnyStatusTest);
  WriteFile(server.Path("wait.test"), kWaitTest);
  WriteFile(server.Path("endless.ps"), "%!PS\n{} loop\n");
  WriteFile(server.Path("large.ps"), "%!PS\n" + std::string(200000, '%') + "\nshowpage\n");

  std::string status;
  const std::string endless =
      PrintAny(server, "endless", server.Path("endless.ps"), "application/postscript", &status);
  ASSERT_NE(endless, "") << status;
  auto state = server.Wait(endless);
  EXPECT_EQ(state["job-state"], "aborted");
  EXPECT_NE(state["job-state-message"].find("job-time-limit"), std::string::npos)
      << state["job-state-message"];
  EXPECT_EQ(ChildrenOf(server.pid()), std::vector<pid_t>{});

  PrintAny(server, "large", server.Path("large.ps"), "application/postscript", &status);
  EXPECT_NE(status, "successful-ok");
  EXPECT_NE(server.Log().find("larger than max-document-size"), std::string::npos);
  // Nothing of the document stays in the spool (the job's attributes may).
  for (const auto& entry : fs::directory_iterator(server.Path("state/spool"))) {
    EXPECT_LT(fs::file_size(entry.path()), 65536u) << entry.path().filename();
  }

  ASSERT_NE(
      PrintAny(server, "endless-2", server.Path("endless.ps"), "application/postscript", &status),
      "")
      << status;
  for (int i = 0; i < 200 && ChildrenOf(server.pid()).empty(); ++i)
    usleep(50000);
  ASSERT_FALSE(ChildrenOf(server.pid()).empty()) << "Ghostscript never started";
  const std::string dir = server.dir();
  // PAPPL waits up to a minute for running jobs; the server stops its own.
  const int stopped = server.Stop(15);
  EXPECT_TRUE(stopped >= 0 && WIFEXITED(stopped) && WEXITSTATUS(stopped) == 0) << stopped;
  EXPECT_EQ(ProcessesMentioning(dir), std::vector<pid_t>{});
}

// Killed outright while Ghostscript renders, the server leaves no
// Ghostscript behind: the kernel ends it with the server.
TEST(PrinterAppLimits, NoGhostscriptOutlivesAKilledServer) {
  LimitedServer server({"job-time-limit=60"});
  ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
  ASSERT_TRUE(
      server.App({"add", "-d", "limited", "-m", "corvane_a", "-v", "file://" + server.Path("out")})
          .Succeeded());
  WriteFile(server.Path("print-any.test"), kPrintAnyStatusTest);
  WriteFile(server.Path("endless.ps"), "%!PS\n{} loop\n");
  std::string status;
  ASSERT_NE(
      PrintAny(server, "endless", server.Path("endless.ps"), "application/postscript", &status), "")
      << status;
  std::vector<pid_t> children;
  for (int i = 0; i < 200 && children.empty(); ++i) {
    usleep(50000);
    children = ChildrenOf(server.pid());
  }
  ASSERT_FALSE(children.empty()) << "Ghostscript never started";
  kill(server.pid(), SIGKILL);
  server.Stop(1);
  // Gone, or a zombie its new parent has yet to reap.
  const std::string stat = "/proc/" + std::to_string(children.front()) + "/stat";
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    const std::string text = ReadFile(stat);
    const size_t close = text.rfind(')');
    gone = text.empty() || (close != std::string::npos && text.compare(close, 4, ") Z ") == 0);
    if (!gone) usleep(50000);
  }
  EXPECT_TRUE(gone) << "Ghostscript " << children.front() << " outlived the server";
}

// A file device is checked when the printer is made; a link put in its
// place afterwards (by anyone who may write into the output directory)
// does not take the printer's output to the link's target.
TEST(PrinterAppLimits, AFileDeviceWritesThroughNoLinkMadeLater) {
  LimitedServer server({"log-file=-"});
  ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
  const std::string device = server.Path("out/device.prn");
  const std::string target = server.Path("not-for-printing");
  WriteFile(target, "kept\n");
  WriteFile(device, "");
  ASSERT_TRUE(server.App({"add", "-d", "limited", "-m", "corvane_a", "-v", "file://" + device})
                  .Succeeded());
  ASSERT_EQ(symlink(target.c_str(), (device + ".link").c_str()), 0);
  ASSERT_EQ(rename((device + ".link").c_str(), device.c_str()), 0);
  WriteFile(server.Path("print-any.test"), kPrintAnyStatusTest);
  WritePostScript(server.Path("doc.ps"));
  std::string status;
  ASSERT_NE(
      PrintAny(server, "through-a-link", server.Path("doc.ps"), "application/postscript", &status),
      "")
      << status;
  // The printer stops on a device it cannot open and tries again later:
  // wait for its first try.
  const std::string refusal = "Unable to open device 'file://" + device + "'";
  for (int i = 0; i < 200 && ReadFile(server.Path("server.out")).find(refusal) == std::string::npos;
       ++i) {
    usleep(50 * 1000);
  }
  EXPECT_NE(ReadFile(server.Path("server.out")).find(refusal), std::string::npos);
  EXPECT_TRUE(ReadFile(target) == "kept\n") << "the output went through the link";
}

// The jobs the jobs sub-command lists: id and state, in the order given.
std::vector<std::pair<std::string, std::string>> ListedJobs(const LimitedServer& server) {
  std::vector<std::pair<std::string, std::string>> jobs;
  std::istringstream in(server.App({"jobs", "-d", "limited"}).output);
  for (std::string line; std::getline(in, line);) {
    // "4 aborted      root             killed"; other lines (a sanitizer's
    // report under a sanitizer build) do not start with a digit.
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream fields(line);
    std::string id, state;
    fields >> id >> state;
    jobs.emplace_back(id, state);
  }
  return jobs;
}

// SIGTERM while a job prints and others wait stops the server within
// seconds: the printing job ends as aborted, the waiting ones print after
// the next start. A server killed outright while printing comes back with
// its printer, the interrupted job aborted, and every job listed once,
// start after start.
TEST(PrinterAppStops, WithinSecondsKeepingTheQueueAndAfterAKill) {
  LimitedServer server({"job-time-limit=120"});
  ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
  ASSERT_TRUE(
      server.App({"add", "-d", "limited", "-m", "corvane_a", "-v", "file://" + server.Path("out")})
          .Succeeded());
  WriteFile(server.Path("print-any.test"), kPrintAnyStatusTest);
  WriteFile(server.Path("wait.test"), kWaitTest);
  WriteFile(server.Path("endless.ps"), "%!PS\n{} loop\n");
  WritePostScript(server.Path("doc.ps"));
  auto waitForGhostscript = [&server] {
    for (int i = 0; i < 200 && ChildrenOf(server.pid()).empty(); ++i)
      usleep(50000);
    return !ChildrenOf(server.pid()).empty();
  };

  std::string status;
  const std::string endless =
      PrintAny(server, "endless", server.Path("endless.ps"), "application/postscript", &status);
  ASSERT_NE(endless, "") << status;
  ASSERT_TRUE(waitForGhostscript()) << "Ghostscript never started";
  std::vector<std::string> queued;
  for (const char* name : {"queued-1", "queued-2"}) {
    queued.push_back(
        PrintAny(server, name, server.Path("doc.ps"), "application/postscript", &status));
    ASSERT_NE(queued.back(), "") << status;
  }
  const auto before = std::chrono::steady_clock::now();
  const int stopped = server.Stop(30);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_TRUE(stopped >= 0 && WIFEXITED(stopped) && WEXITSTATUS(stopped) == 0) << stopped;
  EXPECT_LT(seconds, 10.0) << server.Log();
  EXPECT_EQ(ProcessesMentioning(server.dir()), std::vector<pid_t>{});

  server.Start();
  ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
  EXPECT_EQ(server.Wait(endless)["job-state"], "aborted");
  for (const std::string& id : queued)
    EXPECT_EQ(server.Wait(id)["job-state"], "completed") << id;

  // Killed outright while printing: the state never holds half a save.
  const std::string killed =
      PrintAny(server, "killed", server.Path("endless.ps"), "application/postscript", &status);
  ASSERT_NE(killed, "") << status;
  ASSERT_TRUE(waitForGhostscript()) << "Ghostscript never started";
  kill(server.pid(), SIGKILL);
  server.Stop(5);
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start + 1) + " after the kill");
    server.Start();
    ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
    EXPECT_EQ(server.App({"printers"}).output, "limited\n");
    EXPECT_EQ(server.Wait(killed)["job-state"], "aborted");
    std::map<std::string, int> times;
    for (const auto& [id, state] : ListedJobs(server))
      ++times[id];
    EXPECT_EQ(times.size(), 4u) << server.App({"jobs", "-d", "limited"}).output;
    for (const auto& [id, count] : times)
      EXPECT_EQ(count, 1) << "job " << id;
    const int again = server.Stop(30);
    EXPECT_TRUE(again >= 0 && WIFEXITED(again) && WEXITSTATUS(again) == 0) << again;
  }
  EXPECT_FALSE(fs::exists(server.Path("state/corvane-printer-app.state.tmp")));
}

// Asked to shut down (the shutdown sub-command) while a document that never
// ends renders, the server stops within seconds rather than after PAPPL's
// minute of waiting for the job (and without sleeping half a minute in its
// main loop before it notices).
TEST(PrinterAppLimits, ShutsDownWhileADocumentRenders) {
  LimitedServer server({"job-time-limit=60"});
  ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
  ASSERT_TRUE(
      server.App({"add", "-d", "limited", "-m", "corvane_a", "-v", "file://" + server.Path("out")})
          .Succeeded());
  WriteFile(server.Path("print-any.test"), kPrintAnyStatusTest);
  WriteFile(server.Path("endless.ps"), "%!PS\n{} loop\n");
  std::string status;
  ASSERT_NE(
      PrintAny(server, "endless", server.Path("endless.ps"), "application/postscript", &status), "")
      << status;
  for (int i = 0; i < 200 && ChildrenOf(server.pid()).empty(); ++i)
    usleep(50000);
  ASSERT_FALSE(ChildrenOf(server.pid()).empty()) << "Ghostscript never started";
  // PAPPL's shutdown sub-command leaves its connection unfreed: its leak is
  // not what this test looks at.
  const RunResult shutdown = server.App({"shutdown"}, {"ASAN_OPTIONS=detect_leaks=0"});
  EXPECT_TRUE(shutdown.Succeeded()) << shutdown.output;
  int status_ = -1;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(server.pid(), &status_, WNOHANG) == server.pid()) break;
    status_ = -1;
    usleep(50000);
  }
  EXPECT_TRUE(status_ >= 0 && WIFEXITED(status_) && WEXITSTATUS(status_) == 0)
      << "wait status " << status_ << " (-1: still running 10 s after the shutdown request)\n"
      << shutdown.output << "\n---- log ----\n"
      << server.Log();
  if (status_ < 0)
    server.Stop(1);
  else
    server.Forget();
  EXPECT_EQ(ProcessesMentioning(server.dir()), std::vector<pid_t>{});
}

// A control socket at a path the administrator names (for a server whose own
// lies in a private /tmp): the owner's only, and the sub-commands
// administer the server through it.
TEST(PrinterAppLimits, AnswersOnAControlSocketOfTheAdministratorsChoosing) {
  char dir[] = "/tmp/corvane-printer-app-socket.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string socket = std::string(dir) + "/control.sock";
  LimitedServer server({"control-socket=" + socket});
  ASSERT_TRUE(server.Running()) << ReadFile(server.Path("server.out"));
  struct stat info {};
  ASSERT_EQ(stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::string encoded;
  for (char c : socket)
    encoded += c == '/' ? std::string("%2F") : std::string(1, c);
  // With SNAP_COMMON elsewhere, the sub-command finds no server of its own.
  const RunResult add =
      RunProgram({CORVANE_PRINTER_APP_PATH, "add", "-d", "through", "-m", "corvane_b", "-v",
                  "usb://x/y", "-u", "ipp://" + encoded + "/ipp/system"},
                 {std::string("SNAP_COMMON=") + dir, kLeakSuppressions}, 60);
  EXPECT_TRUE(add.Succeeded()) << add.output;
  EXPECT_EQ(server.App({"printers"}).output, "through\n");
  server.Stop(30);
  std::error_code error;
  fs::remove_all(dir, error);
}

// With 127.0.0.1:PORT held by another program, the server would listen on
// ::1 alone and "localhost" would reach the other program: it does not
// start.
TEST(PrinterAppCommandLine, DoesNotStartWhenALoopbackAddressIsTaken) {
  const int squatter = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(squatter, 1), 0);
  ASSERT_EQ(getsockname(squatter, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const int port = ntohs(address.sin_port);

  char dir[] = "/tmp/corvane-printer-app-squat.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const RunResult run =
      RunProgram({CORVANE_PRINTER_APP_PATH, "server", "-o", "server-port=" + std::to_string(port),
                  "-o", std::string("state-directory=") + dir + "/state", "-o",
                  "module-directory=" CORVANE_MODULE_DIRECTORY},
                 {std::string("SNAP_COMMON=") + dir, kLeakSuppressions}, 30);
  close(squatter);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.output;
  EXPECT_NE(run.output.find("cannot listen on 127.0.0.1 port " + std::to_string(port)),
            std::string::npos)
      << run.output;
  std::error_code error;
  fs::remove_all(dir, error);
}

}  // namespace
}  // namespace corvane::printer_app::testing
