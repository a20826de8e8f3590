// SPDX-License-Identifier: Apache-2.0
// The Ghostscript command line that renders one document into the raster
// pipe: its SAFER mode, the generic PWG raster device, the job's page size,
// resolution and colour space, and the document as an operand.
#pragma once

#include <string>
#include <vector>

namespace corvane::printer_app {

struct RenderRequest {
  std::string file;
  double widthPoints = 0;
  double heightPoints = 0;
  int xDpi = 0;
  int yDpi = 0;
  bool grey = false;  // sGray rather than sRGB
  int firstPage = 0;  // 0: from the first page
  int lastPage = 0;   // 0: to the last page
};

// The program run.
inline constexpr const char* kGhostscript = "gs";

// argv for posix_spawn, argv[0] included.
std::vector<std::string> GhostscriptArguments(const RenderRequest& request);

}  // namespace corvane::printer_app
