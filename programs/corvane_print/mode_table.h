// SPDX-License-Identifier: Apache-2.0
// --list-modes: every combination of settings a build prints, as a table,
// by the option names that select it.
#pragma once

#include <cstdio>

#include "corvane/host/print_modes.h"

namespace corvane::print {

// Writes the catalogue of the family; false when the table could not be
// written.
bool WriteModeTable(host::Family family, std::FILE* out);

}  // namespace corvane::print
