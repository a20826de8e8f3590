// SPDX-License-Identifier: Apache-2.0
// An in-memory TIFF: the write callback copies into a buffer reserved in
// advance, the directories are a few tags per plane; what remains of the
// time is the codec's.
#include "tiff_packbits.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvane_bench {
namespace {

// The handle is the `this` pointer given to TIFFClientOpen, so every callback works on that
// object's buffer and position.
TiffPackBits* Self(thandle_t handle) {
  return static_cast<TiffPackBits*>(handle);
}

// libtiff reads back what it wrote when it links the directories.
tmsize_t ReadBytes(thandle_t handle, void* data, tmsize_t size) {
  TiffPackBits* self = Self(handle);
  // Clamped to the bytes written, not the buffer's length: with size 100 and at 90, a request for
  // 20 yields 10. A position past the end yields 0.
  const size_t n = std::min(static_cast<size_t>(size), self->size - std::min(self->at, self->size));
  std::memcpy(data, self->buffer.data() + self->at, n);
  self->at += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteBytes(thandle_t handle, void* data, tmsize_t size) {
  TiffPackBits* self = Self(handle);
  const size_t n = static_cast<size_t>(size);
  // Grows to twice the need, so at 90 plus 20 bytes in a 100-byte buffer gives 220.
  if (self->at + n > self->buffer.size()) self->buffer.resize((self->at + n) * 2);
  std::memcpy(self->buffer.data() + self->at, data, n);
  self->at += n;
  // A high-water mark: rewriting earlier bytes after a seek back leaves it alone.
  self->size = std::max(self->size, self->at);
  return size;
}

toff_t SeekTo(thandle_t handle, toff_t offset, int whence) {
  TiffPackBits* self = Self(handle);
  // Signed, so that a negative relative offset moves backwards.
  const auto off = static_cast<int64_t>(offset);
  int64_t to = off;
  if (whence == SEEK_CUR) to = static_cast<int64_t>(self->at) + off;
  if (whence == SEEK_END) to = static_cast<int64_t>(self->size) + off;
  self->at = static_cast<size_t>(to);
  if (self->at > self->buffer.size()) self->buffer.resize(self->at * 2);
  return static_cast<toff_t>(self->at);
}

int CloseNothing(thandle_t) {
  return 0;
}

toff_t SizeOf(thandle_t handle) {
  return static_cast<toff_t>(Self(handle)->size);
}

// Returning 0 tells libtiff that no mapping exists, so it goes through ReadBytes.
int MapNothing(thandle_t, void**, toff_t*) {
  return 0;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

void Fail(const char* what) {
  std::fprintf(stderr, "corvane bench: libtiff: %s failed\n", what);
  std::abort();
}

}  // namespace

// The reserve becomes the vector's length, not just its capacity, because the callbacks test
// against buffer.size(). The warning handler is process-wide.
TiffPackBits::TiffPackBits(size_t reserve) : buffer(reserve) {
  TIFFSetWarningHandler(nullptr);
}

// The buffer keeps its length between calls; each call overwrites the previous output from the
// start.
size_t TiffPackBits::EncodePlanes(const PreparedPage& page) {
  size = 0;
  at = 0;
  TIFF* tif = TIFFClientOpen("memory", "w", this, ReadBytes, WriteBytes, SeekTo, CloseNothing,
                             SizeOf, MapNothing, UnmapNothing);
  if (tif == nullptr) Fail("TIFFClientOpen");
  const auto height = static_cast<uint32_t>(page.Height());
  for (const EncodedPlane& plane : page.encoded) {
    const size_t lineBytes = plane.LineBytes();
    // Width counts bytes, not pixels: 4960 pixels at 2 bits make 1240.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(lineBytes));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    // libtiff takes a mutable pointer; the PackBits codec only reads it.
    auto* data = const_cast<uint8_t*>(plane.data);
    // The strip is passed as one contiguous block, so padding would shift every later line.
    if (plane.stride != lineBytes) Fail("a plane with padded lines");
    if (TIFFWriteEncodedStrip(tif, 0, data, static_cast<tmsize_t>(lineBytes * height)) < 0)
      Fail("TIFFWriteEncodedStrip");
    // Ends this plane's image and starts an empty directory, which is why the tags are set again
    // for each plane.
    if (!TIFFWriteDirectory(tif)) Fail("TIFFWriteDirectory");
  }
  TIFFClose(tif);
  return size;
}

}  // namespace corvane_bench
