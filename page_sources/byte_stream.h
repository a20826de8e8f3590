// SPDX-License-Identifier: Apache-2.0
// Where a reader's bytes come from: a file descriptor (a file or
// Ghostscript's pipe) or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::print {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to size bytes. Returns the count read, 0 at the end, or -1 with
  // *error set when the bytes cannot be read.
  virtual long Read(uint8_t* into, size_t size, std::string* error) = 0;
};

// Bytes of a file descriptor that the stream does not own.
class DescriptorByteStream : public ByteStream {
 public:
  explicit DescriptorByteStream(int descriptor) : descriptor_(descriptor) {}
  long Read(uint8_t* into, size_t size, std::string* error) override;

 private:
  int descriptor_;
};

// Bytes that the caller keeps alive while the stream is read.
class MemoryByteStream : public ByteStream {
 public:
  MemoryByteStream(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  long Read(uint8_t* into, size_t size, std::string* error) override;

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace corvane::print
