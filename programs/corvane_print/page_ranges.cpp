// SPDX-License-Identifier: Apache-2.0
// Page ranges as lp and IPP write them.
#include "page_ranges.h"

#include <charconv>

namespace corvane::print {
namespace {

// Turns a --pages value into a list of first-last pairs and answers page queries against it.
// ParsePageRanges cuts the text at commas and each item at its first dash, then reads the ends
// with PageNumber; the first bad item ends the parse with a RangeError message. PageNumber refuses
// 0, which leaves 0 free as the open end that Contains and AllBehind test for.
std::optional<int> PageNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) {
    return std::nullopt;
  }
  return value;
}

std::string RangeError(std::string_view item, std::string_view text) {
  std::string message = "'";
  message += item;
  message += "' in --pages ";
  message += text;
  message +=
      " is not a page range: write pages from 1 as N, N-M or N- separated by commas "
      "(for example 1-3,7)";
  return message;
}

}  // namespace

bool PageRanges::Contains(int page) const {
  if (ranges.empty()) return true;
  for (const PageRange& range : ranges) {
    if (page >= range.first && (range.last == 0 || page <= range.last)) return true;
  }
  return false;
}

// The list may be unsorted, so the last entry alone proves nothing: for 1-3,7 page 3 gives false
// because 7 is still ahead, and page 7 gives true.
bool PageRanges::AllBehind(int page) const {
  if (ranges.empty()) return false;
  for (const PageRange& range : ranges) {
    if (range.last == 0 || range.last > page) return false;
  }
  return true;
}

std::optional<PageRanges> ParsePageRanges(std::string_view text, std::string* error) {
  PageRanges result;
  size_t position = 0;
  while (true) {
    const size_t comma = text.find(',', position);
    const std::string_view item = text.substr(
        position, comma == std::string_view::npos ? std::string_view::npos : comma - position);
    const size_t dash = item.find('-');
    // Without a dash, npos makes substr take the whole item; "-3" leaves an empty first number,
    // which PageNumber refuses.
    std::optional<int> first = PageNumber(item.substr(0, dash));
    std::optional<int> last;
    if (dash == std::string_view::npos) {
      last = first;
    } else if (dash + 1 == item.size()) {
      last = 0;
    } else {
      last = PageNumber(item.substr(dash + 1));
    }
    if (!first || !last || (*last != 0 && *last < *first)) {
      *error = RangeError(item, text);
      return std::nullopt;
    }
    result.ranges.push_back({*first, *last});
    if (comma == std::string_view::npos) break;
    position = comma + 1;
  }
  return result;
}

}  // namespace corvane::print
