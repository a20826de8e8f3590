// SPDX-License-Identifier: Apache-2.0
// The filter and our PPDs under a real cupsd, as an administrator sets them
// up: a private cupsd on a free loopback port with folders of its own,
// queues made with lpadmin -P from our PPDs for both families, jobs sent with
// lp and -o options, and every stream decoded and held to the print mode
// its settings select. cupsd adds options of its own to every job (the
// queue's print-color-mode, a print-quality for cupsPrintQuality, its PPD
// presets); these tests are where the user's choice is seen to win over
// them. One queue prints to a socket:// device, a listener of the test's on
// the loopback, as a networked printer receives the stream.
//
// The filter chain is ours alone: the jobs are PWG and CUPS raster made
// here, which our PPD's cupsFilter2 lines send straight to rastertocorvane.
// Debian ships the socket backend in the cups package, which needs
// cups-filters; the private server's backend folder holds a socket backend
// of the test's own instead (a few lines of shell that connect and copy).
#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../printer_app/test_processes.h"
#include "corvane/host/print_modes.h"
#include "corvane/host/settings.h"
#include "corvane/stream_decoder.h"
#include "filter_support.h"

namespace corvane::cups {
namespace {

namespace fs = std::filesystem;
using printer_app::testing::FreeLoopbackPort;
using printer_app::testing::RunProgram;
using printer_app::testing::RunResult;
using printer_app::testing::StartProgram;
using printer_app::testing::StopProgram;
using printer_app::testing::WaitForPort;

constexpr int kWidth = 96;  // pixels; a whole number of bytes at 1, 2 and 4 bits
constexpr int kHeight = 48;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text, fs::perms perms) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

// A page of mid-tone colour (or grey) across its whole width, so that every
// plane has ink in its last byte.
std::vector<uint8_t> Raster(cups_cspace_t space, cups_mode_t mode) {
  cups_page_header2_t header = testing::MakeHeader(kWidth, kHeight, space);
  return testing::WriteRaster({header}, mode, [&header](int, unsigned, uint8_t* bytes) {
    for (unsigned i = 0; i < header.cupsBytesPerLine; ++i)
      bytes[i] = static_cast<uint8_t>(header.cupsNumColors == 1 ? 110 : 60 + 50 * (i % 3));
  });
}

// One connection's bytes, received on a loopback port: the network printer.
class Listener {
 public:
  Listener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~Listener() {
    if (thread_.joinable()) {
      shutdown(fd_, SHUT_RDWR);
      thread_.join();
    }
    close(fd_);
  }
  int port() const { return port_; }
  // Takes the next connection and reads it to its end.
  void Receive() {
    bytes_.clear();
    thread_ = std::thread([this] {
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      uint8_t buffer[65536];
      ssize_t got;
      while ((got = read(client, buffer, sizeof buffer)) > 0)
        bytes_.insert(bytes_.end(), buffer, buffer + got);
      close(client);
    });
  }
  std::vector<uint8_t> Received() {
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<uint8_t> bytes_;
};

// The private cupsd and its queues, shared by the suite's tests.
class Cupsd {
 public:
  Cupsd() {
    char name[] = "/tmp/corvane-cupsd-test.XXXXXX";
    if (!mkdtemp(name)) return;
    root_ = name;
    // cupsd running as root runs filters as lp, which must reach them.
    fs::permissions(root_, fs::perms(0755));
    for (const char* dir : {"conf", "bin/filter", "bin/backend", "bin/daemon", "spool", "spool/tmp",
                            "cache", "state", "log", "out"}) {
      fs::create_directories(root_ / dir);
      fs::permissions(root_ / dir, fs::perms(0755));
    }
    fs::permissions(root_ / "out", fs::perms(0777));
    // cupsd starts every filter and backend through its cups-exec.
    fs::create_symlink(CORVANE_TEST_CUPS_EXEC, root_ / "bin/daemon/cups-exec");
    fs::copy_file(CORVANE_TEST_FILTER, root_ / "bin/filter/rastertocorvane");
    fs::permissions(root_ / "bin/filter/rastertocorvane", fs::perms(0755));
    WriteText(root_ / "bin/backend/socket",
              "#!/bin/bash\n"
              "# socket://HOST:PORT: the job's stream to one TCP connection.\n"
              "if [ $# -eq 0 ]; then echo 'network socket \"Unknown\" \"Socket\"'; exit 0; fi\n"
              "address=${DEVICE_URI#socket://}; address=${address%%/*}\n"
              "exec 3<>\"/dev/tcp/${address%:*}/${address##*:}\" || exit 1\n"
              "if [ $# -ge 6 ]; then cat \"$6\" >&3; else cat >&3; fi\n",
              fs::perms(0755));
    port_ = FreeLoopbackPort();
    const std::string r = root_.string();
    WriteText(root_ / "conf/cups-files.conf",
              "ServerBin " + r + "/bin\nServerRoot " + r +
                  "/conf\nDataDir " CORVANE_TEST_CUPS_DATA "\nRequestRoot " + r +
                  "/spool\nTempDir " + r + "/spool/tmp\nCacheDir " + r + "/cache\nStateDir " + r +
                  "/state\nErrorLog " + r + "/log/error_log\nAccessLog " + r +
                  "/log/access_log\nPageLog " + r +
                  "/log/page_log\nFileDevice Yes\n"
                  "SetEnv CORVANE_LIBRARY_DIR " CORVANE_TEST_LIBRARY_DIR "\n",
              fs::perms(0644));
    WriteText(
        root_ / "conf/cupsd.conf",
        "Listen 127.0.0.1:" + std::to_string(port_) +
            "\nLogLevel debug\nMaxLogSize 0\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
            "ErrorPolicy abort-job\nJobRetryLimit 0\nPreserveJobHistory Yes\n"
            "SetEnv CORVANE_LIBRARY_DIR " CORVANE_TEST_LIBRARY_DIR
            "\n"
            "<Location />\nOrder allow,deny\nAllow 127.0.0.1\n</Location>\n"
            "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n",
        fs::perms(0644));
    pid_ = StartProgram(
        {CORVANE_TEST_CUPSD, "-f", "-c", r + "/conf/cupsd.conf", "-s", r + "/conf/cups-files.conf"},
        {}, r + "/log/cupsd.out");
    if (pid_ > 0 && WaitForPort(port_, pid_, 20)) server_ = "127.0.0.1:" + std::to_string(port_);
  }
  ~Cupsd() {
    if (pid_ > 0) StopProgram(pid_, 10);
    // Kept for a look when a test failed.
    if (!root_.empty() && !keep) fs::remove_all(root_);
  }
  bool running() const { return !server_.empty(); }
  bool keep = false;
  const fs::path& root() const { return root_; }
  std::string Log() const { return ReadText(root_ / "log/error_log"); }

