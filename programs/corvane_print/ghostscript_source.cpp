// SPDX-License-Identifier: Apache-2.0
// Ghostscript as child processes, each started the same way
// (subprocess/child_process.h: an argument vector, no shell, standard input
// from /dev/null, no descriptor of ours but its two pipes, a process group
// and a scratch folder of its own; -dSAFER); its pages read from one pipe (as PWG
// raster for RGB and CMYK, whose runs keep a page of text to a few
// megabytes, as PNM/PAM for grey and rich black), its messages kept from the other to show when it
// fails. A PDF of several pages may be rendered by several processes side
// by side, each a share of its pages (lane k of n renders pages k + 1,
// k + 1 + n, ...); its pages are counted first by one more, short run.
// Every child is reaped when its output ends, and all are killed and reaped
// when the source is dropped before that or the job is stopped.
#include "ghostscript_source.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "byte_stream.h"
#include "pnm_reader.h"
#include "pwg_reader.h"
#include "subprocess/child_process.h"
#include "subprocess/stop_request.h"

namespace corvane::print {
namespace {

// The messages kept: the end of what Ghostscript wrote, where its error is.
constexpr size_t kKeptMessageBytes = 8 * 1024;
constexpr int kPipeBytes = 1 << 20;

// Colour crosses the pipe as PWG raster: a page of 600 dpi A4 is 104 MB
// of plain RGB or 139 MB of CMYK, and moving that through a pipe costs more
// than rendering a page of text, where the raster's runs and repeated lines
// keep it to a few megabytes. The PWG device makes CMYK of RGB by a black
// generation of its own (k about min^3 / max^2 of 1 - r, 1 - g and 1 - b,
// taken from each): every neutral still on black alone, but less black in
// the colours off the neutral axis. Two roads stay plain: rich black, whose
// curves only the plain device applies, and grey, which the PWG device
// weighs otherwise than the plain formula and packs more slowly than a
// pipe moves it (a grey page is a quarter of a CMYK one).
struct Device {
  PixelFormat format;
  const char* name;
  bool pwg;
  const char* colourSpace;  // PWG raster only
};
constexpr Device kGreyDevice = {PixelFormat::Gray8, "pgmraw", false, nullptr};
constexpr Device kRgbDevice = {PixelFormat::Rgb8, "pwgraster", true, "-dcupsColorSpace=19"};
constexpr Device kCmykDevice = {PixelFormat::Cmyk8, "pwgraster", true, "-dcupsColorSpace=6"};
constexpr Device kRichCmykDevice = {PixelFormat::Cmyk8, "pamcmyk32", false, nullptr};
// The pages of a PDF are counted (by a run that renders nothing) before it
// is shared out only when more than one process may render it.
constexpr int kMostProcesses = 16;
// Ghostscript refuses an argument longer than this ("Command too long"): a
// PDF whose lanes' page lists would not fit goes through one process.
constexpr size_t kLongestArgument = 2000;

// In CMYK, Ghostscript takes the document's own CMYK as it stands and, by
// fast colour, makes CMYK of RGB and grey by plain formulas, not through
// its own profiles (which would put colour under every black): every
// neutral is black ink alone and black is full black. Rich black puts the
// separation's colour under it, by these curves for black generation and
// under-colour removal, which only the plain CMYK device applies.
std::string RichBlackSetup() {
  // The separation's curves, 17 points each, read by linear interpolation.
  const auto curve = [](const std::array<uint16_t, 17>& points) {
    std::string values;
    for (uint16_t point : points) {
      char value[16];
      std::snprintf(value, sizeof value, "%s%.3f", values.empty() ? "" : " ", point / 1000.0);
      values += value;
    }
    return "{ 16 mul dup floor 15 min dup 3 1 roll sub exch cvi [" + values +
           "] exch 2 copy get 3 1 roll 1 add get 1 index sub 3 -1 roll mul add }";
  };
  const host::RichBlackCurves rich = host::RichBlackCurvesOf();
  return curve(rich.blackGeneration) + " setblackgeneration " + curve(rich.underColourRemoval) +
         " setundercolorremoval";
}

// What Ghostscript says, when it ends well, about a document it had to
// repair or in which it ignored errors: its list of the errors, or "" when
// it reported none.
std::string DamageReported(const std::string& messages) {
  const size_t list = messages.find("errors were encountered");
  const size_t repaired = messages.find("errors that were repaired or ignored");
  if (list == std::string::npos && repaired == std::string::npos) return {};
  std::string errors;
  if (list != std::string::npos) {
    // The errors follow, one to a line, each indented by a tab.
    size_t line = messages.find('\n', list);
    while (line != std::string::npos && line + 1 < messages.size() && messages[line + 1] == '\t') {
      const size_t end = messages.find('\n', line + 1);
      std::string error =
          messages.substr(line + 2, end == std::string::npos ? std::string::npos : end - line - 2);
      if (!error.empty()) errors += (errors.empty() ? "" : "; ") + error;
      line = end;
    }
  }
  return errors.empty() ? std::string("errors were repaired or ignored") : errors;
}

const Device* DeviceFor(const RenderRequest& request) {
  switch (request.documentFormat) {
    case PixelFormat::Gray8:
      return &kGreyDevice;
    case PixelFormat::Rgb8:
      return &kRgbDevice;
    case PixelFormat::Cmyk8:
      return request.black == host::BlackChoice::Rich ? &kRichCmykDevice : &kCmykDevice;
    default:
      return nullptr;
  }
}

// The PWG device lays the page out as if it were a whole number of points
// high, so that everything would sit up to half a point off the pixels of
// the other devices (the origin is the bottom edge and the lines are
// counted from the top). Moving the page's image back by that fraction, in
// device pixels (Margins), gives the same pixels as theirs. A PageOffset by
// the same fraction moves the drawing but not the page's clip, which then
// leaves a line or two of white along the top edge of a page printed to
// its edges.
std::string PageMarginsSetup(const RenderRequest& request) {
  const double points = request.PageHeight() * 72.0 / request.resolution;
  const double pixels = (points - std::round(points)) * request.resolution / 72.0;
  char setup[96];
  std::snprintf(setup, sizeof setup, "<< /Margins [0 %.4f] >> setpagedevice", pixels);
  return setup;
}

void CloseDescriptor(int* descriptor) {
  if (*descriptor >= 0) close(*descriptor);
  *descriptor = -1;
}

// Ghostscript's standard output, read while its messages are collected from
// the other pipe, so that neither pipe can fill up and stall it; a stop
// request ends the wait at once.
class GhostscriptOutput : public ByteStream {
 public:
  GhostscriptOutput(int output, int messages, const process::StopRequest* stop)
      : output_(output), messages_(messages), stop_(stop) {}
  ~GhostscriptOutput() override {
    CloseDescriptor(&output_);
    CloseDescriptor(&messages_);
  }

