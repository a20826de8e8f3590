// SPDX-License-Identifier: Apache-2.0
// One job's way through the module, driven by PAPPL's raster callbacks.
#include "printer_app/raster_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/host/module.h"
#include "corvane/host/page_planes.h"
#include "printer_app/device_schemes.h"
#include "printer_app/driver.h"
#include "printer_app/media_types.h"
#include "printer_app/mode_choice.h"
#include "printer_app/page_header_check.h"
#include "printer_app/printer_context.h"

namespace corvane::printer_app {

// The module's job for one PAPPL job, and the page being printed.
struct RasterJob {
  // Kept after the job's mode is chosen so that StartRasterPage can copy it, turn it monochrome
  // and choose again for a grey page.
  ModeRequest request;
  ModeChoice choice;  // the job's
  ModeChoice page;    // the page's: the job's, or monochrome for a grey page
  host::HalftoneMethod halftone = host::HalftoneMethod::Diffusion;
  host::ColourCorrection correction = host::ColourCorrection::Normal;
  // Lives from StartRasterJob to the end of the job and writes through the device pointer it was
  // given there, so that device has to outlast any writing.
  std::unique_ptr<host::StreamWriter> writer;
  // Made anew for each page and null between pages; WriteRasterLine and EndRasterPage return false
  // while it is null.
  std::unique_ptr<host::PlaneMaker> maker;
  // Bytes from one line of the band to the next, taken from the page header's cupsBytesPerLine.
  size_t lineBytes = 0;
  // The page's lines are collected into bands, which the plane maker works
  // through a band at a time: the pixels of up to kMostBandLines lines, the
  // first of them numbered bandFirst.
  std::vector<uint8_t> band;
  // Zero means the band is empty; bandFirst is then set by the next line that arrives.
  int bandLines = 0;
  int32_t bandFirst = 0;
};

// Defined here rather than in the header because the unique_ptr member needs the complete
// RasterJob type to destroy it.
PrinterContext::PrinterContext() = default;
PrinterContext::~PrinterContext() = default;

namespace {

// Reads the printer's driver data into a local structure and returns its extension pointer. The
// context still belongs to the printer, and callers check the result for null.
PrinterContext* ContextOf(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  return static_cast<PrinterContext*>(data.extension);
}

bool FailJob(pappl_job_t* job, const std::string& message) {
  return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, message);
}

// Runs one callback's work; nothing thrown by the host library may cross
// into PAPPL, which is C.
template <typename Work>
bool Guarded(pappl_job_t* job, Work&& work) {
  // The bad_alloc handler has to come before the std::exception one, which would otherwise catch
  // it as a base class. Each handler fails the job and returns false, the same result a callback
  // gives for an ordinary failure.
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return FailJob(job, "Out of memory while printing.");
  } catch (const std::exception& e) {
    return FailJob(job, std::string("Printing failed: ") + e.what());
  } catch (...) {
    return FailJob(job, "Printing failed.");
  }
}

bool IsGrey(cups_cspace_t space) {
  return space == CUPS_CSPACE_SW || space == CUPS_CSPACE_W;
}

// The colour mode of a job, by the host library's rule: a grey page prints
// in monochrome whatever was asked; then the job's print-color-mode, when
// it asked for one other than auto; then the printer's default, auto
// printing colour.
void ColourModeOf(pappl_job_t* job, const pappl_pr_options_t& options, ModeRequest* request) {
  // The colour mode is a bit value, so one mask covers the four monochrome kinds, and a mode with
  // any of these bits set counts as monochrome.
  constexpr pappl_color_mode_t kMono =
      PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL |
      PAPPL_COLOR_MODE_PROCESS_MONOCHROME;
  // The page's colour space is tested before the job's attributes are looked at, so a grey first
  // page makes the whole request monochrome and Fixed.
  if (IsGrey(options.header.cupsColorSpace)) {
    request->monochrome = true;
    request->colourFirmness = host::Firmness::Fixed;
    return;
  }
  request->monochrome = (options.print_color_mode & kMono) != 0;
  // The options carry a colour mode whether or not the client sent one, so the job's own attribute
  // is looked up to tell a choice from a default. A client that sends auto is treated like one
  // that sends nothing.
  const bool asked = papplJobGetAttribute(job, "print-color-mode") != nullptr &&
                     options.print_color_mode != PAPPL_COLOR_MODE_AUTO;
  request->colourFirmness = asked ? host::Firmness::Chosen : host::Firmness::Default;
}

