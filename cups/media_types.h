// SPDX-License-Identifier: Apache-2.0
// Media types by name: the PWG media-type keywords that IPP clients, CUPS
// and our PPD files use, and the printer's media codes they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::cups {

struct MediaType {
  int16_t code;           // the module's media code
  std::string_view name;  // PWG media-type keyword, also the PPD choice
  std::string_view text;  // what a person sees in a print dialog
};

// Every media code of either family, in code order. A family offers the
// codes its build knows (host::MediaCodes).
std::span<const MediaType> MediaTypes();

// The media type of a keyword (exact, lower case), or nothing.
std::optional<MediaType> MediaTypeByName(std::string_view name);
// The media type of a code, or nothing for a code without a name.
std::optional<MediaType> MediaTypeByCode(int code);

}  // namespace corvane::cups
