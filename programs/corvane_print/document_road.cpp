// SPDX-License-Identifier: Apache-2.0
// The document's road: Gray or CMYK by the job, RGB when CMYK fails.
#include "document_road.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ghostscript_source.h"
#include "subprocess/stop_request.h"

namespace corvane::print {
namespace {

// The line of a failure that says what went wrong: Ghostscript's first
// error line, or the failure's first line.
std::string FirstErrorLine(const std::string& message) {
  size_t start = 0;
  std::string first;
  while (start < message.size()) {
    size_t end = message.find('\n', start);
    if (end == std::string::npos) end = message.size();
    std::string line = message.substr(start, end - start);
    line.erase(0, line.find_first_not_of(' '));
    if (first.empty()) first = line;
    if (line.starts_with("Error")) return line;
    start = end + 1;
  }
  return first;
}

// A CMYK rendering with RGB behind it: until the first page has come, a
// failure of Ghostscript starts it again in RGB.
class CmykOrRgbSource : public PageSource {
 public:
  CmykOrRgbSource(std::string path, InputKind kind, const RenderRequest& request, int descriptor,
                  const char* descriptorPath, std::unique_ptr<PageSource> cmyk)
      : path_(std::move(path)),
        kind_(kind),
        request_(request),
        descriptor_(descriptor),
        descriptorPath_(descriptorPath),
        inner_(std::move(cmyk)) {}

  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    if (inner_->NextPage(page, failure)) {
      pageCame_ = true;
      return true;
    }
    // A job being stopped is not a document that fails in CMYK.
    const bool stopped = request_.stop != nullptr && request_.stop->Requested();
    if (pageCame_ || inRgb_ || stopped || failure->exitCode != kExitGhostscript ||
        failure->message.empty()) {
      return false;
    }
    // The reason CMYK failed goes with the warning; RGB's own failure, if
    // it fails too, is the job's.
    const std::string why = FirstErrorLine(failure->message);
    RenderRequest rgb = request_;
    rgb.documentFormat = host::PixelFormat::Rgb8;
    inRgb_ = true;
    // What the CMYK run found wrong with the document the RGB run reads
    // again and says itself.
    inner_.reset();
    inner_ = OpenGhostscriptSource(path_, kind_, rgb, failure, descriptor_, descriptorPath_);
    if (!inner_) return false;
    // Said only once RGB gives a page: a document that fails in RGB too
    // (a PostScript error, say) is not printing through RGB.
    if (!inner_->NextPage(page, failure)) return false;
    warnings_.push_back(SourceWarning{
        path_ +
            ": Ghostscript cannot render this document in CMYK, so it prints through RGB and "
            "its CMYK colours are converted (" +
            why + ")",
        false});
    pageCame_ = true;
    return true;
  }

  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    return inner_->ReadLine(line, failure);
  }

  // The road is settled with the first page of lane 0, which is opened
  // before the other lanes are read; from then on the lanes are the
  // rendering's own.
  int LaneCount() const override { return inner_->LaneCount(); }
  bool NextPageOfLane(int lane, PageInfo* page, SourceFailure* failure) override {
    if (lane == 0 && !pageCame_) return NextPage(page, failure);
    return inner_->NextPageOfLane(lane, page, failure);
  }
  bool ReadLineOfLane(int lane, uint8_t* line, SourceFailure* failure) override {
    return inner_->ReadLineOfLane(lane, line, failure);
  }

  // Each said once: the RGB rendering of a damaged document finds the
  // damage the CMYK one already reported.
  std::vector<SourceWarning> TakeWarnings() override {
    std::vector<SourceWarning> found = std::exchange(warnings_, {});
    if (inner_) {
      for (SourceWarning& warning : inner_->TakeWarnings())
        found.push_back(std::move(warning));
    }
    std::vector<SourceWarning> taken;
    for (SourceWarning& warning : found) {
      if (std::find(said_.begin(), said_.end(), warning.message) != said_.end()) continue;
      said_.push_back(warning.message);
      taken.push_back(std::move(warning));
    }
    return taken;
  }

 private:
  std::string path_;
  InputKind kind_;
  RenderRequest request_;
  int descriptor_;
  const char* descriptorPath_;
  std::unique_ptr<PageSource> inner_;
  std::vector<SourceWarning> warnings_;
  std::vector<std::string> said_;
  bool pageCame_ = false;
  bool inRgb_ = false;
};

}  // namespace

host::PixelFormat DocumentFormatFor(bool monochrome, bool printerProfile) {
  if (monochrome) return host::PixelFormat::Gray8;
  // Device CMYK takes no profile, so a colour job separated through the
  // printer's profile gets the document in RGB, which does.
  return printerProfile ? host::PixelFormat::Rgb8 : host::PixelFormat::Cmyk8;
}

std::unique_ptr<PageSource> OpenDocumentSource(const std::string& path, InputKind kind,
                                               const RenderRequest& request, SourceFailure* failure,
                                               int descriptor, const char* descriptorPath) {
  std::unique_ptr<PageSource> source =
      OpenGhostscriptSource(path, kind, request, failure, descriptor, descriptorPath);
  if (!source || request.documentFormat != host::PixelFormat::Cmyk8) return source;
  return std::make_unique<CmykOrRgbSource>(path, kind, request, descriptor, descriptorPath,
                                           std::move(source));
}

}  // namespace corvane::print
