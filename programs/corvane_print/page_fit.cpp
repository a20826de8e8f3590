// SPDX-License-Identifier: Apache-2.0
// The page-width check made before anything is written.
#include "page_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane::print {
namespace {

constexpr int kWidestLine = 32767;
constexpr double kMmPerInch = 25.4;

// Resolutions people choose, from the finest.
constexpr int kCommonResolutions[] = {2400, 1440, 1200, 720, 600, 360, 300, 180, 150, 72};

}  // namespace

int WidestRaster(const host::PrintMode& mode) {
  // A maxRasterWidth of zero or less means the mode sets no limit of its own, and a larger one is
  // still capped at kWidestLine.
  return mode.maxRasterWidth > 0 ? std::min(mode.maxRasterWidth, kWidestLine) : kWidestLine;
}

std::optional<std::string> PageFitProblem(const host::PrintMode& mode,
                                          const RenderRequest& request) {
  const int limit = WidestRaster(mode);
  const int width = request.PageWidth();
  if (width <= limit) return std::nullopt;
  // With a limit of 4800 pixels and paper 210 mm wide, 4800 * 25.4 / 210 is 580.57, so the
  // estimate starts at 580 dpi.
  const double widthMm = request.paper.widthMm;
  // Largest resolution: the page width at it stays within the limit.
  int fittingDpi = static_cast<int>(std::floor(limit * kMmPerInch / widthMm));
  RenderRequest fitting = request;
  fitting.resolution = fittingDpi;
  // PageWidth() has the last word, since its rounding may differ from the estimate's; stopping at
  // 0 ends the search when no resolution fits.
  while (fitting.resolution > 0 && fitting.PageWidth() > limit)
    --fitting.resolution;
  fittingDpi = fitting.resolution;
  int commonDpi = 0;
  // The list descends, so the first match is the largest: 580 gives 360. Below 72 commonDpi stays
  // 0 and the message suggests none.
  for (int dpi : kCommonResolutions) {
    if (dpi <= fittingDpi) {
      commonDpi = dpi;
      break;
    }
  }
  // Rounded down so the advised paper stays within the limit: 4800 pixels at 600 dpi are 203.2 mm,
  // given as 203.
  const double fittingMm = std::floor(limit * kMmPerInch / request.resolution);
  char text[640];
  std::snprintf(text, sizeof text,
                "the page is %d pixels wide (%s at %d dpi), more than the %d pixels this print "
                "mode can take at its depth; use --resolution %d or lower%s, or paper at most "
                "%.0f mm wide (for example --paper %.0fx%.0fmm)",
                width, request.paper.name.c_str(), request.resolution, limit, fittingDpi,
                commonDpi > 0 && commonDpi != fittingDpi
                    ? (" (such as " + std::to_string(commonDpi) + ")").c_str()
                    : "",
                fittingMm, fittingMm, request.paper.heightMm);
  return std::string(text);
}

}  // namespace corvane::print
