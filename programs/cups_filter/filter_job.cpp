// SPDX-License-Identifier: Apache-2.0
// The page loop of the filter: read a header, check it, choose the print
// mode, then read, separate and send every line, and end the page.
#include "cups_filter/filter_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/host/page_planes.h"
#include "corvane/host/settings.h"
#include "corvane/host/settings_choice.h"
#include "cups_filter/ppd_writer.h"
#include "cups_filter/raster_header_check.h"

namespace corvane::cups {
namespace {

// Turns CUPS raster pages into a printer stream, one page at a time. A single JobRun lives for the
// whole job, so its stream writer, plane maker and page count carry over from page to page and
// from copy to copy. ReadPages loops over the headers and hands each to PrintPage, which settles
// the mode, opens the job at the first page and moves lines in bands from the reader through the
// plane maker to the writer. jobOpen_ and pageOpen_ record what still has to be closed, and Finish
// is called once, after the last copy has been read.
std::string Inches(int pixels, int dpi) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(pixels) / dpi);
  return text;
}

class JobRun {
 public:
  // The job is held by reference and must outlive the run; its module is dereferenced here, so it
  // must not be null.
  explicit JobRun(const FilterJob& job) : job_(job), writer_(*job.module, job.sink) {}

  // Prints the pages of one copy of the input.
  int ReadPages(RasterInput& input);
  // Ends the job once every copy is printed.
  int Finish();
  // Ends the page and the job after a failure elsewhere.
  void Abandon() { EndEverything(); }

 private:
  bool Cancelled() const { return job_.cancelled != nullptr && *job_.cancelled != 0; }
  // Only logs and returns the code. It closes nothing, so callers with an open page or job run
  // EndEverything first.
  int Fail(const std::string& message) {
    job_.log("ERROR", message);
    return kFilterFailed;
  }
  // Ends the page in progress (its rows so far are sent and the printer
  // sees a page end) and the job.
  void EndEverything() {
    // The page goes before the job that holds it. The flags make a second call do nothing, and the
    // writer's results are dropped because the run is already failing or cancelled.
    if (pageOpen_) writer_.EndPage();
    pageOpen_ = false;
    if (jobOpen_) writer_.Finish();
    jobOpen_ = false;
  }
  int CancelledRun() {
    EndEverything();
    // EndEverything has just cleared pageOpen_, so the message relies on pageStarted_, which is
    // reset only when a page completes.
    job_.log("INFO", "Job cancelled after " + std::to_string(pages_) + " page(s)" +
                         (pageStarted_ ? "; the page in progress was ended" : ""));
    return kFilterFailed;
  }
  int PrintPage(cups_raster_t* raster, const cups_page_header2_t& header);

  RasterInput* input_ = nullptr;
  const FilterJob& job_;
  host::StreamWriter writer_;
  std::unique_ptr<host::PlaneMaker> maker_;
  std::vector<uint8_t> band_;  // the pixels of up to a band of lines
  host::PrintMode makerMode_{};
  host::PixelFormat makerFormat_ = host::PixelFormat::Rgb8;
  int makerWidth_ = 0;
  bool makerMonochrome_ = false;
  bool jobOpen_ = false;
  bool pageOpen_ = false;
  bool pageStarted_ = false;
  int pages_ = 0;
  std::string lastWarning_;  // said once while it holds
};

bool SameMode(const host::PrintMode& a, const host::PrintMode& b) {
  if (a.colourMode != b.colourMode || a.sourcePlaneCount != b.sourcePlaneCount) return false;
  for (int p = 0; p < a.sourcePlaneCount; ++p) {
    const host::PlaneFormat& x = a.planes[size_t(p)];
    const host::PlaneFormat& y = b.planes[size_t(p)];
    if (x.ink != y.ink || x.levels != y.levels || x.bitsPerPixel != y.bitsPerPixel) return false;
  }
  return true;
}

int JobRun::ReadPages(RasterInput& input) {
  input_ = &input;
  std::string error;
  cups_raster_t* raster = input_->Open(&error);
  if (raster == nullptr) return Fail(error);
  uint64_t deliveredAtPageEnd = input_->delivered();
  for (;;) {
    if (Cancelled()) return CancelledRun();
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    input_->BeginHeader(deliveredAtPageEnd);
    if (!cupsRasterReadHeader2(raster, &header)) {
      // A failed header read has several causes, and the order of the tests matters: a cancel
      // comes first, as a signal can also interrupt the read, then a read error, then a cut
      // header. What is left is the plain end of the input.
      if (Cancelled()) return CancelledRun();
      if (input_->readError() != 0) {
        EndEverything();
        return Fail(std::string("the raster could not be read: ") +
                    std::strerror(input_->readError()));
      }
      // Bytes after the last page that do not make a header: a job cut
      // short inside a header, or not raster at all.
      if (input_->HeaderWasCut()) {
        EndEverything();
        return Fail("the raster ends inside the header of page " + std::to_string(pages_ + 1) +
                    ", or that header is malformed; the job is incomplete");
      }
      // pages_ runs on across copies, so this means nothing was printed in the whole run. Nothing
      // needs closing either: the job opens in PrintPage, and a page that fails there leaves the
      // loop at once.
      if (pages_ == 0) return Fail("the raster holds no page");
      break;
    }
    const int result = PrintPage(raster, header);
    if (result != kFilterDone) return result;
    deliveredAtPageEnd = input_->delivered();
  }
  return kFilterDone;
}

