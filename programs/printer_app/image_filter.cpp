// SPDX-License-Identifier: Apache-2.0
// An image job: the file's images decoded one at a time (each refused
// before it is decoded when its pixels would pass the readers' memory cap),
// placed on the job's media at its resolution, and handed on line by line.
// The job's watch stops a long decode on a cancel, a shutdown or the time
// limit.
#include "printer_app/image_filter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "page_sources/decoded_image.h"
#include "page_sources/image_page_source.h"
#include "page_sources/pixel_layout.h"
#include "printer_app/job_watch.h"
#include "printer_app/printer_context.h"
#include "printer_app/raster_job.h"
#include "printer_app/raster_stream.h"

namespace corvane::printer_app {
namespace {

// A reader's message without the spool file's path it starts with.
std::string WithoutPath(const std::string& message, const std::string& path) {
  const std::string prefix = path + ": ";
  return message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message;
}

// Where the image's area lies on the sheet: the media less its margins,
// in pixels at the print resolution.
struct SheetLayout {
  int width = 0;  // the whole sheet
  int height = 0;
  int left = 0;  // the printable area's top left corner
  int top = 0;
};

int Pixels(int hundredthsMm, int resolution) {
  return static_cast<int>(static_cast<long long>(hundredthsMm) * resolution / 2540);
}

// The raster header of a whole sheet in the pixel format the image reader
// delivers, for the raster callbacks, which check it as they check every
// page's.
void DescribePage(const print::PageInfo& page, const SheetLayout& sheet, int resolution,
                  cups_page_header2_t* header) {
  const int channels = host::ChannelsOf(page.format);
  const int bits = 8 * host::BytesPerSampleOf(page.format);
  header->cupsWidth = static_cast<unsigned>(sheet.width);
  header->cupsHeight = static_cast<unsigned>(sheet.height);
  header->cupsBitsPerColor = static_cast<unsigned>(bits);
  header->cupsBitsPerPixel = static_cast<unsigned>(bits * channels);
  header->cupsBytesPerLine = static_cast<unsigned>(host::LineBytesOf(page.format, sheet.width));
  header->cupsColorOrder = CUPS_ORDER_CHUNKED;
  header->cupsColorSpace = channels == 1   ? CUPS_CSPACE_SW
                           : channels == 3 ? CUPS_CSPACE_SRGB
                                           : CUPS_CSPACE_CMYK;
  header->cupsNumColors = static_cast<unsigned>(channels);
  header->HWResolution[0] = header->HWResolution[1] = static_cast<unsigned>(resolution);
}

std::unique_ptr<print::PageSource> OpenImages(pappl_job_t* job, const print::RenderRequest& request,
                                              print::SourceFailure* failure) {
  const std::string path = papplJobGetFilename(job);
  const char* format = papplJobGetFormat(job);
  std::unique_ptr<print::ImageSequence> images = format && std::strcmp(format, "image/png") == 0
                                                     ? print::OpenPngImages(path, failure)
                                                     : print::OpenJpegImages(path, failure);
  if (!images) return nullptr;
  return print::MakeImagePageSource(path, std::move(images), request);
}

enum class CopyEnd { Printed, Failed, Stopped };

// One copy of every image of the file: each image fitted into the
// printable area, the margins around it white.
CopyEnd PrintCopy(pappl_job_t* job, pappl_device_t* device, pappl_pr_options_t* options,
                  const print::RenderRequest& request, const SheetLayout& sheet,
                  const JobWatch& watch, RasterProgress* progress) {
  const std::string path = papplJobGetFilename(job);
  print::SourceFailure failure;
  std::unique_ptr<print::PageSource> source = OpenImages(job, request, &failure);
  print::PageInfo page;
  std::vector<uint8_t> area;
  std::vector<uint8_t> line;
  while (source && source->NextPage(&page, &failure)) {
    if (watch.Stopped()) return CopyEnd::Stopped;
    DescribePage(page, sheet, request.resolution, &options->header);
    if (!progress->jobStarted) {
      if (!StartRasterJob(job, options, device)) return CopyEnd::Failed;
      progress->jobStarted = true;
    }
    const unsigned number = progress->pages + 1;
    if (!StartRasterPage(job, options, device, number)) return CopyEnd::Failed;
    const size_t pixelBytes = print::PixelBytesOf(page.format);
    const int across = std::min(page.width, sheet.width - sheet.left);
    area.assign(host::LineBytesOf(page.format, page.width), 0);
    line.assign(host::LineBytesOf(page.format, sheet.width), 0);
    for (int y = 0; y < sheet.height && failure.message.empty(); ++y) {
      print::FillWhite(page.format, line.data(), static_cast<size_t>(sheet.width));
      const int row = y - sheet.top;
      if (row >= 0 && row < page.height) {
        if (!source->ReadLine(area.data(), &failure)) break;
        std::memcpy(line.data() + static_cast<size_t>(sheet.left) * pixelBytes, area.data(),
                    static_cast<size_t>(across) * pixelBytes);
      }
      if (!WriteRasterLine(job, options, device, static_cast<unsigned>(y), line.data())) {
        return CopyEnd::Failed;
      }
      if ((y & 63) == 63 && watch.Stopped()) return CopyEnd::Stopped;
    }
    if (!failure.message.empty()) break;
    if (!EndRasterPage(job, options, device, number)) return CopyEnd::Failed;
    ++progress->pages;
    papplJobSetImpressionsCompleted(job, 1);
  }
  if (watch.Stopped()) return CopyEnd::Stopped;
  if (!failure.message.empty()) {
    FailRasterJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                  "The image cannot be printed: " + WithoutPath(failure.message, path));
    return CopyEnd::Failed;
  }
  return CopyEnd::Printed;
}

}  // namespace

bool PrintImage(pappl_job_t* job, pappl_device_t* device, void* data) {
  const auto* app = static_cast<const AppContext*>(data);
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, true);
  if (!options) {
    return FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "Out of memory.");
  }
  // Every print mode has square pixels. The image is fitted into the media
  // less its margins.
  const pappl_media_col_t& media = options->media;
  print::RenderRequest request;
  request.resolution = options->printer_resolution[0];
  request.paper.name = media.size_name;
  request.paper.widthMm = (media.size_width - media.left_margin - media.right_margin) / 100.0;
  request.paper.heightMm = (media.size_length - media.top_margin - media.bottom_margin) / 100.0;
  request.placement = print::Placement::Fit;
  SheetLayout sheet;
  sheet.width = Pixels(media.size_width, request.resolution);
  sheet.height = Pixels(media.size_length, request.resolution);
  sheet.left = Pixels(media.left_margin, request.resolution);
  sheet.top = Pixels(media.top_margin, request.resolution);
  JobWatch watch(job, app ? app->jobSeconds : 0);
  request.stop = &watch.Stop();

  RasterProgress progress;
  CopyEnd end = CopyEnd::Printed;
  const int copies = options->copies > 0 ? options->copies : 1;
  for (int copy = 0; copy < copies && end == CopyEnd::Printed; ++copy) {
    end = PrintCopy(job, device, options, request, sheet, watch, &progress);
  }
  watch.Finish();
  if (watch.TimedOut()) {
    FailRasterJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
                  "The image took longer than the " + std::to_string(app->jobSeconds) +
                      " seconds a job may render (job-time-limit).");
  }
  const bool ok = FinishRasterJob(job, device, options, progress, end == CopyEnd::Printed);
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace corvane::printer_app
