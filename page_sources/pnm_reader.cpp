// SPDX-License-Identifier: Apache-2.0
// The PNM/PAM reader: strict headers, one line at a time.
#include "pnm_reader.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace corvane::print {
namespace {

// Turns a byte stream of concatenated images into headers and full-range sample rows. ReadHeader
// checks the magic number, lets the parser for that family fill header_ and depth_, and sizes the
// row buffers; ReadRow then unpacks one row into samples_, and ConvertRow composites and scales it
// for the caller. All of a picture's rows must be read or skipped before the next ReadHeader,
// which takes up the stream wherever it stands. The error string is cleared at the start of each
// public call, because an empty one is how the helpers tell a plain end of input from a read
// failure.
constexpr size_t kBufferBytes = 64 * 1024;
// A PAM header is a handful of short lines; anything much longer is not one.
constexpr size_t kMaxPamLineBytes = 256;
// Blank lines and comments count towards this too, so ENDHDR has to come within the first 64 lines
// after the magic number.
constexpr int kMaxPamHeaderLines = 64;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

struct TupleType {
  std::string_view name;
  PnmTuple tuple;
  bool alpha;
  int depth;
};

// depth counts the alpha sample, so RGB_ALPHA is 4. ReadPamHeader requires the file's DEPTH to
// equal it, which is what lets ConvertRow take the last sample of a pixel as its alpha.
constexpr std::array<TupleType, 8> kTupleTypes = {{
    {"BLACKANDWHITE", PnmTuple::BlackAndWhite, false, 1},
    {"BLACKANDWHITE_ALPHA", PnmTuple::BlackAndWhite, true, 2},
    {"GRAYSCALE", PnmTuple::Grayscale, false, 1},
    {"GRAYSCALE_ALPHA", PnmTuple::Grayscale, true, 2},
    {"RGB", PnmTuple::Rgb, false, 3},
    {"RGB_ALPHA", PnmTuple::Rgb, true, 4},
    {"CMYK", PnmTuple::Cmyk, false, 4},
    {"CMYK_ALPHA", PnmTuple::Cmyk, true, 5},
}};

// The maxval alone picks the width: 255 still gives 8-bit output, 256 already gives 16-bit. A
// bitmap, with its maxval of 1, is delivered as 8-bit grey.
PixelFormat FormatOf(PnmTuple tuple, int maxval) {
  const bool wide = maxval > 255;
  switch (tuple) {
    case PnmTuple::BlackAndWhite:
    case PnmTuple::Grayscale:
      return wide ? PixelFormat::Gray16 : PixelFormat::Gray8;
    case PnmTuple::Rgb:
      return wide ? PixelFormat::Rgb16 : PixelFormat::Rgb8;
    case PnmTuple::Cmyk:
      return wide ? PixelFormat::Cmyk16 : PixelFormat::Cmyk8;
  }
  return PixelFormat::Gray8;
}

}  // namespace

PnmReader::PnmReader(ByteStream* input, PnmLimits limits)
    : input_(input, kBufferBytes, "cannot read the image: ", "the image ends before its last line"),
      limits_(limits) {}

// Stops in front of the first byte that is neither space nor comment, without consuming it.
// Reaching the end of input also returns true, so callers must peek again and handle the end
// themselves. The error must be empty on entry, as that is what the result is judged by.
bool PnmReader::SkipSpaceAndComments(std::string* error) {
  for (;;) {
    const int c = input_.Peek(error);
    if (c < 0) return error->empty();
    if (IsSpace(c)) {
      input_.Skip();
    } else if (c == '#') {
      // A comment runs to the end of its line.
      for (;;) {
        const int d = input_.Peek(error);
        if (d < 0) return error->empty();
        input_.Skip();
        if (d == '\n' || d == '\r') break;
      }
    } else {
      return true;
    }
  }
}

