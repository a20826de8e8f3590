// SPDX-License-Identifier: Apache-2.0
// Byte streams over a descriptor and over memory.
#include "byte_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::print {

// Supplies bytes from a descriptor or from memory, and buffers them for readers that take a few at
// a time. Fill asks the stream for more only when start_ has caught up with end_, and the other
// reads go through it. An end and a failed read both set ended_, after which the stream is not
// read again. ReadByte and ReadBytes tell the two apart by whether the error text is still empty,
// so it must be empty on entry.
long DescriptorByteStream::Read(uint8_t* into, size_t size, std::string* error) {
  for (;;) {
    const ssize_t count = read(descriptor_, into, size);
    if (count >= 0) return static_cast<long>(count);
    // A signal that arrives before any byte was read is no failure, so the read is repeated.
    if (errno == EINTR) continue;
    if (error) *error = std::strerror(errno);
    return -1;
  }
}

long MemoryByteStream::Read(uint8_t* into, size_t size, std::string*) {
  // position_ never passes size_, so the subtraction cannot wrap; once they meet, the count is 0,
  // which signals the end.
  const size_t count = std::min(size, size_ - position_);
  if (count) std::memcpy(into, bytes_ + position_, count);
  position_ += count;
  return static_cast<long>(count);
}

BufferedByteReader::BufferedByteReader(ByteStream* input, size_t bufferBytes,
                                       const char* readFailure, const char* shortFailure)
    : input_(input), readFailure_(readFailure), shortFailure_(shortFailure), buffer_(bufferBytes) {}

bool BufferedByteReader::Fill(std::string* error) {
  if (start_ < end_) return true;
  if (ended_) return false;
  const long count = input_->Read(buffer_.data(), buffer_.size(), error);
  if (count < 0) {
    ended_ = true;
    if (error) *error = readFailure_ + *error;
    return false;
  }
  if (count == 0) {
    ended_ = true;
    return false;
  }
  start_ = 0;
  end_ = static_cast<size_t>(count);
  return true;
}

bool BufferedByteReader::ReadByte(uint8_t* value, std::string* error) {
  if (!Fill(error)) {
    if (error->empty()) *error = shortFailure_;
    return false;
  }
  *value = buffer_[start_++];
  return true;
}

bool BufferedByteReader::ReadBytes(uint8_t* into, size_t count, std::string* error) {
  while (count > 0) {
    // Going round the buffer needs it empty, or buffered bytes would be overtaken. With a
    // 4096-byte buffer holding 100 bytes, a request for 10000 copies those 100 first, then reads
    // up to 9900 directly; a rest below 4096 goes through Fill.
    if (start_ == end_ && count >= buffer_.size() && !ended_) {
      // A long read goes straight from the stream into place.
      const long read = input_->Read(into, count, error);
      if (read < 0) {
        ended_ = true;
        *error = readFailure_ + *error;
        return false;
      }
      if (read == 0) {
        ended_ = true;
        *error = shortFailure_;
        return false;
      }
      into += read;
      count -= static_cast<size_t>(read);
      continue;
    }
    if (!Fill(error)) {
      if (error->empty()) *error = shortFailure_;
      return false;
    }
    const size_t take = std::min(count, end_ - start_);
    std::memcpy(into, buffer_.data() + start_, take);
    start_ += take;
    into += take;
    count -= take;
  }
  return true;
}

}  // namespace corvane::print
