// SPDX-License-Identifier: Apache-2.0
// Where a reader's bytes come from: a file descriptor (a file or
// Ghostscript's pipe) or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// A buffer over a stream, for readers that take their bytes a few at a time.
class BufferedByteReader {
 public:
  // readFailure goes before the stream's own error when a read fails;
  // shortFailure is the error when the stream ends inside a ReadBytes.
  BufferedByteReader(ByteStream* input, size_t bufferBytes, const char* readFailure,
                     const char* shortFailure);

  // True with at least one byte buffered; false at the end (error untouched)
  // or when a read fails (error set).
  bool Fill(std::string* error);
  // The next byte without taking it; -1 at the end or on error (error set).
  int Peek(std::string* error) { return Fill(error) ? buffer_[start_] : -1; }
  // Takes the byte that Peek returned.
  void Skip() { ++start_; }
  bool ReadByte(uint8_t* value, std::string* error);
  bool ReadBytes(uint8_t* into, size_t count, std::string* error);
  bool Ended() const { return ended_; }
  // The bytes buffered and not yet taken, for a reader that decodes many
  // small pieces straight from the buffer; Take(count) takes the first
  // count of them.
  const uint8_t* Buffered(size_t* count) const {
    *count = end_ - start_;
    return buffer_.data() + start_;
  }
  void Take(size_t count) { start_ += count; }

 private:
  ByteStream* input_;
  const char* readFailure_;
  const char* shortFailure_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  bool ended_ = false;
};

}  // namespace corvane::print
