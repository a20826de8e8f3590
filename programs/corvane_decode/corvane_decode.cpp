// SPDX-License-Identifier: Apache-2.0
// corvane-decode: reads a printer command stream from a file and tells what
// the printer would do with it.
//
// It prints a summary (pages, commands by kind, rows, ink per plane), writes
// PNG previews on request, and reports the first malformed command with its
// byte offset. The stream does not say its print mode: given the printer and
// the job's settings (or a mode's name), each plane is read at its true depth
// and number of tone levels; without them the depths are a guess, and it
// says so. Exit status: 0 for a well-formed stream, 1 for a malformed one, 2
// for bad arguments, 3 when a file cannot be read or written.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/host/preview_levels.h"
#include "corvane/host/print_modes.h"
#include "corvane/host/settings.h"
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
  bool bitsGiven = false;
  corvane::host::Family family = corvane::host::Family::A;
  corvane::host::NamedSettings settings;
  bool settingsGiven = false;
  std::string modeName;
  bool listModes = false;
  PreviewInks inks;  // from the mode, or the guess from the depths
  bool modeKnown = false;
  std::string pngPrefix;
  bool planes = false;
  int64_t maxPreviewPixels = kDefaultMaxPreviewPixels;
  DecodeOptions options;
};

void PrintUsage(std::FILE* out) {
  std::fputs(
      "usage: corvane-decode FILE [options]\n"
      "       corvane-decode --list-modes [--printer a|b]\n"
      "The print mode the stream was made in (for each plane's true levels):\n"
      "  --printer a|b        the printer family (default a)\n"
      "  --quality Q, --color-mode M, --inks I, --media CODE, --selector-a N,\n"
      "  --selector-b N       the job's settings, as corvane-print takes them\n"
      "  --mode NAME          a mode by its name (see --list-modes)\n"
      "  --list-modes         list the family's modes by name and exit\n"
      "Without a mode, every plane is taken at a depth, each value a level:\n"
      "  --bits N             bits per pixel of every plane: 1, 2, 4 or 8 (default 1)\n"
      "  --bits INK=N         bits per pixel of one plane; INK is C M Y K k C2 M2 Y2 k2\n"
      "Output:\n"
      "  --png PREFIX         write each page as PREFIX-<page>.png\n"
      "  --planes             with --png, also write each plane as PREFIX-<page>-<ink>.png\n"
      "  --form-feed-pages    page headers do not start pages; pages end at form feeds\n"
      "  --max-line-bytes N   widest line accepted (default 65536)\n"
      "  --max-page-lines N   tallest page accepted, in lines (default 4194304)\n"
      "  --max-total-bytes N  cap on decoded line bytes (default 1073741824)\n"
      "  --max-preview-pixels N  largest preview written (default 1073741824)\n"
      "  -h, --help           show this text\n"
      "Pages of a malformed stream are still previewed up to the fault.\n"
      "Exit status: 0 well-formed, 1 malformed, 2 bad arguments, 3 a file cannot be\n"
      "read or written.\n",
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

// Reads one of the job's settings, as corvane-print names them; false for
// an option that is not one, or a value it does not take.
bool ParseSetting(std::string_view option, std::string_view value, Arguments& arguments,
                  bool* known) {
  namespace host = corvane::host;
  host::NamedSettings& settings = arguments.settings;
  *known = true;
  if (option == "--quality") {
    const auto quality = host::QualityByName(value);
    if (quality) settings.quality = *quality;
    return quality.has_value();
  }
  if (option == "--color-mode") {
    const auto mode = host::ColorModeByName(value);
    if (mode) settings.colorMode = *mode;
    return mode.has_value();
  }
  if (option == "--inks") {
    const auto inks = host::InkChoiceByName(value);
    if (inks) settings.inks = *inks;
    return inks.has_value();
  }
  int* number = option == "--media"        ? &settings.mediaCode
                : option == "--selector-a" ? &settings.selectorA
                : option == "--selector-b" ? &settings.selectorB
                                           : nullptr;
  if (number == nullptr) {
    *known = false;
    return false;
  }
  const auto parsed = ParseNumber<int>(value);
  if (parsed) *number = *parsed;
  return parsed.has_value();
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    bool isSetting = false;
    if (hasValue && ParseSetting(arg, argv[i + 1], arguments, &isSetting)) {
      arguments.settingsGiven = true;
      ++i;
      continue;
    }
    if (isSetting) return std::nullopt;
    if (arg == "--printer" && hasValue) {
      const auto family = corvane::host::FamilyByName(argv[++i]);
      if (!family) return std::nullopt;
      arguments.family = *family;
    } else if (arg == "--mode" && hasValue) {
      arguments.modeName = argv[++i];
    } else if (arg == "--list-modes") {
      arguments.listModes = true;
    } else if (arg == "--bits" && hasValue) {
      arguments.bitsGiven = true;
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
  if (arguments.listModes) return arguments;
  if (arguments.file.empty() || (arguments.planes && arguments.pngPrefix.empty())) {
    return std::nullopt;
  }
  // A mode is named one way, and then its depths are its own.
  if ((arguments.settingsGiven && !arguments.modeName.empty()) ||
      (arguments.bitsGiven && (arguments.settingsGiven || !arguments.modeName.empty()))) {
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
void PrintInks(const DecodeResult& result, const PreviewInks& inks) {
  const PixelDepths& depths = inks.depths;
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
        maxLevel = std::min(coverage.maxLevel, inks.FullLevel(stats.ink));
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
           WritePagePng(page, arguments.inks, stem + ".png", arguments.maxPreviewPixels));
    if (!arguments.planes) continue;
    for (const Plane& plane : page.planes) {
      const std::string path = stem + "-" + InkFileTag(plane.ink) + ".png";
      // In the split mode a plane alone shows its values as they are.
      const bool paired = !arguments.inks.pairs.empty();
      report(path, WritePlanePng(page, plane.ink, arguments.inks.depths.Of(plane.ink), path,
                                 arguments.maxPreviewPixels,
                                 paired ? 0 : arguments.inks.FullLevel(plane.ink)));
    }
  }
  return ok;
}

// The family's modes by name, each once, with the colour mode and planes.
bool ListModes(corvane::host::Family family) {
  namespace host = corvane::host;
  std::vector<std::string> seen;
  std::printf("%s modes by name (for --mode):\n", std::string(host::LibraryName(family)).c_str());
  for (const host::CatalogueEntry& entry : host::Catalogue(family)) {
    const std::string name = host::ModeName(entry.mode);
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    std::printf("  %-26s colour mode %d, %d planes sent\n", name.c_str(), entry.mode.colourMode,
                entry.mode.outputPlaneCount);
  }
  std::fflush(stdout);
  return !std::ferror(stdout);
}

// The mode the arguments name, into arguments.inks; without one, the guess
// from the depths. False, with *error set, for a mode that does not exist.
bool FindMode(Arguments& arguments, std::string* error) {
  namespace host = corvane::host;
  std::optional<host::PrintMode> mode;
  if (!arguments.modeName.empty()) {
    mode = host::ModeByName(arguments.family, arguments.modeName);
    if (!mode) {
      *error = "--mode " + arguments.modeName + ": " +
               std::string(host::LibraryName(arguments.family)) +
               " has no mode of that name; see corvane-decode --list-modes" +
               (arguments.family == host::Family::A ? "" : " --printer b");
      return false;
    }
  } else if (arguments.settingsGiven) {
    host::NamedSettings named = arguments.settings;
    named.rasterWidth = 1;  // the mode does not depend on the width
    std::string why;
    const auto resolved = host::ResolveSettings(arguments.family, named, &why);
    if (!resolved) {
      *error = why;
      return false;
    }
    mode = resolved->mode;
  }
  if (!mode) {
    arguments.inks = PreviewInks(arguments.depths);
    return true;
  }
  arguments.inks = host::PreviewInksOf(*mode);
  arguments.modeName = host::ModeName(*mode);
  arguments.modeKnown = true;
  return true;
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
  std::optional<Arguments> arguments = ParseArguments(argc, argv);
  if (!arguments) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  if (arguments->listModes) return ListModes(arguments->family) ? 0 : kExitFiles;
  std::string modeError;
  if (!FindMode(*arguments, &modeError)) {
    std::fprintf(stderr, "corvane-decode: %s\n", modeError.c_str());
    return kExitUsage;
  }
  if (!arguments->modeKnown) {
    std::fprintf(stderr,
                 "corvane-decode: no print mode given, so every value of a plane's depth is "
                 "taken as a tone level (a guess: most modes use fewer, and then ink looks "
                 "lighter than it prints); give --printer and the job's settings, or --mode "
                 "NAME from --list-modes\n");
  }
  const std::optional<std::vector<uint8_t>> bytes = ReadFile(arguments->file);
  if (!bytes) {
    std::fprintf(stderr, "corvane-decode: cannot read %s\n", arguments->file.c_str());
    return kExitFiles;
  }
  const DecodeResult result = DecodeStream(*bytes, arguments->options);
  std::printf("file: %s\n", arguments->file.c_str());
  if (arguments->modeKnown) std::printf("mode: %s\n", arguments->modeName.c_str());
  PrintTotals(result);
  PrintPages(result);
  PrintInks(result, arguments->inks);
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
