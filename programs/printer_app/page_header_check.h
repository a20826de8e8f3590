// SPDX-License-Identifier: Apache-2.0
// What a page's raster header must say before its first line is read: a
// width the page's print mode takes, and lines of exactly the bytes that
// width and the page's colours make, so that no line is read with a length
// the header made up.
#pragma once

#include <cups/raster.h>

#include <optional>
#include <string>

#include "corvane/host/separation.h"

namespace corvane::printer_app {

// Nothing when page `page` can be printed from this header as pixels of
// `format` in a mode that takes rasters up to maxRasterWidth pixels wide;
// otherwise what is wrong and what to do, for the job's log.
std::optional<std::string> PageHeaderProblem(const cups_page_header2_t& header,
                                             host::PixelFormat format, int maxRasterWidth,
                                             unsigned page);

}  // namespace corvane::printer_app
