// SPDX-License-Identifier: Apache-2.0
// The PWG raster reader of Ghostscript's RGB and CMYK pages on arbitrary
// bytes: it must read or refuse every stream without crashing, keep within
// its limits, deliver lines of the size its header promises without writing
// past them, and read the same stream the same way however the bytes arrive
// (whole, when runs are unpacked straight from its buffer, or a few at a
// time as from a pipe, when each goes through a refill).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "byte_stream.h"
#include "pwg_reader.h"

namespace {

using namespace corvane::print;

constexpr int kMostWidth = 2048;
constexpr int kMostHeight = 2048;
constexpr int kMostPages = 16;

void Require(bool holds) {
  if (!holds) std::abort();
}

// Bytes in pieces of at most `piece` bytes, as a pipe may deliver them.
class PieceByteStream : public ByteStream {
 public:
  PieceByteStream(const uint8_t* bytes, size_t size, size_t piece)
      : bytes_(bytes), size_(size), piece_(piece) {}
  long Read(uint8_t* into, size_t size, std::string*) override {
    const size_t count = std::min({size, piece_, size_ - position_});
    if (count) std::memcpy(into, bytes_ + position_, count);
    position_ += count;
    return static_cast<long>(count);
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t piece_;
  size_t position_ = 0;
};

// Everything read from a stream, in order: headers, lines, the way it ended.
std::vector<uint8_t> ReadEverything(ByteStream* stream) {
  PwgReader reader(stream, kMostWidth, kMostHeight);
  std::vector<uint8_t> record;
  for (int index = 0; index < kMostPages; ++index) {
    PwgPage header;
    std::string error;
    const PwgHeaderResult result = reader.ReadHeader(&header, &error);
    record.push_back(static_cast<uint8_t>(result));
    if (result != PwgHeaderResult::Page) {
      Require(result == PwgHeaderResult::End ? error.empty() : !error.empty());
      return record;
    }
    Require(header.width >= 1 && header.width <= kMostWidth);
    Require(header.height >= 1 && header.height <= kMostHeight);
    Require(reader.RowsLeft() == header.height);
    const size_t rowBytes = corvane::host::LineBytesOf(header.format, header.width);
    // A guard byte after the line catches a reader writing past it.
    std::vector<uint8_t> row(rowBytes + 1, 0xA5);
    for (int y = 0; y < header.height; ++y) {
      if (!reader.ReadRow(row.data(), &error)) {
        Require(!error.empty());
        record.push_back(0xEE);
        return record;
      }
      Require(row[rowBytes] == 0xA5);
      record.insert(record.end(), row.begin(), row.begin() + static_cast<long>(rowBytes));
    }
    Require(reader.RowsLeft() == 0);
    std::string error2;
    Require(!reader.ReadRow(row.data(), &error2) && !error2.empty());
  }
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryByteStream whole(data, size);
  const std::vector<uint8_t> wholeRecord = ReadEverything(&whole);
  // The piece size comes from the input, so the fuzzer explores boundaries.
  const size_t piece = size ? 1 + data[size - 1] % 7 : 1;
  PieceByteStream pieces(data, size, piece);
  Require(ReadEverything(&pieces) == wholeRecord);
  return 0;
}
