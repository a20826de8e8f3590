// SPDX-License-Identifier: Apache-2.0
// Ghostscript as the yardstick of the host library's benchmark: one page
// rendered to 8-bit CMYK, the output discarded.
#pragma once

#include <string>

namespace corvane_bench {

// Renders the PostScript file at 600 dpi on a width x height page with the
// bitcmyk device (8 bits per ink) into /dev/null. Returns false, with
// *error set, when gs cannot be started or fails.
bool RenderWithGhostscript(const std::string& postScriptPath, int width, int height,
                           std::string* error);

}  // namespace corvane_bench
