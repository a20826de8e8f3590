// SPDX-License-Identifier: Apache-2.0
// Media-type keywords filtered by what each build knows.
#include "printer_app/media_types.h"

#include <algorithm>

namespace corvane::printer_app {

// Walks the name table and not the build's codes, so the table's order is kept and a code without
// a name is left out.
std::vector<MediaTypeName> MediaTypesOf(host::Family family) {
  const std::vector<int16_t> codes = host::MediaCodes(family);
  std::vector<MediaTypeName> types;
  for (const MediaTypeName& name : kMediaTypeNames) {
    if (std::find(codes.begin(), codes.end(), name.mediaCode) != codes.end()) {
      types.push_back(name);
    }
  }
  return types;
}

// Searches the filtered list, so a keyword the table knows still gives nothing when this family
// lacks its code, as with 160 in family A.
std::optional<int16_t> MediaCodeOf(host::Family family, std::string_view keyword) {
  for (const MediaTypeName& name : MediaTypesOf(family)) {
    if (name.keyword == keyword) return name.mediaCode;
  }
  return std::nullopt;
}

}  // namespace corvane::printer_app
