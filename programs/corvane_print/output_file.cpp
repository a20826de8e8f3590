// SPDX-License-Identifier: Apache-2.0
// Writing the printer stream with write(2), so that every failure is seen
// where it happens and reported with its reason.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::print {
namespace {

constexpr size_t kBufferBytes = 256 * 1024;

std::string Reason(int error) {
  return std::strerror(error);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string* error) {
  std::unique_ptr<OutputFile> file(new OutputFile());
  if (path == "-") {
    file->fd_ = STDOUT_FILENO;
    file->name_ = "standard output";
    if (isatty(STDOUT_FILENO)) {
      *error = "standard output is a terminal; redirect it (-o - | lp -o raw) or use -o FILE";
      return nullptr;
    }
  } else {
    // O_NOCTTY: a terminal device given as the output does not become ours.
    file->fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (file->fd_ < 0) {
      *error = "cannot open " + path + " for writing: " + Reason(errno);
      return nullptr;
    }
    file->ownsFd_ = true;
    file->name_ = path;
  }
  struct stat status {};
  file->regular_ = fstat(file->fd_, &status) == 0 && S_ISREG(status.st_mode);
  file->path_ = path;
  file->buffer_.resize(kBufferBytes);
  return file;
}

OutputFile::~OutputFile() {
  if (ownsFd_ && fd_ >= 0) close(fd_);
}

bool OutputFile::WriteAll(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd_, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      error_ = "cannot write to " + name_ + ": " + Reason(errno);
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
    written_ += static_cast<uint64_t>(done);
  }
  return true;
}

bool OutputFile::Write(const uint8_t* data, size_t size) {
  if (!error_.empty() || fd_ < 0) return false;
  if (size == 0) return true;
  if (keepCopy_) copy_.insert(copy_.end(), data, data + size);
  if (buffered_ + size > buffer_.size()) {
    if (!Flush()) return false;
    if (size >= buffer_.size()) return WriteAll(data, size);
  }
  std::memcpy(buffer_.data() + buffered_, data, size);
  buffered_ += size;
  return true;
}

bool OutputFile::Flush() {
  if (!error_.empty() || fd_ < 0) return false;
  const size_t size = buffered_;
  buffered_ = 0;
  return WriteAll(buffer_.data(), size);
}

bool OutputFile::Close() {
  bool ok = Flush();
  if (ownsFd_ && fd_ >= 0) {
    if (close(fd_) != 0 && ok) {
      error_ = "cannot write to " + name_ + ": " + Reason(errno);
      ok = false;
    }
  }
  fd_ = -1;
  return ok;
}

std::string OutputFile::Discard(bool keep) {
  buffered_ = 0;
  if (ownsFd_ && fd_ >= 0) close(fd_);
  fd_ = -1;
  // Only a file opened by its name is ours to remove: standard output
  // redirected to a file is the caller's.
  if (!regular_ || !ownsFd_) return name_ + " received an incomplete stream";
  if (keep) return path_ + " holds an incomplete stream (kept: --keep-partial)";
  if (unlink(path_.c_str()) != 0) {
    return path_ + " holds an incomplete stream and could not be removed: " + Reason(errno);
  }
  return "removed " + path_ + ", which held an incomplete stream";
}

}  // namespace corvane::print
