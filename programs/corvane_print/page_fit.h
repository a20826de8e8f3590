// SPDX-License-Identifier: Apache-2.0
// Whether a page fits the module at a resolution: a raster line may be at
// most 32767 pixels, and no wider than the mode's maxRasterWidth, beyond
// which sixteen incompressible lines no longer fit one raster block and the
// module would refuse lines in the middle of a page.
#pragma once

#include <optional>
#include <string>

#include "corvane/host/print_modes.h"
#include "page_source.h"

namespace corvane::print {

// The widest raster line the mode always takes.
int WidestRaster(const host::PrintMode& mode);

// Nothing when the page fits; otherwise a message naming the page's width,
// the limit, and the largest resolution and paper width that fit.
std::optional<std::string> PageFitProblem(const host::PrintMode& mode,
                                          const RenderRequest& request);

}  // namespace corvane::print