  long Read(uint8_t* into, size_t size, std::string* error) override {
    while (output_ >= 0) {
      // A closed messages pipe (-1) is left out by poll.
      pollfd waiting[3] = {{output_, POLLIN, 0},
                           {messages_, POLLIN, 0},
                           {stop_ ? stop_->Descriptor() : -1, POLLIN, 0}};
      if (Stopped(error)) return -1;
      if (poll(waiting, 3, -1) < 0) {
        if (errno == EINTR) continue;
        *error = std::strerror(errno);
        return -1;
      }
      if (Stopped(error)) return -1;
      if (waiting[1].revents) CollectMessages();
      if (waiting[0].revents) {
        const ssize_t read = ::read(output_, into, size);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) {
          *error = std::strerror(errno);
          return -1;
        }
        if (read == 0) CloseDescriptor(&output_);
        return static_cast<long>(read);
      }
    }
    return 0;
  }

  // Reads the messages until Ghostscript closes them (it has exited).
  void CollectRemainingMessages() {
    while (messages_ >= 0)
      CollectMessages();
  }

  bool Stopped(std::string* error) const {
    if (!stop_ || !stop_->Requested()) return false;
    *error = "stopped before Ghostscript finished";
    return true;
  }

  void Close() {
    CloseDescriptor(&output_);
    CloseDescriptor(&messages_);
  }

  const std::string& messages() const { return text_; }

