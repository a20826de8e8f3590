// The PlaneMaker: each line of pixels separated into the mode's inks (in
// spans side by side when there are threads), then every plane halftoned
// (the planes side by side), and handed out as the LineInput the module
// takes. The output does not depend on the number of threads: a span's
// separation depends only on its own pixels, and each plane has its own
// halftoner that sees its lines in order.
#include "corvane/host/page_planes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/separation_engine.h"
#include "host/worker_pool.h"

namespace corvane::host {
namespace {

constexpr int kMostThreads = 64;
// Spans narrower than this are not worth a thread of their own.
constexpr int kNarrowestSpan = 512;

class PoolPlaneMaker final : public PlaneMaker {
 public:
  bool Setup(const PrintMode& mode, PixelFormat format, int width, const PlaneMakerOptions& options,
             std::string* error) {
    engine_ = SeparationEngine::Make(mode, format, width, options.colour, error);
    if (!engine_) return false;
    width_ = width;
    planeCount_ = mode.sourcePlaneCount;
    for (int p = 0; p < planeCount_; ++p) {
      const PlaneFormat& plane = mode.planes[static_cast<size_t>(p)];
      HalftoneFormat halftone;
      halftone.width = width;
      halftone.levels = plane.levels;
      halftone.bitsPerPixel = plane.bitsPerPixel;
      halftone.seed = static_cast<uint32_t>(p);
      std::unique_ptr<PlaneHalftoner> halftoner = MakeHalftoner(options.halftone, halftone);
      if (!halftoner) {
        *error = "plane " + std::to_string(p) + " cannot be halftoned to " +
                 std::to_string(plane.levels) + " levels at " + std::to_string(plane.bitsPerPixel) +
                 " bits per pixel";
        return false;
      }
      halftoners_.push_back(std::move(halftoner));
      tones_.emplace_back(static_cast<size_t>(width));
      packed_.emplace_back(PackedLineBytes(width, plane.bitsPerPixel));
      toneLines_.push_back(tones_.back().data());
    }
    const int threads = options.threads;
    spans_ = std::clamp(width / kNarrowestSpan, 1, threads);
    for (int s = 0; s < spans_; ++s)
      scratch_.emplace_back(SeparationEngine::ScratchValues(SpanEnd(s) - SpanStart(s)));
    if (threads > 1) pool_ = std::make_unique<WorkerPool>(std::min(threads, kMostThreads));
    return true;
  }

  bool MakeLine(const void* pixels, size_t byteCount, int32_t lineNumber, LineInput* line,
                std::string* error) override {
    const size_t needed = LineBytesOf(engine_->format(), width_);
    if (!pixels || byteCount < needed) {
      if (error) {
        *error = "a line of " + std::to_string(pixels ? byteCount : 0) +
                 " bytes is shorter than the " + std::to_string(needed) + " bytes of " +
                 std::to_string(width_) + " " + std::string(PixelFormatName(engine_->format())) +
                 " pixels";
      }
      return false;
    }
    if (!line) {
      if (error) *error = "no LineInput to fill";
      return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    Run(spans_, [&](int s) {
      engine_->SeparateSpan(bytes, SpanStart(s), SpanEnd(s), toneLines_.data(),
                            scratch_[static_cast<size_t>(s)].data());
    });
    Run(planeCount_, [&](int p) {
      const auto plane = static_cast<size_t>(p);
      halftoners_[plane]->HalftoneLine(tones_[plane].data(), packed_[plane].data());
    });
    *line = LineInput{};
    line->lineNumber = lineNumber;
    for (int p = 0; p < planeCount_; ++p) {
      PlaneLine& plane = line->planeLines[p];
      plane.data = packed_[static_cast<size_t>(p)].data();
      plane.end = static_cast<int16_t>(width_);
      plane.start = 0;
      plane.tail = 0;
    }
    return true;
  }

  void StartPage() override {
    for (auto& halftoner : halftoners_)
      halftoner->StartPage();
  }

 private:
  int SpanStart(int s) const { return static_cast<int>(static_cast<int64_t>(width_) * s / spans_); }
  int SpanEnd(int s) const { return SpanStart(s + 1); }

  void Run(int count, const std::function<void(int)>& task) {
    if (pool_) {
      pool_->Run(count, task);
    } else {
      for (int i = 0; i < count; ++i)
        task(i);
    }
  }

  std::unique_ptr<SeparationEngine> engine_;
  int width_ = 0;
  int planeCount_ = 0;
  int spans_ = 1;
  std::vector<std::unique_ptr<PlaneHalftoner>> halftoners_;
  std::vector<std::vector<uint16_t>> tones_;
  std::vector<uint16_t*> toneLines_;
  std::vector<std::vector<uint8_t>> packed_;
  std::vector<std::vector<uint16_t>> scratch_;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace

std::unique_ptr<PlaneMaker> MakePlaneMaker(const PrintMode& mode, PixelFormat format, int width,
                                           const PlaneMakerOptions& options, std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (options.threads < 1 || options.threads > kMostThreads) {
    *error = std::to_string(options.threads) + " threads is outside 1 .. " +
             std::to_string(kMostThreads);
    return nullptr;
  }
  auto maker = std::make_unique<PoolPlaneMaker>();
  if (!maker->Setup(mode, format, width, options, error)) return nullptr;
  return maker;
}

}  // namespace corvane::host