  // Runs a CUPS client command against this server.
  RunResult Client(std::vector<std::string> argv) const {
    argv.insert(argv.begin() + 1, {"-h", server_});
    return RunProgram(argv, {"CUPS_SERVER=" + server_}, 30);
  }

  // Makes a queue from a family's PPD, its output to the device; then the
  // lpadmin -o defaults.
  RunResult AddQueue(const std::string& queue, const std::string& family, const std::string& device,
                     const std::vector<std::string>& defaults = {}) {
    const std::vector<std::string> argv = {CORVANE_TEST_LPADMIN,
                                           "-p",
                                           queue,
                                           "-E",
                                           "-v",
                                           device,
                                           "-P",
                                           CORVANE_TEST_PPD_DIR "/corvane_" + family + ".ppd"};
    RunResult run = Client(argv);
    for (const std::string& option : defaults) {
      if (!run.Succeeded()) break;
      run = Client({CORVANE_TEST_LPADMIN, "-p", queue, "-o", option});
    }
    return run;
  }

  // Sends a file with lp and options; the job's id, or 0 with *output set.
  int Submit(const std::string& queue, const fs::path& file,
             const std::vector<std::string>& options, std::string* output) const {
    std::vector<std::string> argv = {CORVANE_TEST_LP, "-d", queue};
    for (const std::string& option : options) {
      argv.push_back("-o");
      argv.push_back(option);
    }
    argv.push_back(file.string());
    const RunResult run = Client(argv);
    *output = run.output;
    const std::string marker = "request id is " + queue + "-";
    const size_t at = run.output.find(marker);
    if (!run.Succeeded() || at == std::string::npos) return 0;
    return std::atoi(run.output.c_str() + at + marker.size());
  }