int JobRun::Finish() {
  if (jobOpen_ && !writer_.Finish()) return Fail("the job could not be ended: " + writer_.error());
  jobOpen_ = false;
  job_.log("INFO", "Printed " + std::to_string(pages_) + " page(s), " +
                       std::to_string(writer_.bytesWritten()) + " bytes");
  return kFilterDone;
}

int JobRun::PrintPage(cups_raster_t* raster, const cups_page_header2_t& header) {
  const int page = pages_ + 1;
  const std::string where = "page " + std::to_string(page) + ": ";
  std::string error;
  const auto layout = CheckRasterHeader(header, &error);
  if (!layout) {
    EndEverything();
    return Fail(where + error);
  }
  OptionMessages messages;
  // The mode first, at any width, so that a page too wide for it is
  // refused with what would fit.
  const host::SettingsRequest asked =
      SettingsRequestFor(job_.ppdDefaults, RequestFromHeader(header, *layout), job_.options,
                         job_.family, 1, &messages);
  for (const std::string& note : messages.notes)
    job_.log("INFO", note);
  auto choice = host::ChooseSettings(job_.family, asked, &error);
  if (!choice) {
    EndEverything();
    return Fail(where + error);
  }
  // Only the last text is remembered: warnings X, X, Y, X on four pages are logged as X, Y, X.
  if (!choice->warning.empty() && choice->warning != lastWarning_) {
    job_.log("WARNING", where + choice->warning);
    lastWarning_ = choice->warning;
  }
  host::ResolvedSettings* resolved = &choice->resolved;
  const host::NamedSettings& named = choice->printed;
  if (layout->width > resolved->mode.maxRasterWidth) {
    EndEverything();
    return Fail(where + TooWideMessage(*layout, resolved->mode.maxRasterWidth));
  }
  // The settings were chosen with a width of 1, so the real width has to go in here, before the
  // job settings are handed to BeginJob and BeginPage.
  resolved->job.rasterWidth = static_cast<int16_t>(layout->width);
  job_.log("DEBUG", where + std::to_string(layout->width) + "x" + std::to_string(layout->height) +
                        " pixels at " + std::to_string(layout->xResolution) + "x" +
                        std::to_string(layout->yResolution) + " dpi, quality " +
                        std::string(host::QualityName(named.quality)) + ", " +
                        std::string(host::ColorModeName(named.colorMode)) + ", inks " +
                        std::string(host::InkChoiceName(named.inks)) + ", media " +
                        std::to_string(named.mediaCode) + ", selectors " +
                        std::to_string(named.selectorA) + "/" + std::to_string(named.selectorB) +
                        ", colour mode " + std::to_string(resolved->mode.colourMode));

  const host::PixelFormat format = PixelFormatOf(*layout);
  // The maker is kept while everything it was built from stays the same. Halftone and correction
  // are not compared because they come from the PPD defaults and the job options, which are fixed
  // for the run; the page header never sets them.
  if (!maker_ || !SameMode(makerMode_, resolved->mode) || makerFormat_ != format ||
      makerWidth_ != layout->width || makerMonochrome_ != resolved->monochrome) {
    host::PlaneMakerOptions options;
    const JobRequest both = Overlay(job_.ppdDefaults, job_.options);
    if (both.halftone) options.halftone = *both.halftone;
    if (both.correction) options.colour.correction = *both.correction;
    options.colour.monochrome = resolved->monochrome;
    maker_ = host::MakePlaneMaker(resolved->mode, format, layout->width, options, &error);
    if (!maker_) {
      EndEverything();
      return Fail(where + error);
    }
    makerMode_ = resolved->mode;
    makerFormat_ = format;
    makerWidth_ = layout->width;
    makerMonochrome_ = resolved->monochrome;
  }
  maker_->StartPage();
  // The job opens only once a first page has passed its checks, so an input refused on page 1
  // never reaches BeginJob. Later pages pass their settings to BeginPage alone.
  if (!jobOpen_) {
    if (!writer_.BeginJob(resolved->job, host::ModelIdentifierOf(job_.family)))
      return Fail(where + "the job could not be started: " + writer_.error());
    jobOpen_ = true;
  }
  if (!writer_.BeginPage(resolved->job)) {
    EndEverything();
    return Fail(where + "the page could not be started: " + writer_.error());
  }
  pageOpen_ = true;
  pageStarted_ = true;
  job_.log("INFO", "Printing page " + std::to_string(page));

  // The lines go to the plane maker in whole bands, read straight into the
  // band, so that it works through a band at a time.
  RasterPageReader reader(raster, *layout);
  const size_t lineBytes = reader.pixelBytes();
  band_.resize(lineBytes * static_cast<size_t>(host::kMostBandLines));
  // Makes and sends the planes of the band's first `count` lines, which
  // start at line `first`; a message on failure.
  auto sendBand = [&](int32_t first, int count) -> std::optional<std::string> {
    if (count == 0) return std::nullopt;
    LineInput lines[host::kMostBandLines];
    if (!maker_->MakeLines(band_.data(), lineBytes * static_cast<size_t>(count), lineBytes, count,
                           first, lines, &error)) {
      return "lines " + std::to_string(first) + " to " + std::to_string(first + count - 1) + ": " +
             error;
    }
    for (int i = 0; i < count; ++i) {
      if (!writer_.WriteLine(lines[i]))
        return "line " + std::to_string(first + i) + " could not be sent: " + writer_.error();
    }
    return std::nullopt;
  };
  // If kMostBandLines were 64, a page of 150 lines would go out as bands of 64, 64 and 22.
  for (int32_t first = 0; first < layout->height; first += host::kMostBandLines) {
    const int want = std::min<int32_t>(host::kMostBandLines, layout->height - first);
    for (int i = 0; i < want; ++i) {
      const int32_t y = first + i;
      const bool cancelled = Cancelled();
      if (cancelled || !reader.ReadLineInto(band_.data() + lineBytes * static_cast<size_t>(i))) {
        // The lines read so far are printed before the page is ended, as
        // they would be one by one.
        const std::optional<std::string> unsent = sendBand(first, i);
        // Asked again because the signal may have come during the read or the send; a cancel then
        // outranks any read or send error.
        if (cancelled || Cancelled()) return CancelledRun();
        EndEverything();
        if (unsent) return Fail(where + *unsent);
        if (input_->readError() != 0)
          return Fail(where +
                      "the raster could not be read: " + std::strerror(input_->readError()));
        return Fail(where + "the raster ends after " + std::to_string(y) + " of its " +
                    std::to_string(layout->height) + " lines; the job is incomplete");
      }
    }
    if (const std::optional<std::string> unsent = sendBand(first, want)) {
      EndEverything();
      return Fail(where + *unsent);
    }
  }
  // Cleared before the call, so that after a failed EndPage the cleanup ends only the job and does
  // not end the page twice.
  pageOpen_ = false;
  if (!writer_.EndPage()) {
    EndEverything();
    return Fail(where + "the page could not be ended: " + writer_.error());
  }
  pages_ = page;
  pageStarted_ = false;
  // The page number, then one copy: each copy is printed as pages of its own, so 2 copies of 3
  // pages log pages 1 to 6.
  job_.log("PAGE", std::to_string(page) + " 1");
  return kFilterDone;
}

}  // namespace

