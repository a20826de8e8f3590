// SPDX-License-Identifier: Apache-2.0
// Opening an input: what it is is read from its first bytes, and it goes to
// Ghostscript or to the image reader of its kind. Standard input and other
// streams (pipes, devices) are first copied to a private temporary file, so
// that every reader can seek; no input may exceed the size limit.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decoded_image.h"
#include "document_road.h"
#include "image_page_source.h"
#include "input_kind.h"
#include "open_page_source.h"
#include "page_source.h"
#include "subprocess/stop_request.h"

namespace corvane::print {
namespace {

constexpr size_t kDetectionBytes = 64;

// Where Ghostscript reads a spooled copy, which has no name: the
// descriptor it is given.
constexpr const char* kPassedDocument = "/dev/fd/3";

// Failures of a spooled copy name the input as the person gave it.
void NameInputInFailure(const std::string& spoolPath, const std::string& name,
                        SourceFailure* failure) {
  std::string& message = failure->message;
  for (const std::string& used : {spoolPath, std::string(kPassedDocument)}) {
    for (size_t at = message.find(used); at != std::string::npos;
         at = message.find(used, at + name.size())) {
      message.replace(at, used.size(), name);
    }
  }
}

// A copy of a stream, gone with the source that reads it: an unnamed file
// that nothing else can open and that nothing leaves behind, even when the
// program is killed.
class SpooledSource : public PageSource {
 public:
  SpooledSource(int descriptor, std::string name, std::unique_ptr<PageSource> inner)
      : descriptor_(descriptor),
        spoolPath_(SpoolPath(descriptor)),
        name_(std::move(name)),
        inner_(std::move(inner)) {}
  ~SpooledSource() override {
    inner_.reset();
    close(descriptor_);
  }
  // The name by which the copy is opened again (on Linux, where an
  // unlinked file stays open through its descriptor).
  static std::string SpoolPath(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
  }
  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    const bool opened = inner_->NextPage(page, failure);
    NameInputInFailure(spoolPath_, name_, failure);
    return opened;
  }
  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    const bool read = inner_->ReadLine(line, failure);
    if (!read) NameInputInFailure(spoolPath_, name_, failure);
    return read;
  }
  int LaneCount() const override { return inner_->LaneCount(); }
  bool NextPageOfLane(int lane, PageInfo* page, SourceFailure* failure) override {
    const bool opened = inner_->NextPageOfLane(lane, page, failure);
    NameInputInFailure(spoolPath_, name_, failure);
    return opened;
  }
  bool ReadLineOfLane(int lane, uint8_t* line, SourceFailure* failure) override {
    const bool read = inner_->ReadLineOfLane(lane, line, failure);
    if (!read) NameInputInFailure(spoolPath_, name_, failure);
    return read;
  }
  std::vector<SourceWarning> TakeWarnings() override {
    std::vector<SourceWarning> warnings = inner_->TakeWarnings();
    for (SourceWarning& warning : warnings) {
      SourceFailure named{kExitFailed, std::move(warning.message)};
      NameInputInFailure(spoolPath_, name_, &named);
      warning.message = std::move(named.message);
    }
    return warnings;
  }

 private:
  int descriptor_;
  std::string spoolPath_;
  std::string name_;
  std::unique_ptr<PageSource> inner_;
};

