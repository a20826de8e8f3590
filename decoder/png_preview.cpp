// SPDX-License-Identifier: Apache-2.0
// PNG previews of decoded pages: a subtractive composite of all planes, or one
// plane in grey. Rows are composed one at a time straight into libpng, so a
// tall page never exists as a whole image in memory.
#include "corvane/png_preview.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace corvane::decode {
namespace {

struct InkColour {
  Ink ink;
  uint8_t red, green, blue;
};

// What each ink looks like at full density on white paper. K and k are two
// different black inks, each black at full; the second-set inks are lighter
// companions of C, M, Y and k, drawn so only where a plane is shown alone.
constexpr std::array<InkColour, kInkCount> kInkColours = {{
    {Ink::C, 0, 160, 227},
    {Ink::M, 230, 0, 126},
    {Ink::Y, 255, 237, 0},
    {Ink::K, 26, 26, 26},
    {Ink::k, 26, 26, 26},
    {Ink::C2, 128, 208, 241},
    {Ink::M2, 243, 128, 191},
    {Ink::Y2, 255, 246, 128},
    {Ink::k2, 192, 192, 192},
}};

// How much of each channel an ink lets through at every level of its depth,
// out of 255.
struct Transmittance {
  std::array<std::array<uint8_t, 3>, 256> byLevel{};
};

Transmittance InkTransmittance(Ink ink, int maxLevel) {
  const InkColour& colour = kInkColours[InkIndex(ink)];
  const int channels[3] = {colour.red, colour.green, colour.blue};
  Transmittance table;
  for (int level = 0; level <= maxLevel; ++level) {
    for (int c = 0; c < 3; ++c) {
      table.byLevel[level][c] =
          static_cast<uint8_t>(255 - (level * (255 - channels[c]) + maxLevel / 2) / maxLevel);
    }
  }
  return table;
}

// Calls visit(pixel, level) for each inked pixel of a packed line that lies
// left of the pixel limit.
template <typename Visit>
void ForEachInkedPixel(std::span<const uint8_t> line, int bits, size_t pixels, Visit visit) {
  const size_t perByte = static_cast<size_t>(8 / bits);
  const int mask = (1 << bits) - 1;
  const size_t bytes = std::min(line.size(), (pixels + perByte - 1) / perByte);
  for (size_t i = 0; i < bytes; ++i) {
    if (line[i] == 0) continue;
    for (size_t j = 0; j < perByte; ++j) {
      const size_t pixel = i * perByte + j;
      if (pixel >= pixels) break;
      // The lowest-numbered pixel of a byte lies in its most significant bits.
      const int level = (line[i] >> (8 - bits * static_cast<int>(j + 1))) & mask;
      if (level != 0) visit(pixel, level);
    }
  }
}

using RowFiller = std::function<void(uint32_t row, uint8_t* bytes)>;

struct PngFailure {
  char message[256];
};

void RecordPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Writes an image row by row. libpng reports errors by longjmp, so nothing in
// this frame has a destructor; the row buffer and the filler belong to the caller.
bool WritePngRows(std::FILE* file, uint32_t width, uint32_t height, int colourType, uint8_t* row,
                  const RowFiller& fill, PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, RecordPngError, IgnorePngWarning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    if (failure.message[0] == '\0') {
      std::snprintf(failure.message, sizeof failure.message, "libpng could not start");
    }
    return false;
  }
  png_init_io(png, file);
  // Previews are looked at once: favour speed over the smallest file.
  png_set_compression_level(png, 1);
  // libpng's own limits (a million pixels each way) guard its readers; the
  // caller has bounded the image already.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y) {
    fill(y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Opens the file, writes the image and closes it, reporting any failure. An
// image of more than maxPixels pixels is refused before the file is made.
std::string WritePng(const std::string& path, int64_t width, int64_t height, int channels,
                     int64_t maxPixels, const RowFiller& fill) {
  // A page without ink still gets an image: one white pixel.
  const bool empty = width <= 0 || height <= 0;
  const int64_t columns = empty ? 1 : width;
  const int64_t rows = empty ? 1 : height;
  const auto size = [&] {
    return "image of " + std::to_string(columns) + " by " + std::to_string(rows) + " pixels";
  };
  if (columns > PNG_UINT_31_MAX / channels || rows > PNG_UINT_31_MAX) {
    return path + ": " + size() + " is too large for PNG";
  }
  if (columns > maxPixels / rows) {
    return path + ": " + size() + " is more than the " + std::to_string(maxPixels) +
           " pixels allowed for a preview";
  }
  std::vector<uint8_t> row(static_cast<size_t>(columns * channels), 255);
  const RowFiller white = [](uint32_t, uint8_t*) {};
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return path + ": " + std::strerror(errno);
  PngFailure failure{};
  const int colourType = channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  const bool written =
      WritePngRows(file, static_cast<uint32_t>(columns), static_cast<uint32_t>(rows), colourType,
                   row.data(), empty ? white : fill, failure);
  const bool closed = std::fclose(file) == 0;
  if (!written) return path + ": " + failure.message;
  if (!closed) return path + ": " + std::strerror(errno);
  return {};
}

}  // namespace

namespace {

// The level of a pair's values: its own, or the nearest pair's.
int PairLevel(const PreviewInks::Pair& pair, int first, int second) {
  if (first > 15 || second > 15) return 0;
  const int known = pair.levelOf[static_cast<size_t>(first)][static_cast<size_t>(second)];
  if (known >= 0) return known;
  int best = 0;
  int bestDistance = 1 << 30;
  for (int a = 0; a < 16; ++a) {
    for (int b = 0; b < 16; ++b) {
      const int level = pair.levelOf[static_cast<size_t>(a)][static_cast<size_t>(b)];
      const int distance = (a - first) * (a - first) + (b - second) * (b - second);
      if (level >= 0 && distance < bestDistance) {
        best = level;
        bestDistance = distance;
      }
    }
  }
  return best;
}

const PreviewInks::Pair* PairOf(const PreviewInks& inks, Ink ink) {
  for (const PreviewInks::Pair& pair : inks.pairs) {
    if (pair.first == ink || pair.second == ink) return &pair;
  }
  return nullptr;
}

void Darken(std::span<uint8_t> rgb, size_t pixel, const Transmittance& table, int level) {
  for (size_t c = 0; c < 3; ++c) {
    uint8_t& value = rgb[pixel * 3 + c];
    value =
        static_cast<uint8_t>((value * table.byLevel[static_cast<size_t>(level)][c] + 127) / 255);
  }
}

// The pixel values of one line of a plane, 0 where the line has none.
std::vector<uint8_t> LineValues(const Plane* plane, int bits, int64_t line, size_t pixels) {
  std::vector<uint8_t> values(pixels, 0);
  if (plane == nullptr || !IsValidDepth(bits)) return values;
  ForEachInkedPixel(plane->LineBytes(line), bits, pixels,
                    [&](size_t pixel, int level) { values[pixel] = static_cast<uint8_t>(level); });
  return values;
}

}  // namespace

void ComposeRgbRow(const Page& page, const PreviewInks& inks, int64_t line,
                   std::span<uint8_t> rgb) {
  std::fill(rgb.begin(), rgb.end(), uint8_t{255});
  const size_t pixels = rgb.size() / 3;
  for (const Plane& plane : page.planes) {
    if (PairOf(inks, plane.ink) != nullptr) continue;
    const int bits = inks.depths.Of(plane.ink);
    const std::span<const uint8_t> bytes = plane.LineBytes(line);
    if (!IsValidDepth(bits) || bytes.empty()) continue;
    const int full = inks.FullLevel(plane.ink);
    const Transmittance table = InkTransmittance(plane.ink, full);
    ForEachInkedPixel(bytes, bits, pixels, [&](size_t pixel, int level) {
      // A value past full ink is no more ink than full.
      Darken(rgb, pixel, table, std::min(level, full));
    });
  }
  // The pairs: both planes' values together stand for one level of the ink.
  for (const PreviewInks::Pair& pair : inks.pairs) {
    const Plane* first = page.FindPlane(pair.first);
    const Plane* second = page.FindPlane(pair.second);
    if (first == nullptr && second == nullptr) continue;
    const std::vector<uint8_t> a = LineValues(first, inks.depths.Of(pair.first), line, pixels);
    const std::vector<uint8_t> b = LineValues(second, inks.depths.Of(pair.second), line, pixels);
    const int full = std::max(1, pair.levels - 1);
    const Transmittance table = InkTransmittance(pair.first, full);
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
      if (a[pixel] == 0 && b[pixel] == 0) continue;
      Darken(rgb, pixel, table, std::min(PairLevel(pair, a[pixel], b[pixel]), full));
    }
  }
}

