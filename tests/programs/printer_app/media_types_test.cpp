// SPDX-License-Identifier: Apache-2.0
// Every media code of a build is reachable by exactly one media-type keyword.
#include "printer_app/media_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "corvane/host/print_modes.h"

namespace corvane::printer_app {
namespace {

// Checks the keyword table from both ends for the families listed here. The codes gathered from
// MediaTypesOf must equal those of host::MediaCodes, no keyword may repeat in kMediaTypeNames, and
// MediaCodeOf must search one family's list only. A further family is tested only once it is added
// to this array.
constexpr host::Family kFamilies[] = {host::Family::A, host::Family::B};

TEST(MediaTypes, EveryMediaCodeOfEachBuildHasOneKeyword) {
  for (host::Family family : kFamilies) {
    SCOPED_TRACE(std::string(host::FamilyName(family)));
    const std::vector<MediaTypeName> types = MediaTypesOf(family);
    std::vector<int16_t> codes;
    for (const MediaTypeName& type : types)
      codes.push_back(type.mediaCode);
    // Vectors compare element by element, so the gathered codes are put in ascending order first.
    // Duplicates stay in: a code with two keywords makes the list longer and fails, which a set
    // would hide.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, host::MediaCodes(family));
    // PAPPL keeps at most 32 media types; more would be dropped silently.
    EXPECT_LE(types.size(), 32u);
  }
}

TEST(MediaTypes, KeywordsAreDistinct) {
  std::set<std::string_view> keywords;
  for (const MediaTypeName& type : kMediaTypeNames) {
    EXPECT_TRUE(keywords.insert(type.keyword).second) << type.keyword;
  }
}

TEST(MediaTypes, LooksKeywordsUpInTheFamilysOwnList) {
  struct Case {
    host::Family family;
    std::string_view keyword;
    // nullopt means the keyword is not found; it must stay distinct from 0, which is the real code
    // of stationery.
    std::optional<int16_t> code;
  };
  const Case cases[] = {
      {host::Family::A, "stationery", 0},
      {host::Family::B, "stationery", 0},
      {host::Family::A, "photographic-high-gloss", 51},
      {host::Family::A, "back-print-film", 170},
      {host::Family::B, "back-print-film", 170},
      {host::Family::B, "self-adhesive-film", 160},
      {host::Family::A, "self-adhesive-film", std::nullopt},  // family A has no code 160
      {host::Family::A, "Stationery", std::nullopt},
      {host::Family::A, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MediaCodeOf(c.family, c.keyword), c.code)
        << host::FamilyName(c.family) << " " << c.keyword;
  }
}

TEST(MediaTypes, DefaultIsOfferedByBothFamilies) {
  for (host::Family family : kFamilies) {
    EXPECT_EQ(MediaCodeOf(family, kDefaultMediaType), std::optional<int16_t>(0));
  }
}

}  // namespace
}  // namespace corvane::printer_app
