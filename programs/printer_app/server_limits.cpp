// SPDX-License-Identifier: Apache-2.0
// Option values of the server's limits.
#include "printer_app/server_limits.h"

namespace corvane::printer_app {
namespace {

// Accepts only plain decimal digits, so signs, spaces and fractions give nothing. The cap of 19
// characters, leading zeros included, keeps the sum from wrapping: nineteen nines still fit in 64
// bits.
std::optional<uint64_t> Digits(std::string_view text, uint64_t max) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value == 0 || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint64_t> ParseByteSize(std::string_view text) {
  constexpr uint64_t kMax = 1ull << 50;
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        break;
    }
  }
  // A suffix alone, such as "K", leaves an empty text, which Digits refuses.
  if (shift) text.remove_suffix(1);
  // The bound is scaled down before the shift, so shifting back cannot pass 2^50: "2G" is checked
  // against 2^20, then becomes 2147483648.
  const std::optional<uint64_t> value = Digits(text, kMax >> shift);
  if (!value) return std::nullopt;
  return *value << shift;
}

std::optional<int> ParseSeconds(std::string_view text) {
  const std::optional<uint64_t> value = Digits(text, 7 * 24 * 3600);
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace corvane::printer_app
