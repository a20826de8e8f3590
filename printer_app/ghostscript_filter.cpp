// The PDF and PostScript filter: Ghostscript into a pipe, the pipe into the
// raster callbacks page by page.
#include "printer_app/ghostscript_filter.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printer_app/child_process.h"
#include "printer_app/ghostscript_command.h"
#include "printer_app/raster_job.h"

namespace corvane::printer_app {
namespace {

// Logs what Ghostscript says on its standard error and keeps the last line
// for the job's message.
class ErrorReader {
 public:
  // Starts the reader in the initializer list. Run() uses the other members at once, so thread_
  // has to stay the last member declared.
  ErrorReader(pappl_job_t* job, int fd) : job_(job), fd_(fd), thread_([this] { Run(); }) {}
  // Destroying a std::thread that is still joinable ends the process, so the destructor joins too;
  // after an explicit Join() this does nothing.
  ~ErrorReader() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::string LastLine() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_;
  }

 private:
  void Run() {
    std::string line;
    char buffer[512];
    ssize_t got;
    // An interrupted read gives -1 with EINTR: the loop goes round again and the inner loop
    // handles no bytes. End of file or another error ends it.
    while ((got = read(fd_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      for (ssize_t i = 0; i < got; ++i) {
        if (buffer[i] == '\n') {
          Keep(line);
          // Beyond 1024 characters the rest of a line is dropped, but reading goes on, so the pipe
          // keeps draining.
          line.clear();
        } else if (line.size() < 1024) {
          line += buffer[i];
        }
      }
    }
    // The last text may come without a newline.
    Keep(line);
  }
  void Keep(const std::string& line) {
    // Blank lines are skipped so that they don't replace the last useful message.
    if (line.empty()) return;
    papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "Ghostscript: %s", line.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = line;
  }
  pappl_job_t* job_;
  int fd_;
  std::mutex mutex_;
  std::string last_;
  std::thread thread_;
};

// The result is false in every case, so callers can return it or assign it to their ok flag.
bool FailJob(pappl_job_t* job, const std::string& message) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  papplJobSetMessage(job, "%s", message.c_str());
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
  return false;
}

bool AsksForGrey(const pappl_pr_options_t& options) {
  return (options.print_color_mode &
          (PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO_MONOCHROME |
           PAPPL_COLOR_MODE_BI_LEVEL | PAPPL_COLOR_MODE_PROCESS_MONOCHROME)) != 0;
}

// State of one rendering: how far the job got.
struct Progress {
  // Shared by all copies: the raster job is started once, at the first page header of the first
  // copy.
  bool jobStarted = false;
  bool pageOpen = false;
  unsigned pages = 0;
};

// Renders the document once and prints its pages. Returns false when the job
// failed (its message set) or was cancelled.
bool RenderOnce(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                const RenderRequest& request, Progress* progress) {
  ChildProcess gs;
  std::string error;
  if (!SpawnChild(kGhostscript, GhostscriptArguments(request), &gs, &error)) {
    return FailJob(job, "Cannot render the document: " + error +
                            ". Install Ghostscript (the \"gs\" program) on the server's PATH.");
  }
  // Standard error is drained on its own thread while this one reads pixels; otherwise Ghostscript
  // could block on a full error pipe and the raster would stall.
  ErrorReader errors(job, gs.errors);
  bool ok = true;
  bool cancelled = false;
  cups_raster_t* raster = cupsRasterOpen(gs.output, CUPS_RASTER_READ);
  cups_page_header2_t header;
  std::vector<unsigned char> line;
  // A failed header read ends the loop both at the normal end and after a breakdown; the exit
  // status checked below tells them apart.
  while (ok && raster && cupsRasterReadHeader2(raster, &header)) {
    if (papplJobIsCanceled(job)) {
      cancelled = true;
      break;
    }
    options->header = header;
    if (!progress->jobStarted) {
      if (!StartRasterJob(job, options, device)) {
        ok = false;
        break;
      }
      progress->jobStarted = true;
    }
    if (!StartRasterPage(job, options, device, progress->pages)) {
      ok = false;
      break;
    }
    progress->pageOpen = true;
    line.assign(header.cupsBytesPerLine, 0);
    for (unsigned y = 0; y < header.cupsHeight && ok; ++y) {
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) !=
          header.cupsBytesPerLine) {
        ok = FailJob(job,
                     "The rendered page " + std::to_string(progress->pages + 1) + " ended early.");
        break;
      }
      if (!WriteRasterLine(job, options, device, y, line.data())) ok = false;
      // Cancellation is polled at rows 0, 256, 512 and so on, not at each row.
      if ((y & 255) == 0 && papplJobIsCanceled(job)) {
        cancelled = true;
        ok = false;
      }
    }
    if (!ok) break;
    progress->pageOpen = false;
    if (!EndRasterPage(job, options, device, progress->pages)) {
      ok = false;
      break;
    }
    // The count runs on across copies: two copies of a three-page document use page numbers 0 to
    // 5.
    ++progress->pages;
    papplJobSetImpressionsCompleted(job, 1);
  }
  if (raster) cupsRasterClose(raster);
  if (!ok || cancelled) kill(gs.pid, SIGTERM);
  // cupsRasterClose leaves the descriptor open, so it is closed here. This comes before the join:
  // a child still writing then gets a broken pipe instead of blocking, and the error reader can
  // reach end of file.
  close(gs.output);
  gs.output = -1;
  errors.Join();
  const int status = WaitChild(&gs);
  // Both cases return before the status is examined, since a child ended by the SIGTERM above
  // would otherwise be reported as a rendering failure.
  if (cancelled) return false;
  if (!ok) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string said = errors.LastLine();
    return FailJob(job, "Ghostscript could not render the document (" + DescribeStatus(status) +
                            (said.empty() ? ")." : "): " + said));
  }
  return true;
}

}  // namespace

bool PrintThroughGhostscript(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, INT_MAX, true);
  if (!options) return FailJob(job, "Out of memory.");
  RenderRequest request;
  request.file = papplJobGetFilename(job);
  // PAPPL gives media sizes in hundredths of a millimetre, 2540 to the inch: an A4 width of 21000
  // becomes about 595.28 points.
  request.widthPoints = options->media.size_width * 72.0 / 2540.0;
  request.heightPoints = options->media.size_length * 72.0 / 2540.0;
  request.xDpi = options->printer_resolution[0];
  request.yDpi = options->printer_resolution[1];
  request.grey = AsksForGrey(*options);
  if (ipp_attribute_t* ranges = papplJobGetAttribute(job, "page-ranges")) {
    int upper = 0;
    // A range of 3-5 gives firstPage 3 and lastPage 5. Without the attribute both stay 0, meaning
    // all pages.
    request.firstPage = ippGetRange(ranges, 0, &upper);
    request.lastPage = upper;
  }

  Progress progress;
  bool ok = true;
  const int copies = options->copies > 0 ? options->copies : 1;
  // Each copy renders the document afresh, and the first failure or cancellation stops the rest.
  for (int copy = 0; copy < copies && ok; ++copy) {
    ok = RenderOnce(job, device, options, request, &progress);
  }
  if (ok && progress.pages == 0) ok = FailJob(job, "The document has no pages to print.");
  // A started raster job is either ended or abandoned; one that never saw a page header needs
  // neither.
  if (ok && progress.jobStarted) {
    ok = EndRasterJob(job, options, device);
  } else if (progress.jobStarted) {
    AbandonRasterJob(job);
  }
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace corvane::printer_app
