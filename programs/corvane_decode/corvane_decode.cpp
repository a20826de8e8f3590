// SPDX-License-Identifier: Apache-2.0
// corvane-decode: reads a printer command stream from a file and tells what
// the printer would do with it.
//
// It prints a summary (pages, commands by kind, rows, ink per plane), writes
// PNG previews on request, and reports the first malformed command with its
// byte offset. Exit status: 0 for a well-formed stream, 1 for a malformed one,
// 2 for bad arguments, 3 when a file cannot be read or written.
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/png_preview.h"
#include "corvane/stream_decoder.h"

namespace {

using namespace corvane::decode;

constexpr int kExitMalformed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitFiles = 3;

struct Arguments {
  std::string file;
  PixelDepths depths;
  std::string pngPrefix;
  bool planes = false;
  int64_t maxPreviewPixels = kDefaultMaxPreviewPixels;
  DecodeOptions options;
};

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: corvane-decode FILE [options]\n"
      "  --bits N             bits per pixel of every plane: 1, 2, 4 or 8 (default 1)\n"
      "  --bits INK=N         bits per pixel of one plane; INK is C M Y K k C2 M2 Y2 k2\n"
      "  --png PREFIX         write each page as PREFIX-<page>.png\n"
      "  --planes             with --png, also write each plane as PREFIX-<page>-<ink>.png\n"
      "  --form-feed-pages    page headers do not start pages; pages end at form feeds\n"
      "  --max-line-bytes N   widest line accepted (default 65536)\n"
      "  --max-page-lines N   tallest page accepted, in lines (default 4194304)\n"
      "  --max-total-bytes N  cap on decoded line bytes (default 1073741824)\n"
      "  --max-preview-pixels N  largest preview written (default 1073741824)\n"
      "  -h, --help           show this text\n"
      "Pages of a malformed stream are still previewed up to the fault.\n",
      out);
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Reads "--bits N" or "--bits INK=N" into the depths.
bool ParseDepth(std::string_view text, PixelDepths& depths) {
  const size_t equals = text.find('=');
  const bool forOneInk = equals != std::string_view::npos;
  const std::optional<int> bits = ParseNumber<int>(forOneInk ? text.substr(equals + 1) : text);
  if (!bits || !IsValidDepth(*bits)) return false;
  if (!forOneInk) {
    depths.all = *bits;
    return true;
  }
  const std::optional<Ink> ink = InkFromName(text.substr(0, equals));
  if (!ink) return false;
  depths.Set(*ink, *bits);
  return true;
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--bits" && hasValue) {
      if (!ParseDepth(argv[++i], arguments.depths)) return std::nullopt;
    } else if (arg == "--png" && hasValue) {
      arguments.pngPrefix = argv[++i];
      if (arguments.pngPrefix.empty()) return std::nullopt;
    } else if (arg == "--planes") {
      arguments.planes = true;
    } else if (arg == "--form-feed-pages") {
      arguments.options.headerStartsPage = false;
    } else if (arg == "--max-line-bytes" && hasValue) {
      const auto value = ParseNumber<size_t>(argv[++i]);
      if (!value) return std::nullopt;
      arguments.options.maxLineBytes = *value;
    } else if (arg == "--max-page-lines" && hasValue) {
      const auto value = ParseNumber<int64_t>(argv[++i]);
      if (!value || *value < 0) return std::nullopt;
      arguments.options.maxPageLines = *value;
    } else if (arg == "--max-preview-pixels" && hasValue) {
      const auto value = ParseNumber<int64_t>(argv[++i]);
      if (!value || *value < 1) return std::nullopt;
      arguments.maxPreviewPixels = *value;
    } else if (arg == "--max-total-bytes" && hasValue) {
      const auto value = ParseNumber<uint64_t>(argv[++i]);
      if (!value) return std::nullopt;
      arguments.options.maxTotalBytes = *value;
    } else if (!arg.empty() && arg[0] != '-' && arguments.file.empty()) {
      arguments.file = arg;
    } else {
      return std::nullopt;
    }
  }
  if (arguments.file.empty() || (arguments.planes && arguments.pngPrefix.empty())) {
    return std::nullopt;
  }
  return arguments;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  try {
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
  } catch (const std::ios_base::failure&) {
    // The standard library may report a failed read (of a directory, say) by
    // throwing from the stream buffer.
    return std::nullopt;
  }
}

