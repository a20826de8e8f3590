// SPDX-License-Identifier: Apache-2.0
// Documents the server tests print, all made by the tests themselves: a
// hand-written PostScript file, a PDF and PWG raster Ghostscript makes of it,
// and a JPEG drawn here.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::printer_app::testing {

// A6 portrait, in points.
inline constexpr double kA6WidthPoints = 297.64;
inline constexpr double kA6HeightPoints = 419.53;

// Two A6 pages: full-width bars of cyan, magenta, yellow and black with a
// line of text; then a grey ramp.
void WritePostScript(const std::string& path);

// A width x height sRGB JPEG of four horizontal bands: cyan, magenta, yellow,
// black.
bool WriteJpeg(const std::string& path, int width, int height);

// A PNG file of the signature, an IHDR chunk declaring width x height 8-bit
// RGB pixels, one short IDAT chunk and IEND: a few dozen bytes whose
// declared size a reader must check before it allocates.
void WritePngHeaderOnly(const std::string& path, uint32_t width, uint32_t height);

// Ghostscript's generic devices on the PostScript file. Each returns what
// went wrong, or an empty string.
std::string MakePdf(const std::string& postscript, const std::string& pdf);
// 8-bit sRGB (grey false) or sGray PWG raster of the document's pages.
std::string MakePwgRaster(const std::string& postscript, const std::string& raster, int dpi,
                          bool grey);
// One blank page widthPoints wide, for a raster wider than a mode takes.
std::string MakeWidePwgRaster(const std::string& raster, int dpi, double widthPoints,
                              double heightPoints);

}  // namespace corvane::printer_app::testing
