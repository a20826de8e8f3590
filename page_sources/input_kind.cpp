// SPDX-License-Identifier: Apache-2.0
// What an input is, told by its first bytes, and how an input we do not read
// is described to the person who gave it.
#include "input_kind.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvane::print {
namespace {

using namespace std::string_view_literals;

// Recognises an input by its leading bytes and words the refusal of one that is not supported.
// DetectInputKind tries signatures in order and the first match wins, so narrower ones must come
// before those they share a beginning with. DescribeUnreadInput looks through a second table, then
// tests for plain text, and adds a dump of the first bytes in either case. Inputs shorter than a
// signature simply do not match it.
bool StartsWith(const uint8_t* bytes, size_t size, std::string_view prefix) {
  return size >= prefix.size() && std::memcmp(bytes, prefix.data(), prefix.size()) == 0;
}

bool IsPnmWhitespace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "%!PS-Adobe-3.0 EPSF-3.0": the header line of Encapsulated PostScript.
bool IsEpsHeader(const uint8_t* bytes, size_t size) {
  if (!StartsWith(bytes, size, "%!PS-Adobe-")) return false;
  const size_t lineEnd = std::min<size_t>(size, 64);
  // Starts just past the 11 characters of the prefix, skips the version and then the spaces. In
  // the example above, i stops at 14 and then at 15, where EPSF begins.
  size_t i = 11;
  while (i < lineEnd && bytes[i] != ' ' && bytes[i] != '\n' && bytes[i] != '\r')
    ++i;
  while (i < lineEnd && bytes[i] == ' ')
    ++i;
  // A line break also stops the first loop and then fails this comparison, so EPSF on a later line
  // does not count. The prefix guarantees 11 bytes, so i cannot pass lineEnd and the subtraction
  // cannot wrap.
  return lineEnd - i >= 4 && std::memcmp(bytes + i, "EPSF", 4) == 0;
}

// Kinds people commonly have that we do not read, so that the refusal can
// name what it saw.
struct KnownKind {
  std::string_view signature;
  std::string_view description;
};
// The sv suffix keeps zero bytes inside a signature; as a plain C string, one that begins with
// zero would have no length and match every input.
constexpr std::array<KnownKind, 10> kUnreadKinds = {{
    {"GIF87a"sv, "a GIF image"},
    {"GIF89a"sv, "a GIF image"},
    {"BM"sv, "a BMP image"},
    {"RIFF"sv, "a RIFF file (WebP image?)"},
    {"PK\x03\x04"sv, "a ZIP archive (an office document?)"},
    {"\x1f\x8b"sv, "a gzip-compressed file"},
    {"\x1b%-12345X"sv, "a PJL print job"},
    {"\x7f"
     "ELF"sv,
     "a program"},
    {"\x00\x00\x00\x0cjP  "sv, "a JPEG 2000 image"},
    {"8BPS"sv, "a Photoshop document"},
}};

bool LooksLikeText(const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const uint8_t c = bytes[i];
    // Bytes from 0x80 up are accepted, so UTF-8 text passes.
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t') return false;
  }
  return true;
}

}  // namespace

InputKind DetectInputKind(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return InputKind::Unknown;
  if (StartsWith(bytes, size, "%PDF-")) return InputKind::Pdf;
  // Must precede the plain "%!" test, which an EPS header also satisfies.
  if (IsEpsHeader(bytes, size)) return InputKind::Eps;
  // A DOS EPS file: a binary header in front of the PostScript and its preview.
  if (StartsWith(bytes, size, "\xC5\xD0\xD3\xC6")) return InputKind::Eps;
  if (StartsWith(bytes, size, "%!")) return InputKind::PostScript;
  if (StartsWith(bytes, size, "\x89PNG\r\n\x1a\n")) return InputKind::Png;
  if (StartsWith(bytes, size, "\xFF\xD8\xFF")) return InputKind::Jpeg;
  // The lengths are given because these signatures contain a zero byte, where a C string would
  // end.
  if (StartsWith(bytes, size, std::string_view("II*\0", 4)) ||
      StartsWith(bytes, size, std::string_view("MM\0*", 4)) ||
      StartsWith(bytes, size, std::string_view("II+\0", 4)) ||
      StartsWith(bytes, size, std::string_view("MM\0+", 4))) {
    return InputKind::Tiff;
  }
  // The whitespace after the digit is required, so text such as "P2P" is not taken for an image.
  if (size >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' &&
      IsPnmWhitespace(bytes[2])) {
    return InputKind::Pnm;
  }
  return InputKind::Unknown;
}

std::string_view InputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::Pdf:
      return "PDF";
    case InputKind::PostScript:
      return "PostScript";
    case InputKind::Eps:
      return "EPS";
    case InputKind::Png:
      return "PNG";
    case InputKind::Jpeg:
      return "JPEG";
    case InputKind::Tiff:
      return "TIFF";
    case InputKind::Pnm:
      return "PNM/PAM";
    case InputKind::Unknown:
      break;
  }
  return "unknown";
}

std::string DescribeUnreadInput(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr || size == 0) return "it is empty";
  std::string seen;
  for (const KnownKind& kind : kUnreadKinds) {
    if (StartsWith(bytes, size, kind.signature)) {
      seen = std::string("it looks like ") + std::string(kind.description);
      break;
    }
  }
  // Only the first 64 bytes are judged, and only when no signature matched.
  if (seen.empty() && LooksLikeText(bytes, std::min<size_t>(size, 64))) {
    seen = "it looks like plain text";
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  std::string printable;
  // "Hello" and a newline become 48 65 6c 6c 6f 0a ("Hello."): at most eight bytes, with a dot for
  // each one outside printable ASCII, so control characters never reach the message.
  const size_t shown = std::min<size_t>(size, 8);
  for (size_t i = 0; i < shown; ++i) {
    if (i) hex += ' ';
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 15];
    printable += (bytes[i] >= 0x20 && bytes[i] < 0x7f) ? static_cast<char>(bytes[i]) : '.';
  }
  std::string text = "it starts with " + hex + " (\"" + printable + "\")";
  return seen.empty() ? text : seen + "; " + text;
}

}  // namespace corvane::print