  // Waits until the job has ended or stopped; its state then
  // (IPP_JSTATE_COMPLETED when it printed), or 0 when that took too long.
  int WaitForJob(int id) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    http_t* http = httpConnect2("127.0.0.1", port_, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                10000, nullptr);
    if (!http) return 0;
    const std::string uri =
        "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(id);
    int state = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
      ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   cupsUser());
      ipp_t* response = cupsDoRequest(http, request, "/");
      ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
      state = attr ? ippGetInteger(attr, 0) : 0;
      ippDelete(response);
      if (state >= IPP_JSTATE_STOPPED) break;
      state = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    httpClose(http);
    return state;
  }

 private:
  fs::path root_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string server_;
};

class CupsdQueues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cupsd_ = new Cupsd;
    if (!cupsd_->running()) return;
    listener_ = new Listener;
    const fs::path out = cupsd_->root() / "out";
    const struct {
      const char* queue;
      const char* family;
      std::vector<std::string> defaults;
    } queues[] = {
        {"fama", "a", {}},
        {"famb", "b", {}},
        // Queue defaults changed as an administrator changes them.
        {"fama-grey", "a", {"ColorModel=Gray"}},
        {"famb-high", "b", {"cupsPrintQuality=High"}},
        // An IPP default, which leaves the PPD as it is: cupsd adds it to
        // each job with its preset, ColorModel=Gray.
        {"famb-ipp-grey", "b", {"print-color-mode-default=monochrome"}},
    };
    for (const auto& q : queues) {
      const RunResult run = cupsd_->AddQueue(
          q.queue, q.family, "file://" + (out / (std::string(q.queue) + ".prn")).string(),
          q.defaults);
      setupError_ += run.Succeeded() ? "" : std::string(q.queue) + ": " + run.output;
    }
    const RunResult run =
        cupsd_->AddQueue("network", "a", "socket://127.0.0.1:" + std::to_string(listener_->port()));
    setupError_ += run.Succeeded() ? "" : "network: " + run.output;
    const fs::path files = cupsd_->root() / "files";
    fs::create_directories(files);
    fs::permissions(files, fs::perms(0755));
    const struct {
      const char* name;
      cups_cspace_t space;
      cups_mode_t mode;
    } rasters[] = {
        {"rgb.pwg", CUPS_CSPACE_SRGB, CUPS_RASTER_WRITE_PWG},
        {"grey.pwg", CUPS_CSPACE_SW, CUPS_RASTER_WRITE_PWG},
        {"grey.ras", CUPS_CSPACE_SW, CUPS_RASTER_WRITE},
    };
    for (const auto& r : rasters) {
      testing::WriteFile(files / r.name, Raster(r.space, r.mode));
      fs::permissions(files / r.name, fs::perms(0644));
    }
  }
  static void TearDownTestSuite() {
    delete listener_;
    delete cupsd_;
    listener_ = nullptr;
    cupsd_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(cupsd_->running())
        << "cupsd did not start: " << ReadText(cupsd_->root() / "log/cupsd.out");
    ASSERT_EQ(setupError_, "");
  }
  void TearDown() override {
    if (HasFailure()) {
      cupsd_->keep = true;
      std::cerr << "the server's folders are kept in " << cupsd_->root() << "\n";
    }
  }
  static fs::path File(const char* name) { return cupsd_->root() / "files" / name; }

  static Cupsd* cupsd_;
  static Listener* listener_;
  static std::string setupError_;
};

Cupsd* CupsdQueues::cupsd_ = nullptr;
Listener* CupsdQueues::listener_ = nullptr;
std::string CupsdQueues::setupError_;

