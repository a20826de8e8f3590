// SPDX-License-Identifier: Apache-2.0
// The print pipeline with made-up pages, planes and module: every selected
// line reaches the module once, in order, whatever the batch and queue
// sizes; a failure anywhere stops every stage and is reported once.
#include "print_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane::print {
namespace {

// Source, planes and writer share this width, and a plane line has one byte per pixel, so it is
// also the plane's byte count.
constexpr int kWidth = 24;

// Gray pages whose pixel at (x, y) of job page p is p * 31 + y * 7 + x.
uint8_t PixelOf(int page, int y, int x) {
  return static_cast<uint8_t>(page * 31 + y * 7 + x);
}

struct SourceScript {
  int firstPage = 1;  // job page number of this source's first page
  int pages = 2;
  int height = 40;
  host::PixelFormat format = host::PixelFormat::Gray8;
  int failPage = 0;  // job page whose line failLine fails (0: none)
  int failLine = 0;
  int failCode = kExitGhostscript;
  int lanes = 1;  // read by this many threads, page i from lane i % lanes
};

// The page source reads by lanes throughout; the plain NextPage and ReadLine are lane 0, which is
// the whole source when there is one lane.
class FakeSource : public PageSource {
 public:
  // The lane states are allocated once here and not resized later, so threads that each keep to
  // their own lane need no lock. The page counter is shared by lanes and sources, hence atomic,
  // and has to outlive the source.
  FakeSource(SourceScript script, std::atomic<int>* pagesOpened)
      : script_(script), pagesOpened_(pagesOpened), lanes_(static_cast<size_t>(script.lanes)) {}
  bool NextPage(PageInfo* page, SourceFailure* failure) override {
    return NextPageOfLane(0, page, failure);
  }
  bool ReadLine(uint8_t* line, SourceFailure* failure) override {
    return ReadLineOfLane(0, line, failure);
  }
  int LaneCount() const override { return script_.lanes; }
  bool NextPageOfLane(int lane, PageInfo* page, SourceFailure*) override {
    LaneState& state = lanes_[static_cast<size_t>(lane)];
    // Lanes take pages in turn: with 3 lanes, lane 1 gets indexes 1, 4 and 7, which are job pages
    // 2, 5 and 8 when firstPage is 1.
    const int index = lane + state.opened * script_.lanes;
    // The end of a lane returns false with the failure left untouched, which is how it differs
    // from an error. A lane numbered beyond the page count ends on its first call.
    if (index >= script_.pages) return false;
    ++state.opened;
    ++*pagesOpened_;
    state.jobPage = script_.firstPage + index;
    state.line = 0;
    page->format = script_.format;
    page->width = kWidth;
    page->height = script_.height;
    return true;
  }
  bool ReadLineOfLane(int lane, uint8_t* line, SourceFailure* failure) override {
    LaneState& state = lanes_[static_cast<size_t>(lane)];
    if (state.jobPage == script_.failPage && state.line == script_.failLine) {
      failure->exitCode = script_.failCode;
      failure->message = "Ghostscript said no";
      return false;
    }
    const size_t bytes = host::LineBytesOf(script_.format, kWidth);
    // Dividing by the bytes per pixel gives each channel of a pixel the same value, so the first
    // channel alone is enough to recognise it later.
    const size_t pixelBytes = bytes / kWidth;
    for (size_t b = 0; b < bytes; ++b) {
      line[b] = PixelOf(state.jobPage, state.line, static_cast<int>(b / pixelBytes));
    }
    ++state.line;
    return true;
  }