 private:
  void CollectMessages() {
    char chunk[4096];
    const ssize_t read = ::read(messages_, chunk, sizeof chunk);
    if (read < 0 && errno == EINTR) return;
    if (read <= 0) {
      CloseDescriptor(&messages_);
      return;
    }
    text_.append(chunk, static_cast<size_t>(read));
    if (text_.size() > 2 * kKeptMessageBytes) text_.erase(0, text_.size() - kKeptMessageBytes);
  }

  int output_;
  int messages_;
  const process::StopRequest* stop_;
  std::string text_;
};

// One Ghostscript process and the pages it renders, in order.
class Lane {
 public:
  Lane(const std::string& path, const RenderRequest& request, bool pwg,
       std::unique_ptr<process::Child> child)
      : path_(path),
        format_(request.documentFormat),
        width_(request.PageWidth()),
        height_(request.PageHeight()),
        child_(std::move(child)),
        output_(child_->TakeOutput(), child_->TakeMessages(), request.stop) {
    if (pwg) {
      pwg_ = std::make_unique<PwgReader>(&output_, width_, height_);
    } else {
      pnm_ = std::make_unique<PnmReader>(&output_);
    }
  }

  ~Lane() {
    Kill();
    Reap();
  }

  // Stops Ghostscript if it still runs (the source is dropped before the
  // end of the document); Reap then waits for it.
  void Kill() {
    if (!child_->Reaped()) child_->Kill();
    output_.Close();
  }

  int pages() const { return pages_; }
  const std::string& messages() const { return output_.messages(); }
  std::vector<SourceWarning> TakeWarnings() { return std::exchange(warnings_, {}); }

  // Opens the lane's next page; false at its end (*ended set, failure empty
  // when Ghostscript ended well) or on failure.
  bool NextPage(PageInfo* page, bool* ended, SourceFailure* failure) {
    *failure = SourceFailure{};
    *ended = false;
    if (finished_) {
      *ended = true;
      return false;
    }
    std::string error;
    if (RowsLeft() > 0 && !SkipRows(&error)) return Fail(error, failure);
    PixelFormat format = format_;
    int width = 0, height = 0;
    switch (ReadHeader(&format, &width, &height, &error)) {
      case Header::End:
        *ended = true;
        return Finish(failure);
      case Header::Malformed:
        return Fail(error, failure);
      case Header::Image:
        break;
    }
    if (format != format_ || width != width_ || height != height_) {
      return Fail("page " + std::to_string(pages_ + 1) + " is " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels where " + std::to_string(width_) + " x " +
                      std::to_string(height_) + " were asked for",
                  failure);
    }
    ++pages_;
    page->format = format_;
    page->width = width_;
    page->height = height_;
    page->iccProfile.clear();
    return true;
  }

  bool ReadLine(uint8_t* line, SourceFailure* failure) {
    *failure = SourceFailure{};
    if (finished_ || pages_ == 0) {
      *failure = SourceFailure{kExitFailed, path_ + ": no page is open"};
      return false;
    }
    if (RowsLeft() == 0) {
      *failure = SourceFailure{kExitFailed, path_ + ": no line is left on the page"};
      return false;
    }
    std::string error;
    if (!(pwg_ ? pwg_->ReadRow(line, &error) : pnm_->ReadRow(line, &error))) {
      return Fail(error, failure);
    }
    return true;
  }

 private:
  enum class Header : uint8_t { Image, End, Malformed };

  Header ReadHeader(PixelFormat* format, int* width, int* height, std::string* error) {
    if (pwg_) {
      PwgPage page;
      switch (pwg_->ReadHeader(&page, error)) {
        case PwgHeaderResult::End:
          return Header::End;
        case PwgHeaderResult::Malformed:
          return Header::Malformed;
        case PwgHeaderResult::Page:
          break;
      }
      *format = page.format;
      *width = page.width;
      *height = page.height;
      return Header::Image;
    }
    PnmHeader header;
    switch (pnm_->ReadHeader(&header, error)) {
      case PnmHeaderResult::End:
        return Header::End;
      case PnmHeaderResult::Malformed:
        return Header::Malformed;
      case PnmHeaderResult::Image:
        break;
    }
    *format = header.format;
    *width = header.width;
    *height = header.height;
    return Header::Image;
  }
  int RowsLeft() const { return pwg_ ? pwg_->RowsLeft() : pnm_->RowsLeft(); }
  bool SkipRows(std::string* error) { return pwg_ ? pwg_->SkipRows(error) : pnm_->SkipRows(error); }

