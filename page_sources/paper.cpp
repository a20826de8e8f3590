// SPDX-License-Identifier: Apache-2.0
// Paper sizes by name, and the page they make at a print resolution.
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "page_source.h"

namespace corvane::print {
namespace {

struct NamedPaper {
  std::string_view name;
  double widthMm;
  double heightMm;
};

constexpr std::array<NamedPaper, 3> kNamedPapers = {{
    {"a4", 210.0, 297.0},
    {"letter", 215.9, 279.4},
    {"legal", 215.9, 355.6},
}};

// Custom sizes: from a business card up to a metre on either side.
constexpr double kSmallestSideMm = 10.0;
constexpr double kLargestSideMm = 1000.0;

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A positive decimal number written with digits and at most one point.
std::optional<double> ParseMillimetres(std::string_view text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  for (char c : text) {
    if (!(c == '.' || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Pixels of length millimetres at resolution dpi, rounded down. The small
// allowance keeps an exact size (letter is 8.5 inches) from losing a pixel
// to the rounding of its millimetres.
int PixelsOf(double millimetres, int resolution) {
  if (resolution <= 0 || !(millimetres > 0)) return 0;
  const double pixels = millimetres / 25.4 * resolution;
  if (pixels >= 2147483647.0) return 0;
  return static_cast<int>(std::floor(pixels + 1e-6));
}

}  // namespace

std::optional<Paper> PaperByName(std::string_view name, std::string* error) {
  const std::string lower = Lowercase(name);
  for (const NamedPaper& paper : kNamedPapers) {
    if (lower == paper.name) return Paper{lower, paper.widthMm, paper.heightMm};
  }
  const std::string_view text = lower;
  const size_t cross = text.find('x');
  if (text.size() > 2 && text.ends_with("mm") && cross != std::string_view::npos) {
    const auto width = ParseMillimetres(text.substr(0, cross));
    const auto height = ParseMillimetres(text.substr(cross + 1, text.size() - 2 - cross - 1));
    if (width && height) {
      if (*width < kSmallestSideMm || *height < kSmallestSideMm || *width > kLargestSideMm ||
          *height > kLargestSideMm) {
        if (error) {
          *error = "paper '" + std::string(name) +
                   "' is out of range: each side must be from 10 to 1000 mm";
        }
        return std::nullopt;
      }
      return Paper{lower, *width, *height};
    }
  }
  if (error) {
    *error = "unknown paper '" + std::string(name) +
             "': use a4, letter, legal or WIDTHxHEIGHTmm (for example 100x150mm)";
  }
  return std::nullopt;
}

int RenderRequest::PageWidth() const {
  return PixelsOf(paper.widthMm, resolution);
}
int RenderRequest::PageHeight() const {
  return PixelsOf(paper.heightMm, resolution);
}

}  // namespace corvane::print
