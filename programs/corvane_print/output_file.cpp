// SPDX-License-Identifier: Apache-2.0
// Writing the printer stream with write(2), so that every failure is seen
// where it happens and reported with its reason. A file is written in its
// own folder, unnamed (O_TMPFILE) where the file system allows it, and
// linked and renamed onto its name at the end.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace corvane::print {
namespace {

constexpr size_t kBufferBytes = 256 * 1024;

std::string Reason(int error) {
  return std::strerror(error);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions a new file gets: 0666 less the umask.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool OutputFile::IsSameFile(const std::string& path, dev_t device, ino_t inode) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

std::unique_ptr<OutputFile> OutputFile::Open(const std::string& path, std::string* error) {
  std::unique_ptr<OutputFile> file(new OutputFile());
  file->path_ = path;
  file->buffer_.resize(kBufferBytes);
  if (path == "-") {
    file->fd_ = STDOUT_FILENO;
    file->name_ = "standard output";
    if (isatty(STDOUT_FILENO)) {
      *error = "standard output is a terminal; redirect it (-o - | lp -o raw) or use -o FILE";
      return nullptr;
    }
    struct stat status {};
    file->regular_ = fstat(file->fd_, &status) == 0 && S_ISREG(status.st_mode);
    return file;
  }
  file->name_ = path;
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) {
    *error = "cannot open " + path + " for writing: " + Reason(errno);
    return nullptr;
  }
  if (exists && S_ISDIR(status.st_mode)) {
    *error = "cannot open " + path + " for writing: " + Reason(EISDIR);
    return nullptr;
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A device or a pipe is written as it is. O_NOCTTY: a terminal given
    // as the output does not become ours.
    file->fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (file->fd_ < 0) {
      *error = "cannot open " + path + " for writing: " + Reason(errno);
      return nullptr;
    }
    file->ownsFd_ = true;
    return file;
  }
  // A regular file, or none yet: the stream is written beside it. A link
  // stays a link: the file it points to is the one replaced.
  std::string target = path;
  if (exists) {
    if (access(path.c_str(), W_OK) != 0) {
      *error = "cannot open " + path + " for writing: " + Reason(errno);
      return nullptr;
    }
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) target = resolved;
  }
  file->existed_ = exists;
  file->regular_ = true;
  if (!file->OpenBeside(target, error)) {
    if (!exists || file->openError_ != EACCES) return nullptr;
    // A file we may write in a folder that takes no new files: written in
    // place, as nothing else can be done; a failed job then leaves it
    // incomplete.
    file->target_.clear();
    file->fd_ = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (file->fd_ < 0) {
      *error = "cannot open " + path + " for writing: " + Reason(errno);
      return nullptr;
    }
    error->clear();
    file->ownsFd_ = true;
    file->inPlace_ = true;
    return file;
  }
  file->ownsFd_ = true;
  // The replaced file's permissions carry over to the new one.
  fchmod(file->fd_, exists ? (status.st_mode & 07777) : NewFileMode());
  return file;
}

bool OutputFile::OpenBeside(const std::string& target, std::string* error) {
  target_ = target;
  const std::string folder = FolderOf(target);
  fd_ = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd_ >= 0) {
    unnamed_ = true;
    return true;
  }
  openError_ = errno;
  if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS) {
    *error = "cannot open " + name_ + " for writing: " + Reason(errno);
    return false;
  }
  // A file system without unnamed files: a hidden name beside it.
  std::string pattern = folder + "/." + BaseNameOf(target) + ".partial-XXXXXX";
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    openError_ = errno;
    *error = "cannot open " + name_ + " for writing: " + Reason(errno);
    return false;
  }
  temporary_ = pattern;
  return true;
}

// Gives the written file its name, replacing what had it.
bool OutputFile::Name(std::string* error) {
  if (unnamed_) {
    // An unnamed file cannot replace a name in one step: it is linked under
    // a fresh hidden name first, then renamed.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string hidden =
          FolderOf(target_) + "/." + BaseNameOf(target_) + ".partial-" + std::to_string(random());
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temporary_ = std::move(hidden);
        unnamed_ = false;
        break;
      }
      if (errno != EEXIST) {
        *error = "cannot give " + name_ + " its name: " + Reason(errno);
        return false;
      }
    }
    if (unnamed_) {
      *error = "cannot give " + name_ + " its name: no free temporary name beside it";
      return false;
    }
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = "cannot give " + name_ + " its name: " + Reason(errno);
    unlink(temporary_.c_str());
    temporary_.clear();
    return false;
  }
  temporary_.clear();
  return true;
}

OutputFile::~OutputFile() {
  if (ownsFd_ && fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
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
  if (ok && !target_.empty()) ok = Name(&error_);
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
  if (target_.empty()) {
    // A device, a pipe or standard output: what went is gone.
    if (ownsFd_ && fd_ >= 0) close(fd_);
    fd_ = -1;
    if (inPlace_) {
      return path_ +
             " holds an incomplete stream: its folder takes no new files, so it was "
             "written in place";
    }
    return name_ + " received an incomplete stream";
  }
  std::string said;
  if (keep) {
    std::string error;
    said = Name(&error) ? path_ + " holds an incomplete stream (kept: --keep-partial)"
                        : "the incomplete stream was not kept: " + error;
  } else {
    said = existed_ ? path_ + " was left as it was; the incomplete stream was dropped"
                    : "the incomplete stream was dropped; " + path_ + " was not written";
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  return said;
}

}  // namespace corvane::print
