// PDF and PostScript jobs: Ghostscript renders each page to contone raster,
// which goes through the same raster callbacks as every other document.
//
// Ghostscript runs as a child process with an argument vector (no shell),
// in its SAFER mode, with its generic PWG raster device writing into a pipe
// that libcups reads page by page.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

namespace corvane::printer_app {

// The Ghostscript command line for one document: page size in points,
// resolution in dots per inch, grey or sRGB, optional page range (0: all).
struct RenderRequest {
  std::string file;
  double widthPoints = 0;
  double heightPoints = 0;
  int xDpi = 0;
  int yDpi = 0;
  bool grey = false;
  int firstPage = 0;
  int lastPage = 0;
};
std::vector<std::string> GhostscriptArguments(const RenderRequest& request);

// The MIME filter callback for application/pdf and application/postscript.
bool PrintThroughGhostscript(pappl_job_t* job, pappl_device_t* device, void* data);

}  // namespace corvane::printer_app