bool WriteAll(int descriptor, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

std::string Mebibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

SourceFailure TooLargeInput(const std::string& name, const RenderRequest& request) {
  return UnreadableInput(name, "larger than the limit of " + Mebibytes(request.maxInputBytes) +
                                   " for an input; give a larger --max-input-size if it is a "
                                   "document you mean to print");
}

// Copies a stream into an unnamed file of our own in the temporary folder,
// at most request.maxInputBytes, while no stop is requested. Returns its
// descriptor (positioned anywhere), or -1 with *failure set.
int Spool(int from, const std::string& name, const RenderRequest& request, SourceFailure* failure) {
  const char* directory = std::getenv("TMPDIR");
  std::string pattern =
      std::string(directory && *directory ? directory : "/tmp") + "/corvane-print-input-XXXXXX";
  const int to = mkostemp(pattern.data(), O_CLOEXEC);
  if (to < 0) {
    const int error = errno;
    *failure = UnreadableInput(
        name, "cannot make a temporary copy in " + pattern.substr(0, pattern.rfind('/')) + ": " +
                  std::strerror(error) + " (set TMPDIR to a writable directory)");
    return -1;
  }
  // Nameless from the start: only this descriptor reaches it.
  unlink(pattern.c_str());
  std::vector<uint8_t> buffer(64 * 1024);
  uint64_t total = 0;
  for (;;) {
    const int ready = process::WaitReadyOrStopped(from, POLLIN, request.stop);
    if (ready == 0) {
      *failure = UnreadableInput(name, "stopped while it was being read");
      break;
    }
    const ssize_t count = ready < 0 ? -1 : read(from, buffer.data(), buffer.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count < 0) {
      const int error = errno;
      *failure = UnreadableInput(name, std::string("cannot read: ") + std::strerror(error));
      break;
    }
    if (count == 0) return to;
    total += static_cast<uint64_t>(count);
    if (total > request.maxInputBytes) {
      *failure = TooLargeInput(name, request);
      break;
    }
    if (!WriteAll(to, buffer.data(), static_cast<size_t>(count))) {
      const int error = errno;
      *failure = UnreadableInput(
          name, "cannot write its temporary copy in " + pattern.substr(0, pattern.rfind('/')) +
                    ": " + std::strerror(error) + " (set TMPDIR to a directory with room)");
      break;
    }
  }
  close(to);
  return -1;
}

// Opens a file by the reader of its kind. A spooled copy (spooled, its
// descriptor, or -1) reaches Ghostscript as a descriptor.
std::unique_ptr<PageSource> OpenFileOfKind(const std::string& path, const std::string& name,
                                           const RenderRequest& request, int spooled,
                                           SourceFailure* failure) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    *failure = UnreadableInput(name, SystemFailure("cannot open", errno));
    return nullptr;
  }
  uint8_t first[kDetectionBytes];
  size_t size = 0;
  while (size < sizeof first) {
    const ssize_t count = read(descriptor, first + size, sizeof first - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      *failure = UnreadableInput(name, SystemFailure("cannot read", errno));
      close(descriptor);
      return nullptr;
    }
    if (count == 0) break;
    size += static_cast<size_t>(count);
  }
  close(descriptor);

  const InputKind kind = DetectInputKind(first, size);
  std::unique_ptr<ImageSequence> images;
  switch (kind) {
    case InputKind::Pdf:
    case InputKind::PostScript:
    case InputKind::Eps:
      return OpenDocumentSource(path, kind, request, failure, spooled, kPassedDocument);
    case InputKind::Png:
      images = OpenPngImages(path, failure);
      break;
    case InputKind::Jpeg:
      images = OpenJpegImages(path, failure);
      break;
    case InputKind::Tiff:
      images = OpenTiffImages(path, failure);
      break;
    case InputKind::Pnm:
      images = OpenPnmImages(path, failure);
      break;
    case InputKind::Unknown:
      *failure =
          UnreadableInput(name, "not a PDF, PostScript, EPS, PNG, JPEG, TIFF or PNM/PAM file: " +
                                    DescribeUnreadInput(first, size));
      return nullptr;
  }
  if (!images) return nullptr;
  return MakeImagePageSource(path, std::move(images), request);
}

}  // namespace

std::unique_ptr<PageSource> OpenPageSource(const std::string& path, const RenderRequest& request,
                                           SourceFailure* failure) {
  *failure = SourceFailure{};
  if (path.empty()) {
    *failure = SourceFailure{kExitUnreadable, "an input path is empty"};
    return nullptr;
  }
  if (request.PageWidth() < 1 || request.PageHeight() < 1) {
    *failure = SourceFailure{kExitUsage, path + ": the paper has no pixels at this resolution"};
    return nullptr;
  }
  const bool standardInput = path == "-";
  const std::string name = standardInput ? std::string("standard input") : path;
  int streamDescriptor = -1;
  if (standardInput) {
    streamDescriptor = STDIN_FILENO;
  } else {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
      *failure = UnreadableInput(name, SystemFailure("cannot open", errno) + " (check the path)");
      return nullptr;
    }
    if (S_ISDIR(status.st_mode)) {
      *failure = UnreadableInput(name, "is a directory, not a document or an image");
      return nullptr;
    }
    if (S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) > request.maxInputBytes) {
      *failure = TooLargeInput(name, request);
      return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
      // A pipe or a device is read once, as it comes (without blocking, so
      // that only the wait for its bytes waits, and a stop ends it).
      streamDescriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (streamDescriptor < 0) {
        *failure = UnreadableInput(name, SystemFailure("cannot open", errno));
        return nullptr;
      }
    }
  }
  if (streamDescriptor < 0) return OpenFileOfKind(path, name, request, -1, failure);

  const int spooled = Spool(streamDescriptor, name, request, failure);
  if (!standardInput) close(streamDescriptor);
  if (spooled < 0) return nullptr;
  const std::string spoolPath = SpooledSource::SpoolPath(spooled);
  auto inner = OpenFileOfKind(spoolPath, name, request, spooled, failure);
  if (!inner) {
    NameInputInFailure(spoolPath, name, failure);
    close(spooled);
    return nullptr;
  }
  return std::make_unique<SpooledSource>(spooled, name, std::move(inner));
}

}  // namespace corvane::print
