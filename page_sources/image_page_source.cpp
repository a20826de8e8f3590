// SPDX-License-Identifier: Apache-2.0
// An image page: white paper with the image placed on it, computed line by
// line from the decoded image.
#include "image_page_source.h"

#include <algorithm>
#include <optional>

#include "image_placement.h"

namespace corvane::print {
namespace {

// Serves an image sequence as printable pages, one image to a page. NextPage decodes the next
// image, has PlaceImage choose its rectangle and sets up a scaler for it; ReadLine then hands out
// the page from top to bottom, one line a call, with line_ as the position. The scaler keeps a
// reference to image_, so the two are replaced together, and an empty scaler_ means that no page
// is open.
class ImagePageSource : public PageSource {
 public:
  ImagePageSource(std::string path, std::unique_ptr<ImageSequence> images, RenderRequest request)
      : path_(std::move(path)), images_(std::move(images)), request_(std::move(request)) {
    images_->WatchStop(request_.stop);
  }

  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    *failure = SourceFailure{};
    // Dropped before image_ is overwritten, because it refers to that object. If a later step
    // fails, the empty scaler also makes ReadLine refuse.
    scaler_.reset();
    image_ = DecodedImage{};
    line_ = 0;
    if (!images_->NextImage(&image_, failure)) return false;
    const auto placement =
        PlaceImage(path_, image_.width, image_.height, image_.dpiX, image_.dpiY, request_, failure);
    if (!placement) {
      image_ = DecodedImage{};
      return false;
    }
    placement_ = *placement;
    scaler_.emplace(image_, placement_.width, placement_.height);
    page->format = image_.format;
    page->width = request_.PageWidth();
    page->height = request_.PageHeight();
    page->iccProfile = image_.iccProfile;
    width_ = page->width;
    height_ = page->height;
    return true;
  }

  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    if (!scaler_ || line_ >= height_) {
      *failure = SourceFailure{kExitFailed, path_ + ": no line is left on the page"};
      return false;
    }
    FillWhite(image_.format, line, static_cast<size_t>(width_));
    const int y = line_ - placement_.top;
    // Clips the image to the page's columns. With left -2 and width 1004 on a page of 1000, first
    // is 0 and end 1000, so ScaleRow is asked for 1000 pixels from image column 2.
    const int first = std::max(0, placement_.left);
    const int end = std::min(width_, placement_.left + placement_.width);
    if (y >= 0 && y < placement_.height && first < end) {
      scaler_->ScaleRow(y, first - placement_.left, end - first,
                        line + PixelBytesOf(image_.format) * static_cast<size_t>(first));
    }
    ++line_;
    return true;
  }

 private:
  std::string path_;
  std::unique_ptr<ImageSequence> images_;
  RenderRequest request_;
  DecodedImage image_;
  ImagePlacement placement_;
  std::optional<ImageScaler> scaler_;
  int width_ = 0;
  int height_ = 0;
  int line_ = 0;
};

}  // namespace

std::unique_ptr<PageSource> MakeImagePageSource(const std::string& path,
                                                std::unique_ptr<ImageSequence> images,
                                                const RenderRequest& request) {
  return std::make_unique<ImagePageSource>(path, std::move(images), request);
}

}  // namespace corvane::print
