// SPDX-License-Identifier: Apache-2.0
// The three stages of a print job, on their own threads, joined by bounded
// queues of line batches:
//
//   read     the next page's pixels from its source (Ghostscript, an image,
//            the test page), input after input, skipping unselected pages;
//   planes   separation and halftoning of each line (a PlaneMaker), on one
//            or more page workers that take the pages in turn;
//   module   the module's job, whose pieces go to the output.
//
// While the module codes page n, the planes of the next pages are being made
// and Ghostscript renders further on. A page is made by one worker from top
// to bottom, and the module takes the pages in order, so the stream is the
// same however many workers there are. Memory is bounded by a page's lines
// per worker and a few batches per queue, whatever the document's length.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/host/page_planes.h"
#include "corvane/output.h"
#include "page_ranges.h"
#include "page_source.h"

namespace corvane::print {

// The module's side of the job, as the last stage drives it.
class PageWriter {
 public:
  virtual ~PageWriter() = default;
  virtual bool BeginPage() = 0;
  virtual bool WriteLine(const LineInput& line) = 0;
  virtual bool EndPage() = 0;
  // Why the last call failed.
  virtual std::string Error() const = 0;
  // Bytes sent to the output so far.
  virtual uint64_t BytesWritten() const = 0;
};

// Told by the module stage (one thread) how the job advances.
class PipelineObserver {
 public:
  virtual ~PipelineObserver() = default;
  // page counts printed pages from 1; jobPage is the page's number in the job.
  virtual void PageStarted(int page, int jobPage, int lines) = 0;
  virtual void LinesWritten(int page, int linesDone) = 0;
  // knownTotal: the number of pages the job prints, or 0 while not yet known.
  virtual void PageFinished(int page, int knownTotal, int lines, uint64_t bytes,
                            double seconds) = 0;
};

struct PipelineSetup {
  size_t inputCount = 0;
  // Opens input i; the reading stage calls it when input i - 1 is done.
  std::function<std::unique_ptr<PageSource>(size_t index, SourceFailure* failure)> openInput;
  PageRanges pages;
  int pageWidth = 0;  // every page must be this wide (the width checked against the mode)
  // Packed bytes of one line of each source plane, in the mode's order.
  std::vector<size_t> planeBytes;
  // A PlaneMaker for a page of this format and profile; nothing with *error set.
  std::function<std::unique_ptr<host::PlaneMaker>(const PageInfo& page, std::string* error)>
      makePlanes;
  int linesPerBatch = 32;
  int batchesQueued = 8;  // between the reading stage and each page worker
  // Page workers, each with its own PlaneMaker; each holds up to one page of
  // planes ahead of the module (pageLines lines, or batchesQueued batches
  // when 0).
  int pageWorkers = 1;
  int pageLines = 0;
  // Checked between lines: true stops the job (an interrupt).
  std::function<bool()> stopRequested;
};

struct PipelineResult {
  int exitCode = kExitPrinted;
  std::string message;  // empty when printed
  int pagesPrinted = 0;
  int pagesRead = 0;  // pages of the job read, selected or not
  // What the inputs' sources said, in order (a damaged document, a road
  // not taken).
  std::vector<SourceWarning> warnings;
};

// Runs the job's pages through the three stages. The caller has begun the
// module's job and finishes it after a successful run.
PipelineResult RunPrintPipeline(const PipelineSetup& setup, PageWriter& writer,
                                PipelineObserver* observer);

}  // namespace corvane::print