  void Reap() { status_ = child_->Wait(); }

  // Waits for Ghostscript to end; false, with its messages, if it failed.
  bool Finish(SourceFailure* failure) {
    finished_ = true;
    output_.CollectRemainingMessages();
    output_.Close();
    Reap();
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) {
      const std::string damage = DamageReported(output_.messages());
      if (!damage.empty()) {
        warnings_.push_back(
            SourceWarning{path_ + ": the document is damaged (Ghostscript: " + damage +
                              "); what could be read was printed, and the print may be incomplete",
                          true});
      }
      return false;
    }
    std::string how = WIFEXITED(status_) ? "exit status " + std::to_string(WEXITSTATUS(status_))
                                         : "killed by signal " + std::to_string(WTERMSIG(status_));
    std::string message = path_ + ": Ghostscript failed (" + how + ")";
    const std::string shown = GhostscriptMessagesWorthShowing(output_.messages());
    message += shown.empty() ? " without a message" : ":\n" + shown;
    *failure = SourceFailure{kExitGhostscript, message};
    return false;
  }

  // A broken output is most often Ghostscript stopping half-way: its own
  // failure is the one reported when it has one.
  bool Fail(const std::string& error, SourceFailure* failure) {
    if (finished_) {
      *failure = SourceFailure{kExitGhostscript, path_ + ": " + error};
      return false;
    }
    child_->Kill();
    output_.CollectRemainingMessages();
    output_.Close();
    Reap();
    finished_ = true;
    const bool killedByUs = WIFSIGNALED(status_) && WTERMSIG(status_) == SIGKILL;
    if (!killedByUs && !(WIFEXITED(status_) && WEXITSTATUS(status_) == 0)) {
      std::string message = path_ + ": Ghostscript failed";
      const std::string shown = GhostscriptMessagesWorthShowing(output_.messages());
      if (!shown.empty()) message += ":\n" + shown;
      *failure = SourceFailure{kExitGhostscript, message};
      return false;
    }
    *failure =
        SourceFailure{kExitGhostscript, path_ + ": Ghostscript's output cannot be read: " + error};
    return false;
  }

  std::string path_;
  PixelFormat format_;
  int width_;
  int height_;
  std::unique_ptr<process::Child> child_;
  int status_ = 0;
  bool finished_ = false;
  int pages_ = 0;
  GhostscriptOutput output_;
  std::unique_ptr<PnmReader> pnm_;
  std::unique_ptr<PwgReader> pwg_;
  std::vector<SourceWarning> warnings_;
};

class GhostscriptSource : public PageSource {
 public:
  // expectedPages: the document's page count when it was counted (several
  // lanes), 0 when one process renders whatever it has.
  GhostscriptSource(std::string path, std::vector<std::unique_ptr<Lane>> lanes, int expectedPages)
      : path_(std::move(path)), lanes_(std::move(lanes)), expectedPages_(expectedPages) {}

