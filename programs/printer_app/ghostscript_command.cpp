// SPDX-License-Identifier: Apache-2.0
// Ghostscript's argument vector.
#include "printer_app/ghostscript_command.h"

#include <cstdio>

namespace corvane::printer_app {
namespace {

// Builds the argument vector for one Ghostscript run from a RenderRequest: fixed switches first,
// then the page range if one is set, then the document.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

std::vector<std::string> GhostscriptArguments(const RenderRequest& request) {
  // Raster pages own standard output, so -sstdout sends whatever the document prints to standard
  // error, where it cannot corrupt the pixel stream. Sizes keep two decimals: 595.2756 points
  // becomes 595.28.
  std::vector<std::string> args = {
      kGhostscript,
      "-q",
      "-dSAFER",
      "-dBATCH",
      "-dNOPAUSE",
      "-dNOINTERPOLATE",
      "-sDEVICE=pwgraster",
      request.grey ? "-dcupsColorSpace=18" : "-dcupsColorSpace=19",
      "-dcupsBitsPerColor=8",
      "-r" + std::to_string(request.xDpi) + "x" + std::to_string(request.yDpi),
      "-dDEVICEWIDTHPOINTS=" + Number(request.widthPoints),
      "-dDEVICEHEIGHTPOINTS=" + Number(request.heightPoints),
      "-dFIXEDMEDIA",
      "-dPDFFitPage",
      "-sOutputFile=%stdout",
      "-sstdout=%stderr",
  };
  // Each bound is independent: 2 and 0 print from page 2 to the end.
  if (request.firstPage > 0) args.push_back("-dFirstPage=" + std::to_string(request.firstPage));
  if (request.lastPage > 0) args.push_back("-dLastPage=" + std::to_string(request.lastPage));
  // The file is an operand after -f, never an option, whatever its name.
  args.push_back("-f");
  args.push_back(request.file);
  return args;
}

}  // namespace corvane::printer_app
