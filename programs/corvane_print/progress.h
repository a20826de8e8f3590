// SPDX-License-Identifier: Apache-2.0
// Progress of a job on standard error: on a terminal a bar per page that
// redraws in place, otherwise one line per finished page, so that a log
// reads clean; a summary at the end. Quiet prints nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "print_pipeline.h"

namespace corvane::print {

class Progress : public PipelineObserver {
 public:
  Progress(std::FILE* out, bool terminal, bool quiet);

  void PageStarted(int page, int jobPage, int lines) override;
  void LinesWritten(int page, int linesDone) override;
  void PageFinished(int page, int knownTotal, int lines, uint64_t bytes, double seconds) override;

  // "printed 3 pages (1.2 MB) to out.prn in 2.4 s".
  void Summary(int pages, uint64_t bytes, const std::string& output, double seconds);
  // A note of one line ("writing previews ..."), ending a bar in progress.
  void Note(const std::string& text);
  // Ends a bar in progress, so that an error message starts on its own line.
  void Interrupt();

 private:
  std::FILE* out_;
  bool terminal_;
  bool quiet_;
  bool barShown_ = false;
  int lines_ = 0;
  int jobPage_ = 0;
  int lastPercent_ = -1;
};

// "512 B", "34.5 KB", "1.2 MB".
std::string ByteCount(uint64_t bytes);

}  // namespace corvane::print
