// SPDX-License-Identifier: Apache-2.0
// The print-mode catalogue: what each build of the module prints for a set
// of job settings, read from the same model data the module compiles.
//
// A host needs to know, before it halftones a single pixel, which inks the
// module expects, in which plane order, at how many tone levels and bits per
// pixel, and how wide a raster it can always take. PrintModeFor answers that
// for one JobSettings; Catalogue lists every combination the build accepts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/output.h"

namespace corvane::host {

// The two printer families, one per shipped library.
enum class Family : uint8_t { A, B };  // corvane_a (model 605), corvane_b (model 604)

// "a" / "b"; the library's base name "corvane_a" / "corvane_b".
std::optional<Family> FamilyByName(std::string_view name);
std::string_view FamilyName(Family family);   // "a" or "b"
std::string_view LibraryName(Family family);  // "corvane_a" or "corvane_b"
int16_t ModelIdentifierOf(Family family);     // 605 or 604

// The inks. K and k are two different inks.
enum class Ink : uint8_t { C, M, Y, K, k };
char InkLetter(Ink ink);  // 'C', 'M', 'Y', 'K', 'k'

// One source plane as the host delivers it to OutputProduceThree.
struct PlaneFormat {
  Ink ink = Ink::C;
  int levels = 0;        // tone levels of the halftoned data, 2 .. 8
  int bitsPerPixel = 0;  // 1, 2 or 4
};

// The print mode of one valid combination of settings.
struct PrintMode {
  int colourMode = 0;                   // 1 .. 5
  int sourcePlaneCount = 0;             // planes the host delivers
  int outputPlaneCount = 0;             // planes the printer receives (8 in colour mode 5)
  std::array<PlaneFormat, 5> planes{};  // the first sourcePlaneCount are used
  int linesPerBlock = 0;                // 16
  // The widest raster, in pixels, that can always be printed in this mode:
  // sixteen incompressible lines of the deepest plane fit one raster block.
  int maxRasterWidth = 0;
};

// The print mode the build uses for these settings (only the six keyed
// fields are read), or nothing when the build has no mode for them.
std::optional<PrintMode> PrintModeFor(Family family, const JobSettings& settings);

// One valid combination of the six keyed settings and its mode.
struct CatalogueEntry {
  int16_t mediaCode = 0;
  int16_t quality = 0;     // 15, 10, 5, 0
  int16_t inkSet = 0;      // 1, 2, 4
  int16_t monoSelect = 0;  // 0, 1, 2
  int16_t selectorA = 0;   // 0, 1
  int16_t selectorB = 0;   // 0, 1, 2
  PrintMode mode;
};

// Every valid combination of the build, in mode-key order (315 for family A,
// 323 for family B).
const std::vector<CatalogueEntry>& Catalogue(Family family);

// A print mode's name, from its planes as the host delivers them: each
// ink's letter, tone levels and bits per pixel, "C3/2-M3/2-Y2/2-K3/2"; the
// split mode, whose printer receives two planes per ink, ends in "x2". Two
// modes with one name are the same to every host.
std::string ModeName(const PrintMode& mode);
// The mode of a name from ModeName among the family's catalogue, or nothing.
std::optional<PrintMode> ModeByName(Family family, std::string_view name);

// In the split mode (colour mode 5) the module turns each source plane p
// into two planes the printer receives, p and p + 4, of 4-bit values: the
// values a source level becomes on each (0, 0 for a level past the plane's
// levels). The same in both families.
struct SplitValues {
  uint8_t first = 0;
  uint8_t second = 0;
};
SplitValues SplitValuesOf(int sourcePlane, int level);

// The media codes the build knows, ascending.
std::vector<int16_t> MediaCodes(Family family);

}  // namespace corvane::host