  ~GhostscriptSource() override {
    // Every process is stopped first, so that they end together, then each
    // is reaped (by its lane).
    for (auto& lane : lanes_)
      lane->Kill();
  }

  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    const int lane = next_ % LaneCount();
    if (!NextPageOfLane(lane, page, failure)) return false;
    current_ = lane;
    ++next_;
    return true;
  }
  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    return ReadLineOfLane(current_, line, failure);
  }

  int LaneCount() const override { return static_cast<int>(lanes_.size()); }

  // Each lane's, once; the lanes of one damaged document often say the
  // same. Not called while other lanes are being read.
  std::vector<SourceWarning> TakeWarnings() override {
    std::vector<SourceWarning> taken;
    for (auto& lane : lanes_) {
      for (SourceWarning& warning : lane->TakeWarnings()) {
        const bool said = std::any_of(taken.begin(), taken.end(), [&](const SourceWarning& w) {
          return w.message == warning.message;
        });
        if (!said) taken.push_back(std::move(warning));
      }
    }
    return taken;
  }

  bool NextPageOfLane(int lane, PageInfo* page, SourceFailure* failure) override {
    Lane& of = *lanes_[static_cast<size_t>(lane)];
    bool ended = false;
    if (of.NextPage(page, &ended, failure)) return true;
    if (!ended || !failure->message.empty()) return false;
    const int count = LaneCount();
    if (expectedPages_ > 0) {
      // Each lane renders its share of the counted pages; one that ends
      // short would leave pages out of the job.
      const int share = (expectedPages_ - lane + count - 1) / count;
      if (of.pages() < share) {
        const std::string shown = GhostscriptMessagesWorthShowing(of.messages());
        *failure = SourceFailure{kExitGhostscript,
                                 path_ + ": Ghostscript rendered " + std::to_string(of.pages()) +
                                     " of the " + std::to_string(share) +
                                     " pages of its share of the document" +
                                     (shown.empty() ? std::string() : ":\n" + shown)};
      }
      return false;
    }
    if (of.pages() == 0) {
      // Ghostscript ends well on some documents it cannot read; what it
      // said about them is the reason.
      const std::string shown = GhostscriptMessagesWorthShowing(of.messages());
      *failure = SourceFailure{
          kExitGhostscript,
          path_ + ": Ghostscript rendered no pages" +
              (shown.empty() ? std::string(" (the document is empty or never shows a page)")
                             : ":\n" + shown)};
    }
    return false;
  }

  bool ReadLineOfLane(int lane, uint8_t* line, SourceFailure* failure) override {
    return lanes_[static_cast<size_t>(lane)]->ReadLine(line, failure);
  }

 private:
  std::string path_;
  std::vector<std::unique_ptr<Lane>> lanes_;
  int expectedPages_;
  int next_ = 0;
  int current_ = 0;
};

std::string StartFailure(const std::string& path, InputKind kind, const RenderRequest& request,
                         const std::string& program, const std::string& error, int errorNumber) {
  if (request.ghostscript.empty() && errorNumber == ENOENT) {
    return path + ": Ghostscript (gs) is needed for " + std::string(InputKindName(kind)) +
           " input and was not found on PATH: install ghostscript (apt-get install "
           "ghostscript) or give its path with --gs";
  }
  return "cannot run Ghostscript '" + program +
         "': " + (errorNumber != 0 ? std::string(std::strerror(errorNumber)) : error) +
         ": check the path given with --gs";
}

// Starts Ghostscript with these arguments, every time the same way (see
// process::Child), within the request's memory limit. Nothing, with
// *errorNumber (0 when no errno applies) and *error, when it cannot start.
std::unique_ptr<process::Child> StartGhostscript(const std::vector<std::string>& arguments,
                                                 const RenderRequest& request, int passedDescriptor,
                                                 std::string* error, int* errorNumber) {
  process::ChildSpec spec;
  spec.arguments = arguments;
  spec.passedDescriptor = passedDescriptor;
  // A document that allocates without end gets a /VMerror, not the
  // machine's memory.
  spec.memoryBytes = request.ghostscriptMemoryBytes;
  spec.program = spec.arguments[0];
  spec.outputPipeBytes = kPipeBytes;
  *errorNumber = 0;
  return process::Child::Start(spec, error, errorNumber);
}

// The number of pages of a PDF, from a run of Ghostscript that renders
// nothing; 0 when it cannot tell (the document is then rendered by one
// process, which reports what is wrong with it).
int CountPdfPages(const std::string& path, const RenderRequest& request) {
  // The path goes in as a string of its own, never into PostScript source;
  // reading it is all that is permitted beyond -dSAFER. The permission
  // takes a list separated by ':', so a path holding one is not counted.
  const std::string file = path.starts_with('/') ? path : "./" + path;
  if (file.find(':') != std::string::npos) return 0;
  const std::vector<std::string> arguments = {
      request.ghostscript.empty() ? std::string("gs") : request.ghostscript,
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-dNODISPLAY",
      "--permit-file-read=" + file,
      "-sCountedFile=" + file,
      "-c",
      "CountedFile (r) file runpdfbegin pdfpagecount = quit",
  };
  std::string error;
  int errorNumber = 0;
  const std::unique_ptr<process::Child> child =
      StartGhostscript(arguments, request, -1, &error, &errorNumber);
  if (!child) return 0;
  GhostscriptOutput output(child->TakeOutput(), child->TakeMessages(), request.stop);
  std::string text;
  uint8_t chunk[64];
  for (;;) {
    const long read = output.Read(chunk, sizeof chunk, &error);
    if (read <= 0 || text.size() > 64) break;
    text.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(read));
  }
  output.Close();
  const int status = child->Wait();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  int pages = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), pages);
  if (problem != std::errc() || end != text.data() + text.size() || pages < 0) return 0;
  return pages;
}