 private:
  struct LaneState {
    int opened = 0;
    int jobPage = 0;
    int line = 0;
  };
  SourceScript script_;
  std::atomic<int>* pagesOpened_;
  std::vector<LaneState> lanes_;
};

// Two planes of one byte per pixel: the first byte of each pixel, and its
// complement; a stand-in for separation and halftoning that keeps the
// pixel recognisable.
class FakePlanes : public host::PlaneMaker {
 public:
  // There is one buffer per line of the largest band. The slot is not checked, so a caller may
  // pass at most host::kMostBandLines lines to MakeLines.
  explicit FakePlanes(host::PixelFormat format)
      : format_(format), a_(host::kMostBandLines), b_(host::kMostBandLines) {}
  // A single line uses slot 0, so it overwrites the first line of a band made before it.
  bool MakeLine(const void* pixels, size_t byteCount, int32_t lineNumber, LineInput* line,
                std::string* error) override {
    return Make(0, pixels, byteCount, lineNumber, line, error);
  }
  bool MakeLines(const void* pixels, size_t byteCount, size_t lineStride, int lineCount,
                 int32_t firstLineNumber, LineInput* lines, std::string* error) override {
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    for (int i = 0; i < lineCount; ++i) {
      // byteCount covers the whole band, and each line is told what remains from its own start.
      // With a stride of 32, three lines and 88 bytes, the third starts at 64 and has 24 left:
      // enough for a gray line, though the padding after it is absent.
      const size_t offset = lineStride * static_cast<size_t>(i);
      if (!Make(static_cast<size_t>(i), bytes + offset, byteCount - offset, firstLineNumber + i,
                &lines[i], error)) {
        return false;
      }
    }
    return true;
  }
  void StartPage() override {}

 private:
  // Line `slot` of a band, in buffers of its own that stay valid until the
  // next call.
  bool Make(size_t slot, const void* pixels, size_t byteCount, int32_t lineNumber, LineInput* line,
            std::string* error) {
    if (byteCount < host::LineBytesOf(format_, kWidth)) {
      *error = "short line";
      return false;
    }
    std::vector<uint8_t>& a = a_[slot];
    std::vector<uint8_t>& b = b_[slot];
    // The buffers reach their size on first use and keep it, so their storage is reused from band
    // to band and a later band overwrites the earlier one.
    a.resize(kWidth);
    b.resize(kWidth);
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    const int channels = host::ChannelsOf(format_);
    for (int x = 0; x < kWidth; ++x) {
      a[static_cast<size_t>(x)] = bytes[x * channels];
      b[static_cast<size_t>(x)] = static_cast<uint8_t>(~bytes[x * channels]);
    }
    *line = LineInput{};
    line->lineNumber = lineNumber;
    // The plane lines are plain pointers into the slot's buffers, so whoever queues them has to
    // copy the bytes before this maker is called again.
    line->planeLines[0] = PlaneLine{a.data(), kWidth, 0, 0, 0};
    line->planeLines[1] = PlaneLine{b.data(), kWidth, 0, 0, 0};
    return true;
  }

  host::PixelFormat format_;
  std::vector<std::vector<uint8_t>> a_, b_;
};

// page counts the pages begun at the writer from 1 and is not the job page number: with pages 1
// and 3 selected, job page 3 is recorded as page 2.
struct RecordedLine {
  int page;
  int32_t number;
  std::vector<uint8_t> a, b;
};

class RecordingWriter : public PageWriter {
 public:
  bool BeginPage() override {
    if (inPage) return Refuse("page begun twice");
    inPage = true;
    ++pages;
    return true;
  }
  bool WriteLine(const LineInput& line) override {
    if (!inPage) return Refuse("line outside a page");
    // Lines are counted from 1 over the whole job, and 0 disables the failure. Only that one call
    // fails and its line is not recorded; a later call would succeed, so the pipeline itself has
    // to stop after the first refusal.
    if (++linesWritten == failAtLine) return Refuse("the disk is full");
    RecordedLine recorded{pages, line.lineNumber, {}, {}};
    // The bytes are copied out first, because the plane buffers belong to the caller and the first
    // of them is overwritten just below.
    recorded.a.assign(line.planeLines[0].data, line.planeLines[0].data + kWidth);
    recorded.b.assign(line.planeLines[1].data, line.planeLines[1].data + kWidth);
    // The module may clean a line in place; the pipeline's copy is its own.
    std::memset(line.planeLines[0].data, 0xEE, kWidth);
    lines.push_back(std::move(recorded));
    bytes += kWidth;
    return true;
  }
  bool EndPage() override {
    if (!inPage) return Refuse("page ended twice");
    inPage = false;
    ++pagesEnded;
    return true;
  }
  std::string Error() const override { return error; }
  uint64_t BytesWritten() const override { return bytes; }