std::string TooWideMessage(const RasterLayout& layout, int maxRasterWidth) {
  std::string message =
      "the page is " + std::to_string(layout.width) + " pixels wide at " +
      std::to_string(layout.xResolution) + " dpi (" + Inches(layout.width, layout.xResolution) +
      " inches), wider than this print mode takes (" + std::to_string(maxRasterWidth) + " pixels)";
  // The highest of our resolutions at which the same paper fits.
  int fits = 0;
  for (const int dpi : PpdResolutions()) {
    // Scaled in 64 bits and rounded up, so a fraction of a pixel counts as a whole one: 5101
    // pixels at 600 dpi become 2551 at 300. xResolution is a divisor and must not be zero.
    const int64_t width =
        (int64_t{layout.width} * dpi + layout.xResolution - 1) / layout.xResolution;
    if (width <= maxRasterWidth && dpi < layout.xResolution && dpi > fits) fits = dpi;
  }
  if (fits > 0) {
    message += "; print it at " + std::to_string(fits) + " dpi or lower";
  } else {
    message += "; print it at a lower resolution";
  }
  message += ", or on paper at most " + Inches(maxRasterWidth, layout.xResolution) +
             " inches wide at " + std::to_string(layout.xResolution) + " dpi";
  return message;
}

int RunFilterJob(RasterInput& input, const FilterJob& job) {
  JobRun run(job);
  const int result = run.ReadPages(input);
  return result != kFilterDone ? result : run.Finish();
}

int RunFilterJobCopies(const InputOpener& open, int copies, const FilterJob& job) {
  JobRun run(job);
  for (int copy = 0; copy < copies; ++copy) {
    std::string error;
    // Each input lives for one pass of the loop. The run's pointer to it is replaced at the start
    // of ReadPages, and neither Finish nor Abandon uses it.
    const std::unique_ptr<RasterInput> input = open(&error);
    if (!input) {
      // Closes a job that earlier copies opened; on the first copy both flags are false and
      // nothing is sent.
      run.Abandon();
      job.log("ERROR", error);
      return kFilterFailed;
    }
    if (copies > 1)
      job.log("INFO",
              "Printing copy " + std::to_string(copy + 1) + " of " + std::to_string(copies));
    const int result = run.ReadPages(*input);
    if (result != kFilterDone) return result;
  }
  return run.Finish();
}

}  // namespace corvane::cups