JobQuality QualityOf(ipp_quality_t quality) {
  switch (quality) {
    case IPP_QUALITY_DRAFT:
      return JobQuality::Draft;
    case IPP_QUALITY_HIGH:
      return JobQuality::High;
    // Normal also takes in any value that is neither draft nor high.
    default:
      return JobQuality::Normal;
  }
}

// The pixel format of a page, or nothing (with *error) for one the printer
// does not take.
std::optional<host::PixelFormat> PixelFormatOf(const cups_page_header2_t& header,
                                               std::string* error) {
  const unsigned bits = header.cupsBitsPerColor;
  // Layout and depth are checked before the colour space, so the switch below only has to pick
  // between the 8-bit and 16-bit form of each format.
  if (header.cupsColorOrder != CUPS_ORDER_CHUNKED || (bits != 8 && bits != 16)) {
    *error = "Unsupported page raster: " + std::to_string(bits) +
             " bits per colour in colour order " + std::to_string(header.cupsColorOrder) +
             "; the printer takes 8-bit (or 16-bit) chunky sRGB, RGB, sGray or CMYK raster.";
    return std::nullopt;
  }
  const bool wide = bits == 16;
  switch (header.cupsColorSpace) {
    case CUPS_CSPACE_SRGB:
    case CUPS_CSPACE_RGB:
      return wide ? host::PixelFormat::Rgb16 : host::PixelFormat::Rgb8;
    case CUPS_CSPACE_SW:
    case CUPS_CSPACE_W:
      return wide ? host::PixelFormat::Gray16 : host::PixelFormat::Gray8;
    // Images decoded in CMYK (the image filter's pages).
    case CUPS_CSPACE_CMYK:
      return wide ? host::PixelFormat::Cmyk16 : host::PixelFormat::Cmyk8;
    default:
      *error = "Unsupported page raster colour space " + std::to_string(header.cupsColorSpace) +
               "; the printer takes sRGB, RGB, sGray or CMYK raster.";
      return std::nullopt;
  }
}

}  // namespace

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  return Guarded(job, [&] {
    PrinterContext* printer = ContextOf(job);
    // Nothing can be opened without the module, so this comes before any state is changed.
    if (!printer || !printer->module) return FailJob(job, "The printer's driver is not loaded.");
    printer->job.reset();  // a job PAPPL abandoned without ending it
    // Until the new job is complete its data stays null, so a page or line callback after a failed
    // start returns false instead of using a released job.
    papplJobSetData(job, nullptr);

    ModeRequest request;
    request.family = printer->family;
    request.quality = QualityOf(options->print_quality);
    // As with the colour mode, the quality in the options does not show whether the client asked
    // for it; the presence of the attribute does.
    request.qualityFirmness = papplJobGetAttribute(job, "print-quality") != nullptr
                                  ? host::Firmness::Chosen
                                  : host::Firmness::Default;
    ColourModeOf(job, *options, &request);
    // An empty media type in the options falls back to the default type, so the lookup below
    // always gets a name.
    const std::string type(options->media.type[0] ? std::string_view(options->media.type)
                                                  : kDefaultMediaType);
    std::optional<int16_t> code = MediaCodeOf(printer->family, type);
    if (!code) return FailJob(job, "The printer has no media type \"" + type + "\".");
    request.mediaCode = *code;

    std::string error;
    // Works on the complete request, so family, quality, colour and media code must all be set by
    // now. A choice may come back with a warning, which is reported further down without failing
    // the job.
    std::optional<ModeChoice> choice = ChooseMode(request, &error);
    if (!choice) return FailJob(job, error);

    auto raster = std::make_unique<RasterJob>();
    raster->request = request;
    raster->choice = *choice;
    // Follows the quality of the choice, not of the request: draft is halftoned with the ordered
    // method, normal and high with diffusion.
    raster->halftone = choice->quality == JobQuality::Draft ? host::HalftoneMethod::Ordered
                                                            : host::HalftoneMethod::Diffusion;
    // The job's (or the printer's default) colour correction; PAPPL has
    // checked it against the supported values.
    const char* correction = cupsGetOption(kColorCorrection, options->num_vendor, options->vendor);
    // With no such option, or any value but raw, the correction stays at Normal.
    if (correction && std::strcmp(correction, "raw") == 0) {
      raster->correction = host::ColourCorrection::Raw;
    }
    // The writer's output goes to the device through this function. It reports success only when
    // the device took the whole piece, so a short write counts as a failure just as an error
    // return does.
    raster->writer = std::make_unique<host::StreamWriter>(
        *printer->module, [device](const uint8_t* data, size_t size) {
          return papplDeviceWrite(device, data, size) == static_cast<ssize_t>(size);
        });
    if (!choice->warning.empty()) {
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "Media type \"%s\": %s.", type.c_str(),
                  choice->warning.c_str());
      papplJobSetMessage(job, "Media type \"%s\": %s.", type.c_str(), choice->warning.c_str());
    }
    papplLogJob(job, PAPPL_LOGLEVEL_INFO,
                "Printing \"%s\" on %s: media code %d, quality %d, colour mode %d (%s), %s "
                "halftoning.",
                papplJobGetName(job), papplPrinterGetName(papplJobGetPrinter(job)),
                choice->settings.mediaCode, choice->settings.quality, choice->mode.colourMode,
                InkListOf(choice->mode).c_str(), host::HalftoneMethodName(raster->halftone).data());
    // The device is given the job's number before BeginJob, the first call made on the writer.
    SetDeviceJob(device, papplJobGetID(job));
    if (!raster->writer->BeginJob(choice->settings, host::ModelIdentifierOf(printer->family))) {
      return FailJob(job, "The printer module refused the job: " + raster->writer->error());
    }
    // The job data holds a plain pointer and the printer's context the owning one. Both are set
    // only after BeginJob has succeeded; on an earlier return the local unique_ptr releases
    // everything. The pointer has to be read before the move empties the local.
    papplJobSetData(job, raster.get());
    printer->job = std::move(raster);
    return true;
  });
}

bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*,
                     unsigned page) {
  return Guarded(job, [&] {
    auto* raster = static_cast<RasterJob*>(papplJobGetData(job));
    // No job was started or it has been dropped, so there is nothing to print into; the callback
    // returns false without a message of its own.
    if (!raster) return false;
    const cups_page_header2_t& header = options->header;
    std::string error;
    std::optional<host::PixelFormat> format = PixelFormatOf(header, &error);
    if (!format) return FailJob(job, error);

    // The job's mode was chosen before its pages were seen: a grey page
    // prints in monochrome, whatever the job asked.
    raster->page = raster->choice;
    // A request that is already monochrome needs no second choice, since the job's mode serves
    // grey pages as it is. The new choice goes into the page only, so a later colour page starts
    // again from the job's mode.
    if (IsGrey(header.cupsColorSpace) && !raster->request.monochrome) {
      ModeRequest grey = raster->request;
      grey.monochrome = true;
      grey.colourFirmness = host::Firmness::Fixed;
      std::optional<ModeChoice> choice = ChooseMode(grey, &error);
      if (!choice) return FailJob(job, error);
      raster->page = *choice;
    }
    const ModeChoice& mode = raster->page;
    // Checked against the mode of this page, because the widest raster depends on the mode. It has
    // to run before the width is narrowed to int and int16_t and before the line size is used to
    // size the band.
    if (std::optional<std::string> problem =
            PageHeaderProblem(header, *format, mode.mode.maxRasterWidth, page)) {
      return FailJob(job, *problem);
    }
    const long long width = header.cupsWidth;
    host::PlaneMakerOptions makerOptions;
    makerOptions.halftone = raster->halftone;
    makerOptions.colour.monochrome = mode.monochrome;
    makerOptions.colour.correction = raster->correction;
    // hardware_concurrency may return 0 when the count is unknown, so at least one core is
    // assumed. There are never more threads than source planes: 8 cores and 4 planes give 4
    // threads, 2 cores and 4 planes give 2.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    makerOptions.threads = static_cast<int>(std::min<unsigned>(cores, mode.mode.sourcePlaneCount));
    raster->maker =
        host::MakePlaneMaker(mode.mode, *format, static_cast<int>(width), makerOptions, &error);
    if (!raster->maker) return FailJob(job, "Cannot prepare the page: " + error);
    raster->lineBytes = header.cupsBytesPerLine;
    // Room for a full band at this page's line size, so WriteRasterLine can copy lines in without
    // growing it.
    raster->band.resize(raster->lineBytes * static_cast<size_t>(host::kMostBandLines));
    raster->bandLines = 0;
    raster->bandFirst = 0;

    // A copy, because the raster width belongs to this page and the chosen mode's settings are
    // left as they are.
    JobSettings settings = mode.settings;
    settings.rasterWidth = static_cast<int16_t>(width);
    if (!raster->writer->BeginPage(settings)) {
      return FailJob(job, "The printer module refused the page: " + raster->writer->error());
    }
    return true;
  });
}

