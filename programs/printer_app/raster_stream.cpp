// SPDX-License-Identifier: Apache-2.0
// Raster streams, page by page, into the raster callbacks.
#include "printer_app/raster_stream.h"

#include <string>
#include <vector>

#include "printer_app/job_watch.h"
#include "printer_app/raster_job.h"

namespace corvane::printer_app {

// Each page goes through the callbacks in a fixed order: StartRasterPage, WriteRasterLine for
// every line, EndRasterPage. The job is started before the first page but not ended here, because
// further streams may follow; FinishRasterJob ends it.
StreamEnd PrintRasterStream(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                            int fd, RasterProgress* progress) {
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  if (!raster) return StreamEnd::Empty;
  StreamEnd end = StreamEnd::Done;
  // The progress runs over all streams of the job, so this stream's own pages are found by
  // difference: if 3 pages were printed before and the count is still 3 at the end, this stream
  // was empty.
  const unsigned pagesBefore = progress->pages;
  cups_page_header2_t header;
  std::vector<unsigned char> line;
  while (end == StreamEnd::Done && cupsRasterReadHeader2(raster, &header)) {
    if (papplJobIsCanceled(job)) {
      end = StreamEnd::Cancelled;
      break;
    }
    if (ServerStopping()) {
      FailRasterJob(job, PAPPL_JREASON_ABORTED_BY_SYSTEM,
                    "The server was stopped before page " + std::to_string(progress->pages + 1) +
                        " printed.");
      end = StreamEnd::Failed;
      break;
    }
    // StartRasterJob reads the colour space from this header, so it has to be in the options
    // before the job starts.
    options->header = header;
    if (!progress->jobStarted) {
      if (!StartRasterJob(job, options, device)) {
        end = StreamEnd::Failed;
        break;
      }
      progress->jobStarted = true;
    }
    // Checks every header field the lines below rely on.
    if (!StartRasterPage(job, options, device, progress->pages + 1)) {
      end = StreamEnd::Failed;
      break;
    }
    line.assign(header.cupsBytesPerLine, 0);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) !=
          header.cupsBytesPerLine) {
        FailRasterJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                      "Page " + std::to_string(progress->pages + 1) + " ends after " +
                          std::to_string(y) + " of its " + std::to_string(header.cupsHeight) +
                          " lines.");
        end = StreamEnd::Failed;
        break;
      }
      if (!WriteRasterLine(job, options, device, y, line.data())) {
        end = StreamEnd::Failed;
        break;
      }
      // Looked at after every 256th line, at y 255, 511 and so on, which keeps the checks cheap
      // and still stops a long page part-way.
      if ((y & 255) == 255 && papplJobIsCanceled(job)) {
        end = StreamEnd::Cancelled;
        break;
      }
      if ((y & 255) == 255 && ServerStopping()) {
        FailRasterJob(job, PAPPL_JREASON_ABORTED_BY_SYSTEM,
                      "The server was stopped while page " + std::to_string(progress->pages + 1) +
                          " printed.");
        end = StreamEnd::Failed;
        break;
      }
    }
    if (end != StreamEnd::Done) break;
    if (!EndRasterPage(job, options, device, progress->pages + 1)) {
      end = StreamEnd::Failed;
      break;
    }
    // Counted only once the page has ended, so a page that breaks off is not included; messages
    // add one to name the page in progress.
    ++progress->pages;
    papplJobSetImpressionsCompleted(job, 1);
  }
  cupsRasterClose(raster);
  if (end == StreamEnd::Done && progress->pages == pagesBefore) return StreamEnd::Empty;
  return end;
}

bool FinishRasterJob(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                     const RasterProgress& progress, bool ok) {
  // FailRasterJob returns false, so a job without pages falls through to the abandoning path below
  // if it was started.
  if (ok && progress.pages == 0) {
    ok = FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                       "The document has no pages to print.");
  }
  if (ok && progress.jobStarted) return EndRasterJob(job, options, device);
  if (progress.jobStarted) AbandonRasterJob(job);
  return false;
}

}  // namespace corvane::printer_app
