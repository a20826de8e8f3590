// SPDX-License-Identifier: Apache-2.0
// The team's independent reading of a printer command stream.
//
// DecodeStream walks the commands a driver sends to the printer (page
// headers, ink-subset selections, vertical skips, raster blocks and form
// feeds), follows the printer's vertical position and rebuilds every page as
// the printer would lay it down: per ink, the decoded bytes of each raster line
// that carried ink. Anything that is not a well-formed stream is reported with
// the byte offset where it goes wrong; the decoder never trusts a count in the
// stream to size an allocation, so arbitrary input costs bounded memory.
//
// Pages. A page header (ESC ( I 01, ESC ( J m) starts a page at the top and
// sets m lines per block row; any m is taken, and a page with m = 0 may hold
// no raster block. A form feed ends the page; the next command after it opens
// a new page with the same lines per block row. Every command but a page header
// is refused before the first page header. The selection in force carries over
// from page to page until the next selection.
//
// Rows. A raster block with an empty payload is a plane without ink; any other
// payload holds exactly one line record per line of the block row.
//
// Bits per pixel are not carried by the stream. Pages keep line bytes as sent;
// pixel-level views (coverage, previews) take the depth from the caller.
#ifndef CORVANE_STREAM_DECODER_H
#define CORVANE_STREAM_DECODER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::decode {

// The inks a selection can name, by the letter byte that names them. K and k
// are different inks; the second-set letters carry a second plane of data for
// C, M, Y and k in the eight-plane mode.
enum class Ink : uint8_t {
  C = 0x43,
  M = 0x4D,
  Y = 0x59,
  K = 0x4B,
  k = 0x6B,
  C2 = 0xC3,
  M2 = 0xCD,
  Y2 = 0xD9,
  k2 = 0xEB,
};

inline constexpr size_t kInkCount = 9;

// Every ink in the order pages and statistics list them.
inline constexpr std::array<Ink, kInkCount> kAllInks = {Ink::C,  Ink::M,  Ink::Y,  Ink::K, Ink::k,
                                                        Ink::C2, Ink::M2, Ink::Y2, Ink::k2};

// Position of an ink in kAllInks.
size_t InkIndex(Ink ink);
// The ink a letter byte names, if any.
std::optional<Ink> InkFromLetter(uint8_t letter);
// Short display name: C M Y K k C2 M2 Y2 k2.
std::string_view InkName(Ink ink);
// The ink whose display name this is, if any.
std::optional<Ink> InkFromName(std::string_view name);
// A name that stays distinct on case-insensitive file systems ("K-4B", "k-6B").
std::string InkFileTag(Ink ink);

struct DecodeOptions {
  // When false a page header only sets the lines per block row and leaves the
  // position alone, so pages end only at form feeds: this reads the lists of a
  // form-feed page, which repeat the header before the page's last block row.
  bool headerStartsPage = true;
  // Widest decoded line accepted, in bytes.
  size_t maxLineBytes = 65536;
  // Tallest page accepted, in raster lines.
  int64_t maxPageLines = int64_t{1} << 22;
  // Cap on the decoded line bytes kept for the whole stream.
  uint64_t maxTotalBytes = uint64_t{1} << 30;
};

// One raster line that carried ink: where its bytes lie in the plane's store.
struct StoredLine {
  int64_t line = 0;
  size_t offset = 0;
  size_t size = 0;
};

// Every inked line of one ink on one page, in increasing line order. Lines
// that were never sent, or whose bytes were all zero, are blank and not kept.
struct Plane {
  Ink ink = Ink::K;
  std::vector<StoredLine> lines;
  std::vector<uint8_t> bytes;

  // The line's bytes as decoded (byte 0 to the last byte sent); empty if blank.
  std::span<const uint8_t> LineBytes(int64_t line) const;
  // The line's bytes cut or padded with zeros to exactly width bytes.
  std::vector<uint8_t> LinePadded(int64_t line, size_t width) const;
  // Size in bytes of the widest line.
  size_t WidthBytes() const;
};

struct Page {
  // Offset of the page's first command in the stream.
  size_t offset = 0;
  int linesPerBlock = 0;
  // Block rows the page advanced through (rows printed plus rows skipped).
  int64_t blockRows = 0;
  // blockRows * linesPerBlock: the height of the page in raster lines. Blank
  // rows at the bottom of a page are never sent, so a page can be shorter than
  // the raster it was made from.
  int64_t heightLines = 0;
  bool endedByFormFeed = false;
  // One entry per ink that received a raster block on this page, in kAllInks order.
  std::vector<Plane> planes;

