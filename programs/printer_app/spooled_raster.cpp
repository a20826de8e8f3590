// SPDX-License-Identifier: Apache-2.0
// Spooled PWG raster: the request marked, the file printed.
#include "printer_app/spooled_raster.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "printer_app/raster_job.h"
#include "printer_app/raster_stream.h"

namespace corvane::printer_app {

bool MarkRasterForSpooling(ipp_t* request) {
  if (!request) return false;
  ipp_attribute_t* detected =
      ippFindAttribute(request, "document-format-detected", IPP_TAG_MIMETYPE);
  ipp_attribute_t* supplied =
      ippFindAttribute(request, "document-format-supplied", IPP_TAG_MIMETYPE);
  // PAPPL takes the detected format first, then the supplied one.
  ipp_attribute_t* format = detected ? detected : supplied;
  const char* value = format ? ippGetString(format, 0, nullptr) : nullptr;
  // A detected format outranks the supplied one here too: a request supplied as PWG raster but
  // detected as something else is left alone.
  if (!value || std::strcmp(value, "image/pwg-raster") != 0) return false;
  if (detected) return ippSetString(request, &detected, 0, kSpooledPwgRaster) != 0;
  // Only the supplied format said raster, so a detected one is added to take precedence, and the
  // client's own value stays as sent.
  return ippAddString(request, IPP_TAG_JOB, IPP_TAG_MIMETYPE, "document-format-detected", nullptr,
                      kSpooledPwgRaster) != nullptr;
}

bool PrintSpooledRaster(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, INT_MAX, true);
  if (!options) {
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "Out of memory.");
  }
  // Shared by all copies, so that FinishRasterJob gets the progress of the whole job and not of
  // the last copy.
  RasterProgress progress;
  bool ok = true;
  const int copies = options->copies > 0 ? options->copies : 1;
  for (int copy = 0; copy < copies && ok; ++copy) {
    const char* file = papplJobGetFilename(job);
    // Each copy opens the file anew and so reads it from its first byte.
    const int fd = file ? open(file, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
      ok = FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                         "Cannot open the job's spooled document.");
      break;
    }
    const StreamEnd end = PrintRasterStream(job, device, options, fd, &progress);
    close(fd);
    if (end == StreamEnd::Empty) {
      ok = FailRasterJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                         "The document is not PWG raster or has no pages.");
    }
    // A failed or cancelled stream also ends the loop, so no further copy starts.
    ok = ok && end != StreamEnd::Failed && end != StreamEnd::Cancelled;
  }
  // Runs after a failed copy or open as well, with ok telling it so, and its result is the one
  // returned. The options must outlive this call.
  ok = FinishRasterJob(job, device, options, progress, ok);
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace corvane::printer_app
