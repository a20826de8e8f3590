// SPDX-License-Identifier: Apache-2.0
// The catalogue table of --list-modes.
#include "mode_table.h"

#include <string>

#include "corvane/host/settings.h"

namespace corvane::print {
// Prints one family's catalogue as a heading with the entry count, a column header and one row per
// entry, in catalogue order. Header and rows repeat the same column widths in separate format
// strings, so change them together.
bool WriteModeTable(host::Family family, std::FILE* out) {
  const auto& catalogue = host::Catalogue(family);
  std::fprintf(out, "%s (model %d): %zu print modes\n",
               std::string(host::LibraryName(family)).c_str(), host::ModelIdentifierOf(family),
               catalogue.size());
  std::fprintf(out, "%-6s %-8s %-11s %-6s %-10s %-10s %-9s %-5s %s\n", "media", "quality",
               "color-mode", "inks", "selector-a", "selector-b", "max-width", "mode",
               "mode name (ink, levels/bits of each plane)");
  for (const host::CatalogueEntry& entry : catalogue) {
    const auto named = host::NamedSettingsOf(entry);
    std::string quality, colorMode, inks;
    if (named) {
      quality = host::QualityName(named->quality);
      colorMode = host::ColorModeName(named->colorMode);
      inks = host::InkChoiceName(named->inks);
    } else {
      // Reached by no name: the module's own values.
      quality = "q=" + std::to_string(entry.quality);
      // The prefix tells a raw number from a name: a monoSelect of 1 shows as "mono=1".
      colorMode = "mono=" + std::to_string(entry.monoSelect);
      inks = "set=" + std::to_string(entry.inkSet);
    }
    // Widths are minimums: a seven-character "set=123" in the six-wide inks column is not cut but
    // shifts the rest of its row by one.
    std::fprintf(out, "%-6d %-8s %-11s %-6s %-10d %-10d %-9d %-5d %s\n", entry.mediaCode,
                 quality.c_str(), colorMode.c_str(), inks.c_str(), entry.selectorA, entry.selectorB,
                 entry.mode.maxRasterWidth, entry.mode.colourMode,
                 host::ModeName(entry.mode).c_str());
  }
  // Flushed first, so that a failed write of buffered text, as on a full disk, shows in ferror and
  // returns false.
  std::fflush(out);
  return !std::ferror(out);
}

}  // namespace corvane::print