namespace {

// Makes the planes of the lines collected in the band and sends them.
bool SendBand(pappl_job_t* job, RasterJob& raster) {
  const int count = raster.bandLines;
  if (count == 0) return true;
  raster.bandLines = 0;
  LineInput lines[host::kMostBandLines];
  std::string error;
  // Only the filled part of the band is passed, which matters for the short band at the end of a
  // page or before a gap.
  if (!raster.maker->MakeLines(raster.band.data(), raster.lineBytes * static_cast<size_t>(count),
                               raster.lineBytes, count, raster.bandFirst, lines, &error)) {
    return FailJob(job, "Cannot separate lines " + std::to_string(raster.bandFirst) + " to " +
                            std::to_string(raster.bandFirst + count - 1) + ": " + error);
  }
  // Lines go to the module in page order, and the first failure stops the rest of the band.
  for (int i = 0; i < count; ++i) {
    if (!raster.writer->WriteLine(lines[i])) {
      return FailJob(job, "Writing to the printer failed: " + raster.writer->error());
    }
  }
  return true;
}

}  // namespace

bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y,
                     const unsigned char* line) {
  return Guarded(job, [&] {
    auto* raster = static_cast<RasterJob*>(papplJobGetData(job));
    if (!raster || !raster->maker) return false;
    // A line that does not follow the band's last (lines skipped) starts a
    // band of its own.
    const auto number = static_cast<int32_t>(y);
    if (raster->bandLines > 0 && number != raster->bandFirst + raster->bandLines &&
        !SendBand(job, *raster)) {
      return false;
    }
    if (raster->bandLines == 0) raster->bandFirst = number;
    std::memcpy(raster->band.data() + raster->lineBytes * static_cast<size_t>(raster->bandLines),
                line, raster->lineBytes);
    ++raster->bandLines;
    // A full band is sent at once, so each call finds room for its line. Until then the line is
    // only stored, and an error in it shows up in a later call or at the end of the page.
    return raster->bandLines < host::kMostBandLines || SendBand(job, *raster);
  });
}

bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
  return Guarded(job, [&] {
    auto* raster = static_cast<RasterJob*>(papplJobGetData(job));
    if (!raster || !raster->maker) return false;
    // The last lines of a page seldom fill a band, so what is left has to be sent before the
    // module's page is ended.
    if (!SendBand(job, *raster)) return false;
    raster->maker.reset();
    if (!raster->writer->EndPage()) {
      return FailJob(job, "Ending the page failed: " + raster->writer->error());
    }
    return true;
  });
}

bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  return Guarded(job, [&] {
    PrinterContext* printer = ContextOf(job);
    auto* raster = static_cast<RasterJob*>(papplJobGetData(job));
    papplJobSetData(job, nullptr);
    // The pointers are compared before the job is used: if the printer no longer holds this job,
    // the pointer from the job data may refer to a released one.
    if (!printer || !raster || printer->job.get() != raster) return false;
    // Taken out of the context first, so the job is released when this callback returns, whether
    // Finish succeeds, fails or throws.
    std::unique_ptr<RasterJob> done = std::move(printer->job);
    if (!done->writer->Finish()) {
      return FailJob(job, "Ending the job failed: " + done->writer->error());
    }
    papplDeviceFlush(device);
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Sent %llu bytes of \"%s\" to the printer.",
                static_cast<unsigned long long>(done->writer->bytesWritten()),
                papplJobGetName(job));
    return true;
  });
}

bool FailRasterJob(pappl_job_t* job, pappl_jreason_t reason, const std::string& message) {
  // The message is passed as an argument to a fixed format, because it can hold names and error
  // texts in which a percent sign must stay plain text.
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
  papplJobSetMessage(job, "%s", message.c_str());
  papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
  return false;
}

void AbandonRasterJob(pappl_job_t* job) {
  PrinterContext* printer = ContextOf(job);
  // The job data is cleared before the job is released, so it is not left pointing at freed
  // memory. Calling this when the printer holds no job does no harm.
  papplJobSetData(job, nullptr);
  if (printer) printer->job.reset();
}

}  // namespace corvane::printer_app
