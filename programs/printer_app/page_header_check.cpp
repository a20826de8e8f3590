// SPDX-License-Identifier: Apache-2.0
// The page header's width and line length against the page's mode.
#include "printer_app/page_header_check.h"

namespace corvane::printer_app {

std::optional<std::string> PageHeaderProblem(const cups_page_header2_t& header,
                                             host::PixelFormat format, int maxRasterWidth,
                                             unsigned page) {
  // cupsWidth is unsigned; a wider signed type keeps a huge value huge, where an int could turn
  // 4294967295 into -1 and report the wrong width.
  const long long width = header.cupsWidth;
  if (width < 1 || width > maxRasterWidth || header.cupsHeight < 1) {
    return "Page " + std::to_string(page) + " is " + std::to_string(width) + " pixels wide at " +
           std::to_string(header.HWResolution[0]) + " dpi; in this mode the printer takes 1 to " +
           std::to_string(maxRasterWidth) + ". Choose a lower resolution or a smaller media size.";
  }
  // The range check comes first, so the width fits an int here.
  const size_t lineBytes = host::LineBytesOf(format, static_cast<int>(width));
  // Longer lines are refused as well as shorter ones: where the width makes 300 bytes, a header
  // that says 304 for padding does not pass.
  if (header.cupsBytesPerLine != lineBytes) {
    return "Page " + std::to_string(page) + " says " + std::to_string(header.cupsBytesPerLine) +
           " bytes per line; its width and colours make " + std::to_string(lineBytes) + ".";
  }
  return std::nullopt;
}

}  // namespace corvane::printer_app
