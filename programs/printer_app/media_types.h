// SPDX-License-Identifier: Apache-2.0
// The PWG media-type keywords the printer application offers, and the media
// code of the module that each one prints with: the host library's table of
// media types, so that the CUPS filter's PPDs and IPP clients see the same
// keyword for a code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "corvane/host/media_types.h"
#include "corvane/host/print_modes.h"

namespace corvane::printer_app {

struct MediaTypeName {
  std::string_view keyword;  // PWG media-type keyword
  int16_t mediaCode;
};

// One line per media code, in ascending code order; 160 exists in family B
// only (MediaTypesOf filters by the build's own list).
inline constexpr std::array<MediaTypeName, host::kMediaTypes.size()> kMediaTypeNames = [] {
  std::array<MediaTypeName, host::kMediaTypes.size()> names{};
  for (size_t i = 0; i < names.size(); ++i)
    names[i] = {host::kMediaTypes[i].name, host::kMediaTypes[i].code};
  return names;
}();

// The media type every printer starts with.
inline constexpr std::string_view kDefaultMediaType = "stationery";

// The media types of a build, in the order of kMediaTypeNames.
std::vector<MediaTypeName> MediaTypesOf(host::Family family);

// The media code a keyword prints with in this build; nothing for a keyword
// the build does not offer.
std::optional<int16_t> MediaCodeOf(host::Family family, std::string_view keyword);

}  // namespace corvane::printer_app
