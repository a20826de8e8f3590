// SPDX-License-Identifier: Apache-2.0
// Where the printer stream goes: a file, a device, or standard output.
//
// Bytes are written as the module hands them out (through a small buffer
// that is emptied at the end of each page). A write that fails (a full disk,
// a closed pipe, /dev/full) is remembered with its reason and fails every
// later write. A regular file that does not end up holding a complete stream
// is removed by Discard unless the caller keeps it.
#pragma once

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
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Write(const uint8_t* data, size_t size);
  // Sends what is buffered on to the file.
  bool Flush();
  // Flushes and closes; false when anything could not be written.
  bool Close();
  // After a failure: closes and, for a regular file, removes it unless keep.
  // Returns what became of the file, for the message ("removed ...").
  std::string Discard(bool keep);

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

  int fd_ = -1;
  bool ownsFd_ = false;
  bool regular_ = false;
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