// The pages lane `lane` of `lanes` renders, for -sPageList.
std::string LanePages(int lane, int lanes, int pages) {
  std::string list;
  for (int page = lane + 1; page <= pages; page += lanes) {
    if (!list.empty()) list += ',';
    list += std::to_string(page);
  }
  return list;
}

}  // namespace

std::vector<std::string> GhostscriptArguments(const std::string& path, InputKind kind,
                                              const RenderRequest& request,
                                              const std::string& pageList) {
  const Device* device = DeviceFor(request);
  if (device == nullptr) device = &kRgbDevice;
  std::vector<std::string> arguments = {
      request.ghostscript.empty() ? std::string("gs") : request.ghostscript,
      // Not quiet: a PDF that Ghostscript repairs is reported only then.
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      std::string("-sDEVICE=") + device->name,
  };
  if (device->pwg) {
    arguments.push_back(device->colourSpace);
    arguments.push_back("-dcupsBitsPerColor=8");
  }
  arguments.push_back("-r" + std::to_string(request.resolution));
  arguments.push_back("-g" + std::to_string(request.PageWidth()) + "x" +
                      std::to_string(request.PageHeight()));
  arguments.push_back("-dFIXEDMEDIA");
  // Pages of another size are scaled to the paper, not cut off.
  switch (kind) {
    case InputKind::Pdf:
      arguments.push_back("-dPDFFitPage");
      break;
    case InputKind::Eps:
      arguments.push_back("-dEPSFitPage");
      break;
    default:
      arguments.push_back("-dFitPage");
      break;
  }
  if (!pageList.empty()) arguments.push_back("-sPageList=" + pageList);
  // What the document itself prints goes with the messages, not into the
  // pages.
  arguments.push_back("-sstdout=%stderr");
  arguments.push_back("-sOutputFile=-");
  // In Gray, too, the document's colours become grey by the plain formulas
  // of fast colour: its profiles would make CMYK's black (0 0 0 1) a dark
  // grey that prints below the black's full level.
  if (request.documentFormat == PixelFormat::Gray8) arguments.push_back("-dUseFastColor");
  if (request.documentFormat == PixelFormat::Cmyk8) arguments.push_back("-dUseFastColor");
  std::string setup = device->pwg ? PageMarginsSetup(request) : std::string();
  if (device == &kRichCmykDevice) setup = RichBlackSetup();
  if (!setup.empty()) {
    arguments.push_back("-c");
    arguments.push_back(setup);
    arguments.push_back("-f");
  }
  // A relative path could start with '-' or '@', which Ghostscript would take
  // for an option or a file of arguments.
  arguments.push_back(path.starts_with('/') ? path : "./" + path);
  return arguments;
}

namespace {

// Ghostscript's banner and its page progress, which it prints when it is not
// run quiet: they say nothing about a failure.
bool IsBannerOrProgress(const std::string& line) {
  if (line.find("rror") != std::string::npos) return false;
  if (line.starts_with("GPL Ghostscript ") || line.starts_with("Copyright (C) ") ||
      line.starts_with("This software is supplied under ") ||
      line.starts_with("see the file COPYING") || line.starts_with("Processing pages ")) {
    return true;
  }
  // "Page 12"
  return line.size() > 5 && line.starts_with("Page ") &&
         line.find_first_not_of("0123456789", 5) == std::string::npos;
}

}  // namespace

