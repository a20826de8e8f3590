// SPDX-License-Identifier: Apache-2.0
// Ghostscript as a child process (subprocess/child_process.h: no shell, a
// process group and a scratch folder of its own), its pages read from a
// pipe with the PNM/PAM reader, its messages kept from a second pipe to show
// when it fails. The child is reaped when its output ends, and killed when
// the source is dropped before that or the job is stopped.
#include "ghostscript_source.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "byte_stream.h"
#include "pnm_reader.h"
#include "subprocess/child_process.h"
#include "subprocess/stop_request.h"

namespace corvane::print {
namespace {

// The messages kept: the end of what Ghostscript wrote, where its error is.
constexpr size_t kKeptMessageBytes = 8 * 1024;
constexpr int kPipeBytes = 1 << 20;

struct Device {
  PixelFormat format;
  const char* name;
};
constexpr Device kDevices[] = {
    {PixelFormat::Gray8, "pgmraw"},
    {PixelFormat::Rgb8, "ppmraw"},
    {PixelFormat::Cmyk8, "pamcmyk32"},
};

// In CMYK, Ghostscript takes the document's own CMYK as it stands and makes
// CMYK of RGB and grey by the black generation and under-colour removal
// below, not through its own profiles (which would put colour under every
// black). With the identity for both, every neutral is black ink alone and
// black is full black; rich black puts the separation's colour under it.
std::string CmykColourSetup(host::BlackChoice black) {
  if (black == host::BlackChoice::Ink) return "{} setblackgeneration {} setundercolorremoval";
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

const Device* DeviceFor(PixelFormat format) {
  for (const Device& device : kDevices) {
    if (device.format == format) return &device;
  }
  return nullptr;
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

class GhostscriptSource : public PageSource {
 public:
  GhostscriptSource(std::string path, const RenderRequest& request,
                    std::unique_ptr<process::Child> child)
      : path_(std::move(path)),
        format_(request.documentFormat),
        width_(request.PageWidth()),
        height_(request.PageHeight()),
        child_(std::move(child)),
        output_(child_->TakeOutput(), child_->TakeMessages(), request.stop),
        reader_(&output_) {}

  ~GhostscriptSource() override {
    if (!child_->Reaped()) {
      // Stopped before the end of the document: Ghostscript is not needed.
      child_->Kill();
      output_.Close();
      Reap();
    }
  }

  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    *failure = SourceFailure{};
    if (finished_) return false;
    std::string error;
    if (reader_.RowsLeft() > 0 && !reader_.SkipRows(&error)) return Fail(error, failure);
    PnmHeader header;
    switch (reader_.ReadHeader(&header, &error)) {
      case PnmHeaderResult::End:
        if (!Finish(failure)) return false;
        if (pages_ == 0) {
          // Ghostscript ends well on some documents it cannot read; what it
          // said about them is the reason.
          const std::string shown = GhostscriptMessagesWorthShowing(output_.messages());
          *failure = SourceFailure{
              kExitGhostscript,
              path_ + ": Ghostscript rendered no pages" +
                  (shown.empty() ? std::string(" (the document is empty or never shows a page)")
                                 : ":\n" + shown)};
        }
        return false;
      case PnmHeaderResult::Malformed:
        return Fail(error, failure);
      case PnmHeaderResult::Image:
        break;
    }
    if (header.format != format_ || header.width != width_ || header.height != height_) {
      return Fail("page " + std::to_string(pages_ + 1) + " is " + std::to_string(header.width) +
                      " x " + std::to_string(header.height) + " pixels where " +
                      std::to_string(width_) + " x " + std::to_string(height_) + " were asked for",
                  failure);
    }
    ++pages_;
    page->format = format_;
    page->width = width_;
    page->height = height_;
    page->iccProfile.clear();
    return true;
  }

  std::vector<SourceWarning> TakeWarnings() override { return std::exchange(warnings_, {}); }

  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    *failure = SourceFailure{};
    if (finished_ || pages_ == 0) {
      *failure = SourceFailure{kExitFailed, path_ + ": no page is open"};
      return false;
    }
    if (reader_.RowsLeft() == 0) {
      *failure = SourceFailure{kExitFailed, path_ + ": no line is left on the page"};
      return false;
    }
    std::string error;
    if (!reader_.ReadRow(line, &error)) return Fail(error, failure);
    return true;
  }

 private:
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
      return true;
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
  PnmReader reader_;
  std::vector<SourceWarning> warnings_;
};

}  // namespace

std::vector<std::string> GhostscriptArguments(const std::string& path, InputKind kind,
                                              const RenderRequest& request) {
  const Device* device = DeviceFor(request.documentFormat);
  std::vector<std::string> arguments = {
      request.ghostscript.empty() ? std::string("gs") : request.ghostscript,
      // Not quiet: a PDF that Ghostscript repairs is reported only then.
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      std::string("-sDEVICE=") + (device ? device->name : "ppmraw"),
      "-r" + std::to_string(request.resolution),
      "-g" + std::to_string(request.PageWidth()) + "x" + std::to_string(request.PageHeight()),
      "-dFIXEDMEDIA",
  };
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
  // What the document itself prints goes with the messages, not into the
  // pages.
  arguments.push_back("-sstdout=%stderr");
  arguments.push_back("-sOutputFile=-");
  if (request.documentFormat == PixelFormat::Cmyk8) {
    arguments.push_back("-dUseFastColor");
    arguments.push_back("-c");
    arguments.push_back(CmykColourSetup(request.black));
    arguments.push_back("-f");
  }
  // A relative path could start with '-' or '@', which Ghostscript would take
  // for an option or a file of arguments.
  arguments.push_back(path.starts_with('/') ? path : "./" + path);
  return arguments;
}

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
    if (!line.empty()) lines.push_back(std::move(line));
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
  if (DeviceFor(request.documentFormat) == nullptr) {
    *failure = SourceFailure{kExitGhostscript,
                             path +
                                 ": Ghostscript renders documents only to 8-bit grey, RGB "
                                 "or CMYK"};
    return nullptr;
  }
  process::ChildSpec spec;
  const bool passed = descriptor >= 0 && descriptorPath != nullptr;
  spec.arguments = GhostscriptArguments(passed ? descriptorPath : path, kind, request);
  if (passed) spec.passedDescriptor = descriptor;
  spec.program = spec.arguments[0];
  spec.outputPipeBytes = kPipeBytes;
  std::string error;
  int errorNumber = 0;
  auto child = process::Child::Start(spec, &error, &errorNumber);
  if (!child) {
    if (request.ghostscript.empty() && errorNumber == ENOENT) {
      *failure = SourceFailure{
          kExitGhostscript,
          path + ": Ghostscript (gs) is needed for " + std::string(InputKindName(kind)) +
              " input and was not found on PATH: install ghostscript (apt-get install "
              "ghostscript) or give its path with --gs"};
    } else {
      *failure = SourceFailure{
          kExitGhostscript,
          "cannot run Ghostscript '" + spec.program +
              "': " + (errorNumber != 0 ? std::string(std::strerror(errorNumber)) : error) +
              ": check the path given with --gs"};
    }
    return nullptr;
  }
  return std::make_unique<GhostscriptSource>(path, request, std::move(child));
}

}  // namespace corvane::print
