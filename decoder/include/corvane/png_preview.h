// SPDX-License-Identifier: Apache-2.0
// PNG previews of decoded pages.
//
// A page preview lays the planes over white paper the way inks absorb light:
// each pixel's level, scaled to the ink's number of tone levels, is the ink's
// density, and the inks' transmittances multiply; in a mode whose printer
// gets two planes per ink, each pair of values is shown as the ink it lays
// down. A plane preview shows one plane alone in
// grey, white for no ink and black for full ink. Images are written row by row,
// so a tall page costs one row of memory.
#ifndef CORVANE_PNG_PREVIEW_H
#define CORVANE_PNG_PREVIEW_H

#include <cstdint>
#include <span>
#include <string>

#include "corvane/stream_decoder.h"

namespace corvane::decode {

// The composite of every plane for one raster line, 3 bytes (R, G, B) per
// pixel, for rgb.size() / 3 pixels from the left edge.
void ComposeRgbRow(const Page& page, const PreviewInks& inks, int64_t line, std::span<uint8_t> rgb);

// The most pixels a preview has unless the caller allows more: a 1200 dpi
// page of A3 and more. A stream of a few hundred bytes (skips down a tall
// page, then one wide line) describes a page of terapixels, which would take
// hours to write; such a preview is refused before its file is made.
inline constexpr int64_t kDefaultMaxPreviewPixels = int64_t{1} << 30;

// Writes the page's composite as an RGB PNG of PageWidthPixels by heightLines
// pixels (a page without ink gives one white pixel), or refuses an image of
// more than maxPixels pixels. Returns an empty string on success, otherwise
// what went wrong.
std::string WritePagePng(const Page& page, const PreviewInks& inks, const std::string& path,
                         int64_t maxPixels = kDefaultMaxPreviewPixels);

// Writes one plane as a greyscale PNG as wide as the plane's widest line, with
// the same limit; fullLevel is the plane's value of full ink (0: the
// depth's top). Returns an empty string on success, otherwise what went
// wrong.
std::string WritePlanePng(const Page& page, Ink ink, int bitsPerPixel, const std::string& path,
                          int64_t maxPixels = kDefaultMaxPreviewPixels, int fullLevel = 0);

}  // namespace corvane::decode

#endif  // CORVANE_PNG_PREVIEW_H
