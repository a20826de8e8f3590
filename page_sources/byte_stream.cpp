// SPDX-License-Identifier: Apache-2.0
// Byte streams over a descriptor and over memory.
#include "byte_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::print {

long DescriptorByteStream::Read(uint8_t* into, size_t size, std::string* error) {
  for (;;) {
    const ssize_t count = read(descriptor_, into, size);
    if (count >= 0) return static_cast<long>(count);
    if (errno == EINTR) continue;
    if (error) *error = std::strerror(errno);
    return -1;
  }
}

long MemoryByteStream::Read(uint8_t* into, size_t size, std::string*) {
  const size_t count = std::min(size, size_ - position_);
  if (count) std::memcpy(into, bytes_ + position_, count);
  position_ += count;
  return static_cast<long>(count);
}

}  // namespace corvane::print
