// SPDX-License-Identifier: Apache-2.0
// Every build of the span coder the processor runs, on arbitrary spans,
// against the module's plain coder of the grouping rules, which must agree
// with the tests' independent reference encoder: the codes must be the
// same bytes, and nothing may be read or written outside the span and the
// room the codes are allowed. The input is the span itself, unless its
// first byte is FF: then the rest is a recipe of pieces (value, length)
// that builds long runs and stretches from a few input bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "raster/line_encoder.h"
#include "raster/span_rules.h"
#include "support/packbits_reference.h"

namespace {

constexpr size_t kLongestSpan = 65535;

// Builds the span from pairs of bytes: a value, and a length of 1 to 256.
std::vector<uint8_t> SpanFromRecipe(const uint8_t* data, size_t size) {
  std::vector<uint8_t> span;
  for (size_t i = 0; i + 1 < size && span.size() < kLongestSpan; i += 2) {
    const size_t length = std::min<size_t>(size_t{data[i + 1]} + 1, kLongestSpan - span.size());
    span.insert(span.end(), length, data[i]);
  }
  return span;
}

void CheckEveryCoder(const uint8_t* span, size_t count) {
  std::vector<uint8_t> independent;
  corvane_test::ReferenceCompressSpan(span, count, &independent);
  // Room for the codes as the interface bounds them, in a buffer of exactly
  // that size, so that the sanitizer sees any write past it.
  const auto room = static_cast<size_t>(corvane::SpanCodesBound(static_cast<int32_t>(count)));
  std::vector<uint8_t> expected(room);
  expected.resize(corvane::CompressSpanByRules(expected.data(), span, count));
  if (expected != independent) std::abort();
  const auto out = std::make_unique<uint8_t[]>(room);
  for (const auto coder :
       {corvane::SpanCoder::kBaseline, corvane::SpanCoder::kWide, corvane::SpanCoder::kWords}) {
    if (!corvane::SelectSpanCoder(coder)) continue;
    const uint16_t size = corvane::CompressSpan(out.get(), span, static_cast<int32_t>(count));
    if (size != expected.size() ||
        (size > 0 && std::memcmp(out.get(), expected.data(), size) != 0)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 0xFF) {
    const std::vector<uint8_t> built = SpanFromRecipe(data + 1, size - 1);
    // A copy the exact size of the span, so that reads past it are caught.
    const auto span = std::make_unique<uint8_t[]>(built.size());
    if (!built.empty()) std::memcpy(span.get(), built.data(), built.size());
    CheckEveryCoder(span.get(), built.size());
    return 0;
  }
  const size_t count = std::min(size, kLongestSpan);
  const auto span = std::make_unique<uint8_t[]>(count);
  if (count > 0) std::memcpy(span.get(), data, count);
  CheckEveryCoder(span.get(), count);
  return 0;
}