// Reads a decimal number of at most 10 digits, leading zeros included, and writes value only on
// success. The byte after the number is checked but left unread, since after the last number of a
// header it is the separator that ReadNetpbmHeader must consume itself.
bool PnmReader::ReadNumber(uint64_t limit, uint64_t* value, const char* what, std::string* error) {
  if (!SkipSpaceAndComments(error)) return false;
  uint64_t number = 0;
  int digits = 0;
  for (;;) {
    const int c = input_.Peek(error);
    if (c < 0 && !error->empty()) return false;
    if (c < '0' || c > '9') break;
    input_.Skip();
    number = number * 10 + static_cast<uint64_t>(c - '0');
    // Checked after every digit, so number stays far below the 64-bit range however long the run
    // of digits is.
    if (++digits > 10 || number > limit) {
      *error = std::string("the header's ") + what + " is too large (at most " +
               std::to_string(limit) + ")";
      return false;
    }
  }
  if (digits == 0) {
    *error = std::string("the header has no ") + what;
    return false;
  }
  const int next = input_.Peek(error);
  if (next >= 0 && !IsSpace(next) && next != '#') {
    *error =
        std::string("the header's ") + what + " is followed by '" + static_cast<char>(next) + "'";
    return false;
  }
  if (next < 0 && !error->empty()) return false;
  *value = number;
  return true;
}

PnmHeaderResult PnmReader::ReadHeader(PnmHeader* header, std::string* error) {
  error->clear();
  // A header that fails below leaves no rows to read, so ReadRow refuses and SkipRows has nothing
  // to do. FinishHeader sets the count once everything else has passed.
  rowsLeft_ = 0;
  // White space between images, or at the end of the stream, is allowed.
  for (;;) {
    const int c = input_.Peek(error);
    // Input that ends here, before any magic number, is the normal end of the sequence. Once a
    // magic byte has been seen, running out of input makes the image malformed.
    if (c < 0) return error->empty() ? PnmHeaderResult::End : PnmHeaderResult::Malformed;
    if (!IsSpace(c)) break;
    input_.Skip();
  }
  uint8_t magic[2];
  if (!input_.ReadBytes(magic, 2, error)) {
    *error = "the header ends after its first byte";
    return PnmHeaderResult::Malformed;
  }
  if (magic[0] != 'P' || magic[1] < '1' || magic[1] > '7') {
    *error = "not a PNM or PAM image (no P1 to P7 at the start)";
    return PnmHeaderResult::Malformed;
  }
  const int after = input_.Peek(error);
  if (!IsSpace(after)) {
    if (error->empty()) *error = "the header ends after its magic number";
    return PnmHeaderResult::Malformed;
  }
  header_ = PnmHeader{};
  header_.magic = static_cast<char>(magic[1]);
  const bool ok = header_.magic == '7' ? ReadPamHeader(error) : ReadNetpbmHeader(error);
  if (!ok || !FinishHeader(error)) {
    if (error->empty()) *error = "the header is incomplete";
    *error = "malformed P" + std::string(1, header_.magic) + " image: " + *error;
    return PnmHeaderResult::Malformed;
  }
  *header = header_;
  return PnmHeaderResult::Image;
}

bool PnmReader::ReadNetpbmHeader(std::string* error) {
  const char magic = header_.magic;
  const bool bitmap = magic == '1' || magic == '4';
  uint64_t width = 0, height = 0, maxval = 1;
  if (!ReadNumber(static_cast<uint64_t>(limits_.maxWidth), &width, "width", error)) return false;
  if (!ReadNumber(static_cast<uint64_t>(limits_.maxHeight), &height, "height", error)) {
    return false;
  }
  if (!bitmap && !ReadNumber(65535, &maxval, "maxval", error)) return false;
  // Exactly one white-space byte separates the header from the raster.
  const int separator = input_.Peek(error);
  if (!IsSpace(separator)) {
    if (error->empty()) *error = "the header ends before the raster";
    return false;
  }
  // Skip just this one byte: in a binary raster the next byte is data even when it looks like
  // space. A first P5 sample of 10, for example, has the same value as a newline.
  input_.Skip();
  header_.width = static_cast<int>(width);
  header_.height = static_cast<int>(height);
  header_.maxval = static_cast<int>(maxval);
  header_.alpha = false;
  if (bitmap) {
    header_.tuple = PnmTuple::BlackAndWhite;
    depth_ = 1;
  } else if (magic == '2' || magic == '5') {
    header_.tuple = PnmTuple::Grayscale;
    depth_ = 1;
  } else {
    header_.tuple = PnmTuple::Rgb;
    depth_ = 3;
  }
  return true;
}