  // The false result lets a caller record the reason and fail in a single return statement.
  bool Refuse(std::string why) {
    error = std::move(why);
    return false;
  }
  bool inPage = false;
  int pages = 0;
  int pagesEnded = 0;
  int linesWritten = 0;
  int failAtLine = 0;
  uint64_t bytes = 0;
  std::string error;
  std::vector<RecordedLine> lines;
};

// Keeps what the pipeline reports for comparison after the run. The vectors are unlocked, so this
// relies on the notifications not overlapping.
class CountingObserver : public PipelineObserver {
 public:
  void PageStarted(int, int jobPage, int) override { jobPages.push_back(jobPage); }
  void LinesWritten(int, int) override {}
  void PageFinished(int, int knownTotal, int lines, uint64_t, double) override {
    totals.push_back(knownTotal);
    pageLines.push_back(lines);
  }
  std::vector<int> jobPages, totals, pageLines;
};

// The defaults describe a job without faults: input indexes start at 0, so -1 matches none, and
// failAtLine 0 matches no line. Tests change only the fields they are about.
struct Job {
  std::vector<SourceScript> inputs;
  PageRanges pages;
  int linesPerBatch = 32;
  int batchesQueued = 8;
  int pageWorkers = 1;
  int pageLines = 0;
  int failOpeningInput = -1;
  int failAtLine = 0;
};

struct Outcome {
  PipelineResult result;
  RecordingWriter writer;
  CountingObserver observer;
  int pagesOpened = 0;
  int makersMade = 0;
};

// Runs one job to its end. The callbacks capture locals by reference, which holds because
// RunPrintPipeline is a blocking call and its result is read only after it returns.
std::unique_ptr<Outcome> RunJob(const Job& job) {
  auto outcome = std::make_unique<Outcome>();
  // The sources and plane makers may run on several threads, so the counts are atomic during the
  // run and are copied into plain integers afterwards.
  std::atomic<int> pagesOpened{0};
  std::atomic<int> makersMade{0};
  PipelineSetup setup;
  setup.inputCount = job.inputs.size();
  setup.openInput = [&](size_t index, SourceFailure* failure) -> std::unique_ptr<PageSource> {
    if (static_cast<int>(index) == job.failOpeningInput) {
      // A null source signals the failure, and the exit code and message set here are what the job
      // has to report.
      failure->exitCode = kExitUnreadable;
      failure->message = "no such file";
      return nullptr;
    }
    return std::make_unique<FakeSource>(job.inputs[index], &pagesOpened);
  };
  setup.pages = job.pages;
  setup.pageWidth = kWidth;
  // One entry per plane, matching the two planes of kWidth bytes that FakePlanes fills.
  setup.planeBytes = {kWidth, kWidth};
  setup.makePlanes = [&](const PageInfo& page, std::string*) {
    ++makersMade;
    return std::make_unique<FakePlanes>(page.format);
  };
  setup.linesPerBatch = job.linesPerBatch;
  setup.batchesQueued = job.batchesQueued;
  setup.pageWorkers = job.pageWorkers;
  setup.pageLines = job.pageLines;
  outcome->writer.failAtLine = job.failAtLine;
  outcome->result = RunPrintPipeline(setup, outcome->writer, &outcome->observer);
  outcome->pagesOpened = pagesOpened.load();
  outcome->makersMade = makersMade.load();
  return outcome;
}

// Checks that the recorded lines are exactly the selected job pages, whole.
void ExpectPages(const Outcome& outcome, const std::vector<int>& jobPages, int height) {
  // The count is asserted first, since the loop below indexes the recorded lines without a further
  // check.
  ASSERT_EQ(outcome.writer.lines.size(), jobPages.size() * static_cast<size_t>(height));
  EXPECT_EQ(outcome.writer.pagesEnded, static_cast<int>(jobPages.size()));
  EXPECT_EQ(outcome.observer.jobPages, jobPages);
  size_t index = 0;
  for (size_t p = 0; p < jobPages.size(); ++p) {
    for (int y = 0; y < height; ++y, ++index) {
      const RecordedLine& line = outcome.writer.lines[index];
      ASSERT_EQ(line.page, static_cast<int>(p) + 1);
      ASSERT_EQ(line.number, y);
      for (int x = 0; x < kWidth; ++x) {
        ASSERT_EQ(line.a[static_cast<size_t>(x)], PixelOf(jobPages[p], y, x))
            << "job page " << jobPages[p] << " line " << y << " pixel " << x;
        ASSERT_EQ(line.b[static_cast<size_t>(x)],
                  static_cast<uint8_t>(~PixelOf(jobPages[p], y, x)));
      }
    }
  }
}

TEST(PrintPipeline, EveryLineOfEveryInputArrivesInOrderWhateverTheBatching) {
  struct Case {
    int linesPerBatch, batchesQueued, pageWorkers, pageLines;
    int lanes = 1;  // of the first input, whose pages are read side by side
  };
  // The values aim at the edges: 1 line per batch with a queue of 1, 7 lines that do not divide a
  // page of 40 (five batches of 7 leave 5), exactly one page per batch, and 1000 lines, more than
  // a page has. In the rows with 3 or 4 lanes the first input has only 2 pages, so some lanes find
  // nothing to read.
  const Case cases[] = {{32, 8, 1, 0},     {1, 1, 1, 0},     {7, 2, 1, 0},     {40, 1, 1, 0},
                        {1000, 3, 1, 0},   {32, 8, 2, 40},   {1, 1, 3, 40},    {7, 2, 4, 0},
                        {40, 1, 2, 40},    {32, 8, 1, 0, 2}, {7, 2, 2, 40, 2}, {1, 1, 3, 40, 2},
                        {40, 1, 2, 40, 3}, {5, 2, 4, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.linesPerBatch << " lines per batch, " << c.batchesQueued
                                    << " batches queued, " << c.pageWorkers << " page workers, "
                                    << c.lanes << " lanes");
    Job job;
    SourceScript first{1, 2, 40};
    first.lanes = c.lanes;
    // The second source numbers its page 3, as job pages count on across inputs.
    job.inputs = {first, SourceScript{3, 1, 40}};
    job.linesPerBatch = c.linesPerBatch;
    job.batchesQueued = c.batchesQueued;
    job.pageWorkers = c.pageWorkers;
    job.pageLines = c.pageLines;
    const auto outcome = RunJob(job);
    EXPECT_EQ(outcome->result.exitCode, kExitPrinted) << outcome->result.message;
    EXPECT_EQ(outcome->result.pagesPrinted, 3);
    ExpectPages(*outcome, {1, 2, 3}, 40);
    EXPECT_EQ(outcome->observer.pageLines, (std::vector<int>{40, 40, 40}));
    // Only the last reported total is checked, because the number of pages need not be known while
    // earlier pages finish.
    EXPECT_EQ(outcome->observer.totals.back(), 3);
  }
}

TEST(PrintPipeline, PrintsOnlyTheSelectedPagesAndStopsReadingAfterTheLast) {
  struct Case {
    const char* ranges;
    std::vector<int> printed;
    int pagesOpened;
  };
  // Two inputs of three pages make job pages 1 to 6. For "1,3-4", page 2 is opened and skipped,
  // and reading ends after page 4, so 4 are opened. "5-9" reaches past the end, which is no error:
  // pages 5 and 6 print.
  const Case cases[] = {
      {"2", {2}, 2},
      {"1,3-4", {1, 3, 4}, 4},
      {"4-", {4, 5, 6}, 6},
      {"5-9", {5, 6}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ranges);
    std::string error;
    Job job;
    job.inputs = {SourceScript{1, 3, 20}, SourceScript{4, 3, 20}};
    job.pages = *ParsePageRanges(c.ranges, &error);
    const auto outcome = RunJob(job);
    EXPECT_EQ(outcome->result.exitCode, kExitPrinted) << outcome->result.message;
    ExpectPages(*outcome, c.printed, 20);
    EXPECT_EQ(outcome->pagesOpened, c.pagesOpened);
    // Read by lanes into several workers, the same pages print in order; a
    // lane stops at its first page past the selection.
    for (const int lanes : {2, 3}) {
      SCOPED_TRACE(testing::Message() << lanes << " lanes");
      Job laned = job;
      for (SourceScript& input : laned.inputs)
        input.lanes = lanes;
      laned.pageWorkers = 2;
      laned.pageLines = 20;
      const auto read = RunJob(laned);
      EXPECT_EQ(read->result.exitCode, kExitPrinted) << read->result.message;
      ExpectPages(*read, c.printed, 20);
      // How far the other lanes have come when the selection ends depends on timing, so only the
      // total of 6 pages bounds the count here, unlike the exact number above.
      EXPECT_LE(read->pagesOpened, 6);
    }
  }
}

TEST(PrintPipeline, APageRangeBeyondTheJobPrintsNothingAndCountsThePagesRead) {
  std::string error;
  Job job;
  job.inputs = {SourceScript{1, 2, 16}};
  job.pages = *ParsePageRanges("5", &error);
  const auto outcome = RunJob(job);
  EXPECT_EQ(outcome->result.exitCode, kExitPrinted);
  EXPECT_EQ(outcome->result.pagesPrinted, 0);
  // The two pages that were read are still counted, so a caller can tell a selection beyond the
  // document from an empty document; the exit code is the same as for a printed job.
  EXPECT_EQ(outcome->result.pagesRead, 2);
  EXPECT_TRUE(outcome->writer.lines.empty());
}

TEST(PrintPipeline, ASourceFailureStopsTheJobWithItsExitCodeAndPageNumber) {
  Job job;
  job.inputs = {SourceScript{1, 3, 50, host::PixelFormat::Gray8, 2, 17, kExitGhostscript}};
  job.linesPerBatch = 4;
  const auto outcome = RunJob(job);
  EXPECT_EQ(outcome->result.exitCode, kExitGhostscript);
  EXPECT_NE(outcome->result.message.find("page 2"), std::string::npos) << outcome->result.message;
  EXPECT_NE(outcome->result.message.find("Ghostscript said no"), std::string::npos);
  // The job fails: what is queued behind the failure is dropped.
  EXPECT_LE(outcome->writer.pagesEnded, 1);
  EXPECT_LE(outcome->writer.lines.size(), 50u + 17u);
  EXPECT_EQ(outcome->pagesOpened, 2);

  // Read by lanes, the failing page's lane fails the job all the same, and
  // the pages after it never reach the module.
  for (const int workers : {1, 3}) {
    SCOPED_TRACE(testing::Message() << workers << " page workers");
    Job laned = job;
    // With 3 lanes, page 2 is the first page of lane 1, so the other two lanes are still reading
    // later pages when the failure comes.
    laned.inputs[0].pages = 12;
    laned.inputs[0].lanes = 3;
    laned.pageWorkers = workers;
    const auto read = RunJob(laned);
    EXPECT_EQ(read->result.exitCode, kExitGhostscript);
    EXPECT_NE(read->result.message.find("page 2: Ghostscript said no"), std::string::npos)
        << read->result.message;
    EXPECT_LE(read->writer.pagesEnded, 1);
  }
}

TEST(PrintPipeline, AnInputThatDoesNotOpenFailsTheJobWithItsExitCode) {
  Job job;
  job.inputs = {SourceScript{1, 1, 16}, SourceScript{2, 1, 16}};
  // The index counts from 0, so the first input opens and may print before the second one fails.
  job.failOpeningInput = 1;
  const auto outcome = RunJob(job);
  EXPECT_EQ(outcome->result.exitCode, kExitUnreadable);
  // The whole message is compared: a failed open belongs to no page, so no page number may be put
  // in front of it.
  EXPECT_EQ(outcome->result.message, "no such file");
}

TEST(PrintPipeline, AModuleFailureStopsTheOtherStagesWithoutWaitingForTheDocument) {
  for (const int lanes : {1, 3}) {
    for (const int workers : {1, 3}) {
      SCOPED_TRACE(testing::Message() << workers << " page workers, " << lanes << " lanes");
      Job job;
      job.pageWorkers = workers;
      // Many pages and tiny queues: the readers are blocked on full queues
      // when the module fails, and must be released.
      job.inputs = {SourceScript{1, 200, 64}};
      job.inputs[0].lanes = lanes;
      job.linesPerBatch = 2;
      job.batchesQueued = 1;
      job.failAtLine = 70;
      const auto outcome = RunJob(job);
      EXPECT_EQ(outcome->result.exitCode, kExitFailed);
      EXPECT_NE(outcome->result.message.find("the disk is full"), std::string::npos);
      EXPECT_NE(outcome->result.message.find("page 2, line 5"), std::string::npos)
          << outcome->result.message;
      // Small queues keep the readers close to the writer, so only a few of the 200 pages may have
      // been opened when the job stops.
      EXPECT_LT(outcome->pagesOpened, 10);
    }
  }
}

TEST(PrintPipeline, MakesNewPlanesOnlyWhenThePixelFormatChanges) {
  Job job;
  // The formats run Gray, Gray, Rgb, Rgb over three inputs. One maker serves both gray pages and
  // one both colour pages, so a new input alone must not cause a new maker.
  job.inputs = {SourceScript{1, 2, 16, host::PixelFormat::Gray8},
                SourceScript{3, 1, 16, host::PixelFormat::Rgb8},
                SourceScript{4, 1, 16, host::PixelFormat::Rgb8}};
  const auto outcome = RunJob(job);
  EXPECT_EQ(outcome->result.exitCode, kExitPrinted) << outcome->result.message;
  EXPECT_EQ(outcome->makersMade, 2);
  ExpectPages(*outcome, {1, 2, 3, 4}, 16);
}

TEST(PrintPipeline, AnInterruptStopsTheJob) {
  std::atomic<int> pagesOpened{0};
  PipelineSetup setup;
  setup.inputCount = 1;
  setup.openInput = [&](size_t, SourceFailure*) -> std::unique_ptr<PageSource> {
    return std::make_unique<FakeSource>(SourceScript{1, 1000, 64}, &pagesOpened);
  };
  setup.pageWidth = kWidth;
  setup.planeBytes = {kWidth, kWidth};
  setup.makePlanes = [](const PageInfo& page, std::string*) {
    return std::make_unique<FakePlanes>(page.format);
  };
  std::atomic<int> checks{0};
  // The first 20 checks let the job run, and from the 21st on the answer stays true, whichever
  // thread asks. The counter is atomic for that reason.
  setup.stopRequested = [&] { return ++checks > 20; };
  RecordingWriter writer;
  // The observer is optional; this run passes none.
  const PipelineResult result = RunPrintPipeline(setup, writer, nullptr);
  EXPECT_EQ(result.exitCode, kExitFailed);
  EXPECT_NE(result.message.find("interrupted"), std::string::npos);
  // The page count shows that the job was really cut short, rather than read to its end and then
  // reported as interrupted.
  EXPECT_LT(pagesOpened.load(), 1000);
}

}  // namespace
}  // namespace corvane::print
