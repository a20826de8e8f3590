// SPDX-License-Identifier: Apache-2.0
// The reading, planes and module stages of a print job and the queues
// between them. Every failure is recorded once (the first wins) and cancels
// both queues, so that the other stages stop at their next line.
#include "print_pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "bounded_queue.h"
#include "corvane/host/separation.h"

namespace corvane::print {
namespace {

enum class ItemKind : uint8_t { PageStart, Lines, PageEnd };

// Pixels of consecutive lines of one page, as the source gave them.
struct PixelBatch {
  ItemKind kind = ItemKind::Lines;
  PageInfo page;  // PageStart only
  int jobPage = 0;
  int lineCount = 0;
  std::unique_ptr<uint8_t[]> pixels;  // lineCount lines, every byte written by the source
};

// The module's input for consecutive lines: each LineInput points into the
// batch's own storage, which the module may clean in place.
struct PlaneBatch {
  ItemKind kind = ItemKind::Lines;
  int jobPage = 0;
  int height = 0;
  std::vector<LineInput> lines;
  // Every plane line the LineInputs point at; a plane without data (a blank
  // line) leaves its bytes unwritten and unread.
  std::unique_ptr<uint8_t[]> storage;
};

class JobState {
 public:
  JobState(int workers, size_t pixelBatches, size_t planeBatches) {
    for (int w = 0; w < workers; ++w) {
      turn_.push_back(w);
      pixels.push_back(std::make_unique<BoundedQueue<PixelBatch>>(pixelBatches));
      planes.push_back(std::make_unique<BoundedQueue<PlaneBatch>>(planeBatches));
    }
  }

  void Fail(int exitCode, std::string message) {
    {
      std::lock_guard lock(mutex_);
      if (!failed_) {
        failed_ = true;
        exitCode_ = exitCode;
        message_ = std::move(message);
      }
    }
    turnChanged_.notify_all();
    CancelAll();
  }

  // Printed page n (from 0) goes into worker n % workers's queue, whole and
  // after page n - workers: a reader waits for its page's turn. False when
  // the job failed meanwhile.
  bool AwaitTurn(size_t worker, int64_t printedPage) {
    std::unique_lock lock(mutex_);
    turnChanged_.wait(lock, [&] { return failed_ || turn_[worker] == printedPage; });
    return !failed_;
  }
  void PassTurn(size_t worker) {
    {
      std::lock_guard lock(mutex_);
      turn_[worker] += static_cast<int64_t>(pixels.size());
    }
    turnChanged_.notify_all();
  }
  void PageReadUpTo(int jobPage) {
    int read = pagesRead.load();
    while (read < jobPage && !pagesRead.compare_exchange_weak(read, jobPage)) {
    }
  }
  void CancelAll() {
    for (auto& queue : pixels)
      queue->Cancel();
    for (auto& queue : planes)
      queue->Cancel();
  }
  bool Failed() {
    std::lock_guard lock(mutex_);
    return failed_;
  }
  void Into(PipelineResult& result) {
    std::lock_guard lock(mutex_);
    if (failed_) {
      result.exitCode = exitCode_;
      result.message = message_;
    }
    result.warnings = std::move(warnings);
  }

  // Page n of the printed pages goes through worker n % workers.
  std::vector<std::unique_ptr<BoundedQueue<PixelBatch>>> pixels;
  std::vector<std::unique_ptr<BoundedQueue<PlaneBatch>>> planes;
  std::atomic<int> knownTotal{0};
  std::atomic<int> pagesRead{0};
  // What the sources said; written by the reading stage alone, read after it.
  std::vector<SourceWarning> warnings;

