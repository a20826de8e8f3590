// SPDX-License-Identifier: Apache-2.0
// Reading a user's tone curves from their text form (see tone_curves.h).
// The numbers are read by hand, not by the C library, so that the result
// does not depend on the locale a program runs in.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvane/host/tone_curves.h"

namespace corvane::host {
namespace {

// Turns text with one ink curve per line, such as C 0:0 50:42.5 100:100, into a list of points for
// each ink. ReadToneCurves loads a file of limited size and passes its text to ParseToneCurves,
// which splits it into lines and words, converts the numbers and checks each curve before it goes
// on to the next line. The first problem ends the work with no result; a parse error names the
// line, and ReadToneCurves puts the path in front. An ink without a line keeps an empty list.
constexpr size_t kLargestFile = 64 * 1024;
// The limit holds per line and so per ink, as a second line for the same ink is refused.
constexpr size_t kMostPoints = 256;

std::optional<Ink> InkOfName(std::string_view name) {
  // Case matters: K and k are different inks, and a small c is refused.
  if (name == "C") return Ink::C;
  if (name == "M") return Ink::M;
  if (name == "Y") return Ink::Y;
  if (name == "K") return Ink::K;
  if (name == "k") return Ink::k;
  return std::nullopt;
}

// A percentage: digits, an optional point and more digits, 0 .. 100.
std::optional<double> PercentOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // For 42.5 the value goes 4, 42, then 42 + 5 * 0.1. Both "5." and ".5" are accepted; a lone
  // point, a sign or an exponent is not.
  double value = 0;
  double scale = 0;  // 0 before the point, then 0.1, 0.01, ...
  int digits = 0;
  for (char c : text) {
    if (c == '.' && scale == 0) {
      scale = 0.1;
    } else if (c >= '0' && c <= '9') {
      // Leading and trailing zeros count too. The limit also keeps scale above 0 after the point,
      // which is how a second point is recognised and refused.
      if (++digits > 12) return std::nullopt;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || value > 100) return std::nullopt;
  return value;
}

// The words are views into the caller's text and are valid only as long as it is.
std::vector<std::string_view> WordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    // Taking the carriage return as a blank lets files with CRLF line ends through.
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
      ++at;
    size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r')
      ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A word of the file as a message shows it, in quotes: bytes that are not
// printable ASCII (a control sequence would act on the terminal, a NUL
// would cut the message short) as \xNN, and a long word cut short.
std::string Shown(std::string_view word) {
  constexpr size_t kLongestShown = 32;
  std::string shown = "\"";
  for (size_t i = 0; i < word.size() && i < kLongestShown; ++i) {
    // Unsigned, so that the shift below gives an index of 0 to 15 for bytes above 0x7F as well.
    const auto c = static_cast<unsigned char>(word[i]);
    if (c >= 0x20 && c < 0x7f) {
      shown += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
    }
  }
  if (word.size() > kLongestShown) shown += "...";
  return shown + "\"";
}

// Checks one line's curve; an empty string when it is sound.
std::string ProblemOf(const std::vector<TonePoint>& points) {
  if (points.size() < 2) return "a curve needs at least two points, 0:... and 100:...";
  // Only the asked amounts are tied to 0 and 100; a curve such as 0:5 100:90 passes.
  if (points.front().asked != 0) return "the first point must be at 0 % asked";
  if (points.back().asked != 100) return "the last point must be at 100 % asked";
  for (size_t i = 1; i < points.size(); ++i) {
    if (points[i].asked <= points[i - 1].asked) return "the asked amounts must rise";
    // Equal neighbours are allowed here, so a curve may run flat.
    if (points[i].printed < points[i - 1].printed) return "the printed amounts must not fall";
  }
  return {};
}

}  // namespace

std::optional<UserToneCurves> ParseToneCurves(std::string_view text, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  UserToneCurves curves;
  int lineNumber = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const size_t comment = line.find('#');
    // The comment sign also works inside a word: 100:100#end reads as 100:100.
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    const std::vector<std::string_view> words = WordsOf(line);
    if (words.empty()) {
      if (end == text.size()) break;
      continue;
    }
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    const std::optional<Ink> ink = InkOfName(words[0]);
    if (!ink) {
      *error = where + Shown(words[0]) + " is not an ink; the inks are C M Y K k";
      return std::nullopt;
    }
    std::vector<TonePoint>& points = curves.ink[static_cast<size_t>(*ink)];
    // A non-empty list means an earlier line set this ink, because ProblemOf lets no curve with
    // fewer than two points through.
    if (!points.empty()) {
      *error = where + "ink " + std::string(words[0]) + " has a curve already";
      return std::nullopt;
    }
    if (words.size() - 1 > kMostPoints) {
      *error = where + "more than " + std::to_string(kMostPoints) + " points";
      return std::nullopt;
    }
    for (size_t w = 1; w < words.size(); ++w) {
      const size_t colon = words[w].find(':');
      const std::optional<double> asked =
          colon == std::string_view::npos ? std::nullopt : PercentOf(words[w].substr(0, colon));
      // The split is at the first colon; in 50:4:5 the rest is 4:5, which PercentOf refuses.
      const std::optional<double> printed =
          colon == std::string_view::npos ? std::nullopt : PercentOf(words[w].substr(colon + 1));
      if (!asked || !printed) {
        *error = where + Shown(words[w]) +
                 " is not a point; write asked:printed in percent, such as 50:42.5";
        return std::nullopt;
      }
      points.push_back({*asked, *printed});
    }
    if (const std::string problem = ProblemOf(points); !problem.empty()) {
      *error = where + problem;
      return std::nullopt;
    }
    if (end == text.size()) break;
  }
  return curves;
}

std::optional<UserToneCurves> ReadToneCurves(const std::string& path, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot read the tone curves " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  size_t got = 0;
  // Reading stops soon after the limit is passed, so a huge file costs at most 64 KB plus one
  // buffer of text. A file of exactly 64 KB is still accepted.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() <= kLargestFile)
    text.append(buffer, got);
  // fread returns 0 at the end of the file and on an error alike; asking here, before the stream
  // is closed, keeps a partly read file from being parsed as a whole one.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = "cannot read the tone curves " + path;
    return std::nullopt;
  }
  if (text.size() > kLargestFile) {
    *error = "the tone curves " + path + " are larger than 64 KB; is it the right file?";
    return std::nullopt;
  }
  std::string why;
  std::optional<UserToneCurves> curves = ParseToneCurves(text, &why);
  if (!curves) *error = "the tone curves " + path + ", " + why;
  return curves;
}

}  // namespace corvane::host