  // The plane of an ink, or null when the page has none.
  const Plane* FindPlane(Ink ink) const;
  // Size in bytes of the widest line of any plane.
  size_t WidthBytes() const;
};

struct CommandCounts {
  uint64_t pageHeaders = 0;
  uint64_t selections = 0;
  uint64_t skips = 0;
  uint64_t rasterBlocks = 0;
  uint64_t formFeeds = 0;
};

// What the stream sent for one ink over all pages.
struct PlaneStats {
  Ink ink = Ink::K;
  uint64_t blocks = 0;
  // Blocks without ink: no records, or records that decode to no non-zero byte.
  uint64_t blankBlocks = 0;
  uint64_t inkedLines = 0;
  // Line bytes kept, and how many of them are non-zero.
  uint64_t decodedBytes = 0;
  uint64_t inkedBytes = 0;
};

struct DecodeStats {
  uint64_t bytes = 0;
  CommandCounts commands;
  // Rows printed (one group of raster blocks each), those of them without any
  // ink, and block rows moved over by vertical skips.
  uint64_t rowsPrinted = 0;
  uint64_t rowsWithoutInk = 0;
  uint64_t rowsSkipped = 0;
  // One entry per ink that received a raster block, in kAllInks order.
  std::vector<PlaneStats> planes;
};

// When ok is false, errorOffset is the offset of the command at fault, or for
// faults inside a raster block's line records the offset of the byte at fault;
// a stream that ends inside a row gives the stream's length. pages then holds
// what was read before the fault, the last page cut short.
struct DecodeResult {
  bool ok = true;
  size_t errorOffset = 0;
  std::string error;
  std::vector<Page> pages;
  DecodeStats stats;
};

// Reads a whole stream.
DecodeResult DecodeStream(const uint8_t* data, size_t size, const DecodeOptions& options = {});
DecodeResult DecodeStream(std::span<const uint8_t> data, const DecodeOptions& options = {});
// Reads the pieces of output lists sent one after another, as the printer
// receives them; offsets count from the start of the first piece.
DecodeResult DecodePieces(std::span<const std::span<const uint8_t>> pieces,
                          const DecodeOptions& options = {});

// A page's plane as a dense image: heightLines rows of widthBytes bytes, lines
// cut or padded to the width, rows without a line blank. Throws
// std::length_error when widthBytes * heightLines does not fit in a size_t.
std::vector<uint8_t> DensePlane(const Page& page, Ink ink, size_t widthBytes, int64_t heightLines);

// Bits per pixel for pixel-level views: one depth for all inks, optionally
// overridden per ink. Valid depths are 1, 2, 4 and 8.
struct PixelDepths {
  int all = 1;
  std::array<int, kInkCount> byInk{};  // 0: use `all`

  int Of(Ink ink) const;
  void Set(Ink ink, int bits) { byInk[InkIndex(ink)] = bits; }
};

// What a preview knows of the print mode a stream was made in: each ink's
// depth and its number of tone levels (the highest, levels - 1, is full
// ink), and, in a mode whose printer receives two planes for each ink the
// host made, how each pair of plane values stands for one of the ink's
// levels. Made from PixelDepths alone, every value of a depth is a level
// (2^bits levels): a guess, right only where the mode uses them all.
struct PreviewInks {
  PixelDepths depths;
  std::array<int, kInkCount> levels{};  // 0: 2^bits of the ink's depth
  struct Pair {
    Ink first = Ink::C;  // the ink laid down, at the level the pair stands for
    Ink second = Ink::C2;
    int levels = 2;  // of the ink laid down
    // levelOf[first value][second value]: the level; -1 for a pair no level
    // gives (shown as the nearest pair's level).
    std::array<std::array<int8_t, 16>, 16> levelOf{};
  };
  std::vector<Pair> pairs;

  PreviewInks() = default;
  PreviewInks(const PixelDepths& guessed) : depths(guessed) {}  // NOLINT: a guess by depth
  // The highest level of an ink: full ink.
  int FullLevel(Ink ink) const;
};

// Whether bits is a depth a packed line can have.
bool IsValidDepth(int bits);

// Inked pixels and the sum of their levels; a level of maxLevel is full ink.
struct Coverage {
  uint64_t inkedPixels = 0;
  uint64_t levelSum = 0;
  int maxLevel = 1;
};

// Ink laid down by a plane whose pixels have the given depth (an invalid depth
// gives an empty result).
Coverage MeasureCoverage(const Plane& plane, int bitsPerPixel);

// Width of the page in pixels: the widest plane's line at that plane's depth.
int64_t PageWidthPixels(const Page& page, const PixelDepths& depths);

}  // namespace corvane::decode

#endif  // CORVANE_STREAM_DECODER_H