std::string WritePagePng(const Page& page, const PreviewInks& inks, const std::string& path,
                         int64_t maxPixels) {
  for (const Plane& plane : page.planes) {
    if (!IsValidDepth(inks.depths.Of(plane.ink))) {
      return path + ": " + std::string(InkName(plane.ink)) +
             " needs a depth of 1, 2, 4 or 8 bits per pixel";
    }
  }
  const int64_t width = PageWidthPixels(page, inks.depths);
  return WritePng(path, width, page.heightLines, 3, maxPixels, [&](uint32_t y, uint8_t* row) {
    ComposeRgbRow(page, inks, y, std::span<uint8_t>(row, static_cast<size_t>(width) * 3));
  });
}

std::string WritePlanePng(const Page& page, Ink ink, int bitsPerPixel, const std::string& path,
                          int64_t maxPixels, int fullLevel) {
  if (!IsValidDepth(bitsPerPixel)) {
    return path + ": a depth of " + std::to_string(bitsPerPixel) +
           " bits per pixel; it must be 1, 2, 4 or 8";
  }
  const Plane* plane = page.FindPlane(ink);
  if (plane == nullptr) return path + ": the page has no " + std::string(InkName(ink)) + " plane";
  const int64_t width = static_cast<int64_t>(plane->WidthBytes()) * (8 / bitsPerPixel);
  const int maxLevel = fullLevel > 0 ? fullLevel : (1 << bitsPerPixel) - 1;
  return WritePng(path, width, page.heightLines, 1, maxPixels, [&](uint32_t y, uint8_t* row) {
    const size_t pixels = static_cast<size_t>(width);
    std::fill_n(row, pixels, uint8_t{255});
    ForEachInkedPixel(plane->LineBytes(y), bitsPerPixel, pixels, [&](size_t pixel, int level) {
      level = std::min(level, maxLevel);
      row[pixel] = static_cast<uint8_t>(255 - (level * 255 + maxLevel / 2) / maxLevel);
    });
  });
}

}  // namespace corvane::decode