 private:
  std::mutex mutex_;
  std::condition_variable turnChanged_;
  std::vector<int64_t> turn_;  // per worker: the printed page whose turn it is
  bool failed_ = false;
  int exitCode_ = kExitPrinted;
  std::string message_;
};

bool StopRequested(const PipelineSetup& setup) {
  return setup.stopRequested && setup.stopRequested();
}

int SelectedPagesUpTo(const PageRanges& ranges, int lastPage) {
  int count = 0;
  for (int page = 1; page <= lastPage; ++page)
    count += ranges.Contains(page);
  return count;
}

// Reads one page, line batch by line batch; an unselected page is read and
// dropped (queue is null), since a source delivers its pages in order. False when the job
// is to stop (a failure has been recorded, or the queue was cancelled).
bool ReadPage(const PipelineSetup& setup, JobState& state, PageSource& source, int lane,
              const PageInfo& page, int jobPage, BoundedQueue<PixelBatch>* queue, size_t limit) {
  const bool selected = queue != nullptr;
  const size_t lineBytes = host::LineBytesOf(page.format, page.width);
  if (selected) {
    PixelBatch start;
    start.kind = ItemKind::PageStart;
    start.page = page;
    start.jobPage = jobPage;
    if (!queue->Push(std::move(start), limit)) return false;
  }
  // Batches are not zero-filled: the source writes every byte of a line.
  std::unique_ptr<uint8_t[]> dropped;
  for (int y = 0; y < page.height; y += setup.linesPerBatch) {
    if (StopRequested(setup)) {
      state.Fail(kExitFailed, "interrupted; the job was not printed");
      return false;
    }
    PixelBatch batch;
    batch.jobPage = jobPage;
    batch.lineCount = std::min(setup.linesPerBatch, page.height - y);
    std::unique_ptr<uint8_t[]>& pixels = selected ? batch.pixels : dropped;
    if (!pixels) {
      pixels.reset(new uint8_t[lineBytes * static_cast<size_t>(setup.linesPerBatch)]);
    }
    for (int i = 0; i < batch.lineCount; ++i) {
      SourceFailure failure;
      if (!source.ReadLineOfLane(lane, pixels.get() + lineBytes * static_cast<size_t>(i),
                                 &failure)) {
        if (failure.message.empty()) failure.message = "the input ended inside a page";
        state.Fail(failure.exitCode, "page " + std::to_string(jobPage) + ": " + failure.message);
        return false;
      }
    }
    if (selected && !queue->Push(std::move(batch), limit)) return false;
  }
  if (selected) {
    PixelBatch end;
    end.kind = ItemKind::PageEnd;
    end.jobPage = jobPage;
    if (!queue->Push(std::move(end), limit)) return false;
  }
  return true;
}

// The pages of a source with several lanes, each lane read by a thread of
// its own into the queues of the workers its pages go to. A lane's thread
// never runs more than a few batches ahead of its worker (Ghostscript then
// waits on its pipe), so memory stays what one reader would hold per
// worker. On return *jobPage is the last page read and *printed counts the
// printed pages; false when the job is to stop.
bool ReadLanes(const PipelineSetup& setup, JobState& state, PageSource& source, int* jobPage,
               size_t* printed, bool* stoppedEarly) {
  const int base = *jobPage;
  const int selectedBefore = SelectedPagesUpTo(setup.pages, base);
  const size_t workers = state.pixels.size();
  std::atomic<int> lastRead{base};
  std::atomic<bool> ok{true};
  int lanes = 1;
  // Opens the page of lane `lane` at `index` of the source; false at the
  // lane's end or on failure (recorded).
  auto open = [&](int lane, int index, PageInfo* page) {
    SourceFailure failure;
    if (source.NextPageOfLane(lane, page, &failure)) return true;
    if (!failure.message.empty()) {
      state.Fail(failure.exitCode,
                 "page " + std::to_string(base + index + 1) + ": " + failure.message);
      ok.store(false);
    }
    return false;
  };
  // Reads the lane's pages from `index` on, the first of them opened.
  auto readFrom = [&](int lane, int index, PageInfo page) {
    for (;; index += lanes) {
      const int number = base + index + 1;
      state.PageReadUpTo(number);
      int seen = lastRead.load();
      while (seen < number && !lastRead.compare_exchange_weak(seen, number)) {
      }
      if (page.width != setup.pageWidth || page.height < 1) {
        state.Fail(kExitFailed, "page " + std::to_string(number) + " came as " +
                                    std::to_string(page.width) + " x " +
                                    std::to_string(page.height) + " pixels, not " +
                                    std::to_string(setup.pageWidth) + " pixels wide");
        ok.store(false);
        return;
      }
      BoundedQueue<PixelBatch>* queue = nullptr;
      size_t worker = 0;
      if (setup.pages.Contains(number)) {
        const int64_t printedPage = static_cast<int64_t>(*printed) +
                                    SelectedPagesUpTo(setup.pages, number - 1) - selectedBefore;
        worker = static_cast<size_t>(printedPage % static_cast<int64_t>(workers));
        if (!state.AwaitTurn(worker, printedPage)) {
          ok.store(false);
          return;
        }
        queue = state.pixels[worker].get();
      }
      if (!ReadPage(setup, state, source, lane, page, number, queue,
                    static_cast<size_t>(setup.batchesQueued))) {
        ok.store(false);
        return;
      }
      if (queue) state.PassTurn(worker);
      // Past the last selected page the lane stops; the pages before it
      // are all read by their lanes, so the job stops after them.
      if (setup.pages.AllBehind(number + lanes - 1)) return;
      if (!open(lane, index + lanes, &page)) return;
    }
  };
  auto takeWarnings = [&] {
    for (SourceWarning& warning : source.TakeWarnings())
      state.warnings.push_back(std::move(warning));
  };
  // The first page is opened before the other lanes start: until then a
  // source may still change its road, and its lanes with it.
  PageInfo first;
  const bool opened = open(0, 0, &first);
  takeWarnings();
  if (opened) {
    lanes = source.LaneCount();
    std::vector<std::jthread> readers;
    for (int lane = 1; lane < lanes; ++lane) {
      if (setup.pages.AllBehind(base + lane)) break;
      readers.emplace_back([&, lane] {
        PageInfo page;
        if (open(lane, lane, &page)) readFrom(lane, lane, page);
      });
    }
    readFrom(0, 0, first);
  }
  takeWarnings();
  if (!ok.load()) return false;
  *jobPage = lastRead.load();
  *printed += static_cast<size_t>(SelectedPagesUpTo(setup.pages, *jobPage) - selectedBefore);
  *stoppedEarly = setup.pages.AllBehind(*jobPage);
  return true;
}

void ReadStage(const PipelineSetup& setup, JobState& state) {
  int jobPage = 0;
  size_t printed = 0;
  bool stoppedEarly = false;
  for (size_t input = 0; input < setup.inputCount && !stoppedEarly; ++input) {
    SourceFailure failure;
    std::unique_ptr<PageSource> source = setup.openInput(input, &failure);
    if (!source) {
      state.Fail(failure.exitCode, failure.message);
      return;
    }
    const auto takeWarnings = [&] {
      for (SourceWarning& warning : source->TakeWarnings())
        state.warnings.push_back(std::move(warning));
    };
    if (source->LaneCount() > 1) {
      if (!ReadLanes(setup, state, *source, &jobPage, &printed, &stoppedEarly)) return;
      continue;
    }
    while (true) {
      PageInfo page;
      failure = SourceFailure{};
      const bool opened = source->NextPage(&page, &failure);
      takeWarnings();
      if (!opened) {
        if (!failure.message.empty()) {
          state.Fail(failure.exitCode,
                     "page " + std::to_string(jobPage + 1) + ": " + failure.message);
          return;
        }
        break;
      }
      ++jobPage;
      state.pagesRead.store(jobPage);
      if (page.width != setup.pageWidth || page.height < 1) {
        state.Fail(kExitFailed, "page " + std::to_string(jobPage) + " came as " +
                                    std::to_string(page.width) + " x " +
                                    std::to_string(page.height) + " pixels, not " +
                                    std::to_string(setup.pageWidth) + " pixels wide");
        return;
      }
      BoundedQueue<PixelBatch>* queue = nullptr;
      const size_t worker = printed % state.pixels.size();
      if (setup.pages.Contains(jobPage)) {
        queue = state.pixels[worker].get();
        ++printed;
      }
      if (!ReadPage(setup, state, *source, 0, page, jobPage, queue, 0)) return;
      if (queue) state.PassTurn(worker);
      if (setup.pages.AllBehind(jobPage)) {
        stoppedEarly = true;
        break;
      }
    }
  }
  state.knownTotal.store(SelectedPagesUpTo(setup.pages, jobPage));
  for (auto& queue : state.pixels)
    queue->Close();
}

// One page worker: the planes of every line of its pages, in order.
void PlanesStage(const PipelineSetup& setup, JobState& state, size_t worker) {
  BoundedQueue<PixelBatch>& in = *state.pixels[worker];
  BoundedQueue<PlaneBatch>& out = *state.planes[worker];
  std::unique_ptr<host::PlaneMaker> maker;
  PageInfo makerPage;
  size_t lineBytes = 0;
  int nextLine = 0;
  size_t planeStride = 0;
  for (size_t bytes : setup.planeBytes)
    planeStride += bytes;
  while (std::optional<PixelBatch> batch = in.Pop()) {
    PlaneBatch made;
    made.kind = batch->kind;
    made.jobPage = batch->jobPage;
    if (batch->kind == ItemKind::PageStart) {
      const PageInfo& page = batch->page;
      if (!maker || page.format != makerPage.format || page.iccProfile != makerPage.iccProfile) {
        std::string error;
        maker = setup.makePlanes(page, &error);
        if (!maker) {
          state.Fail(kExitFailed, "page " + std::to_string(batch->jobPage) + ": " + error);
          return;
        }
        makerPage = page;
      } else {
        maker->StartPage();
      }
      lineBytes = host::LineBytesOf(page.format, page.width);
      nextLine = 0;
      made.height = page.height;
    } else if (batch->kind == ItemKind::Lines) {
      made.lines.resize(static_cast<size_t>(batch->lineCount));
      made.storage.reset(new uint8_t[planeStride * static_cast<size_t>(batch->lineCount)]);
      // The batch goes to the plane maker in bands, so that its threads meet
      // once per band rather than once per line.
      for (int first = 0; first < batch->lineCount; first += host::kMostBandLines) {
        const int count = std::min(host::kMostBandLines, batch->lineCount - first);
        LineInput inputs[host::kMostBandLines];
        std::string error;
        const uint8_t* pixels = batch->pixels.get() + lineBytes * static_cast<size_t>(first);
        const size_t available = lineBytes * static_cast<size_t>(batch->lineCount - first);
        if (!maker->MakeLines(pixels, available, lineBytes, count, nextLine, inputs, &error)) {
          state.Fail(kExitFailed, "page " + std::to_string(batch->jobPage) + ", lines " +
                                      std::to_string(nextLine) + " to " +
                                      std::to_string(nextLine + count - 1) + ": " + error);
          return;
        }
        for (int i = 0; i < count; ++i) {
          LineInput& line = made.lines[static_cast<size_t>(first + i)];
          line = inputs[i];
          uint8_t* storage = made.storage.get() + planeStride * static_cast<size_t>(first + i);
          for (size_t p = 0; p < setup.planeBytes.size(); ++p) {
            PlaneLine& plane = line.planeLines[p];
            if (plane.data != nullptr) {
              std::memcpy(storage, plane.data, setup.planeBytes[p]);
              plane.data = storage;
            }
            storage += setup.planeBytes[p];
          }
        }
        nextLine += count;
      }
    }
    if (!out.Push(std::move(made))) return;
  }
  out.Close();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The module stage, on the caller's thread.
void ModuleStage(const PipelineSetup& setup, JobState& state, PageWriter& writer,
                 PipelineObserver* observer, PipelineResult& result) {
  int page = 0;
  int height = 0;
  int linesDone = 0;
  uint64_t bytesAtStart = 0;
  auto started = std::chrono::steady_clock::now();
  // A finished page is reported when the next one starts or the job ends,
  // so that the report of the last page knows how many pages there are.
  struct Finished {
    int page, lines;
    uint64_t bytes;
    double seconds;
  };
  std::optional<Finished> finished;
  auto report = [&] {
    if (observer && finished) {
      observer->PageFinished(finished->page, state.knownTotal.load(), finished->lines,
                             finished->bytes, finished->seconds);
    }
    finished.reset();
  };
  // Page n comes from worker n % workers; a worker that has no page n
  // closes its queue empty, which ends the job.
  size_t worker = 0;
  while (std::optional<PlaneBatch> batch = state.planes[worker]->Pop()) {
    if (batch->kind == ItemKind::PageStart) {
      report();
      ++page;
      height = batch->height;
      linesDone = 0;
      bytesAtStart = writer.BytesWritten();
      started = std::chrono::steady_clock::now();
      if (!writer.BeginPage()) {
        state.Fail(kExitFailed, "page " + std::to_string(batch->jobPage) + ": " + writer.Error());
        return;
      }
      if (observer) observer->PageStarted(page, batch->jobPage, height);
    } else if (batch->kind == ItemKind::Lines) {
      if (StopRequested(setup)) {
        state.Fail(kExitFailed, "interrupted; the job was not printed");
        return;
      }
      for (const LineInput& line : batch->lines) {
        if (!writer.WriteLine(line)) {
          state.Fail(kExitFailed, "page " + std::to_string(batch->jobPage) + ", line " +
                                      std::to_string(line.lineNumber) + ": " + writer.Error());
          return;
        }
      }
      linesDone += static_cast<int>(batch->lines.size());
      if (observer) observer->LinesWritten(page, linesDone);
    } else {
      if (!writer.EndPage()) {
        state.Fail(kExitFailed, "page " + std::to_string(batch->jobPage) + ": " + writer.Error());
        return;
      }
      result.pagesPrinted = page;
      worker = (worker + 1) % state.planes.size();
      finished =
          Finished{page, height, writer.BytesWritten() - bytesAtStart, SecondsSince(started)};
    }
  }
  if (!state.Failed()) report();
}

// Runs one stage; memory that runs out (a page larger than the machine
// holds) fails the job instead of ending the program.
template <typename Stage>
void Guarded(JobState& state, Stage&& stage) {
  try {
    stage();
  } catch (const std::bad_alloc&) {
    state.Fail(kExitFailed,
               "out of memory: the machine cannot hold the job's pages at this "
               "resolution; try a lower --resolution or fewer --threads");
  }
}

}  // namespace

PipelineResult RunPrintPipeline(const PipelineSetup& setup, PageWriter& writer,
                                PipelineObserver* observer) {
  PipelineSetup checked = setup;
  checked.linesPerBatch = std::max(1, setup.linesPerBatch);
  const int workers = std::max(1, setup.pageWorkers);
  // With several workers, each plane queue holds a whole page: a worker
  // that finishes its page while the module is still on an earlier one
  // goes on to its next. The pixel queues hold two pages between them: a
  // single reader may run that far ahead of the workers it feeds, and no
  // further (readers of lanes, one per worker, keep to a few batches).
  const size_t queued = static_cast<size_t>(std::max(1, setup.batchesQueued));
  const size_t wholePage = setup.pageLines > 0
                               ? static_cast<size_t>(setup.pageLines / checked.linesPerBatch + 3)
                               : queued;
  const size_t pixelBatches =
      workers > 1 ? std::max(queued, 2 * wholePage / static_cast<size_t>(workers)) : queued;
  const size_t planeBatches = std::max(queued, wholePage);
  JobState state(workers, pixelBatches, planeBatches);
  PipelineResult result;
  {
    std::jthread reader([&] { Guarded(state, [&] { ReadStage(checked, state); }); });
    std::vector<std::jthread> planes;
    for (int w = 0; w < workers; ++w) {
      planes.emplace_back(
          [&, w] { Guarded(state, [&] { PlanesStage(checked, state, static_cast<size_t>(w)); }); });
    }
    Guarded(state, [&] { ModuleStage(checked, state, writer, observer, result); });
    // A module stage that stopped early leaves the others waiting on full
    // queues; cancelling releases them.
    if (state.Failed()) state.CancelAll();
  }
  result.pagesRead = state.pagesRead.load();
  state.Into(result);
  return result;
}

}  // namespace corvane::print
