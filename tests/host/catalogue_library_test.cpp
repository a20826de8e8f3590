// SPDX-License-Identifier: Apache-2.0
// The catalogue held to the shipped libraries themselves: for every
// combination of the six keyed fields over their values and a few values
// outside them, a fresh job of the real build passes OutputInitTwo and
// OutputInitPart exactly when the catalogue has a mode for it. And the
// widest raster the catalogue promises takes sixteen incompressible lines
// in every mode, while one byte more, or the widest line the module
// accepts, does not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "corvane/host/print_modes.h"
#include "corvane/output.h"

#ifndef CORVANE_A_LIBRARY
#error "CORVANE_A_LIBRARY names the shipped corvane_a library"
#endif
#ifndef CORVANE_B_LIBRARY
#error "CORVANE_B_LIBRARY names the shipped corvane_b library"
#endif

namespace corvane::host {
namespace {

// The exports a job needs, from a library opened with dlopen.
class ShippedLibrary {
 public:
  explicit ShippedLibrary(const char* path) {
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    open = reinterpret_cast<decltype(open)>(dlsym(handle_, "OutputOpen"));
    initTwo = reinterpret_cast<decltype(initTwo)>(dlsym(handle_, "OutputInitTwo"));
    initPart = reinterpret_cast<decltype(initPart)>(dlsym(handle_, "OutputInitPart"));
    produce = reinterpret_cast<decltype(produce)>(dlsym(handle_, "OutputProduceThree"));
    complete = reinterpret_cast<decltype(complete)>(dlsym(handle_, "OutputCompleteThree"));
    flush = reinterpret_cast<decltype(flush)>(dlsym(handle_, "OutputFlushThree"));
    close = reinterpret_cast<decltype(close)>(dlsym(handle_, "OutputClose"));
  }
  ~ShippedLibrary() {
    if (handle_) dlclose(handle_);
  }
  bool loaded() const {
    return handle_ && open && initTwo && initPart && produce && complete && flush && close;
  }

  int16_t (*open)(CorvaneJob**) = nullptr;
  int16_t (*initTwo)(CorvaneJob**, const JobSettings*, int16_t) = nullptr;
  int16_t (*initPart)(CorvaneJob**, const JobSettings*) = nullptr;
  int16_t (*produce)(CorvaneJob**, const LineInput*, OutputDescriptor**) = nullptr;
  int16_t (*complete)(CorvaneJob**) = nullptr;
  int16_t (*flush)(CorvaneJob**, OutputDescriptor**) = nullptr;
  void (*close)(CorvaneJob**) = nullptr;