bool PnmReader::ReadPamHeader(std::string* error) {
  uint64_t values[4] = {0, 0, 0, 0};  // WIDTH, HEIGHT, DEPTH, MAXVAL
  bool seen[4] = {false, false, false, false};
  constexpr std::array<std::string_view, 4> kKeys = {"WIDTH", "HEIGHT", "DEPTH", "MAXVAL"};
  const uint64_t limits[4] = {static_cast<uint64_t>(limits_.maxWidth),
                              static_cast<uint64_t>(limits_.maxHeight), 5, 65535};
  std::string tupleName;
  bool tupleSeen = false;
  // The rest of the magic number's line.
  for (;;) {
    const int c = input_.Peek(error);
    if (c < 0) return false;
    input_.Skip();
    if (c == '\n') break;
    if (!IsSpace(c)) {
      *error = "the magic number is not on a line of its own";
      return false;
    }
  }
  // Takes one line per round until ENDHDR. That line's newline is consumed with it, so the stream
  // then stands on the first byte of the raster.
  for (int lines = 0;; ++lines) {
    if (lines == kMaxPamHeaderLines) {
      *error = "the header has too many lines";
      return false;
    }
    std::string line;
    for (;;) {
      const int c = input_.Peek(error);
      if (c < 0) {
        if (error->empty()) *error = "the header ends before ENDHDR";
        return false;
      }
      input_.Skip();
      if (c == '\n') break;
      if (line.size() == kMaxPamLineBytes) {
        *error = "a header line is too long";
        return false;
      }
      line.push_back(static_cast<char>(c));
    }
    std::string_view text = line;
    while (!text.empty() && IsSpace(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(static_cast<unsigned char>(text.back()))) {
      text.remove_suffix(1);
    }
    if (text.empty() || text.front() == '#') continue;
    // With no blank in the line, find_first_of gives npos; the minimum turns that into the line's
    // length, so the whole line is the key and the value is empty.
    const size_t keyEnd = std::min(text.size(), text.find_first_of(" \t"));
    const std::string_view key = text.substr(0, keyEnd);
    std::string_view value = text.substr(keyEnd);
    while (!value.empty() && IsSpace(static_cast<unsigned char>(value.front()))) {
      value.remove_prefix(1);
    }
    if (key == "ENDHDR") {
      if (!value.empty()) {
        *error = "ENDHDR is followed by text";
        return false;
      }
      break;
    }
    if (key == "TUPLTYPE") {
      if (tupleSeen) {
        *error = "the header has more than one TUPLTYPE";
        return false;
      }
      tupleSeen = true;
      tupleName = std::string(value);
      continue;
    }
    const auto found = std::find(kKeys.begin(), kKeys.end(), key);
    if (found == kKeys.end()) {
      *error = "unknown header line '" + std::string(text.substr(0, 32)) + "'";
      return false;
    }
    // kKeys, limits, seen and values share one order, so this index serves all four; a new key has
    // to be added to each at the same position.
    const size_t index = static_cast<size_t>(found - kKeys.begin());
    if (seen[index]) {
      *error = "the header has more than one " + std::string(key);
      return false;
    }
    seen[index] = true;
    // At most 10 digits get through, so the sum below cannot overflow before it is compared with
    // its limit.
    if (value.empty() || value.size() > 10 ||
        value.find_first_not_of("0123456789") != std::string_view::npos) {
      *error = "the header's " + std::string(key) + " is not a number";
      return false;
    }
    uint64_t number = 0;
    for (char c : value)
      number = number * 10 + static_cast<uint64_t>(c - '0');
    if (number > limits[index]) {
      *error = "the header's " + std::string(key) + " is too large (at most " +
               std::to_string(limits[index]) + ")";
      return false;
    }
    values[index] = number;
  }
  for (size_t i = 0; i < 4; ++i) {
    if (!seen[i]) {
      *error = "the header has no " + std::string(kKeys[i]);
      return false;
    }
  }
  header_.width = static_cast<int>(values[0]);
  header_.height = static_cast<int>(values[1]);
  depth_ = static_cast<int>(values[2]);
  header_.maxval = static_cast<int>(values[3]);
  if (!tupleSeen) {
    // Without a tuple type, one sample is grey and three are RGB.
    if (depth_ == 1) tupleName = "GRAYSCALE";
    // Any other depth leaves no name to look up, and the search below then fails with the message
    // asking for a TUPLTYPE.
    if (depth_ == 3) tupleName = "RGB";
  }
  const auto type = std::find_if(kTupleTypes.begin(), kTupleTypes.end(),
                                 [&](const TupleType& t) { return t.name == tupleName; });
  if (type == kTupleTypes.end()) {
    *error = tupleSeen ? "tuple type '" + tupleName.substr(0, 32) + "' is not read"
                       : "a DEPTH of " + std::to_string(depth_) + " needs a TUPLTYPE";
    return false;
  }
  if (type->depth != depth_) {
    *error = "TUPLTYPE " + tupleName + " needs a DEPTH of " + std::to_string(type->depth);
    return false;
  }
  if (type->tuple == PnmTuple::BlackAndWhite && header_.maxval != 1) {
    *error = "TUPLTYPE " + tupleName + " needs a MAXVAL of 1";
    return false;
  }
  header_.tuple = type->tuple;
  header_.alpha = type->alpha;
  return true;
}

// Runs after either header parser, and is where a zero width, height or maxval is refused;
// ConvertRow divides by maxval and relies on that.
bool PnmReader::FinishHeader(std::string* error) {
  if (header_.width < 1 || header_.height < 1) {
    *error = "the image has no pixels (" + std::to_string(header_.width) + " x " +
             std::to_string(header_.height) + ")";
    return false;
  }
  if (header_.maxval < 1) {
    *error = "the maxval is 0";
    return false;
  }
  header_.format = FormatOf(header_.tuple, header_.maxval);
  // Both sizes are bounded by the limits: at most 2^20 pixels of 5 samples.
  const size_t samples = static_cast<size_t>(header_.width) * static_cast<size_t>(depth_);
  samples_.assign(samples, 0);
  size_t fileRowBytes = 0;
  if (header_.magic == '4') {
    // P4 packs eight pixels to a byte and pads each row to a whole byte: a width of 10 gives (10 +
    // 7) / 8 = 2 bytes, the last 6 bits unused.
    fileRowBytes = (static_cast<size_t>(header_.width) + 7) / 8;
  } else if (header_.magic >= '5') {
    // Binary samples above a maxval of 255 take two bytes each: an RGB row of 4 pixels at maxval
    // 1023 is 12 samples, 24 bytes. Plain formats keep a size of 0, as they are parsed straight
    // from the stream.
    fileRowBytes = samples * (header_.maxval > 255 ? 2 : 1);
  }
  fileRow_.assign(fileRowBytes, 0);
  rowsLeft_ = header_.height;
  return true;
}

// Gathers width times depth samples wherever they stand; line breaks in a plain raster carry no
// meaning, so a row may span several text lines or share one.
bool PnmReader::ReadPlainSamples(std::string* error) {
  const uint16_t maxval = static_cast<uint16_t>(header_.maxval);
  for (uint16_t& sample : samples_) {
    if (!SkipSpaceAndComments(error)) return false;
    if (header_.magic == '1') {
      // Bitmap digits need no space between them.
      const int c = input_.Peek(error);
      if (c != '0' && c != '1') {
        if (error->empty()) {
          *error = c < 0 ? "the image ends before its last line" : "a pixel is not 0 or 1";
        }
        return false;
      }
      input_.Skip();
      sample = c == '1' ? 0 : 1;  // 1 is black
      continue;
    }
    uint64_t value = 0;
    int digits = 0;
    for (;;) {
      const int c = input_.Peek(error);
      if (c < '0' || c > '9') {
        if (c < 0 && !error->empty()) return false;
        break;
      }
      input_.Skip();
      // Further digits are consumed but no longer added, which keeps value within 64 bits.
      if (digits < 12) value = value * 10 + static_cast<uint64_t>(c - '0');
      ++digits;
    }
    if (digits == 0) {
      if (error->empty()) {
        *error =
            input_.Ended() ? "the image ends before its last line" : "a sample is not a number";
      }
      return false;
    }
    // Samples above maxval are clamped in every path. ConvertRow subtracts alpha from maxval in
    // unsigned arithmetic, and a larger alpha would wrap around.
    sample = static_cast<uint16_t>(std::min<uint64_t>(value, maxval));
  }
  return true;
}

bool PnmReader::ReadRow(uint8_t* row, std::string* error) {
  error->clear();
  if (rowsLeft_ <= 0) {
    *error = "no line is left in the image";
    return false;
  }
  const bool plain = header_.magic <= '3';
  const bool wide = header_.maxval > 255;
  const PixelFormat format = header_.format;
  // The common case, Ghostscript's own output: full-range 8-bit samples in
  // the delivered order.
  if (!plain && header_.magic != '4' && !wide && !header_.alpha && header_.maxval == 255 &&
      header_.tuple != PnmTuple::BlackAndWhite) {
    // Nothing needs scaling or compositing here, so the bytes go straight into the caller's row,
    // bypassing samples_ and ConvertRow.
    if (!input_.ReadBytes(row, host::LineBytesOf(format, header_.width), error)) return false;
    --rowsLeft_;
    return true;
  }
  if (plain) {
    if (!ReadPlainSamples(error)) return false;
  } else {
    if (!input_.ReadBytes(fileRow_.data(), fileRow_.size(), error)) return false;
    if (header_.magic == '4') {
      for (size_t x = 0; x < samples_.size(); ++x) {
        // The leftmost pixel is the highest bit. Pixel 10 is in byte 10 >> 3 = 1, shifted down by
        // 7 - 2 = 5.
        const bool black = (fileRow_[x >> 3] >> (7 - (x & 7))) & 1;
        // A set bit is black in P4, while samples_ counts light, so the bit is inverted to match
        // the other grey formats.
        samples_[x] = black ? 0 : 1;
      }
    } else if (wide) {
      const uint16_t maxval = static_cast<uint16_t>(header_.maxval);
      for (size_t i = 0; i < samples_.size(); ++i) {
        // Two-byte samples are stored high byte first; building the value by shifts gives the same
        // result on any host.
        const uint16_t value = static_cast<uint16_t>(fileRow_[2 * i] << 8 | fileRow_[2 * i + 1]);
        samples_[i] = std::min(value, maxval);
      }
    } else {
      const uint16_t maxval = static_cast<uint16_t>(header_.maxval);
      for (size_t i = 0; i < samples_.size(); ++i) {
        samples_[i] = std::min<uint16_t>(fileRow_[i], maxval);
      }
    }
  }
  ConvertRow(row);
  --rowsLeft_;
  return true;
}

// Composites alpha on white and scales each sample to the full 8 or 16 bits.
void PnmReader::ConvertRow(uint8_t* row) const {
  // 64-bit arithmetic is needed: with a maxval of 65535 the sums below pass the 32-bit range.
  const uint64_t maxval = static_cast<uint64_t>(header_.maxval);
  const bool wide = header_.maxval > 255;
  const uint64_t full = wide ? 65535 : 255;
  const bool ink = header_.tuple == PnmTuple::Cmyk;
  const int colours = depth_ - (header_.alpha ? 1 : 0);
  const size_t width = static_cast<size_t>(header_.width);
  for (size_t x = 0; x < width; ++x) {
    const uint16_t* pixel = samples_.data() + x * static_cast<size_t>(depth_);
    const uint64_t alpha = header_.alpha ? pixel[colours] : maxval;
    for (int c = 0; c < colours; ++c) {
      uint64_t value = pixel[c];
      if (alpha != maxval) {
        // Light over white paper shows through where the image is clear; ink
        // simply thins out.
        value = ink ? (value * alpha + maxval / 2) / maxval
                    : (value * alpha + maxval * (maxval - alpha) + maxval / 2) / maxval;
      }
      // Adding half of maxval rounds to nearest. With a maxval of 15, a sample of 7 becomes (7 *
      // 255 + 7) / 15 = 119. Compositing comes first, in the file's own range: at maxval 255, a
      // light sample of 100 with alpha 51 becomes 224, the same amount of ink 20.
      const uint64_t scaled = maxval == full ? value : (value * full + maxval / 2) / maxval;
      const size_t index = x * static_cast<size_t>(colours) + static_cast<size_t>(c);
      if (wide) {
        StoreSample16(row + 2 * index, static_cast<uint16_t>(scaled));
      } else {
        row[index] = static_cast<uint8_t>(scaled);
      }
    }
  }
}

// Reads the remaining rows in full and discards them, because plain rows have no fixed length to
// jump over. Damage in a skipped row is therefore still reported.
bool PnmReader::SkipRows(std::string* error) {
  error->clear();
  if (rowsLeft_ <= 0) return true;
  std::vector<uint8_t> row(host::LineBytesOf(header_.format, header_.width));
  while (rowsLeft_ > 0) {
    if (!ReadRow(row.data(), error)) return false;
  }
  return true;
}

}  // namespace corvane::print