// The lines cupsd logged for a job.
std::string JobLog(const std::string& log, int id) {
  const std::string tag = "[Job " + std::to_string(id) + "] ";
  std::istringstream lines(log);
  std::string line, found;
  while (std::getline(lines, line)) {
    if (line.find(tag) != std::string::npos) found += line + "\n";
  }
  return found;
}

// Holds a decoded stream to the print mode of the settings: one page, the
// mode's inks in its plane order, each plane as deep as the mode says, and,
// for monochrome, ink on the black planes only.
void ExpectStreamOfMode(const std::vector<uint8_t>& stream, host::Family family,
                        const host::NamedSettings& printed) {
  host::NamedSettings named = printed;
  named.rasterWidth = kWidth;
  std::string error;
  const auto resolved = host::ResolveSettings(family, named, &error);
  ASSERT_TRUE(resolved) << error;
  const host::PrintMode& mode = resolved->mode;
  const decode::DecodeResult decoded = decode::DecodeStream(stream);
  ASSERT_TRUE(decoded.ok) << decoded.error << " at " << decoded.errorOffset;
  ASSERT_EQ(decoded.pages.size(), 1u);
  const decode::Page& page = decoded.pages[0];
  const bool monochrome = printed.colorMode == host::ColorMode::Monochrome;
  // The planes sent are the mode's (colour mode 5 sends each source plane
  // as two); a monochrome page in a colour mode leaves its colour planes
  // out, since they have no ink.
  std::set<decode::Ink> inked;
  for (const decode::Plane& plane : page.planes) {
    if (!plane.lines.empty()) inked.insert(plane.ink);
  }
  if (!monochrome) {
    EXPECT_EQ(page.planes.size(), size_t(mode.outputPlaneCount));
  }
  for (int p = 0; p < mode.sourcePlaneCount; ++p) {
    const host::PlaneFormat& format = mode.planes[size_t(p)];
    const auto ink = decode::InkFromLetter(static_cast<uint8_t>(host::InkLetter(format.ink)));
    ASSERT_TRUE(ink);
    const decode::Plane* plane = page.FindPlane(*ink);
    if (!plane) {
      EXPECT_TRUE(monochrome) << "no plane " << decode::InkName(*ink);
      continue;
    }
    if (plane->lines.empty()) continue;
    EXPECT_EQ(plane->WidthBytes(), size_t(kWidth * format.bitsPerPixel / 8))
        << "plane " << decode::InkName(*ink);
  }
  for (const decode::Plane& plane : page.planes) {
    bool ofTheMode = false;
    for (int p = 0; p < mode.sourcePlaneCount; ++p) {
      const char letter = host::InkLetter(mode.planes[size_t(p)].ink);
      ofTheMode |= decode::InkName(plane.ink)[0] == letter;
    }
    EXPECT_TRUE(ofTheMode) << "plane " << decode::InkName(plane.ink) << " is not of colour mode "
                           << mode.colourMode;
  }
  for (const decode::Ink ink : inked) {
    if (monochrome) {
      EXPECT_TRUE(ink == decode::Ink::K || ink == decode::Ink::k) << decode::InkName(ink);
    }
  }
  if (!monochrome) {
    EXPECT_TRUE(inked.count(decode::Ink::C)) << "a colour page without cyan";
  }
}

struct QueueCase {
  const char* what;
  const char* queue;
  const char* file;
  std::vector<std::string> options;
  // What it prints in: the settings of the filter's log line for the page.
  host::Quality quality;
  host::ColorMode colour;
  host::InkChoice inks;
  int media;
  const char* warning;  // a piece of the filter's WARNING, or "" for none
};