 private:
  void* handle_ = nullptr;
};

const char* PathOf(Family family) {
  return family == Family::A ? CORVANE_A_LIBRARY : CORVANE_B_LIBRARY;
}

class CatalogueAgainstLibrary : public testing::TestWithParam<Family> {};

TEST_P(CatalogueAgainstLibrary, AcceptsExactlyTheCataloguesCombinations) {
  const Family family = GetParam();
  ShippedLibrary library(PathOf(family));
  ASSERT_TRUE(library.loaded()) << PathOf(family) << ": " << dlerror();

  std::set<int16_t> media;
  for (const int16_t code : MediaCodes(Family::A))
    media.insert(code);
  for (const int16_t code : MediaCodes(Family::B))
    media.insert(code);
  for (const int16_t code : {-1, 1, 161, 255, 32767})
    media.insert(code);
  const int16_t qualities[] = {15, 10, 5, 0, 1, 20, -1};
  const int16_t inkSets[] = {1, 2, 4, 0, 3};
  const int16_t monoSelects[] = {0, 1, 2, -1, 3};
  const int16_t selectorAs[] = {0, 1, 2, -1};
  const int16_t selectorBs[] = {0, 1, 2, 3};

  int accepted = 0;
  int disagreements = 0;
  for (const int16_t code : media) {
    for (const int16_t quality : qualities) {
      for (const int16_t inkSet : inkSets) {
        for (const int16_t mono : monoSelects) {
          for (const int16_t a : selectorAs) {
            for (const int16_t b : selectorBs) {
              JobSettings s{};
              s.mediaCode = code;
              s.quality = quality;
              s.inkSet = inkSet;
              s.monoSelect = mono;
              s.selectorA = a;
              s.selectorB = b;
              s.rasterWidth = 64;
              CorvaneJob* job = nullptr;
              ASSERT_EQ(library.open(&job), ResultOpened);
              const bool printed = library.initTwo(&job, &s, ModelIdentifierOf(family)) == 0 &&
                                   library.initPart(&job, &s) == 0;
              library.close(&job);
              const bool listed = PrintModeFor(family, s).has_value();
              if (printed) ++accepted;
              if (printed != listed && ++disagreements <= 10) {
                ADD_FAILURE() << "media " << code << " quality " << quality << " ink set " << inkSet
                              << " mono " << mono << " selector A " << a << " selector B " << b
                              << ": library " << (printed ? "prints" : "refuses") << ", catalogue "
                              << (listed ? "lists it" : "does not");
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_EQ(static_cast<size_t>(accepted), Catalogue(family).size());
}

// A line of `bytes` bytes that the line encoder cannot shorten: a zero byte
// (whose leading-blank code costs two bytes), then bytes that never repeat
// their neighbour, ending in ink.
std::vector<uint8_t> IncompressibleLine(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> line(bytes + 1, 0);
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 1; i < bytes; ++i) {
    state = state * 1664525u + 1013904223u;
    uint8_t value = static_cast<uint8_t>(1 + (state >> 24) % 255);
    if (value == line[i - 1]) value = static_cast<uint8_t>(value % 255 + 1);
    line[i] = value;
  }
  return line;
}

// Whether sixteen incompressible lines of one block row at this width all
// go through the library, and the page ends.
bool BlockRowFits(const ShippedLibrary& library, Family family, const CatalogueEntry& entry,
                  int width) {
  JobSettings s{};
  s.mediaCode = entry.mediaCode;
  s.quality = entry.quality;
  s.inkSet = entry.inkSet;
  s.monoSelect = entry.monoSelect;
  s.selectorA = entry.selectorA;
  s.selectorB = entry.selectorB;
  s.rasterWidth = static_cast<int16_t>(width);
  CorvaneJob* job = nullptr;
  if (library.open(&job) != ResultOpened) return false;
  bool ok =
      library.initTwo(&job, &s, ModelIdentifierOf(family)) == 0 && library.initPart(&job, &s) == 0;
  for (int32_t row = 0; ok && row < entry.mode.linesPerBlock; ++row) {
    std::vector<std::vector<uint8_t>> planes;
    LineInput input{};
    input.lineNumber = row;
    for (int p = 0; p < entry.mode.sourcePlaneCount; ++p) {
      const int bits = entry.mode.planes[static_cast<size_t>(p)].bitsPerPixel;
      planes.push_back(IncompressibleLine((static_cast<size_t>(width) * bits + 7) / 8,
                                          static_cast<uint32_t>(row * 8 + p)));
      input.planeLines[p].data = planes.back().data();
      input.planeLines[p].end = static_cast<int16_t>(width);
    }
    OutputDescriptor* list = nullptr;
    ok = library.produce(&job, &input, &list) == 0 && library.complete(&job) == 0;
  }
  OutputDescriptor* list = nullptr;
  ok = ok && library.flush(&job, &list) == 0 && library.complete(&job) == 0;
  library.close(&job);
  return ok;
}

TEST_P(CatalogueAgainstLibrary, WidestRasterTakesSixteenIncompressibleLines) {
  const Family family = GetParam();
  ShippedLibrary library(PathOf(family));
  ASSERT_TRUE(library.loaded()) << PathOf(family) << ": " << dlerror();
  // One entry of each distinct plane layout.
  std::set<std::string> seen;
  for (const CatalogueEntry& entry : Catalogue(family)) {
    std::string layout = std::to_string(entry.mode.colourMode);
    for (int p = 0; p < entry.mode.sourcePlaneCount; ++p) {
      layout += ',';
      layout += std::to_string(entry.mode.planes[static_cast<size_t>(p)].bitsPerPixel);
    }
    if (!seen.insert(layout).second) continue;
    SCOPED_TRACE(testing::Message() << "colour mode and depths " << layout);
    EXPECT_TRUE(BlockRowFits(library, family, entry, entry.mode.maxRasterWidth));
    EXPECT_FALSE(BlockRowFits(library, family, entry, 32767));
    // One more byte of the deepest plane no longer fits (in colour mode 5
    // the module's split makes the lines compressible, so not there).
    if (entry.mode.colourMode != 5) {
      int deepest = 0;
      for (int p = 0; p < entry.mode.sourcePlaneCount; ++p)
        deepest = std::max(deepest, entry.mode.planes[static_cast<size_t>(p)].bitsPerPixel);
      EXPECT_FALSE(BlockRowFits(library, family, entry, entry.mode.maxRasterWidth + 8 / deepest));
    }
  }
  EXPECT_GE(seen.size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, CatalogueAgainstLibrary,
                         testing::Values(Family::A, Family::B),
                         [](const testing::TestParamInfo<Family>& info) {
                           return std::string(LibraryName(info.param));
                         });

}  // namespace
}  // namespace corvane::host
