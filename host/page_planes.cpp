// SPDX-License-Identifier: Apache-2.0
// The PlaneMaker: a band of lines of pixels (one line for MakeLine)
// separated into the mode's inks and every plane halftoned, handed out as
// the LineInputs the module takes.
//
// The threads meet once per band. Within it, each thread owns a run of
// planes and walks down the band: when the next
// line's tones are ready it halftones its planes of that line; when they
// are not it separates the next piece of the band nobody has claimed yet
// (a line, or a span of the line when the band is a single line), and only
// waits when the piece it needs is being separated by another thread. So a
// thread with a light plane separates ahead for the others, and the
// slowest plane's halftoning is what sets the pace, not the meetings.
//
// The ordered dither's lines do not depend on each other, so a band to be
// dithered is dealt out by whole lines instead: each thread separates a
// line into tones of its own and dithers every plane of it, and nothing
// passes between the threads.
//
// The planes of a line are halftoned knowing each other, so that the dots
// of different inks avoid each other: a plane's error diffusion reads how
// many planes before it went up at each pixel of the line (so plane p of a
// line waits for plane p - 1 of that line, and the planes' threads run as a
// pipeline), and a plane's dither reads the tones of the planes before it.
//
// The output does not depend on the number of threads: a piece's
// separation depends only on its own pixels, and each plane has its own
// halftoner that sees its lines in order, after the planes before it.
#include "corvane/host/page_planes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/blue_noise_mask.h"
#include "host/halftoners.h"
#include "host/separation_engine.h"
#include "host/thread_waits.h"
#include "host/worker_pool.h"

namespace corvane::host {

class SharedThreads {
 public:
  SharedThreads(int threads, int mostAtWork) : pool(threads + 1, mostAtWork) {}
  WorkerPool pool;
  // The makers inside a band now.
  std::atomic<int> makersAtWork{0};
};

std::shared_ptr<SharedThreads> MakeSharedThreads(int threads, int mostAtWork) {
  if (threads < 1 || threads > 256 || mostAtWork < 0) return nullptr;
  return std::make_shared<SharedThreads>(threads, mostAtWork);
}

namespace {

// A maker's band on the shared threads, counted among the makers at work
// while it lasts.
class ShareOfThePool {
 public:
  explicit ShareOfThePool(SharedThreads* shared) : shared_(shared) {
    if (shared_) others_ = shared_->makersAtWork.fetch_add(1, std::memory_order_relaxed);
  }
  ~ShareOfThePool() {
    if (shared_) shared_->makersAtWork.fetch_sub(1, std::memory_order_relaxed);
  }
  ShareOfThePool(const ShareOfThePool&) = delete;
  ShareOfThePool& operator=(const ShareOfThePool&) = delete;
  // Whether another maker was inside a band when this one began.
  bool OthersAtWork() const { return others_ > 0; }

