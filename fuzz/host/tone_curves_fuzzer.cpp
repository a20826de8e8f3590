// SPDX-License-Identifier: Apache-2.0
// A user's tone curve file on arbitrary text: the parser never crashes and
// what it accepts is what the file form allows (every curve from 0 to 100 %
// asked, the asked amounts rising, the printed ones never falling, within
// 0 .. 100 %), and the curve drawn through it never falls.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/tone_curves.h"
#include "host/curve_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto curves = corvane::host::ParseToneCurves(text, &error);
  if (!curves) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  for (const auto& points : curves->ink) {
    if (points.empty()) continue;
    if (points.size() < 2 || points.front().asked != 0 || points.back().asked != 100) std::abort();
    std::vector<double> x, y;
    for (size_t i = 0; i < points.size(); ++i) {
      const auto& p = points[i];
      if (p.printed < 0 || p.printed > 100) std::abort();
      if (i > 0 && (p.asked <= points[i - 1].asked || p.printed < points[i - 1].printed)) {
        std::abort();
      }
      x.push_back(p.asked / 100);
      y.push_back(p.printed / 100);
    }
    const corvane::host::CurveTable table =
        corvane::host::ExpandPoints(x.data(), y.data(), x.size());
    for (size_t i = 1; i < table.points.size(); ++i) {
      if (table.points[i] < table.points[i - 1]) std::abort();
    }
  }
  return 0;
}
