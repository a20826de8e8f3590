// SPDX-License-Identifier: Apache-2.0
// The plain coder of the grouping rules (see the header): one run at a
// time, written for obviousness, not speed.
#include "raster/span_rules.h"

namespace corvane {

size_t CompressSpanByRules(uint8_t* out, const uint8_t* source, size_t count) {
  size_t written = 0;
  bool literalOpen = false;
  size_t literalCount = 0;  // where the open literal's count byte is
  size_t i = 0;
  while (i < count) {
    // The next run: b bytes of value v.
    const uint8_t v = source[i];
    size_t b = 1;
    while (i + b < count && source[i + b] == v)
      ++b;
    i += b;

    if (literalOpen && b == 1) {
      ++out[literalCount];
      out[written++] = v;
      if (out[literalCount] == kLargestLiteralCount) literalOpen = false;
      continue;
    }
    if (literalOpen && b == 2) {
      if (size_t{out[literalCount]} + 1 <= kLongestLiteralAPairJoins) {
        out[literalCount] = static_cast<uint8_t>(out[literalCount] + 2);
      } else {
        literalCount = written;
        out[written++] = 0x01;
      }
      out[written++] = v;
      out[written++] = v;
      continue;
    }
    literalOpen = false;

    for (; b > kMaxRepeat; b -= kMaxRepeat) {
      out[written++] = static_cast<uint8_t>(1 - static_cast<int>(kMaxRepeat));
      out[written++] = v;
    }
    if (b >= 2) {
      out[written++] = static_cast<uint8_t>(1 - static_cast<int>(b));
      out[written++] = v;
    } else {
      literalCount = written;
      out[written++] = 0x00;
      out[written++] = v;
      literalOpen = true;
    }
  }
  return written;
}

}  // namespace corvane