 private:
  SharedThreads* shared_;
  int others_ = 0;
};

constexpr int kMostThreads = 64;
// Spans narrower than this are not worth a thread of their own.
constexpr int kNarrowestSpan = 512;
// How many lines the last plane lets the planes before it go ahead when it
// waits for them.
constexpr int kLastPlaneLag = 8;
// How long a thread spins for a line's tones or for the planes before its
// own before it sleeps: about a line's work on a plane.
constexpr Sleepers::Spin kHandOverSpin(20);
// A band whose lines took less than this each (the time of its threads)
// is not worth cutting into parts while other makers have work for the
// shared threads: its hand-overs would cost more than they bring.
constexpr std::chrono::duration<double> kWorthSharingPerLine = std::chrono::microseconds(50);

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
      if (!MakeHalftoner(options.halftone, halftone)) {
        *error = "plane " + std::to_string(p) + " cannot be halftoned to " +
                 std::to_string(plane.levels) + " levels at " + std::to_string(plane.bitsPerPixel) +
                 " bits per pixel";
        return false;
      }
      if (options.halftone == HalftoneMethod::Diffusion)
        halftoners_.push_back(MakeDiffusionHalftoner(halftone));
      formats_.push_back(halftone);
      packedBytes_.push_back(PackedLineBytes(width, plane.bitsPerPixel));
    }
    const int threads = std::min(options.threads, kMostThreads);
    tasks_ = threads;
    spans_ = std::clamp(width / kNarrowestSpan, 1, threads);
    ordered_ = options.halftone == HalftoneMethod::Ordered;
    for (int t = 0; t < tasks_; ++t) {
      scratch_.emplace_back(SeparationEngine::ScratchValues(width));
      if (ordered_) {
        levels_.emplace_back(static_cast<size_t>(width));
        below_.emplace_back(static_cast<size_t>(width));
        lineTones_.emplace_back(static_cast<size_t>(planeCount_) * static_cast<size_t>(width));
      }
    }
    if (options.sharedThreads) {
      shared_ = options.sharedThreads;
    } else if (threads > 1) {
      pool_ = std::make_unique<WorkerPool>(threads);
    }
    Reserve(1);
    return true;
  }

  bool MakeLine(const void* pixels, size_t byteCount, int32_t lineNumber, LineInput* line,
                std::string* error) override {
    return MakeLines(pixels, byteCount, LineBytesOf(engine_->format(), width_), 1, lineNumber, line,
                     error);
  }

  bool MakeLines(const void* pixels, size_t byteCount, size_t lineStride, int lineCount,
                 int32_t firstLineNumber, LineInput* lines, std::string* error) override {
    if (!Check(pixels, byteCount, lineStride, lineCount, lines, error)) return false;
    Reserve(lineCount);
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    if (ordered_ && lineCount > 1) {
      DitherBand(bytes, lineStride, lineCount);
    } else {
      SeparateAndHalftone(bytes, lineStride, lineCount);
    }
    pageLine_ = (pageLine_ + lineCount) & kMaskWrap;

    for (int i = 0; i < lineCount; ++i) {
      LineInput& line = lines[i];
      line = LineInput{};
      line.lineNumber = firstLineNumber + i;
      for (int p = 0; p < planeCount_; ++p) {
        PlaneLine& plane = line.planeLines[p];
        plane.data = PackedLine(i, p);
        plane.end = static_cast<int16_t>(width_);
        plane.start = 0;
        plane.tail = 0;
      }
    }
    return true;
  }

  void StartPage() override {
    for (auto& halftoner : halftoners_)
      halftoner->StartPage();
    pageLine_ = 0;
  }

 private:
  // Every line of the band separated (in pieces, by whichever thread is
  // free) and each run of planes halftoned by its own thread, line after
  // line.
  void SeparateAndHalftone(const uint8_t* bytes, size_t lineStride, int lineCount) {
    // A single line is separated in spans, a band in whole lines.
    const int piecesPerLine = lineCount == 1 ? spans_ : 1;
    const int pieces = lineCount * piecesPerLine;
    // Set before the run, which hands them to its threads.
    nextPiece_.store(0, std::memory_order_relaxed);
    for (int i = 0; i < lineCount; ++i) {
      progress_[static_cast<size_t>(i)].piecesLeft.store(piecesPerLine, std::memory_order_relaxed);
      progress_[static_cast<size_t>(i)].planesDone.store(0, std::memory_order_relaxed);
    }

    // Separates the next unclaimed piece; false when none is left.
    auto separateNext = [&](int task) {
      const int piece = nextPiece_.fetch_add(1, std::memory_order_relaxed);
      if (piece >= pieces) return false;
      const int i = piece / piecesPerLine;
      const int span = piece % piecesPerLine;
      const int x0 = static_cast<int>(static_cast<int64_t>(width_) * span / piecesPerLine);
      const int x1 = static_cast<int>(static_cast<int64_t>(width_) * (span + 1) / piecesPerLine);
      engine_->SeparateSpan(bytes + static_cast<size_t>(i) * lineStride, x0, x1, ToneLines(i),
                            scratch_[static_cast<size_t>(task)].data());
      // The hand-over of the piece's tones to the threads that halftone the
      // line, which load its count (acquire) until it is 0: nothing else
      // orders the two.
      LineProgress& line = progress_[static_cast<size_t>(i)];
      if (line.piecesLeft.fetch_sub(1) == 1) line.sleepers.Changed(line.piecesLeft);
      return true;
    };
    int tasks = pool_ || shared_ ? tasks_ : 1;
    // The work of the band before stands for this one's: lines of white
    // and text take the caller alone while other pages are being made;
    // while this page is the only one, every band gets the shared threads.
    const ShareOfThePool share(shared_.get());
    if (share.OthersAtWork() && lastBandPerLine_ < kWorthSharingPerLine) tasks = 1;
    const auto bandStarted = std::chrono::steady_clock::now();
    // The threads that halftone, each a run of planes: task t the planes
    // from t * planes / planeTasks on. The diffusion of a single line's
    // planes is one chain (each plane after the one before it), so one
    // thread works it while the others separate; a band's planes run as a
    // pipeline. A task waits only for the planes of tasks before it, which
    // the pool has started before it (it may run the tasks one after
    // another).
    const int planeTasks = std::min(planeCount_, !ordered_ && lineCount == 1 ? 1 : tasks);
    Run(tasks, [&](int task) {
      if (task < planeTasks) {
        const int firstPlane = task * planeCount_ / planeTasks;
        const int endPlane = (task + 1) * planeCount_ / planeTasks;
        for (int i = 0; i < lineCount; ++i) {
          LineProgress& line = progress_[static_cast<size_t>(i)];
          line.sleepers.Await(
              line.piecesLeft, [](int left) { return left == 0; },
              [&] { return separateNext(task); }, kHandOverSpin);
          // The stack of the planes before, for the dither, added to as the
          // thread goes through its planes.
          uint16_t* below = ordered_ ? below_[static_cast<size_t>(task)].data() : nullptr;
          int stacked = 0;
          if (below) std::fill(below, below + width_, uint16_t{0});
          for (int p = firstPlane; p < endPlane; ++p) {
            if (ordered_) {
              for (; stacked < p; ++stacked)
                AddToStack(formats_[static_cast<size_t>(stacked)], ToneLines(i)[stacked], width_,
                           below);
              DitherLine(formats_[static_cast<size_t>(p)], (pageLine_ + i) & kMaskWrap,
                         ToneLines(i)[p], levels_[static_cast<size_t>(task)].data(),
                         PackedLine(i, p), below, p + 1 < planeCount_);
              ++stacked;
            } else {
              HalftoneAfterPlanesBefore(i, p, lineCount, [&] { return separateNext(task); });
            }
          }
        }
      }
      while (separateNext(task)) {
      }
    });
    lastBandPerLine_ = (std::chrono::steady_clock::now() - bandStarted) * tasks / lineCount;
  }

  // Each line of the band separated and every plane of it dithered by one
  // thread, the lines dealt out as the threads come free.
  void DitherBand(const uint8_t* bytes, size_t lineStride, int lineCount) {
    nextPiece_.store(0, std::memory_order_relaxed);
    Run(pool_ || shared_ ? tasks_ : 1, [&](int task) {
      const auto t = static_cast<size_t>(task);
      uint16_t* tones[5] = {};
      for (int p = 0; p < planeCount_; ++p)
        tones[p] = lineTones_[t].data() + static_cast<size_t>(p) * static_cast<size_t>(width_);
      for (;;) {
        const int i = nextPiece_.fetch_add(1, std::memory_order_relaxed);
        if (i >= lineCount) return;
        engine_->SeparateSpan(bytes + static_cast<size_t>(i) * lineStride, 0, width_, tones,
                              scratch_[t].data());
        uint16_t* below = below_[t].data();
        std::fill(below, below + width_, uint16_t{0});
        for (int p = 0; p < planeCount_; ++p) {
          DitherLine(formats_[static_cast<size_t>(p)], (pageLine_ + i) & kMaskWrap, tones[p],
                     levels_[t].data(), PackedLine(i, p), below, p + 1 < planeCount_);
        }
      }
    });
  }

  // Diffuses plane p of band line i once the planes before it have laid
  // their dots of the line, beside them; while it waits it separates
  // pieces nobody has claimed (help() separates one; false when none is
  // left).
  template <typename Help>
  void HalftoneAfterPlanesBefore(int i, int p, int lineCount, const Help& help) {
    LineProgress& line = progress_[static_cast<size_t>(i)];
    // The planes before hand over their dots of the line (release), read
    // here (acquire).
    const auto after = [p](int planes) { return planes == p; };
    // The last plane waits on nobody's behalf: when the planes before it
    // are slower it sleeps until they are some lines further, and then
    // runs through those lines, instead of being woken at every line. Near
    // the band's end it is woken at every line, so that it ends close
    // behind them.
    if (p > 0 && p == planeCount_ - 1 && i + 2 * kLastPlaneLag < lineCount &&
        !Sleepers::SpinFor(line.planesDone, after, help, kHandOverSpin)) {
      LineProgress& later = progress_[static_cast<size_t>(i + kLastPlaneLag)];
      later.sleepers.Await(later.planesDone, after, help, Sleepers::Spin(0));
    }
    line.sleepers.Await(line.planesDone, after, help, kHandOverSpin);
    uint8_t* taken = taken_.data() + static_cast<size_t>(i) * static_cast<size_t>(width_);
    using Place = JointPlaneHalftoner::Place;
    const int last = planeCount_ - 1;
    const Place place = last == 0   ? Place::Only
                        : p == 0    ? Place::First
                        : p == last ? Place::Last
                                    : Place::Middle;
    halftoners_[static_cast<size_t>(p)]->HalftoneLineBeside(ToneLines(i)[p], PackedLine(i, p),
                                                            taken, place);
    line.planesDone.store(p + 1);
    line.sleepers.Changed(line.planesDone);
  }

  bool Check(const void* pixels, size_t byteCount, size_t lineStride, int lineCount,
             const LineInput* lines, std::string* error) const {
    std::string ignored;
    if (!error) error = &ignored;
    const size_t needed = LineBytesOf(engine_->format(), width_);
    if (lineCount < 1 || lineCount > kMostBandLines) {
      *error = "a band of " + std::to_string(lineCount) + " lines is outside 1 .. " +
               std::to_string(kMostBandLines);
      return false;
    }
    if (lineStride < needed) {
      *error = "a line stride of " + std::to_string(lineStride) + " bytes is shorter than the " +
               std::to_string(needed) + " bytes of a line";
      return false;
    }
    const size_t bandBytes = static_cast<size_t>(lineCount - 1) * lineStride + needed;
    if (!pixels || byteCount < bandBytes) {
      const std::string what = lineCount == 1 ? "a line" : "a band";
      const std::string of = lineCount == 1 ? "" : std::to_string(lineCount) + " lines of ";
      *error = what + " of " + std::to_string(pixels ? byteCount : 0) +
               " bytes is shorter than the " + std::to_string(bandBytes) + " bytes of " + of +
               std::to_string(width_) + " " + std::string(PixelFormatName(engine_->format())) +
               " pixels";
      return false;
    }
    if (!lines) {
      *error = "no LineInput to fill";
      return false;
    }
    return true;
  }

  // Makes room for the tones and packed planes of a band of `lines` lines.
  void Reserve(int lines) {
    if (lines <= reserved_) return;
    const auto band = static_cast<size_t>(lines);
    const auto planes = static_cast<size_t>(planeCount_);
    const auto width = static_cast<size_t>(width_);
    tones_.assign(band * planes * width, 0);
    toneLines_.resize(band * planes);
    for (size_t at = 0; at < band * planes; ++at)
      toneLines_[at] = tones_.data() + at * width;
    size_t packedLine = 0;
    for (size_t bytes : packedBytes_)
      packedLine += bytes;
    packed_.assign(band * packedLine, 0);
    packedLines_.resize(band * planes);
    uint8_t* at = packed_.data();
    for (size_t i = 0; i < band; ++i) {
      for (size_t p = 0; p < planes; ++p) {
        packedLines_[i * planes + p] = at;
        at += packedBytes_[p];
      }
    }
    progress_ = std::vector<LineProgress>(band);
    if (!ordered_) taken_.assign(band * width, 0);
    reserved_ = lines;
  }

  uint16_t* const* ToneLines(int line) const {
    return toneLines_.data() + static_cast<size_t>(line) * static_cast<size_t>(planeCount_);
  }
  uint8_t* PackedLine(int line, int plane) const {
    return packedLines_[static_cast<size_t>(line) * static_cast<size_t>(planeCount_) +
                        static_cast<size_t>(plane)];
  }

  void Run(int count, const std::function<void(int)>& task) {
    if (shared_) {
      shared_->pool.Run(count, task);
    } else if (pool_) {
      pool_->Run(count, task);
    } else {
      for (int i = 0; i < count; ++i)
        task(i);
    }
  }

  std::unique_ptr<SeparationEngine> engine_;
  int width_ = 0;
  int planeCount_ = 0;
  int tasks_ = 1;
  int spans_ = 1;
  int reserved_ = 0;
  // The ordered dither is run line by line from its place on the page, so
  // that any thread can dither any line; the halftoners serve diffusion.
  bool ordered_ = false;
  int pageLine_ = 0;  // of the next line, on the tile
  std::vector<HalftoneFormat> formats_;
  std::vector<std::vector<uint8_t>> levels_;                      // per task, ordered only
  std::vector<std::vector<uint16_t>> lineTones_;                  // per task, ordered only
  std::vector<std::vector<uint16_t>> below_;                      // per task, ordered only
  std::vector<std::unique_ptr<JointPlaneHalftoner>> halftoners_;  // diffusion only
  std::vector<size_t> packedBytes_;
  // [line of band][plane] -> width tones / packed bytes.
  std::vector<uint16_t> tones_;
  std::vector<uint16_t*> toneLines_;
  std::vector<uint8_t> packed_;
  std::vector<uint8_t*> packedLines_;
  std::vector<std::vector<uint16_t>> scratch_;  // one per task
  std::atomic<int> nextPiece_{0};
  // Per line of the band: the pieces of it still to separate, how many
  // planes have been diffused (and in taken_, how many of them went up at
  // each pixel: width counts), and the threads asleep on either. A cache
  // line each, so that the threads at neighbouring lines do not take it
  // from each other.
  struct alignas(64) LineProgress {
    std::atomic<int> piecesLeft{0};
    std::atomic<int> planesDone{0};
    Sleepers sleepers;
  };
  std::vector<LineProgress> progress_;
  std::vector<uint8_t> taken_;
  std::unique_ptr<WorkerPool> pool_;
  std::shared_ptr<SharedThreads> shared_;
  // The time of the last band's threads per line (an upper bound: their
  // waits count too).
  std::chrono::duration<double> lastBandPerLine_ = std::chrono::seconds(1);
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