std::string GhostscriptMessagesWorthShowing(const std::string& messages) {
  constexpr size_t kLineLimit = 160;
  constexpr size_t kLastLines = 3;
  constexpr size_t kMostLines = 8;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < messages.size()) {
    size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    std::string line = messages.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    // The raster device's progress ("INFO: Processing page 2...") says
    // nothing about a failure.
    if (!line.empty() && !line.starts_with("INFO: ") && !IsBannerOrProgress(line))
      lines.push_back(std::move(line));
    start = end + 1;
  }
  std::vector<size_t> chosen;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("rror") != std::string::npos || i + kLastLines >= lines.size()) {
      chosen.push_back(i);
    }
  }
  if (chosen.size() > kMostLines) chosen.erase(chosen.begin(), chosen.end() - kMostLines);
  std::string shown;
  for (size_t i : chosen) {
    std::string line = lines[i];
    if (line.size() > kLineLimit) line = line.substr(0, kLineLimit) + "...";
    if (!shown.empty()) shown += '\n';
    shown += "  " + line;
  }
  return shown;
}

std::unique_ptr<PageSource> OpenGhostscriptSource(const std::string& path, InputKind kind,
                                                  const RenderRequest& request,
                                                  SourceFailure* failure, int descriptor,
                                                  const char* descriptorPath) {
  const Device* device = DeviceFor(request);
  if (device == nullptr) {
    *failure = SourceFailure{kExitGhostscript,
                             path +
                                 ": Ghostscript renders documents only to 8-bit grey, RGB "
                                 "or CMYK"};
    return nullptr;
  }
  // A PDF's pages do not depend on each other: several processes may each
  // render a share of them. PostScript is a program whose pages may, so it
  // is rendered in order by one; so is a document given as a descriptor,
  // whose read offset the processes would share.
  const bool passed = descriptor >= 0 && descriptorPath != nullptr;
  int lanes = 1;
  int pages = 0;
  const int most = std::clamp(request.documentProcesses, 1, kMostProcesses);
  std::vector<std::string> pageLists;
  // The process that renders the whole document, when it is one lane.
  std::unique_ptr<process::Child> whole;
  if (kind == InputKind::Pdf && most > 1 && !passed) {
    // While the pages are counted, one process already renders the whole
    // document: a PDF of one page keeps it as its only lane instead of
    // waiting for the count; one of several pages stops it (and reaps it)
    // and shares its pages among the lanes. A process that does not start
    // here is started again below, which says why it cannot.
    std::string ignored;
    int ignoredNumber = 0;
    whole = StartGhostscript(GhostscriptArguments(path, kind, request, std::string()), request, -1,
                             &ignored, &ignoredNumber);
    pages = CountPdfPages(path, request);
    lanes = std::clamp(pages, 1, most);
    for (int lane = 0; lane < lanes && lanes > 1; ++lane) {
      pageLists.push_back(LanePages(lane, lanes, pages));
      if (pageLists.back().size() + std::strlen("-sPageList=") > kLongestArgument) lanes = 1;
    }
  }
  if (lanes == 1) {
    pages = 0;
    pageLists.clear();
  } else {
    whole.reset();
  }
  std::vector<std::unique_ptr<Lane>> started;
  if (whole) {
    started.push_back(std::make_unique<Lane>(path, request, device->pwg, std::move(whole)));
  }
  for (int lane = static_cast<int>(started.size()); lane < lanes; ++lane) {
    const std::vector<std::string> arguments =
        GhostscriptArguments(passed ? descriptorPath : path, kind, request,
                             lanes > 1 ? pageLists[static_cast<size_t>(lane)] : std::string());
    std::string error;
    int errorNumber = 0;
    std::unique_ptr<process::Child> child =
        StartGhostscript(arguments, request, passed ? descriptor : -1, &error, &errorNumber);
    if (!child) {
      // The lanes already started are stopped and reaped as they go.
      *failure = SourceFailure{kExitGhostscript,
                               StartFailure(path, kind, request, arguments[0], error, errorNumber)};
      return nullptr;
    }
    started.push_back(std::make_unique<Lane>(path, request, device->pwg, std::move(child)));
  }
  return std::make_unique<GhostscriptSource>(path, std::move(started), pages);
}

}  // namespace corvane::print
