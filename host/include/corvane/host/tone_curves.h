// SPDX-License-Identifier: Apache-2.0
// A user's tone curves: what each ink prints for each amount asked, read
// from a small text file, in place of the built-in curves.
//
// The file, one ink a line:
//
//   # a linearisation measured on glossy paper
//   C 0:0 25:19.5 50:41 75:68 100:100
//   K 0:0 50:38 100:96
//
// Each line names an ink (C, M, Y, K or k) and then gives points
// "asked:printed", both in percent of full ink. The first point is at 0 %
// asked and the last at 100 %; the asked amounts rise from point to point
// and the printed ones never fall. Between the points the curve is a
// monotone cubic, so it never falls either. A `#` starts a comment; blank
// lines are skipped. An ink not named keeps the built-in curve; an ink named
// twice is refused.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/print_modes.h"

namespace corvane::host {

struct TonePoint {
  double asked = 0;    // percent of full ink, 0 .. 100
  double printed = 0;  // percent of full ink, 0 .. 100
};

// Indexed by Ink (C M Y K k); an empty curve keeps the built-in one.
struct UserToneCurves {
  std::array<std::vector<TonePoint>, 5> ink;
  bool Empty() const {
    for (const auto& points : ink) {
      if (!points.empty()) return false;
    }
    return true;
  }
  const std::vector<TonePoint>& Of(Ink which) const { return ink[static_cast<size_t>(which)]; }
};

// The curves of a file's text. Nothing, with *error saying which line is
// wrong and how, for text outside the form above.
std::optional<UserToneCurves> ParseToneCurves(std::string_view text, std::string* error);

// The curves of the file at path (at most 64 KB). Nothing, with *error
// naming the file and the reason, when it cannot be read or parsed.
std::optional<UserToneCurves> ReadToneCurves(const std::string& path, std::string* error);

}  // namespace corvane::host
