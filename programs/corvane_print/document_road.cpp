// SPDX-License-Identifier: Apache-2.0
// The document's road: Gray or CMYK by the job, RGB when CMYK fails.
#include "document_road.h"

#include <utility>
#include <vector>

#include "ghostscript_source.h"

namespace corvane::print {
namespace {

// A CMYK rendering with RGB behind it: until the first page has come, a
// failure of Ghostscript starts it again in RGB.
class CmykOrRgbSource : public PageSource {
 public:
  CmykOrRgbSource(std::string path, InputKind kind, const RenderRequest& request,
                  std::unique_ptr<PageSource> cmyk)
      : path_(std::move(path)), kind_(kind), request_(request), inner_(std::move(cmyk)) {}

  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    if (inner_->NextPage(page, failure)) {
      pageCame_ = true;
      return true;
    }
    if (pageCame_ || inRgb_ || failure->exitCode != kExitGhostscript || failure->message.empty()) {
      return false;
    }
    // The reason CMYK failed goes with the warning; RGB's own failure, if
    // it fails too, is the job's.
    std::string why = failure->message;
    RenderRequest rgb = request_;
    rgb.documentFormat = host::PixelFormat::Rgb8;
    inRgb_ = true;
    for (SourceWarning& warning : inner_->TakeWarnings())
      warnings_.push_back(std::move(warning));
    inner_.reset();
    inner_ = OpenGhostscriptSource(path_, kind_, rgb, failure);
    if (!inner_) return false;
    warnings_.push_back(SourceWarning{
        path_ +
            ": Ghostscript cannot render this document in CMYK, so it prints through RGB and "
            "its CMYK colours are converted (" +
            why + ")",
        false});
    if (!inner_->NextPage(page, failure)) return false;
    pageCame_ = true;
    return true;
  }

  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    return inner_->ReadLine(line, failure);
  }

  std::vector<SourceWarning> TakeWarnings() override {
    std::vector<SourceWarning> taken = std::exchange(warnings_, {});
    if (inner_) {
      for (SourceWarning& warning : inner_->TakeWarnings())
        taken.push_back(std::move(warning));
    }
    return taken;
  }

 private:
  std::string path_;
  InputKind kind_;
  RenderRequest request_;
  std::unique_ptr<PageSource> inner_;
  std::vector<SourceWarning> warnings_;
  bool pageCame_ = false;
  bool inRgb_ = false;
};

}  // namespace

host::PixelFormat DocumentFormatFor(bool monochrome) {
  return monochrome ? host::PixelFormat::Gray8 : host::PixelFormat::Cmyk8;
}

std::unique_ptr<PageSource> OpenDocumentSource(const std::string& path, InputKind kind,
                                               const RenderRequest& request,
                                               SourceFailure* failure) {
  std::unique_ptr<PageSource> source = OpenGhostscriptSource(path, kind, request, failure);
  if (!source || request.documentFormat != host::PixelFormat::Cmyk8) return source;
  return std::make_unique<CmykOrRgbSource>(path, kind, request, std::move(source));
}

}  // namespace corvane::print