TEST_F(CupsdQueues, TheUsersChoicePrintsOverCupsdsDefaults) {
  using Q = host::Quality;
  using C = host::ColorMode;
  using I = host::InkChoice;
  const QueueCase cases[] = {
      // The raster itself: a grey page prints in monochrome, although cupsd
      // adds the queue's print-color-mode=color to the job.
      {"grey page", "fama", "grey.pwg", {}, Q::Normal, C::Monochrome, I::All, 0, ""},
      {"grey CUPS raster, high",
       "famb",
       "grey.ras",
       {"print-quality=5"},
       Q::High,
       C::Monochrome,
       I::All,
       0,
       ""},
      {"colour page", "fama", "rgb.pwg", {}, Q::Normal, C::Color, I::All, 0, ""},
      // ColorModel, which cupsd follows with print-color-mode=color.
      {"ColorModel=Gray",
       "fama",
       "rgb.pwg",
       {"ColorModel=Gray"},
       Q::Normal,
       C::Monochrome,
       I::All,
       0,
       ""},
      {"print-color-mode=monochrome, draft",
       "famb",
       "rgb.pwg",
       {"print-color-mode=monochrome", "print-quality=3"},
       Q::Draft,
       C::Monochrome,
       I::All,
       0,
       ""},
      // An IPP grey keyword other than monochrome, which cupsd passes on.
      {"print-color-mode=auto-monochrome",
       "fama",
       "rgb.pwg",
       {"print-color-mode=auto-monochrome"},
       Q::Normal,
       C::Monochrome,
       I::All,
       0,
       ""},
      // Quality, Photo among them, which cupsd follows with print-quality=4.
      {"cupsPrintQuality=Draft",
       "fama",
       "rgb.pwg",
       {"cupsPrintQuality=Draft"},
       Q::Draft,
       C::Color,
       I::All,
       0,
       ""},
      {"print-quality=5", "famb", "rgb.pwg", {"print-quality=5"}, Q::High, C::Color, I::All, 0, ""},
      {"Photo on high-gloss paper",
       "fama",
       "rgb.pwg",
       {"cupsPrintQuality=Photo", "MediaType=photographic-high-gloss"},
       Q::Photo,
       C::Color,
       I::All,
       51,
       ""},
      // Inks and media.
      {"corvaneInks=Black",
       "fama",
       "rgb.pwg",
       {"corvaneInks=Black"},
       Q::Normal,
       C::Monochrome,
       I::Black,
       0,
       "printing with color mode monochrome instead"},
      {"corvaneInks=Color",
       "famb",
       "rgb.pwg",
       {"corvaneInks=Color"},
       Q::Normal,
       C::Color,
       I::Color,
       0,
       ""},
      {"MediaType=cardstock",
       "fama",
       "rgb.pwg",
       {"MediaType=cardstock"},
       Q::Normal,
       C::Color,
       I::All,
       16,
       ""},
      {"media-type=photographic-glossy, high",
       "famb",
       "rgb.pwg",
       {"media-type=photographic-glossy", "cupsPrintQuality=High"},
       Q::High,
       C::Color,
       I::All,
       42,
       ""},
      // Combinations the PPD forbids: the nearest that prints, and a warning.
      {"Photo on plain paper",
       "fama",
       "rgb.pwg",
       {"cupsPrintQuality=Photo"},
       Q::High,
       C::Color,
       I::All,
       0,
       "media 0 has no mode for quality photo; printing with quality high instead"},
      {"draft on an envelope",
       "famb",
       "rgb.pwg",
       {"MediaType=envelope", "print-quality=3"},
       Q::High,
       C::Color,
       I::All,
       18,
       "printing with quality high instead"},
      {"black ink on cardstock, monochrome",
       "fama",
       "rgb.pwg",
       {"ColorModel=Gray", "corvaneInks=Black", "MediaType=cardstock"},
       Q::Normal,
       C::Monochrome,
       I::All,
       16,
       "printing with inks all instead"},
      // A queue whose default is grey, and one whose default is high.
      {"grey queue", "fama-grey", "rgb.pwg", {}, Q::Normal, C::Monochrome, I::All, 0, ""},
      {"grey queue, ColorModel=RGB",
       "fama-grey",
       "rgb.pwg",
       {"ColorModel=RGB"},
       Q::Normal,
       C::Color,
       I::All,
       0,
       ""},
      {"grey queue, print-color-mode=color",
       "fama-grey",
       "rgb.pwg",
       {"print-color-mode=color"},
       Q::Normal,
       C::Color,
       I::All,
       0,
       ""},
      {"high queue", "famb-high", "rgb.pwg", {}, Q::High, C::Color, I::All, 0, ""},
      // A queue whose colour default is an IPP default: cupsd adds it, and
      // its preset ColorModel=Gray, to each job that does not choose.
      {"IPP grey queue", "famb-ipp-grey", "rgb.pwg", {}, Q::Normal, C::Monochrome, I::All, 0, ""},
      {"IPP grey queue, ColorModel=RGB",
       "famb-ipp-grey",
       "rgb.pwg",
       {"ColorModel=RGB"},
       Q::Normal,
       C::Color,
       I::All,
       0,
       ""},
      {"IPP grey queue, print-color-mode=color",
       "famb-ipp-grey",
       "rgb.pwg",
       {"print-color-mode=color"},
       Q::Normal,
       C::Color,
       I::All,
       0,
       ""},
      {"high queue, Photo on high-gloss",
       "famb-high",
       "rgb.pwg",
       {"cupsPrintQuality=Photo", "MediaType=photographic-high-gloss"},
       Q::Photo,
       C::Color,
       I::All,
       51,
       ""},
      {"high queue, print-quality=4",
       "famb-high",
       "rgb.pwg",
       {"print-quality=4"},
       Q::Normal,
       C::Color,
       I::All,
       0,
       ""},
      {"high queue, Draft",
       "famb-high",
       "rgb.pwg",
       {"cupsPrintQuality=Draft"},
       Q::Draft,
       C::Color,
       I::All,
       0,
       ""},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    const int id = cupsd_->Submit(c.queue, File(c.file), c.options, &output);
    ASSERT_GT(id, 0) << output;
    const int state = cupsd_->WaitForJob(id);
    const std::string log = JobLog(cupsd_->Log(), id);
    if (state != IPP_JSTATE_COMPLETED) {
      ADD_FAILURE() << "job state " << state << "\n" << log;
      continue;
    }
    host::NamedSettings printed;
    printed.quality = c.quality;
    printed.colorMode = c.colour;
    printed.inks = c.inks;
    printed.mediaCode = c.media;
    const std::string settings = "quality " + std::string(host::QualityName(c.quality)) + ", " +
                                 std::string(host::ColorModeName(c.colour)) + ", inks " +
                                 std::string(host::InkChoiceName(c.inks)) + ", media " +
                                 std::to_string(c.media) + ",";
    EXPECT_NE(log.find(settings), std::string::npos) << "no \"" << settings << "\" in\n" << log;
    if (*c.warning == '\0') {
      EXPECT_EQ(log.find("has no mode"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
    }
    const host::Family family =
        std::string(c.queue).starts_with("fama") ? host::Family::A : host::Family::B;
    const fs::path out = cupsd_->root() / "out" / (std::string(c.queue) + ".prn");
    ExpectStreamOfMode(testing::ReadFile(out), family, printed);
  }
}

TEST_F(CupsdQueues, AValueOutsideTheKnownSetIsRefused) {
  std::string output;
  const int id = cupsd_->Submit("fama", File("rgb.pwg"), {"cupsPrintQuality=Best"}, &output);
  ASSERT_GT(id, 0) << output;
  // cupsd stops a job whose filter failed, for the administrator to look at.
  EXPECT_EQ(cupsd_->WaitForJob(id), IPP_JSTATE_STOPPED);
  EXPECT_NE(JobLog(cupsd_->Log(), id).find("cupsPrintQuality=Best is not one of"),
            std::string::npos);
}

TEST_F(CupsdQueues, ANetworkQueuePrintsToItsSocket) {
  listener_->Receive();
  std::string output;
  const int id = cupsd_->Submit("network", File("rgb.pwg"), {"ColorModel=Gray"}, &output);
  ASSERT_GT(id, 0) << output;
  ASSERT_EQ(cupsd_->WaitForJob(id), IPP_JSTATE_COMPLETED) << JobLog(cupsd_->Log(), id);
  host::NamedSettings printed;
  printed.colorMode = host::ColorMode::Monochrome;
  ExpectStreamOfMode(listener_->Received(), host::Family::A, printed);
}

}  // namespace
}  // namespace corvane::cups
