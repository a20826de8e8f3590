// SPDX-License-Identifier: Apache-2.0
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
#include "printer_app/raster_stream.h"

namespace corvane::printer_app {
namespace {

// Logs what Ghostscript says on its standard error and keeps the last line
// for the job's message.
class ErrorReader {
 public:
  ErrorReader(pappl_job_t* job, int fd) : job_(job), fd_(fd), thread_([this] { Run(); }) {}
  ~ErrorReader() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // The first error Ghostscript reported, else its last line.
  std::string Reason() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_.empty() ? last_ : error_;
  }

 private:
  void Run() {
    std::string line;
    char buffer[512];
    ssize_t got;
    while ((got = read(fd_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      for (ssize_t i = 0; i < got; ++i) {
        if (buffer[i] == '\n') {
          Keep(line);
          line.clear();
        } else if (line.size() < 1024) {
          line += buffer[i];
        }
      }
    }
    Keep(line);
  }
  void Keep(const std::string& line) {
    if (line.empty()) return;
    papplLogJob(job_, PAPPL_LOGLEVEL_DEBUG, "Ghostscript: %s", line.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = line;
    if (error_.empty() && line.find("Error") != std::string::npos) error_ = line;
  }
  pappl_job_t* job_;
  int fd_;
  std::mutex mutex_;
  std::string last_;
  std::string error_;
  std::thread thread_;
};

bool AsksForGrey(const pappl_pr_options_t& options) {
  return (options.print_color_mode &
          (PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO_MONOCHROME |
           PAPPL_COLOR_MODE_BI_LEVEL | PAPPL_COLOR_MODE_PROCESS_MONOCHROME)) != 0;
}

// Renders the document once and prints its pages. Returns false when the job
// failed (its message set) or was cancelled.
bool RenderOnce(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                const RenderRequest& request, RasterProgress* progress) {
  ChildProcess gs;
  std::string error;
  if (!SpawnChild(kGhostscript, GhostscriptArguments(request), &gs, &error)) {
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                         "Cannot render the document: " + error +
                             ". Install Ghostscript (the \"gs\" program) on the server's PATH.");
  }
  ErrorReader errors(job, gs.errors);
  const StreamEnd end = PrintRasterStream(job, device, options, gs.output, progress);
  // A Ghostscript whose pages are no longer read is stopped, not waited for.
  if (end == StreamEnd::Failed || end == StreamEnd::Cancelled) kill(gs.pid, SIGTERM);
  close(gs.output);
  gs.output = -1;
  errors.Join();
  const int status = WaitChild(&gs);
  if (end == StreamEnd::Failed || end == StreamEnd::Cancelled) return false;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == StreamEnd::Empty) {
    const std::string said = errors.Reason();
    const std::string what =
        end == StreamEnd::Empty ? "no pages, " + DescribeStatus(status) : DescribeStatus(status);
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                         "Ghostscript could not render the document (" + what +
                             (said.empty() ? ")." : "): " + said));
  }
  return true;
}

}  // namespace

bool PrintThroughGhostscript(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, INT_MAX, true);
  if (!options) {
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "Out of memory.");
  }
  RenderRequest request;
  request.file = papplJobGetFilename(job);
  request.widthPoints = options->media.size_width * 72.0 / 2540.0;
  request.heightPoints = options->media.size_length * 72.0 / 2540.0;
  request.xDpi = options->printer_resolution[0];
  request.yDpi = options->printer_resolution[1];
  request.grey = AsksForGrey(*options);
  if (ipp_attribute_t* ranges = papplJobGetAttribute(job, "page-ranges")) {
    int upper = 0;
    request.firstPage = ippGetRange(ranges, 0, &upper);
    request.lastPage = upper;
  }

  RasterProgress progress;
  bool ok = true;
  const int copies = options->copies > 0 ? options->copies : 1;
  for (int copy = 0; copy < copies && ok; ++copy) {
    ok = RenderOnce(job, device, options, request, &progress);
  }
  ok = FinishRasterJob(job, device, options, progress, ok);
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace corvane::printer_app
