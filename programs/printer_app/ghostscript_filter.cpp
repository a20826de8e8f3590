// SPDX-License-Identifier: Apache-2.0
// The PDF and PostScript filter: Ghostscript into a pipe, the pipe into the
// raster callbacks page by page.
#include "printer_app/ghostscript_filter.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printer_app/ghostscript_command.h"
#include "printer_app/job_watch.h"
#include "printer_app/printer_context.h"
#include "printer_app/raster_job.h"
#include "printer_app/raster_stream.h"
#include "subprocess/child_process.h"

namespace corvane::printer_app {
namespace {

// Logs what Ghostscript says on its standard error. Its words go to the
// server's log only: a document can make Ghostscript print anything it can
// read, so the job's message, which every client sees, is our own.
class ErrorReader {
 public:
  ErrorReader(pappl_job_t* job, int fd) : job_(job), fd_(fd), thread_([this] { Run(); }) {}
  ~ErrorReader() {
    Join();
    if (fd_ >= 0) close(fd_);
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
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
  void Keep(std::string line) {
    if (line.empty()) return;
    // One log line per line, whatever bytes the document made it print.
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    papplLogJob(job_, PAPPL_LOGLEVEL_INFO, "Ghostscript: %s", line.c_str());
  }
  pappl_job_t* job_;
  int fd_;
  std::thread thread_;
};

// Holds Ghostscript's processor time to the job's limit too: past it the
// kernel stops it, should the wall-time watch not have.
void LimitProcessorTime(pid_t pid, int seconds) {
  if (seconds <= 0) return;
  const rlimit limit{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds) + 5};
  prlimit(pid, RLIMIT_CPU, &limit, nullptr);
}

bool AsksForGrey(const pappl_pr_options_t& options) {
  return (options.print_color_mode &
          (PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO_MONOCHROME |
           PAPPL_COLOR_MODE_BI_LEVEL | PAPPL_COLOR_MODE_PROCESS_MONOCHROME)) != 0;
}

// Renders the document once and prints its pages. Returns false when the job
// failed (its message set) or was cancelled.
// Ghostscript runs in a process group of its own, with a private scratch
// folder as its TMPDIR (under -dSAFER it may still read and write its
// temporary folder, which must hold nothing of anyone else's), and is
// killed by the kernel should the server die. The job's watch kills it on
// a cancel, a shutdown or the time limit, which ends the reading of its
// pages too.
bool RenderOnce(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                const RenderRequest& request, int seconds, RasterProgress* progress) {
  process::ChildSpec spec;
  spec.program = kGhostscript;
  spec.arguments = GhostscriptArguments(request);
  std::string error;
  std::unique_ptr<process::Child> gs = process::Child::Start(spec, &error);
  if (!gs) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Cannot start Ghostscript: %s", error.c_str());
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                         "Cannot render the document: Ghostscript (the \"gs\" program) does not "
                         "start on the server.");
  }
  LimitProcessorTime(gs->Pid(), seconds);
  ErrorReader errors(job, gs->TakeMessages());
  JobWatch watch(job, seconds, [&gs] { gs->Kill(); });
  const StreamEnd end = PrintRasterStream(job, device, options, gs->Output(), progress);
  watch.Finish();
  // A Ghostscript whose pages are no longer read is stopped, not waited for.
  if (end == StreamEnd::Failed || end == StreamEnd::Cancelled) gs->Kill();
  gs->CloseOutput();
  errors.Join();
  const int status = gs->Wait();
  if (watch.TimedOut()) {
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                         "The document took longer than the " + std::to_string(seconds) +
                             " seconds a job may render (job-time-limit).");
  }
  if (watch.Stopped() || end == StreamEnd::Failed || end == StreamEnd::Cancelled) return false;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                         "The document took more processor time than the " +
                             std::to_string(seconds) +
                             " seconds a job may render (job-time-limit).");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == StreamEnd::Empty) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Ghostscript ended with %s%s.",
                process::DescribeWaitStatus(status).c_str(),
                end == StreamEnd::Empty ? " and no pages" : "");
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                         "Ghostscript could not render the document; the server's log says why.");
  }
  return true;
}

}  // namespace

bool PrintThroughGhostscript(pappl_job_t* job, pappl_device_t* device, void* data) {
  const auto* app = static_cast<const AppContext*>(data);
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
    ok = RenderOnce(job, device, options, request, app->jobSeconds, &progress);
  }
  ok = FinishRasterJob(job, device, options, progress, ok);
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace corvane::printer_app