// The stream as a whole: size, pages, commands and rows.
void PrintTotals(const DecodeResult& result) {
  const DecodeStats& stats = result.stats;
  const CommandCounts& commands = stats.commands;
  std::printf("bytes: %" PRIu64 "\n", stats.bytes);
  std::printf("pages: %zu\n", result.pages.size());
  std::printf("commands: page headers %" PRIu64 ", selections %" PRIu64 ", skips %" PRIu64
              ", raster blocks %" PRIu64 ", form feeds %" PRIu64 "\n",
              commands.pageHeaders, commands.selections, commands.skips, commands.rasterBlocks,
              commands.formFeeds);
  std::printf("rows: printed %" PRIu64 ", without ink %" PRIu64 ", skipped %" PRIu64 "\n",
              stats.rowsPrinted, stats.rowsWithoutInk, stats.rowsSkipped);
}

// One line per page: where it starts, its geometry and how it ended.
void PrintPages(const DecodeResult& result) {
  for (size_t i = 0; i < result.pages.size(); ++i) {
    const Page& page = result.pages[i];
    std::printf("page %zu: offset %zu, %d lines per block row, %" PRId64 " block rows, %" PRId64
                " lines, %zu bytes wide%s\n",
                i + 1, page.offset, page.linesPerBlock, page.blockRows, page.heightLines,
                page.WidthBytes(), page.endedByFormFeed ? ", ended by form feed" : "");
  }
}

// Per ink: blocks, lines and bytes sent, and the share of the pages' area
// that the ink covers at full density.
void PrintInks(const DecodeResult& result, const PixelDepths& depths) {
  if (result.stats.planes.empty()) return;
  std::printf("inks:\n");
  for (const PlaneStats& stats : result.stats.planes) {
    const int bits = depths.Of(stats.ink);
    uint64_t levelSum = 0;
    uint64_t inkedPixels = 0;
    double area = 0;
    int maxLevel = 1;
    for (const Page& page : result.pages) {
      area += static_cast<double>(PageWidthPixels(page, depths)) *
              static_cast<double>(page.heightLines);
      if (const Plane* plane = page.FindPlane(stats.ink)) {
        const Coverage coverage = MeasureCoverage(*plane, bits);
        levelSum += coverage.levelSum;
        inkedPixels += coverage.inkedPixels;
        maxLevel = coverage.maxLevel;
      }
    }
    const double share = area > 0 ? 100.0 * static_cast<double>(levelSum) / (area * maxLevel) : 0;
    std::printf("  %-2s  bits %d, blocks %" PRIu64 " (blank %" PRIu64 "), lines %" PRIu64
                ", bytes %" PRIu64 ", inked pixels %" PRIu64 ", coverage %.2f%%\n",
                std::string(InkName(stats.ink)).c_str(), bits, stats.blocks, stats.blankBlocks,
                stats.inkedLines, stats.decodedBytes, inkedPixels, share);
  }
}

// Writes the previews that were asked for; false if any could not be written.
bool WritePreviews(const DecodeResult& result, const Arguments& arguments) {
  bool ok = true;
  const auto report = [&](const std::string& path, const std::string& error) {
    if (error.empty()) {
      std::printf("wrote %s\n", path.c_str());
    } else {
      std::fprintf(stderr, "corvane-decode: %s\n", error.c_str());
      ok = false;
    }
  };
  for (size_t i = 0; i < result.pages.size(); ++i) {
    const Page& page = result.pages[i];
    const std::string stem = arguments.pngPrefix + "-" + std::to_string(i + 1);
    report(stem + ".png",
           WritePagePng(page, arguments.depths, stem + ".png", arguments.maxPreviewPixels));
    if (!arguments.planes) continue;
    for (const Plane& plane : page.planes) {
      const std::string path = stem + "-" + InkFileTag(plane.ink) + ".png";
      report(path, WritePlanePng(page, plane.ink, arguments.depths.Of(plane.ink), path,
                                 arguments.maxPreviewPixels));
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      PrintUsage(stdout);
      return 0;
    }
  }
  const std::optional<Arguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  const std::optional<std::vector<uint8_t>> bytes = ReadFile(arguments->file);
  if (!bytes) {
    std::fprintf(stderr, "corvane-decode: cannot read %s\n", arguments->file.c_str());
    return kExitFiles;
  }
  const DecodeResult result = DecodeStream(*bytes, arguments->options);
  std::printf("file: %s\n", arguments->file.c_str());
  PrintTotals(result);
  PrintPages(result);
  PrintInks(result, arguments->depths);
  const bool previewsWritten = arguments->pngPrefix.empty() || WritePreviews(result, *arguments);
  if (!result.ok) {
    std::fflush(stdout);
    std::fprintf(stderr, "corvane-decode: %s: malformed at byte %zu (0x%zX): %s\n",
                 arguments->file.c_str(), result.errorOffset, result.errorOffset,
                 result.error.c_str());
    return kExitMalformed;
  }
  // The summary is the tool's answer; a summary that could not be written
  // is a failure, not a success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "corvane-decode: cannot write the standard output\n");
    return kExitFiles;
  }
  return previewsWritten ? 0 : kExitFiles;
}
