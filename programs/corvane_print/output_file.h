// SPDX-License-Identifier: Apache-2.0
// Where the printer stream goes: a file, a device, or standard output.
//
// Bytes are written as the module hands them out (through a small buffer
// that is emptied at the end of each page). A write that fails (a full disk,
// a closed pipe, /dev/full) is remembered with its reason and fails every
// later write. A file is written under no name of its own (or a hidden
// temporary one beside it where the file system cannot) and takes its name
// only when Close succeeds: a failed or killed job leaves an existing file
// as it was and no partial file behind, unless the caller keeps it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::print {

class OutputFile {
 public:
  // Opens path for writing ("-" is standard output). Nothing, with *error
  // set, when it cannot be opened.
  static std::unique_ptr<OutputFile> Open(const std::string& path, std::string* error);
  // Whether path names the file described by status (device and inode):
  // an input must never be the output.
  static bool IsSameFile(const std::string& path, dev_t device, ino_t inode);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Write(const uint8_t* data, size_t size);
  // Sends what is buffered on to the file.
  bool Flush();
  // Flushes, gives a file its name (replacing what was there) and closes;
  // false when anything could not be written or named.
  bool Close();
  // After a failure: closes and drops what was written to a file, unless
  // keep gives it its name. Returns what became of the file, for the
  // message.
  std::string Discard(bool keep);
  // The hidden temporary name written to, for removal when the program
  // must end at once; empty when the file has no name until it is closed.
  const std::string& TemporaryPath() const { return temporary_; }

  // Keeps a copy of every byte written, for the preview.
  void KeepCopy() { keepCopy_ = true; }
  const std::vector<uint8_t>& Copy() const { return copy_; }

  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }
  bool IsRegularFile() const { return regular_; }
  uint64_t BytesWritten() const { return written_ + buffered_; }

 private:
  OutputFile() = default;
  bool WriteAll(const uint8_t* data, size_t size);
  bool OpenBeside(const std::string& target, std::string* error);
  bool Name(std::string* error);

  int fd_ = -1;
  bool ownsFd_ = false;
  bool regular_ = false;
  bool existed_ = false;   // a file of that name was there before
  bool unnamed_ = false;   // written under no name (O_TMPFILE) until Close
  bool inPlace_ = false;   // an existing file written in place: its folder takes no new files
  int openError_ = 0;      // why nothing could be made beside the file
  std::string target_;     // the file the stream replaces or creates
  std::string temporary_;  // the hidden name beside it, when not unnamed
  bool keepCopy_ = false;
  std::string path_;
  std::string name_;
  std::string error_;
  std::vector<uint8_t> buffer_;
  size_t buffered_ = 0;
  uint64_t written_ = 0;
  std::vector<uint8_t> copy_;
};

}  // namespace corvane::print
