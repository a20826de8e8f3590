// SPDX-License-Identifier: Apache-2.0
// Looking at decoded pages: a plane's lines by number, dense images for
// comparing with the raster a driver was given, and the ink a plane lays down
// once the caller says how many bits each pixel has.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "corvane/stream_decoder.h"

namespace corvane::decode {

std::span<const uint8_t> Plane::LineBytes(int64_t line) const {
  const auto it = std::lower_bound(
      lines.begin(), lines.end(), line,
      [](const StoredLine& stored, int64_t wanted) { return stored.line < wanted; });
  if (it == lines.end() || it->line != line) return {};
  return std::span<const uint8_t>(bytes).subspan(it->offset, it->size);
}

std::vector<uint8_t> Plane::LinePadded(int64_t line, size_t width) const {
  const std::span<const uint8_t> sent = LineBytes(line);
  std::vector<uint8_t> padded(width, 0);
  std::copy_n(sent.begin(), std::min(width, sent.size()), padded.begin());
  return padded;
}

size_t Plane::WidthBytes() const {
  size_t width = 0;
  for (const StoredLine& stored : lines)
    width = std::max(width, stored.size);
  return width;
}

const Plane* Page::FindPlane(Ink ink) const {
  for (const Plane& plane : planes) {
    if (plane.ink == ink) return &plane;
  }
  return nullptr;
}

size_t Page::WidthBytes() const {
  size_t width = 0;
  for (const Plane& plane : planes)
    width = std::max(width, plane.WidthBytes());
  return width;
}

std::vector<uint8_t> DensePlane(const Page& page, Ink ink, size_t widthBytes, int64_t heightLines) {
  const size_t height = heightLines > 0 ? static_cast<size_t>(heightLines) : 0;
  // Checked before the product is formed: a wrapped size would make the
  // copies below land outside the image.
  if (height != 0 && widthBytes > std::numeric_limits<size_t>::max() / height) {
    throw std::length_error("DensePlane: the image's size does not fit in size_t");
  }
  std::vector<uint8_t> image(widthBytes * height, 0);
  const Plane* plane = page.FindPlane(ink);
  if (plane == nullptr) return image;
  for (const StoredLine& stored : plane->lines) {
    if (stored.line < 0 || stored.line >= heightLines) continue;
    const size_t kept = std::min(widthBytes, stored.size);
    std::copy_n(
        plane->bytes.begin() + static_cast<std::ptrdiff_t>(stored.offset), kept,
        image.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(stored.line) * widthBytes));
  }
  return image;
}

int PixelDepths::Of(Ink ink) const {
  const int bits = byInk[InkIndex(ink)];
  return bits != 0 ? bits : all;
}

int PreviewInks::FullLevel(Ink ink) const {
  const int given = levels[InkIndex(ink)];
  if (given >= 2) return given - 1;
  const int bits = depths.Of(ink);
  return IsValidDepth(bits) ? (1 << bits) - 1 : 1;
}

bool IsValidDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

Coverage MeasureCoverage(const Plane& plane, int bitsPerPixel) {
  Coverage coverage;
  if (!IsValidDepth(bitsPerPixel)) return coverage;
  coverage.maxLevel = (1 << bitsPerPixel) - 1;
  // Inked pixels and level sum of every byte value, so the lines are read once.
  std::array<uint8_t, 256> inked{};
  std::array<uint16_t, 256> levels{};
  for (int value = 1; value < 256; ++value) {
    for (int shift = 8 - bitsPerPixel; shift >= 0; shift -= bitsPerPixel) {
      const int level = (value >> shift) & coverage.maxLevel;
      inked[value] += level != 0;
      levels[value] += level;
    }
  }
  for (const uint8_t value : plane.bytes) {
    coverage.inkedPixels += inked[value];
    coverage.levelSum += levels[value];
  }
  return coverage;
}

int64_t PageWidthPixels(const Page& page, const PixelDepths& depths) {
  int64_t width = 0;
  for (const Plane& plane : page.planes) {
    const int bits = depths.Of(plane.ink);
    if (!IsValidDepth(bits)) continue;
    width = std::max(width, static_cast<int64_t>(plane.WidthBytes()) * (8 / bits));
  }
  return width;
}

}  // namespace corvane::decode
