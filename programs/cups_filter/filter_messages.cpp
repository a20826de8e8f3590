// SPDX-License-Identifier: Apache-2.0
// One "LEVEL: " prefix per line, so no text can start a line of its own.
#include "cups_filter/filter_messages.h"

namespace corvane::cups {

std::string FormatFilterMessage(std::string_view level, std::string_view text) {
  std::string out;
  size_t start = 0;
  do {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    out.append(level);
    out += ": ";
    for (const char c : text.substr(start, end - start)) {
      const auto byte = static_cast<unsigned char>(c);
      out += (byte < 0x20 || byte == 0x7F) ? '?' : c;
    }
    out += '\n';
    start = end + 1;
  } while (start < text.size());
  return out;
}

}  // namespace corvane::cups
