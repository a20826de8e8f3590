// SPDX-License-Identifier: Apache-2.0
// A small bitmap font of our own, 5 by 7 dots, for the test page's text.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvane::print {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;  // a dot of space between characters

// Row 0 (top) to 6 of a character's glyph; bit 4 is the leftmost dot. A
// character the font lacks is drawn as a box.
uint8_t GlyphRow(char character, int row);

// Whether dot (x, y) of a line of text, glyphs kGlyphAdvance dots apart, is
// inked.
bool TextDotAt(std::string_view text, int x, int y);

constexpr int TextWidthInDots(std::string_view text) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * kGlyphAdvance - 1;
}

}  // namespace corvane::print
